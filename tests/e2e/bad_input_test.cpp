// Bad input to the built viewer, each case to its end: the system's own message and exit
// status, the terminal given back, nothing let through to it, and memory that stays small
// whatever the file holds. Standard input is /dev/null unless a case types keys, so every
// run paints what it paints and ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/process_probe.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

using ScreenCheck = std::function<::testing::AssertionResult(const PtySession&)>;

// One of the load-error handler's own messages on row 1, and nothing else.
ScreenCheck ownMessage(std::string text) {
  return [text](const PtySession& s) -> ::testing::AssertionResult {
    if (s.trimmedRow(1) != text)
      return ::testing::AssertionFailure() << "row 1 is not \"" << text << "\"";
    for (int row = 2; row <= 25; ++row)
      if (!s.trimmedRow(row).empty()) return ::testing::AssertionFailure() << "row " << row;
    return ::testing::AssertionSuccess();
  };
}

// "Error # n " on row 1 and the run-time report with the message of n under it (on row 2,
// or row 3 when password entry left the cursor visible), and no prompt.
ScreenCheck report(int number, std::string message) {
  return [number, message](const PtySession& s) -> ::testing::AssertionResult {
    if (s.trimmedRow(1) != "Error # " + std::to_string(number))
      return ::testing::AssertionFailure() << "row 1 is not the error's number";
    const std::regex line(message + " in module ORLIMBA  at address [0-9A-F]{4}:[0-9A-F]{4}");
    bool found = false;
    for (int row : {2, 3}) found = found || std::regex_match(s.trimmedRow(row), line);
    if (!found) return ::testing::AssertionFailure() << "no report of \"" << message << "\"";
    if (s.screenText().find("Hit any key") != std::string::npos)
      return ::testing::AssertionFailure() << "a prompt with standard input redirected";
    return ::testing::AssertionSuccess();
  };
}

// The view of a file of `lines` lines: the counter, the title and the key-help bar.
ScreenCheck viewed(int lines) {
  return [lines](const PtySession& s) -> ::testing::AssertionResult {
    char counter[32];
    std::snprintf(counter, sizeof counter, "  Top:   1/%4d", lines);
    if (s.textAt(1, 1, 15) != counter)
      return ::testing::AssertionFailure() << "counter reads \"" << s.textAt(1, 1, 15) << "\"";
    if (s.textAt(1, 33, 16) != "< Orlimbascope >")
      return ::testing::AssertionFailure() << "no title bar";
    if (s.textAt(25, 71, 8) != "Esc=Quit") return ::testing::AssertionFailure() << "no key help";
    return ::testing::AssertionSuccess();
  };
}

// An end the viewer may come to: its exit status and what the screen shows then.
struct End {
  int status;
  ScreenCheck screen;
};

struct BadInput {
  std::string what;
  // Makes the file in the folder; the argument to give the viewer.
  std::function<std::string(const ScratchDirectory&)> make;
  // Where the input decides the end alone, one; else each end it may come to.
  std::vector<End> ends;
  std::string keys;                          // what standard input holds; empty: /dev/null
  std::optional<uint64_t> maxRead, minRead;  // bounds on the bytes the viewer read in all
  std::vector<std::string> launcher;         // programs the viewer is started through

  BadInput(std::string description, std::function<std::string(const ScratchDirectory&)> maker,
           std::vector<End> possibleEnds, std::string input = {})
      : what(std::move(description)),
        make(std::move(maker)),
        ends(std::move(possibleEnds)),
        keys(std::move(input)) {}
  BadInput& reading(std::optional<uint64_t> atMost, std::optional<uint64_t> atLeast) {
    maxRead = atMost;
    minRead = atLeast;
    return *this;
  }
};

std::string named(const std::string& name, const std::string& argument, std::string_view bytes,
                  const ScratchDirectory& dir) {
  dir.write(name, bytes);
  return argument;
}

void runToItsEnd(const BadInput& c) {
  SCOPED_TRACE(c.what);
  ScratchDirectory dir;
  const std::string argument = c.make(dir);
  LaunchOptions o = viewer("xterm-256color", 25, 80, {argument});
  o.argv.insert(o.argv.begin(), c.launcher.begin(), c.launcher.end());
  const PeakMemory peak(dir.path);
  const std::vector<std::string> measuring = peak.launcher();
  o.argv.insert(o.argv.begin(), measuring.begin(), measuring.end());
  o.workingDirectory = dir.path;
  std::string keyFile = "/dev/null";
  if (!c.keys.empty()) keyFile = dir.write(".keys", c.keys);
  o.standardInput = Redirect::file(keyFile);

  const Milliseconds timeout = SANITIZED ? Milliseconds{60000} : DEFAULT_TIMEOUT;
  PtySession s(o);
  std::optional<uint64_t> bytesRead;
  if (c.maxRead || c.minRead) bytesRead = bytesReadByTheEnd(s, timeout);
  const auto status = s.waitForExit(timeout);
  ASSERT_TRUE(status) << "still running\n" << s.screenText();
  const auto [peakKb, own] = peak.of(*status);
  std::printf("[ %s ] %s, peak memory %ld KB%s", c.what.c_str(), status->describe().c_str(), peakKb,
              own ? "" : " (with the test's own image)");
  if (bytesRead) std::printf(", %llu bytes read", static_cast<unsigned long long>(*bytesRead));
  std::printf("\n");

  const End* end = nullptr;
  for (const End& e : c.ends)
    if (status->exitedWith(e.status)) end = &e;
  ASSERT_TRUE(end) << "an end of its own: " << status->describe() << "\n" << s.screenText();
  EXPECT_TRUE(end->screen(s)) << s.screenText();
  EXPECT_TRUE(restored(s));
  EXPECT_EQ(strayControlBytes(s.output()), std::vector<unsigned char>{});
  EXPECT_LT(peakKb, PEAK_MEMORY_BOUND_KB);
  if (c.maxRead || c.minRead) {
    ASSERT_TRUE(bytesRead) << "the bytes read could not be taken";
    if (c.maxRead) {
      EXPECT_LT(*bytesRead, *c.maxRead);
    }
    if (c.minRead) {
      EXPECT_GE(*bytesRead, *c.minRead);
    }
  }
}

constexpr uint64_t MB = 1024 * 1024;

std::string randomBytes(uint32_t seed, size_t size) {
  std::mt19937 engine(seed);  // its output is the same on every platform
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(engine() & 0xFF);
  return bytes;
}

TEST(BadInput, NamesThatOpenNoFile) {
  const End FILE_ACCESS{75, report(75, "Path/File access error")};
  const End PATH_NOT_FOUND{76, ownMessage("Path Not Found")};
  const End FILE_NOT_FOUND{53, report(53, "File not found")};
  const End BAD_NAME{64, report(64, "Bad file name")};
  std::vector<BadInput> cases = {
      {"a folder as the name",
       [](const ScratchDirectory& d) {
         std::filesystem::create_directory(d.path + "/folder");
         return std::string("folder");
       },
       {FILE_ACCESS}},
      {"a name in a missing folder",
       [](const ScratchDirectory&) { return "nowhere/file.txt"; },
       {PATH_NOT_FOUND}},
      {"a symbolic link to itself",
       [](const ScratchDirectory& d) {
         std::filesystem::create_symlink("loop.txt", d.path + "/loop.txt");
         return std::string("loop.txt");
       },
       {FILE_NOT_FOUND}},
      {"two symbolic links to each other",
       [](const ScratchDirectory& d) {
         std::filesystem::create_symlink("b.txt", d.path + "/a.txt");
         std::filesystem::create_symlink("a.txt", d.path + "/b.txt");
         return std::string("a.txt");
       },
       {FILE_NOT_FOUND}},
      {"a folder that is a symbolic-link loop",
       [](const ScratchDirectory& d) {
         std::filesystem::create_directory_symlink("loop", d.path + "/loop");
         return std::string("loop/file.txt");
       },
       {PATH_NOT_FOUND}},
      // Opening must not wait for a writer: a pipe that nobody writes is an empty file.
      {"a FIFO that nobody writes",
       [](const ScratchDirectory& d) {
         if (::mkfifo((d.path + "/pipe.txt").c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo";
         return std::string("pipe.txt");
       },
       {{62, report(62, "Input past end of file")}}},
      // The command tail keeps 126 characters, and the name is cut to 8.3 and found.
      {"an argument of 10,000 characters",
       [](const ScratchDirectory& d) {
         return named("AAAAAAAA.AAA", std::string(10000, 'a'), "long\r\n", d);
       },
       {{0, viewed(1)}}},
      {"an argument of 10,000 characters of folders",
       [](const ScratchDirectory&) {
         std::string path;
         while (path.size() < 10000) path += "a/";
         return path;
       },
       {BAD_NAME}},
      {"a leading tab", [](const ScratchDirectory&) { return "\tname.txt"; }, {BAD_NAME}},
  };
  // Every character a DOS name may not hold, one at a time and all at once.
  const std::string forbidden = "\"+,:;<=>[]|*?\x01\x09\x1f";
  for (char c : forbidden) {
    const std::string name = std::string("ab") + c + "cd.txt";
    cases.push_back({"a name holding byte " + std::to_string(static_cast<unsigned char>(c)),
                     [name](const ScratchDirectory&) { return name; },
                     {BAD_NAME}});
  }
  cases.push_back({"a name with every forbidden character",
                   [forbidden](const ScratchDirectory&) { return "ab" + forbidden + ".txt"; },
                   {BAD_NAME}});
  for (const BadInput& c : cases) runToItsEnd(c);
}

TEST(BadInput, AFileWithoutReadPermission) {
  // Root reads everything: the viewer runs as nobody.
  const char* setpriv = "/usr/bin/setpriv";
  std::vector<std::string> launcher;
  if (::geteuid() == 0) {
    if (::access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run the viewer unprivileged";
    launcher = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  BadInput unreadable("a file without read permission",
                      [](const ScratchDirectory& d) {
                        ::chmod(d.path.c_str(), 0755);
                        const std::string file = d.write("secret.txt", "hidden\r\n");
                        ::chmod(file.c_str(), 0);
                        return std::string("secret.txt");
                      },
                      {{75, report(75, "Path/File access error")}});
  unreadable.launcher = launcher;
  runToItsEnd(unreadable);
}

TEST(BadInput, FilesOf100MB) {
  constexpr uint64_t size = 100 * MB;
  std::vector<BadInput> cases = {
      // The pool takes about 40 KB of text: the rest of the file is never read.
      {"a text file of 100 MB",
       [](const ScratchDirectory& d) {
         std::ofstream out(d.path + "/big.txt", std::ios::binary);
         std::string block;
         while (block.size() < MB) block += "ABCDEFGH\r\n";
         for (uint64_t written = 0; written < size; written += block.size())
           out.write(block.data(), static_cast<std::streamsize>(block.size()));
         return std::string("big.txt");
       },
       {{14, ownMessage("File too big (40k max)")}}},
      // Zero bytes are dropped, so nothing fills the pool and the whole file is read: one
      // field, empty, and no line after it.
      {"a file of 100 MB of zero bytes",
       [](const ScratchDirectory& d) {
         const int fd = ::open((d.path + "/zeros.txt").c_str(), O_CREAT | O_WRONLY, 0644);
         if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) ADD_FAILURE() << "sparse";
         ::close(fd);
         return std::string("zeros.txt");
       },
       {{0, viewed(1)}}},
  };
  cases[0].reading(1 * MB, std::nullopt);
  cases[1].reading(std::nullopt, size);
  for (const BadInput& c : cases) runToItsEnd(c);
}

// A device that never ends, of zero bytes, which are dropped and so never fill the pool:
// the load stops by itself past the largest file a PC's disk could hold, 4 GiB - 1 bytes.
TEST(BadInput, DevZeroEndsByItselfAsTooBig) {
  constexpr uint64_t pcLargest = 0xFFFF'FFFF;
  BadInput c("/dev/zero", [](const ScratchDirectory&) { return std::string("/dev/zero"); },
             {{14, ownMessage("File too big (40k max)")}});
  // What the viewer reads besides: its libraries, the terminfo entry.
  c.reading(pcLargest + MB, pcLargest);
  runToItsEnd(c);
}

// A private file: the magic, its line end, then records of a 16-bit length and its bytes.
std::string lengthField(int64_t length) {
  const auto bits = static_cast<uint16_t>(length);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}
const std::string PRIVATE_HEADER = "{xQzNuF}\r\n";

// Pool cost of a string of `length` bytes.
int64_t cost(int64_t length) { return length == 0 ? 0 : length + 2 + (length % 2); }

ScreenCheck titleBar() {
  return [](const PtySession& s) -> ::testing::AssertionResult {
    if (s.textAt(1, 33, 16) != "< Orlimbascope >")
      return ::testing::AssertionFailure() << "not viewed";
    if (s.textAt(25, 71, 8) != "Esc=Quit") return ::testing::AssertionFailure() << "no key help";
    return ::testing::AssertionSuccess();
  };
}

TEST(BadInput, FilesOfAnyContent) {
  std::vector<BadInput> cases;

  // Random bytes stop at the first Ctrl-Z; what comes before it fits the pool with room to
  // spare and holds more than blanks, so the file is viewed, whatever its lines are.
  const std::string noise = randomBytes(20240601, 1 * MB);
  const std::string text = noise.substr(0, noise.find('\x1a'));
  ASSERT_LT(text.size(), 20000u) << "this seed's text would not surely fit the pool";
  ASSERT_NE(text.find_first_not_of(std::string(" \0", 2)), std::string::npos);
  cases.push_back(
      {"a file of random bytes",
       [noise](const ScratchDirectory& d) { return named("noise.bin", "noise.bin", noise, d); },
       {{0, titleBar()}}});

  // Bytes 0 to 255 in order: the first field runs over the line feed up to the carriage
  // return (13), the one line after it up to the Ctrl-Z (26), which ends the text.
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  cases.push_back(
      {"a plain file with every byte value",
       [every](const ScratchDirectory& d) { return named("every.txt", "every.txt", every, d); },
       {{0, viewed(2)}}});

  // An executable holds bytes of every kind, NULs among them: whatever this host's is
  // like, it is viewed or too big, and the screen says which.
  cases.push_back({"a binary executable",
                   [](const ScratchDirectory& d) {
                     std::filesystem::copy_file("/bin/true", d.path + "/true.exe");
                     return std::string("TRUE.EXE");
                   },
                   {{0, titleBar()}, {14, ownMessage("File too big (40k max)")}}});

  // Records of the lengths a conforming file may hold, random bytes in them: N records
  // give N + 1 lines. The password comes from standard input.
  {
    std::mt19937 engine(77);
    std::string file = PRIVATE_HEADER;
    for (int i = 0; i < 40; ++i) {
      const std::string bytes = randomBytes(static_cast<uint32_t>(engine()), engine() % 301);
      file += lengthField(static_cast<int64_t>(bytes.size())) + bytes;
    }
    cases.push_back(
        {"a private file with random records",
         [file](const ScratchDirectory& d) { return named("rand.prv", "rand.prv", file, d); },
         {{0, viewed(41)}},
         "ABCD"});
  }

  // Records whose lengths are random 16-bit numbers: a negative one is error 5, one that
  // does not fit the pool beside those before it is 14, whichever comes first.
  {
    std::mt19937 engine(4242);
    std::string file = PRIVATE_HEADER;
    int expected = 0;
    int64_t live = 0;
    while (expected == 0) {
      const auto length = static_cast<int16_t>(engine() & 0xFFFF);
      file += lengthField(length);
      if (length < 0) {
        expected = 5;
        break;
      }
      live += cost(length);
      // Beside the records the password, the header string and the file block take about
      // a hundred bytes of the 41,006: an end decided that near the limit tests nothing.
      ASSERT_TRUE(live < 40000 || live > 41100) << "the seed lands on the pool's limit";
      if (live > 41006) {
        expected = 14;
        break;
      }
      file += randomBytes(static_cast<uint32_t>(engine()), static_cast<size_t>(length));
    }
    const End end = expected == 5 ? End{5, report(5, "Illegal function call")}
                                  : End{14, ownMessage("File too big (40k max)")};
    cases.push_back(
        {"a private file with random record lengths (error " + std::to_string(expected) + ")",
         [file](const ScratchDirectory& d) { return named("lens.prv", "lens.prv", file, d); },
         {end},
         "ABCD"});
  }

  for (const BadInput& c : cases) runToItsEnd(c);
}

}  // namespace
}  // namespace orlimba::e2e
