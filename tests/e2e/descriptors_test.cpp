// The viewer started with standard input, output or error closed (`<&-`, `>&-`, `2>&-`),
// one at a time and all three, in each of its modes: the PC's, the Linux viewer's and the
// copy to an output that is no terminal. A closed one reads as /dev/null would, and none of
// the program's own descriptors (the terminal, its wake pipe, the file) is given its number:
// nothing hangs reading keys from the wrong descriptor, and the terminal is given back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

const char* const TEXT = "first line\nsecond line\n";

// What descriptor fd of the running program is, as /proc shows it.
std::string descriptorTarget(pid_t pid, int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string("(not open)") : std::string(target, static_cast<size_t>(n));
}

struct Closing {
  const char* name;
  std::vector<int> fds;
};

const Closing CLOSINGS[] = {
    {"standard input", {0}},
    {"standard output", {1}},
    {"standard error", {2}},
    {"all three", {0, 1, 2}},
};

bool closes(const Closing& closing, int fd) {
  for (int f : closing.fds)
    if (f == fd) return true;
  return false;
}

void close(LaunchOptions& o, const Closing& closing) {
  Redirect* streams[] = {&o.standardInput, &o.standardOutput, &o.standardError};
  for (int fd : closing.fds) *streams[fd] = Redirect::closed();
}

// While the program runs, each closed descriptor is /dev/null.
void expectClosedOnesAreDevNull(pid_t pid, const Closing& closing) {
  for (int fd = 0; fd <= 2; ++fd)
    if (closes(closing, fd)) {
      EXPECT_EQ(descriptorTarget(pid, fd), "/dev/null") << "fd " << fd;
    }
}

// The PC's viewer: with standard input closed its keys are an input at its end, so it
// draws its screen and ends; otherwise the keys come from the terminal and Esc ends it.
TEST(ClosedDescriptors, ThePcViewerDrawsAndEnds) {
  for (const Closing& closing : CLOSINGS) {
    SCOPED_TRACE(closing.name);
    LaunchOptions o = viewer();
    close(o, closing);
    PtySession s(o);
    if (closes(closing, 0)) {
      auto status = s.waitForExit();
      ASSERT_TRUE(status) << "still running: the keys are read from the wrong descriptor";
      EXPECT_TRUE(status->exitedWith(0)) << status->describe();
      EXPECT_NE(s.output().find("Orlimbascope"), std::string::npos) << "the screen was not drawn";
      EXPECT_TRUE(restored(s));
      continue;
    }
    ASSERT_TRUE(firstScreen(s));
    EXPECT_NE(s.screenText().find("Orlimbascope"), std::string::npos) << s.screenText();
    expectClosedOnesAreDevNull(s.pid(), closing);
    EXPECT_TRUE(endsOnEsc(s));
  }
}

// The Linux viewer on a file. With standard output closed it is no terminal, so the file
// is copied there (to /dev/null) and nothing is drawn; otherwise q ends it.
TEST(ClosedDescriptors, TheLinuxViewerShowsTheFileAndQuitsOnQ) {
  ScratchDirectory dir;
  dir.write("notes.txt", TEXT);
  for (const Closing& closing : CLOSINGS) {
    SCOPED_TRACE(closing.name);
    LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", "notes.txt"});
    o.workingDirectory = dir.path;
    close(o, closing);
    PtySession s(o);
    if (closes(closing, 1)) {
      auto status = s.waitForExit();
      ASSERT_TRUE(status) << "still running";
      EXPECT_TRUE(status->exitedWith(0)) << status->describe();
      EXPECT_EQ(s.bytesReceived(), 0u) << "the copy reached the terminal";
      continue;
    }
    // The file is shown, and the keys come from the terminal whatever standard input is.
    ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.trimmedRow(3) == "second line"; }))
        << s.screenText();
    ASSERT_FALSE(s.ended()) << "ended before q";
    expectClosedOnesAreDevNull(s.pid(), closing);
    s.type("q");
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << "q was not answered";
    EXPECT_TRUE(status->exitedWith(0)) << status->describe();
    EXPECT_TRUE(restored(s));
  }
}

// The copy to an output that is no terminal: the file's bytes arrive whole, with whichever
// of the others closed.
TEST(ClosedDescriptors, TheCopyThroughCopiesTheInputWhole) {
  ScratchDirectory dir;
  const std::string file = dir.write("notes.txt", TEXT);
  for (const Closing& closing : CLOSINGS) {
    SCOPED_TRACE(closing.name);
    const std::string copy = dir.path + "/copy";
    LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", file});
    if (!closes(closing, 1)) o.standardOutput = Redirect::file(copy);
    close(o, closing);
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->exitedWith(0)) << status->describe();
    EXPECT_EQ(s.bytesReceived(), 0u) << "the copy reached the terminal";
    if (!closes(closing, 1)) {
      std::ifstream in(copy, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), TEXT);
    }
  }
}

}  // namespace
}  // namespace orlimba::e2e
