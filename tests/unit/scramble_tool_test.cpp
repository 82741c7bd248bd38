// orlimba-scramble as a process: the bytes it writes, what the viewer reads back from them,
// its refusals and exit statuses, and the password asked on a terminal without echo.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pc_viewer/load/unscramble.h"
#include "tests/unit/private_run.h"

#ifndef ORLIMBA_SCRAMBLE_BINARY
#error "the tests of orlimba-scramble need the path of the built tool"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ORLIMBA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLIMBA_ADDRESS_SANITIZER 1
#endif
#endif

namespace orlimba {
namespace {

using namespace testing_private;
namespace fs = std::filesystem;

struct Ran {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int statusOf(int waited) {
  if (WIFEXITED(waited)) return WEXITSTATUS(waited);
  if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
  return -1;
}

// argv for execv; the strings must outlive the call.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// What stands at a name, to tell that it stayed what it was: its kind and device number.
struct Node {
  fs::file_type type;
  dev_t device;
  bool operator==(const Node&) const = default;
};
Node nodeAt(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {fs::file_type::not_found, 0};
  return {fs::symlink_status(path).type(), st.st_rdev};
}

// A run onto an output that is no file, and how it must end.
struct Onto {
  const char* output;
  bool force;
  int status;
  const char* message;  // a piece of what stderr says
};

struct ToolFixture : ::testing::Test {
  fs::path dir;

  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "scramble-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path at(const std::string& name) const { return dir / name; }

  // The tool in a session of its own without a terminal, standard input empty.
  Ran run(std::vector<std::string> args) {
    args.insert(args.begin(), ORLIMBA_SCRAMBLE_BINARY);
    return launch(std::move(args));
  }

  // The same through bash, for limits and pipes: the script names the tool "$0" and the
  // arguments "$1" on. A run that could read without end is held to a memory bound, so that
  // a fault fails the test and not the machine (the address sanitizer reserves far more
  // address space than any bound, so it goes without), and to a watchdog.
  Ran runShell(const std::string& script, std::vector<std::string> args) {
#ifdef ORLIMBA_ADDRESS_SANITIZER
    const std::string bound = "";
#else
    const std::string bound = "ulimit -v 1048576; ";
#endif
    const std::string watched = "watchdog() { timeout -s KILL 60 \"$@\"; }; ";
    args.insert(args.begin(),
                {"/bin/bash", "-c", bound + watched + script, ORLIMBA_SCRAMBLE_BINARY});
    return launch(std::move(args));
  }

  Ran launch(std::vector<std::string> args) {
    const fs::path out = at(".out"), err = at(".err");
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      const int nothing = open("/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(nothing, 0);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv = argvOf(args);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int waited = 0;
    waitpid(pid, &waited, 0);
    Ran ran{statusOf(waited), slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return ran;
  }

  // The tool onto the output in.txt's one line, password abcd, under the watchdog (a fifo
  // waits for its reader): it ends as told, and what stands at the output stays what it was.
  void expectRunOnto(const Onto& c) {
    const Node before = nodeAt(at(c.output));
    std::vector<std::string> args = {"--password-file", at("pw"), at("in.txt"), at(c.output)};
    if (c.force) args.insert(args.begin(), "--force");
    const Ran ran = runShell("watchdog \"$0\" \"$@\"", args);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_TRUE(nodeAt(at(c.output)) == before) << "no longer what it was";
  }

  // Names in the folder, the test's own input files aside.
  std::set<std::string> leftBehind(const std::set<std::string>& inputs) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (!inputs.count(name)) names.insert(name);
    }
    return names;
  }
};

TEST_F(ToolFixture, WritesTheMagicThenOneScrambledRecordPerLine) {
  spit(at("in.txt"), "one\r\ntwo\n\na lone \r stays\nlast");
  spit(at("pw"), "abcd\nsecond line ignored\n");
  const Ran ran = run({"--password-file", at("pw"), at("in.txt"), at("out.prv")});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(slurp(at("out.prv")), HEADER + record("one") + record("two") + record("") +
                                      record("a lone \r stays") + record("last"));
}

TEST_F(ToolFixture, ItsOutputReadsBackAsTheInputsLines) {
  const std::vector<std::string> lines = {"Dear diary,", "",
                                          "\ttabs, commas, \"quotes\" and \x01\x1A\xFF bytes",
                                          std::string("a zero \0 byte", 13), "the end"};
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  spit(at("in.txt"), text);
  spit(at("pw"), "s3cr\r\n");
  ASSERT_EQ(run({"--password-file=" + at("pw").string(), at("in.txt"), at("out.prv")}).status, 0);

  PrivateRun viewer(slurp(at("out.prv")), {"s", "3", "c", "r"});
  ASSERT_FALSE(viewer.endStatus);
  ASSERT_EQ(viewer.s->loaded.lineCount, static_cast<int>(lines.size()) + 1);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(viewer.slot(static_cast<int>(i)), lines[i]) << i;
  EXPECT_EQ(viewer.slot(static_cast<int>(lines.size())), "");
}

TEST_F(ToolFixture, TheLargestFileItTakesIsTheLargestTheViewerReads) {
  std::string text;
  for (int i = 0; i < 4999; ++i) text += std::to_string(i % 10) + "\n";
  spit(at("most.txt"), text);
  spit(at("more.txt"), text + "x\n");
  spit(at("pw"), "    \n");
  ASSERT_EQ(run({"--password-file", at("pw"), at("most.txt"), at("most.prv")}).status, 0);
  PrivateRun viewer(slurp(at("most.prv")), {fakes::key::Esc});
  ASSERT_FALSE(viewer.endStatus);
  EXPECT_EQ(viewer.s->loaded.lineCount, MAX_LINE_INDEX);
  EXPECT_EQ(viewer.slot(4998), "8");

  const Ran refused = run({"--password-file", at("pw"), at("more.txt"), at("more.prv")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("5000 lines"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(at("more.prv")));
}

TEST_F(ToolFixture, LinesUpTo32767BytesAreTaken) {
  spit(at("pw"), "ABCD");
  spit(at("long.txt"), std::string(32767, 'a') + "\r\n");
  const Ran taken = run({"--password-file", at("pw"), at("long.txt"), at("long.prv")});
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(slurp(at("long.prv")), HEADER + record(std::string(32767, 'a')));

  spit(at("longer.txt"), "short\n" + std::string(32768, 'a'));
  const Ran refused = run({"--password-file", at("pw"), at("longer.txt"), at("longer.prv")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("line 2"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(at("longer.prv")));
}

TEST_F(ToolFixture, RefusalsExitWithTheirStatusAndLeaveNothingBehind) {
  spit(at("in.txt"), "text\n");
  spit(at("pw"), "abcd\n");
  spit(at("short"), "abc\n");
  spit(at("long"), "abcde\n");
  spit(at("punctuation"), "ab!d\n");
  spit(at("empty"), "");
  const std::set<std::string> inputs = {"in.txt", "pw", "short", "long", "punctuation", "empty"};
  const std::string in = at("in.txt"), out = at("out.prv");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;  // a piece of what stderr says
  };
  const Case cases[] = {
      {"no arguments", {}, 2, "Usage:"},
      {"one file", {"--password-file", at("pw"), in}, 2, "Usage:"},
      {"three files", {"--password-file", at("pw"), in, out, at("x")}, 2, "Usage:"},
      {"an unknown option", {"--pasword-file", at("pw"), in, out}, 2, "--pasword-file"},
      {"no password file named", {in, out, "--password-file"}, 2, "--password-file"},
      {"a short password", {"--password-file", at("short"), in, out}, 1, "4 characters"},
      {"a long password", {"--password-file", at("long"), in, out}, 1, "4 characters"},
      {"punctuation", {"--password-file", at("punctuation"), in, out}, 1, "4 characters"},
      {"an empty password file", {"--password-file", at("empty"), in, out}, 1, "4 characters"},
      {"a missing password file", {"--password-file", at("none"), in, out}, 1, "none"},
      {"a missing input", {"--password-file", at("pw"), at("none.txt"), out}, 1, "none.txt"},
      {"an input that is a folder", {"--password-file", at("pw"), dir, out}, 1, "input"},
      {"an output in a missing folder",
       {"--password-file", at("pw"), in, at("nowhere/out.prv")},
       1,
       "nowhere"},
      {"no terminal for the password", {in, out}, 1, "terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = run(c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("orlimba-scramble: "), 0u) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.find("ab!d"), std::string::npos) << "a password is never repeated";
    EXPECT_EQ(ran.err.find("AB!D"), std::string::npos);
    EXPECT_EQ(leftBehind(inputs), std::set<std::string>{});
  }
}

TEST_F(ToolFixture, AnExistingOutputIsReplacedOnlyWithForce) {
  spit(at("in.txt"), "new\n");
  spit(at("pw"), "abcd\n");
  spit(at("out.prv"), "precious");
  const Ran kept = run({"--password-file", at("pw"), at("in.txt"), at("out.prv")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
  EXPECT_EQ(slurp(at("out.prv")), "precious");

  const Ran replaced = run({"--force", "--password-file", at("pw"), at("in.txt"), at("out.prv")});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(slurp(at("out.prv")), HEADER + record("new"));
  EXPECT_EQ(leftBehind({"in.txt", "pw"}), std::set<std::string>{"out.prv"});
}

// Reads a fifo to its end on a thread of its own, as the tool's reader would.
class FifoReader {
 public:
  explicit FifoReader(fs::path path) : path_(std::move(path)), thread_([this] { read(); }) {}
  // What came; a reader still waiting for a writer is let go first.
  std::string finish() {
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    thread_.join();
    return got_;
  }

 private:
  void read() {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      got_.append(buffer, static_cast<size_t>(n));
    if (fd >= 0) close(fd);
  }
  fs::path path_;
  std::string got_;
  std::thread thread_;
};

// An output that is no file: a fifo, and what a symbolic link points to, are written in place
// with --force, and kept without it; a socket, a folder, a terminal or a link to nothing is
// refused. Each stays what it was, and the terminal gets no byte.
TEST_F(ToolFixture, AnOutputThatIsNoFileIsWrittenInPlaceOrRefusedNeverReplaced) {
  spit(at("in.txt"), "one\n");
  spit(at("pw"), "abcd\n");
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  fs::create_symlink(at("fifo"), at("link"));
  fs::create_directory(at("folder"));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = at("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A terminal of the test's own, named through its descriptor.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fs::create_symlink("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(slave),
                     at("tty"));
  // A link to a file (as /dev/stdout is with standard output redirected to one), and one to
  // nothing.
  spit(at("target.txt"), "precious");
  fs::create_symlink(at("target.txt"), at("filelink"));
  fs::create_symlink(at("nowhere"), at("dangling"));
  const Onto cases[] = {
      {"fifo", false, 1, "fifo exists; use --force to write to it"},
      {"fifo", true, 0, ""},
      {"link", true, 0, ""},
      {"socket", true, 1, "socket is a socket; it is never written"},
      {"folder", true, 1, "folder is a folder; it is never written"},
      {"tty", true, 1, "tty is a terminal; it is never written"},
      {"filelink", false, 1, "filelink exists; use --force to write to it"},
      {"filelink", true, 0, ""},
      {"dangling", true, 1, "dangling is a symbolic link to nothing; it is never written"},
  };
  for (const Onto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + (c.force ? " with --force" : ""));
    FifoReader reader(at("fifo"));
    expectRunOnto(c);
    const std::string output = c.output;
    const bool intoTheFifo = c.status == 0 && (output == "fifo" || output == "link");
    EXPECT_EQ(reader.finish(), intoTheFifo ? HEADER + record("one") : "");
    EXPECT_EQ(leftBehind({"in.txt", "pw", "fifo", "link", "folder", "socket", "tty", "target.txt",
                          "filelink", "dangling"}),
              std::set<std::string>{});
  }
  EXPECT_EQ(slurp(at("target.txt")), HEADER + record("one")) << "written through the link";
  EXPECT_TRUE(fs::is_empty(at("folder")));
  char byte;
  fcntl(master, F_SETFL, O_NONBLOCK);
  EXPECT_LT(read(master, &byte, 1), 0) << "bytes reached the terminal";
  close(master);
  close(slave);
  close(listener);
}

// Device nodes of the test's own (mknod needs root): one like /dev/null is written in place
// with --force, one like /dev/full fails as a write does, and a block device is refused.
// Each stays the device it was.
TEST_F(ToolFixture, ADeviceOutputStaysTheDeviceItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  spit(at("in.txt"), "one\n");
  spit(at("pw"), "abcd\n");
  const struct {
    const char* name;
    mode_t kind;
    dev_t device;
  } nodes[] = {
      {"null", S_IFCHR, makedev(1, 3)},
      {"full", S_IFCHR, makedev(1, 7)},
      {"disk", S_IFBLK, makedev(240, 0)},  // a number set aside for local use: no device
  };
  for (const auto& node : nodes)
    ASSERT_EQ(mknod(at(node.name).c_str(), node.kind | 0600, node.device), 0) << node.name;
  const Onto cases[] = {
      {"null", false, 1, "null exists; use --force to write to it"},
      {"null", true, 0, ""},
      {"full", true, 1, "full: No space left on device"},
      {"disk", true, 1, "disk is a block device; it is never written"},
  };
  for (const Onto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + (c.force ? " with --force" : ""));
    expectRunOnto(c);
  }
}

TEST_F(ToolFixture, OptionsForHelpAndVersionAndUnknownOnes) {
  spit(at("in.txt"), "text\n");
  spit(at("pw"), "abcd\n");
  const std::string usage = "Usage: orlimba-scramble [--password-file FILE] [--force]";
  const std::string tryHelp = "Try 'orlimba-scramble --help' for more information.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // stdout begins with it
    std::string err;  // all of stderr
  };
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "orlimba-scramble (Orlimbascope) " ORLIMBA_PROJECT_VERSION "\n", ""},
      {{"--verbose", "--password-file", at("pw"), at("in.txt"), at("out.prv")},
       2,
       "",
       "orlimba-scramble: unknown option '--verbose'\n" + tryHelp},
      {{"-x", at("in.txt"), at("out.prv")},
       2,
       "",
       "orlimba-scramble: unknown option '-x'\n" + tryHelp},
      {{"--version=2"}, 2, "", "orlimba-scramble: unknown option '--version=2'\n" + tryHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Ran ran = run(c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out.substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(ran.out, "");
    }
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(leftBehind({"in.txt", "pw"}), std::set<std::string>{});
  }
  // GNU's block: the name and version, then the copyright, the licence and no warranty.
  const std::string version = run({"--version"}).out;
  EXPECT_NE(version.find("\nCopyright (C) 2026 The Orlimbascope authors.\nLicense Expat (MIT): "),
            std::string::npos)
      << version;
  EXPECT_TRUE(version.ends_with("\nThere is NO WARRANTY, to the extent permitted by law.\n"))
      << version;
}

// SIGXFSZ is ignored: a write past `ulimit -f` fails, and the clean-up of any failed write
// runs, where the signal would have ended the tool with its temporary file left behind.
TEST_F(ToolFixture, AWritePastTheFileSizeLimitFailsAndLeavesTheOutputAsItWas) {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "a line of some forty bytes, number " + std::to_string(i) + "\n";
  spit(at("in.txt"), text);
  spit(at("pw"), "abcd\n");
  spit(at("out.prv"), "precious");
  const Ran ran = runShell("ulimit -f 8; exec \"$0\" \"$@\"",
                           {"--force", "--password-file", at("pw"), at("in.txt"), at("out.prv")});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.err.find("out.prv: File too large"), std::string::npos) << ran.err;
  EXPECT_EQ(slurp(at("out.prv")), "precious");
  EXPECT_EQ(leftBehind({"in.txt", "pw"}), std::set<std::string>{"out.prv"});
}

TEST_F(ToolFixture, APasswordFileIsReadOnlyUpTo4096Bytes) {
  spit(at("in.txt"), "text\n");
  spit(at("most"), "abcd\n" + std::string(4091, 'x'));
  spit(at("more"), "abcd\n" + std::string(4092, 'x'));
  struct Case {
    std::string passwordFile;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {at("most"), 0, ""},
      {at("more"), 1, "longer than 4096 bytes"},
      {"/dev/zero", 1, "password file /dev/zero: longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passwordFile);
    const Ran ran = runShell("watchdog \"$0\" \"$@\"",
                             {"--password-file", c.passwordFile, at("in.txt"), at("out.prv")});
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(fs::exists(at("out.prv")), c.status == 0);
    fs::remove(at("out.prv"));
  }
}

// An input that never ends is refused once it is known not to fit, not read whole.
TEST_F(ToolFixture, AnEndlessInputIsRefusedOnceItCannotBeAPrivateFile) {
  spit(at("pw"), "abcd\n");
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"yes | watchdog \"$0\" --password-file \"$1\" /dev/stdin \"$2\"",
       "/dev/stdin: 5000 lines or more; a private file holds at most 4999"},
      {"watchdog \"$0\" --password-file \"$1\" /dev/zero \"$2\"",
       "/dev/zero: line 1 has more than 32767 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Ran ran = runShell(c.script, {at("pw"), at("out.prv")});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(leftBehind({"pw"}), std::set<std::string>{});
  }
}

// Started with standard streams closed: a closed input reads as empty (/dev/stdin too),
// and none of the tool's own files is given a standard stream's number.
TEST_F(ToolFixture, ClosedStandardStreamsReadAsEmptyAndTheOutputIsWhole) {
  spit(at("in.txt"), "one\n");
  spit(at("pw"), "abcd\n");
  struct Case {
    const char* closing;
    std::string input;
    std::string written;
  };
  const Case cases[] = {
      {"<&-", "/dev/stdin", HEADER},
      {">&-", at("in.txt"), HEADER + record("one")},
      {"2>&-", at("in.txt"), HEADER + record("one")},
      {"<&- >&- 2>&-", "/dev/stdin", HEADER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closing);
    const std::string script = std::string("\"$0\" \"$@\" ") + c.closing;
    const Ran ran = runShell(script, {"--password-file", at("pw"), c.input, at("out.prv")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(slurp(at("out.prv")), c.written);
    // Refused, with nothing to say it on: the output stays as it is.
    const Ran refused =
        runShell(script, {"--password-file", at("pw"), at("in.txt"), at("out.prv")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(slurp(at("out.prv")), c.written);
    fs::remove(at("out.prv"));
  }
}

TEST_F(ToolFixture, HelpPrintsTheUsageAndSucceeds) {
  const Ran ran = run({"--help"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out.find("Usage: orlimba-scramble [--password-file FILE] [--force] INPUT OUTPUT"),
            0u);
  EXPECT_NE(ran.out.find("--force"), std::string::npos);
  EXPECT_EQ(ran.err, "");
}

// The tool with a pseudo-terminal as its controlling terminal, standard input empty.
struct TerminalRun {
  int master = -1;
  int slave = -1;  // kept open here, so the terminal's modes can be read after the end
  pid_t pid = -1;
  std::string seen;  // everything the tool wrote to the terminal

  // ignored: a signal ignored from the start, as nohup does it; 0 for none.
  explicit TerminalRun(std::vector<std::string> args, int ignored = 0) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const std::string name = ptsname(master);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    args.insert(args.begin(), ORLIMBA_SCRAMBLE_BINARY);
    pid = fork();
    if (pid == 0) {
      setsid();
      const rlimit noCore{0, 0};  // signals that dump core end it here too
      setrlimit(RLIMIT_CORE, &noCore);
      const int tty = open(name.c_str(), O_RDWR);  // becomes the controlling terminal
      ioctl(tty, TIOCSCTTY, 0);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, 0);
      dup2(nothing, 1);
      dup2(tty, 2);
      if (ignored) signal(ignored, SIG_IGN);
      std::vector<char*> argv = argvOf(args);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // Reads until the text has come; false if it did not come in a generous while.
  bool waitFor(const std::string& text) {
    while (seen.find(text) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return false;
      char buffer[256];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) return false;
      seen.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  void type(const std::string& text) {
    ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int end() {
    int waited = 0;
    waitpid(pid, &waited, 0);
    pid = -1;
    // What it wrote before it ended is all in the terminal's buffer now.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[256];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0)
      seen.append(buffer, static_cast<size_t>(got));
    return statusOf(waited);
  }
  bool echoing() const {
    termios modes{};
    tcgetattr(slave, &modes);
    return (modes.c_lflag & ECHO) != 0;
  }
};

TEST_F(ToolFixture, AsksOnTheTerminalWithoutEchoAndPutsTheTerminalBack) {
  spit(at("in.txt"), "hidden text\n");
  TerminalRun tty({at("in.txt"), at("out.prv")});
  ASSERT_GT(tty.pid, 0);
  ASSERT_TRUE(tty.echoing());
  ASSERT_TRUE(tty.waitFor("Password")) << tty.seen;
  const size_t promptEnd = tty.seen.size();
  EXPECT_FALSE(tty.echoing());
  tty.type("jk42\n");
  EXPECT_EQ(tty.end(), 0) << tty.seen;
  const std::string afterPrompt = tty.seen.substr(promptEnd);
  EXPECT_EQ(afterPrompt.find_first_of("jkJK42"), std::string::npos) << afterPrompt;
  EXPECT_TRUE(tty.echoing()) << "echo is back on";
  EXPECT_EQ(slurp(at("out.prv")), HEADER + record("hidden text", keyByte("JK42")));
}

// Every signal whose default ends the process puts the echo back before it does.
TEST_F(ToolFixture, ASignalAtThePromptPutsTheTerminalBack) {
  spit(at("in.txt"), "text\n");
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM,
                  SIGPROF, SIGSYS, SIGTRAP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    TerminalRun tty({at("in.txt"), at("out.prv")});
    ASSERT_GT(tty.pid, 0);
    ASSERT_TRUE(tty.waitFor("Password")) << tty.seen;
    EXPECT_FALSE(tty.echoing());
    kill(tty.pid, sig);
    EXPECT_EQ(tty.end(), 128 + sig);
    EXPECT_TRUE(tty.echoing());
    EXPECT_EQ(leftBehind({"in.txt"}), std::set<std::string>{});
  }
}

// Under nohup a hang-up is ignored, at the prompt too: the tool goes on and finishes.
TEST_F(ToolFixture, ASignalIgnoredFromTheStartStaysIgnored) {
  spit(at("in.txt"), "kept\n");
  TerminalRun tty({at("in.txt"), at("out.prv")}, SIGHUP);
  ASSERT_GT(tty.pid, 0);
  ASSERT_TRUE(tty.waitFor("Password")) << tty.seen;
  kill(tty.pid, SIGHUP);
  tty.type("abcd\n");
  EXPECT_EQ(tty.end(), 0) << tty.seen;
  EXPECT_EQ(slurp(at("out.prv")), HEADER + record("kept", keyByte("ABCD")));
}

}  // namespace
}  // namespace orlimba
