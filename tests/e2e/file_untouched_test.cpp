// The viewer only reads: whatever way it ends, the user's file keeps its bytes and its
// times, nothing is added beside it, and no descriptor the process holds on it can write.

#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/process_probe.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

// What a read-only program leaves as it was. The access time is not in it: reading moves it.
struct FileState {
  std::string bytes;
  struct stat info {};
  std::set<std::string> folder;  // the names beside it

  explicit FileState(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (::stat(path.c_str(), &info) != 0) ADD_FAILURE() << "stat " << path;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      folder.insert(e.path().filename().string());
  }
};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

::testing::AssertionResult unchanged(const FileState& before, const FileState& after) {
  if (after.bytes != before.bytes) return ::testing::AssertionFailure() << "its bytes changed";
  if (!sameTime(after.info.st_mtim, before.info.st_mtim))
    return ::testing::AssertionFailure() << "its modification time changed";
  if (!sameTime(after.info.st_ctim, before.info.st_ctim))
    return ::testing::AssertionFailure() << "its status change time changed";
  if (after.info.st_ino != before.info.st_ino || after.info.st_mode != before.info.st_mode ||
      after.info.st_nlink != before.info.st_nlink)
    return ::testing::AssertionFailure() << "it was replaced, moved or changed in mode";
  if (after.folder != before.folder)
    return ::testing::AssertionFailure() << "the folder's names changed";
  return ::testing::AssertionSuccess();
}

// Looks at the process's descriptors on the file every time the terminal shows something.
struct DescriptorWatch {
  pid_t pid;
  std::string path;
  std::vector<HeldDescriptor> writable;
  size_t lastHeld = 0;

  DescriptorWatch(pid_t process, std::string file) : pid(process), path(std::move(file)) {}

  void sample() {
    const std::vector<HeldDescriptor> held = descriptorsOn(pid, path);
    lastHeld = held.size();
    for (const HeldDescriptor& d : held)
      if (d.writable()) writable.push_back(d);
  }
  // Waits for `condition`, looking at the descriptors after every arrival.
  bool waitFor(PtySession& s, const std::function<bool(const PtySession&)>& condition) {
    return s.waitFor([&](const PtySession& p) {
      sample();
      return condition(p);
    });
  }
};

bool showsView(const PtySession& p) { return p.textAt(1, 33, 16) == "< Orlimbascope >"; }

// Keys typed before the report's key wait are dropped: keep typing until one is taken.
void pressUntilEnded(PtySession& s, Key key) {
  for (int attempt = 0; attempt < 10 && !s.exitStatus(); ++attempt) {
    s.press(key);
    s.waitFor([](const PtySession& p) { return p.ended(); }, Milliseconds{1000});
  }
}

struct EndKind {
  const char* what;
  const char* file;  // which of the files below
  // Brings the viewer to its end, looking at the descriptors on the way.
  std::function<void(PtySession&, DescriptorWatch&)> drive;
};

const char* const PROMPT = "Private File! Please enter password: [xxxx]";

void viewThen(PtySession& s, DescriptorWatch& w, const std::function<void(PtySession&)>& end) {
  ASSERT_TRUE(w.waitFor(s, showsView)) << s.screenText();
  ASSERT_TRUE(s.waitUntilStill());
  w.sample();
  EXPECT_EQ(w.lastHeld, 0u) << "the file is still open while it is shown";
  end(s);
}

// At the password field file 1 is open on the private file.
void atPasswordField(PtySession& s, DescriptorWatch& w) {
  ASSERT_TRUE(w.waitFor(s, [](const PtySession& p) { return p.trimmedRow(1) == PROMPT; }))
      << s.screenText();
  ASSERT_TRUE(s.waitUntilStill());
  w.sample();
  EXPECT_GE(w.lastHeld, 1u) << "no descriptor on the file while the field waits";
}

TEST(UntouchedFile, EveryEndLeavesTheFileAsItWas) {
  std::string blanks(300, ' ');
  const std::vector<std::pair<const char*, std::string>> files = {
      {"plain.txt", "A plain file,\r\nwith a second line.\r\nAnd a third.\r\n"},
      {"blanks.txt", blanks},                // error 62 and its report
      {"big.txt", std::string(60000, 'x')},  // error 14, "File too big"
  };
  const auto esc = [](PtySession& p) { p.press(Key::Escape); };
  const std::vector<EndKind> ends = {
      {"Esc in the view", "plain.txt",
       [&](PtySession& s, DescriptorWatch& w) { viewThen(s, w, esc); }},
      {"a signal in the view", "plain.txt",
       [](PtySession& s, DescriptorWatch& w) {
         viewThen(s, w, [](PtySession& p) { p.signal(SIGTERM); });
       }},
      {"a lost terminal in the view", "plain.txt",
       [](PtySession& s, DescriptorWatch& w) {
         viewThen(s, w, [](PtySession& p) { p.closeTerminal(); });
       }},
      // The file that failed is held, for reading only, until the end steps close it,
      // which they do before the prompt.
      {"an error and its report", "blanks.txt",
       [](PtySession& s, DescriptorWatch& w) {
         ASSERT_TRUE(w.waitFor(s, [](const PtySession& p) {
           return p.trimmedRow(4) == "Hit any key to return to system";
         })) << s.screenText();
         ASSERT_TRUE(s.waitUntilStill());
         w.sample();
         EXPECT_EQ(w.lastHeld, 0u) << "the failed file is still open at the prompt";
         pressUntilEnded(s, Key::Enter);
       }},
      {"a file too big", "big.txt",
       [](PtySession& s, DescriptorWatch& w) {
         w.waitFor(s, [](const PtySession& p) { return p.ended(); });
       }},
      {"Esc in the password field, then in the view", "secret.prv",
       [&](PtySession& s, DescriptorWatch& w) {
         atPasswordField(s, w);
         s.press(Key::Escape);
         viewThen(s, w, esc);
       }},
      {"a password, then Esc in the view", "secret.prv",
       [&](PtySession& s, DescriptorWatch& w) {
         atPasswordField(s, w);
         s.type("DEMO");
         viewThen(s, w, esc);
       }},
      {"a signal in the password field", "secret.prv",
       [](PtySession& s, DescriptorWatch& w) {
         atPasswordField(s, w);
         s.signal(SIGHUP);
       }},
  };

  std::ifstream sample(std::string(ORLIMBA_SOURCE_DIR) + "/samples/secret.prv", std::ios::binary);
  const std::string secret{std::istreambuf_iterator<char>(sample),
                           std::istreambuf_iterator<char>()};
  ASSERT_FALSE(secret.empty());

  for (const EndKind& end : ends) {
    SCOPED_TRACE(end.what);
    ScratchDirectory dir;
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    dir.write("secret.prv", secret);
    const std::string path = dir.path + "/" + end.file;
    // Times well in the past, so that any write would show even on a coarse clock.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const FileState before(path);

    LaunchOptions o = viewer("xterm-256color", 25, 80, {end.file});
    o.workingDirectory = dir.path;
    PtySession s(o);
    DescriptorWatch watch{s.pid(), path};
    end.drive(s, watch);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running\n" << s.screenText();
    std::printf("[ %s ] %s\n", end.what, status->describe().c_str());
    EXPECT_TRUE(watch.writable.empty())
        << "descriptor " << watch.writable.front().fd << " on the file has flags 0" << std::oct
        << watch.writable.front().flags;
    EXPECT_TRUE(unchanged(before, FileState(path)));
  }
}

}  // namespace
}  // namespace orlimba::e2e
