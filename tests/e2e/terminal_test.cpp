// The built viewer in a real terminal emulator: what a person at the terminal sees, and
// what the terminal is left with after every kind of end.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

// Text rows 2 to 24 hold the text colours in every cell, whatever the file shows. A blank
// shows no foreground (an erased cell has none), so only glyphs are held to it.
TEST(Terminal, StartsInLightCyanOnBlueOnAColourTerminal) {
  for (const char* term : {"xterm-256color", "xterm"}) {
    PtySession s(viewer(term));
    ASSERT_TRUE(firstScreen(s)) << term;
    for (int row = 2; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        Cell c = s.cell(row, col);
        if (c.glyph != U' ') {
          ASSERT_EQ(shownForeground(c), 11) << term << " at " << row << "," << col;
        }
        ASSERT_EQ(c.pcBackground(), 1) << term << " at " << row << "," << col;
        ASSERT_FALSE(c.attributes.reverse || c.attributes.blink) << term;
      }
    EXPECT_FALSE(s.usedAlternateScreen()) << term;
  }
}

TEST(Terminal, StartsInNormalVideoOnAMonochromeTerminal) {
  for (const char* term : {"xterm-mono", "vt100"}) {
    PtySession s(viewer(term));
    ASSERT_TRUE(firstScreen(s)) << term;
    for (int row = 2; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const Attributes& a = s.cell(row, col).attributes;
        ASSERT_TRUE(a.foreground.isDefault() && a.background.isDefault())
            << term << " at " << row << "," << col;
        ASSERT_FALSE(a.reverse || a.blink || a.bold || a.underline)
            << term << " at " << row << "," << col;
      }
  }
}

TEST(Terminal, EscLeavesABlankScreenAndTheTerminalAsItWas) {
  for (const char* term : {"xterm-256color", "xterm-mono"}) {
    PtySession s(viewer(term));
    ASSERT_TRUE(firstScreen(s)) << term;
    s.press(Key::Escape);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << term << ": still running after Esc";
    EXPECT_TRUE(status->exitedWith(0)) << term << ": " << status->describe();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(s.trimmedRow(row), "") << term << " row " << row;
      for (int col = 1; col <= 80; ++col) {
        auto bg = s.cell(row, col).pcBackground();
        ASSERT_TRUE(!bg || *bg == 0)
            << term << ": background " << *bg << " at " << row << "," << col;
      }
    }
    EXPECT_EQ(s.cursor().row, 1) << term;
    EXPECT_EQ(s.cursor().col, 1) << term;
    EXPECT_TRUE(restored(s)) << term;
    EXPECT_FALSE(s.usedAlternateScreen()) << term;
  }
}

TEST(Terminal, AnEndingSignalRestoresTheTerminalFirst) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
    PtySession s(viewer());
    ASSERT_TRUE(firstScreen(s)) << strsignal(sig);
    s.signal(sig);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << strsignal(sig) << ": still running";
    EXPECT_TRUE(status->killedBy(sig)) << strsignal(sig) << ": " << status->describe();
    EXPECT_TRUE(restored(s)) << strsignal(sig);
  }
}

TEST(Terminal, EndsWhenItsTerminalIsGone) {
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  s.closeTerminal();
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << "still running without a terminal";
  EXPECT_TRUE(status->killedBy(SIGHUP) || status->exitedWith(0)) << status->describe();
}

// Keys that are signals or sequences elsewhere arrive as one key each: every one beeps once
// and none ends the viewer.
TEST(Terminal, KeysReachTheViewerAsKeys) {
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  struct Press {
    const char* name;
    std::function<void(PtySession&)> send;
  };
  const Press presses[] = {
      {"x", [](PtySession& p) { p.type("x"); }},
      {"F1", [](PtySession& p) { p.press(Key::F1); }},
      {"Enter", [](PtySession& p) { p.press(Key::Enter); }},
      {"Ctrl-C", [](PtySession& p) { p.type("c", {.ctrl = true}); }},
      {"Ctrl-Z", [](PtySession& p) { p.type("z", {.ctrl = true}); }},
      {"Ctrl-\\", [](PtySession& p) { p.send("\x1c"); }},
      {"Alt-F4", [](PtySession& p) { p.press(Key::F4, {.alt = true}); }},
      {"Insert", [](PtySession& p) { p.press(Key::Insert); }},
  };
  size_t bells = 0;
  for (const Press& press : presses) {
    press.send(s);
    ++bells;
    ASSERT_TRUE(s.waitFor([&](const PtySession& p) { return p.bells() >= bells; }))
        << press.name << " gave no beep";
    ASSERT_TRUE(s.waitUntilStill());
    EXPECT_EQ(s.bells(), bells) << press.name << " beeped more than once";
    ASSERT_FALSE(s.exitStatus()) << press.name << " ended the viewer";
  }
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

// The most common terminal hides only the key-help bar: rows 1 to 24 are those of a
// terminal of 25 rows.
TEST(Terminal, ATerminalOf24RowsShowsRows1To24) {
  PtySession full(viewer("xterm-256color", 25));
  PtySession short24(viewer("xterm-256color", 24));
  ASSERT_TRUE(firstScreen(full));
  ASSERT_TRUE(firstScreen(short24));
  Snapshot whole = full.snapshot(), shown = short24.snapshot();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(shown.at(row, col), whole.at(row, col)) << "at " << row << "," << col << "\n"
                                                        << short24.screenText();
}

// A terminal too small gets one line saying what is needed; once it is large enough the
// whole screen appears as if it had been large from the start.
TEST(Terminal, ATerminalTooSmallShowsTheSizeNeededUntilResized) {
  PtySession reference(viewer("xterm-256color", 25));
  ASSERT_TRUE(firstScreen(reference));
  Snapshot expected = reference.snapshot();

  PtySession s(viewer("xterm-256color", 20));
  ASSERT_TRUE(firstScreen(s));
  int lines = 0;
  std::string notice;
  for (int row = 1; row <= 20; ++row)
    if (!s.trimmedRow(row).empty()) {
      ++lines;
      notice = s.trimmedRow(row);
    }
  EXPECT_EQ(lines, 1) << s.screenText();
  EXPECT_NE(notice.find("80x24"), std::string::npos) << notice;

  s.resize(25, 80);
  EXPECT_TRUE(s.waitFor([&](const PtySession& p) {
    return changedCells(p.snapshot(), expected) == 0;
  })) << s.screenText();
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

// Redirected standard input: its bytes are the keys, and its end ends the viewer.
TEST(Terminal, RedirectedInputIsTheKeysAndItsEndTheEnd) {
  LaunchOptions o = viewer();
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  s.writeStandardInput("ab");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.bells() >= 2; }));
  s.closeStandardInput();
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << "still running after its input ended";
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
  EXPECT_EQ(s.bells(), 2u);
  EXPECT_TRUE(restored(s));
}

// Redirected standard output: the screen still goes to the terminal.
TEST(Terminal, RedirectedOutputLeavesTheScreenOnTheTerminal) {
  LaunchOptions o = viewer();
  o.standardOutput = Redirect::pipe();
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(s.cell(12, 40).pcBackground(), 1);
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
  EXPECT_EQ(s.standardOutput(), "");
  EXPECT_TRUE(restored(s));
}

}  // namespace
}  // namespace orlimba::e2e
