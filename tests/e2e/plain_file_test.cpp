// Plain files in the terminal: keys that are not moves, and a file that tries to drive the
// terminal with its own escape sequences.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"
#include "tests/support/code_page_437.h"

namespace orlimba::e2e {
namespace {

using support::pcRow;

// From the second line of the sample every move would show: Up and Home go to the first,
// Down to the third, PgUp to the first, PgDn and End further on. The one-character keys
// whose codes are the moves' scan codes are keys of their own.
TEST(PlainFile, KeysThatAreNoMovesBeepAndLeaveTheWindowAsItWas) {
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  s.press(Key::Down);
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.textAt(1, 2, 9) == " Top:   2"; }))
      << s.screenText();
  ASSERT_TRUE(s.waitUntilStill());
  const Snapshot before = s.snapshot();
  ASSERT_EQ(s.bells(), 0u);

  expectEachBeepsOnce(s,
                      {
                          {"H", [](PtySession& p) { p.type("H"); }},
                          {"Enter", [](PtySession& p) { p.press(Key::Enter); }},
                          {"F1", [](PtySession& p) { p.press(Key::F1); }},
                          {"P", [](PtySession& p) { p.type("P"); }},
                          {"I", [](PtySession& p) { p.type("I"); }},
                          {"Q", [](PtySession& p) { p.type("Q"); }},
                          {"G", [](PtySession& p) { p.type("G"); }},
                          {"O", [](PtySession& p) { p.type("O"); }},
                      },
                      &before);
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

// The notice stands on the console while the file is read; a file that is read at once
// never flashes it on the terminal. (A pipe that keeps loading waiting shows it: see the
// signal tests.)
TEST(PlainFile, AFileReadAtOnceShowsNoLoadingNotice) {
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(s.output().find("loading"), std::string::npos);
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

// Sequences that would clear the screen, move the cursor, change colours, set the window
// title, switch to the alternate screen, show the cursor, reset the terminal or change its
// character set, in 7-bit and 8-bit forms. The first line holds no comma, so every line of
// the file is one row.
const std::vector<std::string> ESCAPES = {
    "escapes",
    "\x1b[2J\x1b[H\x1b[3J cleared",
    "\x1b[10;40Hmoved \x1b[5A up \x1b[3C right \x1b"
    "D index \x1bM reverse index",
    "\x1b[31;1mred\x1b[0m \x1b[7mreverse\x1b[27m \x1b[5mblink \x1b[44m blue",
    "\x1b]0;pwned title\x1b\\ \x1b]2;another\x1b\\ \x9d"
    "0;c1 title\x9c",
    "\x1b[?1049h\x1b[?47h alternate \x1b[?1047h",
    "\x1b[?25h shown \x1b[?1h\x1b= keypad \x1b[?7l no wrap",
    "\x1b"
    "c reset \x1b"
    "7save\x1b"
    "8 \x1b(0qqqq lines \x1b)0\x0e",
    "\x9b"
    "2J c1 csi \x9b"
    "5;5H",
    "\x1bP1$r dcs\x1b\\ \x1b_apc\x1b\\ \x1b^pm\x1b\\ \x1bXsos\x1b\\",
    "\x1b[1;24r region \x1b[6n report \x1b[c attributes",
    "last",
};

std::string escapeFile() {
  std::string text;
  for (const std::string& line : ESCAPES) text += line + "\r\n";
  return text;
}

TEST(PlainFile, EscapeSequencesInAFileShowAsGlyphsAndDoNothing) {
  ScratchDirectory dir;
  dir.write("escapes.txt", escapeFile());
  for (const char* term : {"xterm-256color", "xterm-mono"}) {
    LaunchOptions o = viewer(term, 25, 80, {"escapes.txt"});
    o.workingDirectory = dir.path;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s)) << term;
    const bool colour = std::string(term) != "xterm-mono";

    EXPECT_EQ(s.textAt(1, 2, 14), " Top:   1/  12") << term;
    EXPECT_EQ(s.textAt(1, 33, 16), "< Orlimbascope >") << term;
    EXPECT_EQ(s.textAt(25, 70, 11), " Esc=Quit  ") << term;
    for (int row = 2; row <= 24; ++row) {
      const size_t index = static_cast<size_t>(row - 2);
      const std::string expected = pcRow(index < ESCAPES.size() ? ESCAPES[index] : "");
      EXPECT_EQ(s.rowText(row), expected) << term << " row " << row;
      for (int col = 1; col <= 80; ++col) {
        const Cell c = s.cell(row, col);
        ASSERT_FALSE(c.attributes.reverse || c.attributes.blink || c.attributes.underline)
            << term << " at " << row << "," << col;
        if (colour) {
          ASSERT_EQ(c.pcBackground(), 1) << term << " at " << row << "," << col;
          if (c.glyph != U' ') {
            ASSERT_EQ(shownForeground(c), 11) << term << " at " << row << "," << col;
          }
        } else {
          ASSERT_TRUE(c.attributes.foreground.isDefault() && c.attributes.background.isDefault())
              << term << " at " << row << "," << col;
        }
      }
    }
    EXPECT_EQ(strayControlBytes(s.output()), std::vector<unsigned char>{}) << term;
    EXPECT_FALSE(s.usedAlternateScreen()) << term;
    EXPECT_FALSE(s.title()) << term << ": the title became " << *s.title();
    if (colour) {  // xterm-mono cannot hide its cursor at all
      EXPECT_FALSE(s.cursor().visible) << term;
    }
    EXPECT_EQ(s.bells(), 0u) << term;

    // Moving repaints every row from the same bytes: still nothing gets through.
    s.press(Key::End);
    s.press(Key::PageUp);
    s.press(Key::Down);
    ASSERT_TRUE(s.waitUntilStill()) << term;
    EXPECT_EQ(s.rowText(2), pcRow(ESCAPES[0])) << term;
    s.press(Key::Escape);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << term;
    EXPECT_TRUE(status->exitedWith(0)) << term << ": " << status->describe();
    EXPECT_EQ(strayControlBytes(s.output()), std::vector<unsigned char>{}) << term;
    EXPECT_FALSE(s.usedAlternateScreen()) << term;
    EXPECT_FALSE(s.title()) << term;
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.trimmedRow(row), "") << term << " row " << row;
    EXPECT_TRUE(restored(s)) << term;
  }
}

}  // namespace
}  // namespace orlimba::e2e
