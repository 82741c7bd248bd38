// -F's two questions: does the text fit the window, and what is the terminal sent for it.

#include "entry/linux/one_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace orlimba::host {
namespace {

// The window is 5 rows by 80 columns and the prompt takes one row, so a text fits when it fills at
// most 4. CR LF, a lone CR and LF each end a line, and a last line without an end still counts.
TEST(OneScreen, ATextFitsInTheRowsAboveThePrompt) {
  struct Case {
    std::string text;
    bool chop;
    bool fits;
  };
  // One column too many for a row, so it wraps to two: with two short lines it makes 4 rows and
  // fits, with three it makes 5 and fits only when chopped.
  const std::string wide(81, 'w');
  for (const Case& c :
       {Case{"1\n2\n3\n4\n", false, true}, Case{"1\n2\n3\n4\n5\n", false, false},
        Case{"1\r\n2\r3\n4", false, true}, Case{"", false, true},
        Case{wide + "\n1\n2\n", false, true}, Case{wide + "\n1\n2\n3\n", false, false},
        Case{wide + "\n1\n2\n3\n", true, true},
        Case{"\x1b[31m" + std::string(80, 'c') + "\x1b[m\n", false, true},
        Case{std::string(10, '\t') + "x\n1\n2\n3\n", false, false},
        // A line of 8 MB: wrapped it fits no window, chopped it is one row.
        Case{std::string(8 << 20, 'l') + "\n1\n", false, false},
        Case{std::string(8 << 20, 'l') + "\n1\n", true, true},
        Case{"1\n" + std::string(8 << 20, 'l'), false, false}}) {
    // Cut short, as some of the texts are 8 MB.
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(fitsOneScreen(c.text, 5, 80, c.chop), c.fits);
  }
}

TEST(OneScreen, OnlyColoursReachTheTerminal) {
  struct Case {
    std::string text;
    bool utf8;
    std::string sent;
  };
  // An overstrike keeps its last character, but a backspace that follows a colour sequence strikes
  // nothing and is shown as its glyph.
  for (const Case& c : {
           Case{"\x1b[1;31mred\x1b[m\n", true, "\x1b[1;31mred\x1b[m\n"},
           Case{"match\x1b[K\x1b[0K end", true, "match end"},
           Case{"\x1b[2J\x1b]0;title\a", true, "\u2190[2J\u2190]0;title\u2022"},
           Case{"dos\r\nmac\rend", true, "dos\nmac\nend"},
           Case{"_\bu b\bb\x1b[1m\bx", true, "u b\x1b[1m\u25D8x"},
           Case{"\xff caf\xc3\xa9 \xc2\x85", true, "\u00a0 caf\xc3\xa9 \u252c\u00e0"},
           Case{"\x01 caf\xc3\xa9", false, "? caf?"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(asItStands(c.text, c.utf8), c.sent);
  }
}

}  // namespace
}  // namespace orlimba::host
