// The viewer short of memory (ulimit -v) and of file descriptors (ulimit -n), swept from
// too little to start up to enough to view: every run ends through one of the program's
// own ends, never through std::terminate or a crash, says what ran out, and leaves the
// terminal's modes as they were.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/process_probe.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

struct Limited {
  ExitStatus status;
  std::string errors;  // standard error
  bool drew = false;   // something reached the terminal
  bool viewed = false;
};

// The sample viewed under `ulimit FLAG VALUE`, keys from the terminal: Esc (until it ends)
// leaves the view or answers the report's prompt.
std::optional<Limited> runLimited(const ScratchDirectory& dir, const std::string& flag,
                                  long value) {
  LaunchOptions o = viewer();
  o.argv = {
      "/bin/sh", "-c",           "ulimit " + flag + " " + std::to_string(value) + " && exec \"$@\"",
      "sh",      viewerBinary(), SAMPLE};
  const std::string errors = dir.path + "/.errors-" + flag.substr(1) + std::to_string(value);
  o.standardError = Redirect::file(errors);
  PtySession s(o);
  s.waitUntilStill();
  Limited run;
  run.viewed = s.textAt(1, 33, 16) == "< Orlimbascope >";
  for (int attempt = 0; attempt < 10 && !s.ended(); ++attempt) {
    s.press(Key::Escape);
    s.waitFor([](const PtySession& p) { return p.ended(); }, Milliseconds{1000});
  }
  const auto status = s.waitForExit();
  if (!status) {
    ADD_FAILURE() << flag << " " << value << ": still running\n" << s.screenText();
    return std::nullopt;
  }
  run.status = *status;
  run.errors = fileText(errors);
  run.drew = s.bytesReceived() > 0;
  EXPECT_EQ(termiosDifference(s.termiosAtStart(), s.currentTermios()), "")
      << flag << " " << value << ": " << status->describe();
  if (run.drew) {
    EXPECT_TRUE(restored(s)) << flag << " " << value;
  }
  EXPECT_EQ(strayControlBytes(s.output()), std::vector<unsigned char>{}) << flag << " " << value;
  return run;
}

// The dynamic loader itself gave up, before any of the program ran: it says so and exits
// with 127 (where it runs short depends on the program's size: mapping a library, or a bare
// "out of memory" of its own, without the program's name), or, a few kilobytes further on,
// it crashes while it sets up the threads' storage, silently, with nothing sent to the
// terminal (runLimited has checked its modes).
bool loaderGaveUp(const Limited& run) {
  const bool said =
      run.status.exitedWith(127) &&
      (run.errors.find("error while loading shared libraries") != std::string::npos ||
       run.errors.find("cannot allocate") != std::string::npos || run.errors == "out of memory\n");
  const bool crashedSilently = run.status.killedBy(SIGSEGV) && run.errors.empty();
  return !run.drew && (said || crashedSilently);
}

TEST(ResourceLimits, ShortOfMemoryEveryRunEndsThroughItsOwnErrorPath) {
  // The sanitizers reserve far more address space than any limit here allows.
  if (SANITIZED)
    GTEST_SKIP() << "a limit on the address space and AddressSanitizer exclude each other";
  ScratchDirectory dir;
  int outOfMemoryBeforeStart = 0, errorSeven = 0, viewed = 0;
  constexpr long STEP_KB = 16;
  for (long kb = 4096; kb <= 64 * 1024 && viewed < 3; kb += STEP_KB) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    const std::optional<Limited> run = runLimited(dir, "-v", kb);
    if (!run) return;
    const ExitStatus& st = run->status;
    if (loaderGaveUp(*run)) continue;
    if (st.exitedWith(1)) {
      EXPECT_EQ(run->errors, "orlimba: out of memory\n");
      ++outOfMemoryBeforeStart;
    } else if (st.exitedWith(7)) {
      EXPECT_EQ(run->errors, std::string("orlimba: ") + SAMPLE + ": Out of memory\n");
      ++errorSeven;
    } else if (st.exitedWith(0)) {
      EXPECT_TRUE(run->viewed);
      EXPECT_EQ(run->errors, "");
      ++viewed;
    } else {
      ADD_FAILURE() << "an end of its own: " << st.describe() << "\n" << run->errors;
    }
    EXPECT_EQ(run->errors.find("terminate"), std::string::npos) << run->errors;
  }
  std::printf(
      "[ ulimit -v ] %d runs out of memory before the start, %d with error 7, then viewed\n",
      outOfMemoryBeforeStart, errorSeven);
  EXPECT_EQ(viewed, 3) << "never viewed under 64 MB";
  EXPECT_GT(outOfMemoryBeforeStart + errorSeven, 0) << "the sweep met no shortage at all";
}

TEST(ResourceLimits, ShortOfDescriptorsItIsSaidSo) {
  // Their checks open pipes of their own (to test memory), and report falsely without.
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
  ScratchDirectory dir;
  // 0 to 2 are taken; the terminal needs one more, and its description one while it is read.
  for (long limit = 3; limit <= 10; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    const std::optional<Limited> run = runLimited(dir, "-n", limit);
    if (!run) return;
    const ExitStatus& st = run->status;
    if (loaderGaveUp(*run)) continue;
    if (st.exitedWith(1)) {
      EXPECT_EQ(run->errors, "orlimba: no file descriptor free for the terminal (see ulimit -n)\n");
    } else if (st.exitedWith(53)) {
      // The file itself finds no handle free: the PC's error for it, and the pointer to the
      // Linux mode, since the name opens as a Linux path once the PC has let go of it.
      EXPECT_EQ(run->errors, std::string("orlimba: ") + SAMPLE + ": File not found\n" +
                                 "orlimba: to open it as a Linux file: orlimba --linux '" + SAMPLE +
                                 "'\n");
    } else {
      EXPECT_TRUE(st.exitedWith(0) && run->viewed) << st.describe() << "\n" << run->errors;
    }
    EXPECT_EQ(run->errors.find("TERM"), std::string::npos) << run->errors;
  }
}

}  // namespace
}  // namespace orlimba::e2e
