#pragma once
// The built viewer under the harness: how the tests start it and what they hold an end to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"

namespace orlimba::e2e {

inline const char* const SAMPLE = "samples/welcome.txt";

// The viewer under test: the built one, or an installed copy named by ORLIMBA_UNDER_TEST.
inline std::string viewerBinary() {
  const char* installed = std::getenv("ORLIMBA_UNDER_TEST");
  return installed && *installed ? installed : ORLIMBA_BINARY;
}

#ifdef ORLIMBA_SCRAMBLE_BINARY
// The scrambling tool under test: the built one, or an installed copy named by
// ORLIMBA_SCRAMBLE_UNDER_TEST.
inline std::string scrambleBinary() {
  const char* installed = std::getenv("ORLIMBA_SCRAMBLE_UNDER_TEST");
  return installed && *installed ? installed : ORLIMBA_SCRAMBLE_BINARY;
}
#endif

// Where the viewer runs: the folder that holds samples/, the source tree unless
// ORLIMBA_SAMPLES_UNDER_TEST names an installed one.
inline std::string sampleRoot() {
  const char* installed = std::getenv("ORLIMBA_SAMPLES_UNDER_TEST");
  return installed && *installed ? installed : ORLIMBA_SOURCE_DIR;
}

// The viewer on `args`, run from the folder that holds the samples.
inline LaunchOptions viewer(std::string term = "xterm-256color", int rows = 25, int cols = 80,
                            std::vector<std::string> args = {SAMPLE}) {
  LaunchOptions o;
  o.argv = {viewerBinary()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.term = std::move(term);
  o.rows = rows;
  o.cols = cols;
  o.workingDirectory = sampleRoot();
  return o;
}

// The first screen is in once something has arrived and the terminal has gone still, with
// the viewer still running.
inline ::testing::AssertionResult firstScreen(PtySession& s) {
  if (!s.waitFor([](const PtySession& p) { return p.bytesReceived() > 0 || p.ended(); }) ||
      s.bytesReceived() == 0)
    return ::testing::AssertionFailure() << "nothing reached the terminal";
  if (!s.waitUntilStill()) return ::testing::AssertionFailure() << "the screen never settled";
  if (auto status = s.exitStatus())
    return ::testing::AssertionFailure()
           << "the viewer ended at once: " << status->describe() << "\n"
           << s.screenText();
  return ::testing::AssertionSuccess();
}

// Row `row` comes to read `text`, trimmed, before the harness's wait runs out.
inline bool rowIs(PtySession& s, int row, const std::string& text) {
  return s.waitFor([&](const PtySession& p) { return p.trimmedRow(row) == text; });
}

// The PC colour a person sees as the foreground: on 8-colour terminals bold brightens.
inline std::optional<int> shownForeground(const Cell& c) {
  auto pc = c.pcForeground();
  if (pc && *pc < 8 && c.attributes.bold) return *pc + 8;
  return pc;
}

// What every end leaves: the modes of the start, the cursor visible, no attribute set for
// what the shell writes next, and the shell's own screen.
inline ::testing::AssertionResult restored(PtySession& s) {
  std::string diff = termiosDifference(s.termiosAtStart(), s.currentTermios());
  if (!diff.empty())
    return ::testing::AssertionFailure() << "terminal modes left changed:\n" << diff;
  if (!s.cursor().visible) return ::testing::AssertionFailure() << "the cursor was left hidden";
  if (s.pen() != Attributes{})
    return ::testing::AssertionFailure() << "attributes were left set for what follows";
  // The shell's screen back: xterm's leave of the alternate screen after its last enter.
  if (s.usedAlternateScreen()) {
    const size_t entered = s.output().rfind("\x1b[?1049h");
    const size_t left = s.output().rfind("\x1b[?1049l");
    if (left == std::string::npos || left < entered)
      return ::testing::AssertionFailure() << "the alternate screen was not left";
  }
  return ::testing::AssertionSuccess();
}

// Esc ends the viewer with status 0 and the terminal given back.
inline ::testing::AssertionResult endsOnEsc(PtySession& s) {
  s.press(Key::Escape);
  auto status = s.waitForExit();
  if (!status) return ::testing::AssertionFailure() << "still running after Esc";
  if (!status->exitedWith(0)) return ::testing::AssertionFailure() << status->describe();
  return restored(s);
}

// The Linux viewer's q leaves at once, with no Esc wait, status 0 and the terminal given
// back.
inline ::testing::AssertionResult quitsOnQ(PtySession& s) {
  s.type("q");
  auto status = s.waitForExit();
  if (!status) return ::testing::AssertionFailure() << "still running after q";
  if (!status->exitedWith(0)) return ::testing::AssertionFailure() << status->describe();
  return restored(s);
}

// Keys typed during the pause before the key wait are discarded, so one arriving then is
// lost: keep typing until the viewer takes one.
inline std::optional<ExitStatus> pressAnyKeyUntilEnded(PtySession& s) {
  for (int attempt = 0; attempt < 10 && !s.ended(); ++attempt) {
    s.type("k");
    s.waitFor([](const PtySession& p) { return p.ended(); }, Milliseconds{1000});
  }
  return s.waitForExit();
}

// A key as a user presses it, named for the failure messages.
struct Press {
  const char* name;
  std::function<void(PtySession&)> send;
};

// Presses each key in turn: each must beep exactly once and leave the viewer running, and,
// when `unchanged` is given, leave the screen as that snapshot shows it.
inline void expectEachBeepsOnce(PtySession& s, const std::vector<Press>& presses,
                                const Snapshot* unchanged = nullptr) {
  size_t bells = s.bells();
  for (const Press& press : presses) {
    press.send(s);
    ++bells;
    ASSERT_TRUE(s.waitFor([&](const PtySession& p) { return p.bells() >= bells; }))
        << press.name << " gave no beep";
    ASSERT_TRUE(s.waitUntilStill());
    EXPECT_EQ(s.bells(), bells) << press.name << " beeped more than once";
    ASSERT_FALSE(s.exitStatus()) << press.name << " ended the viewer";
    if (unchanged) {
      EXPECT_EQ(changedCells(*unchanged, s.snapshot()), 0u) << press.name << " moved the window\n"
                                                            << s.screenText();
    }
  }
}

}  // namespace orlimba::e2e
