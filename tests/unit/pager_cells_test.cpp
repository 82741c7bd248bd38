// One line into the Linux viewer's cells: UTF-8 and the bytes that are not, controls as
// their PC glyphs, tabs, wide characters and marks, SGR looks and overstrike; the window's
// edges; and the shown text that search matches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_viewer/line_cells.h"

namespace orlimba::pager {
namespace {

// Lays single lines of bytes into a row of cells and checks the characters, marks and styles that
// come out, then the plain text and column map made for search. Most tests go through lay, which
// starts each time from fresh cells and the base look defined here, so a reset in the input must
// bring back exactly this style. The helper chars turns the row into a string for comparing, while
// looks are read from single cells. The last test leaves the cells and calls showText and
// plainText directly.
const Style BASE = pcColours(0x1B);  // light cyan on blue

// The window is width cells wide and begins at column first of the line. A row that needs more
// than the default 24 columns is cut, so longer cases must pass a width.
std::vector<GridCell> lay(std::string_view line, size_t width = 24, size_t first = 0,
                          bool colours = true, LaidLine* laid = nullptr) {
  std::vector<GridCell> cells(width);
  CellLooks looks;
  looks.base = BASE;
  looks.colours = colours;
  const LaidLine result = layLine(line, first, cells, looks);
  if (laid) *laid = result;
  return cells;
}

// The characters of the cells, trailing blanks dropped; 0 stays for a wide one's right half.
std::u32string chars(const std::vector<GridCell>& cells) {
  // Cells past the end of the line come out as blanks and are trimmed, so blanks at the end of the
  // line itself cannot be told from them.
  std::u32string text;
  for (const GridCell& c : cells) text += c.ch;
  while (!text.empty() && text.back() == U' ') text.pop_back();
  return text;
}

struct CharCase {
  const char* what;
  // A std::string, so that a zero byte can stand inside. Such a row needs the s suffix on its
  // literal, or the text would stop at the zero.
  std::string line;
  std::u32string shown;
};

TEST(LineCells, CharactersControlsAndBadBytes) {
  using namespace std::string_literals;
  const std::vector<CharCase> cases = {
      {"UTF-8", "J\xC3\xB6rg \xC2\xA9", U"Jörg ©"},
      {"the hyphen man writes",
       "a\xE2\x80\x90"
       "b",
       U"a‐b"},
      {"wide", "\xE6\x97\xA5\xE6\x9C\xAC!", U"日\0本\0!"s},
      {"a stray continuation byte", "a\x80z", U"aÇz"},
      {"truncated at the end", "ok\xC3", U"ok├"},
      {"truncated before ASCII", "\xE2\x82z", U"Γéz"},
      {"overlong 2", "\xC0\xAF", U"└»"},
      {"overlong 3", "\xE0\x80\xAF", U"αÇ»"},
      {"lone surrogate", "\xED\xA0\x80", U"φáÇ"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"⌠ÉÇÇ"},
      {"C1 as UTF-8",
       "\xC2\x9B"
       "2J",
       U"┬¢2J"},
      {"NUL BEL FF SUB DEL", "a\x00\x07\x0C\x1A\x7F"s, U"a •♀→⌂"},
      {"an escape that is not SGR", "\x1B[2J\x1B]0;t\x07", U"←[2J←]0;t•"},
      {"SGR cut off at the end", "x\x1B[31", U"x←[31"},
      {"SGR with a stray byte", "\x1B[3?1m", U"←[3?1m"},
      {"grep's colours, each with an erase to the line's end",
       "\x1B[01;31m\x1B[Kword\x1B[m\x1B[K:\x1B[0K!", U"word:!"},
      {"other erases are shown", "\x1B[2Kx\x1B[1Kx\x1B[;K", U"←[2Kx←[1Kx←[;K"},
      {"tabs", "a\tb\tc", U"a       b       c"},
      {"a lone backspace", "a\bz", U"a◘z"},
      {"a backspace first", "\bz", U"◘z"},
      // A prepended mark, which terminals draw in different widths: one cell, whatever the
      // UTF-8 locale says (the renderer sends its stand-in).
      {"Arabic number sign",
       "\xD8\x80"
       "1",
       U"\u0600"
       "1"},
      // Characters newer than some terminals' tables: the locale's width.
      {"a wide emoji newer than old terminals", "\xF0\x9F\xA5\xBA!", U"\U0001F97A\0!"s},
      {"a mark that old terminals give a column", "a\xE0\xA3\xA3z", U"az"},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chars(lay(c.line)), c.shown);
  }
}

TEST(LineCells, MarksStayWithTheirBase) {
  // Five marks stay, as less keeps them; a sixth is dropped.
  const std::vector<GridCell> cells = lay("e\xCC\x81\xCC\x88\xCC\x83\xCC\xA3\xCC\x8A\xCC\x84x");
  EXPECT_EQ(cells[0].ch, U'e');
  EXPECT_EQ(cells[0].marks, (Marks{0x301, 0x308, 0x303, 0x323, 0x30A}));
  EXPECT_EQ(cells[1].ch, U'x');
  // A mark with nothing before it stands on a blank of its own.
  const std::vector<GridCell> alone = lay("\xCC\x81y");
  EXPECT_EQ(alone[0].ch, U' ');
  EXPECT_EQ(alone[0].marks[0], 0x301u);
  EXPECT_EQ(alone[1].ch, U'y');
}

// Where the terminal joins grapheme clusters, a cluster is one cell (and its right half), its
// other characters that cell's marks; elsewhere each character takes its own columns, as
// xterm and libvterm draw them.
TEST(LineCells, ClustersWhereTheTerminalJoinsThem) {
  struct Case {
    const char* what;
    std::string line;
    size_t byCodePoint, byCluster;  // the columns the line takes
  };
  const Case cases[] = {
      {"a family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 6,
       2},
      {"a flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2, 2},
      {"a red heart", "\xE2\x9D\xA4\xEF\xB8\x8F", 1, 2},
      {"a thumb with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4, 2},
      {"a letter and its marks", "e\xCC\x81\xCC\xA3", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool clusters : {false, true}) {
      std::vector<GridCell> cells(10);
      CellLooks looks;
      looks.base = BASE;
      looks.clusters = clusters;
      const LaidLine laid = layLine(c.line + "x", 0, cells, looks);
      const size_t columns = clusters ? c.byCluster : c.byCodePoint;
      EXPECT_EQ(laid.columns, columns + 1) << (clusters ? "by cluster" : "by code point");
      EXPECT_EQ(cells[columns].ch, U'x');
    }
  }
  // The cluster's characters go with its first, to be sent whole.
  std::vector<GridCell> cells(4);
  CellLooks looks;
  looks.clusters = true;
  layLine("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 0, cells, looks);
  EXPECT_EQ(cells[0].ch, 0x1F1E9u);
  EXPECT_EQ(cells[0].marks, Marks{0x1F1EA});
  EXPECT_EQ(cells[1].ch, 0u);
  // Its shown text, for search, is the whole cluster in its one cell's column.
  const std::string heart = "\xE2\x9D\xA4\xEF\xB8\x8F";
  ShownText shown;
  CellLooks joined;
  joined.clusters = true;
  showText(heart + "a", shown, true, static_cast<size_t>(-1), joined);
  EXPECT_EQ(shown.text, heart + "a");
  EXPECT_EQ(shown.columns, (std::vector<size_t>{0, 0, 0, 0, 0, 0, 2, 3}));
  // An overstruck cluster's shown text is the same with columns and without.
  const std::vector<std::string> overstruck = {"xe\xCC\x81\be",
                                               "\xE6\x97\xA5"
                                               "e\xCC\x81\be",
                                               heart + "\b" + heart};
  for (const std::string& line : overstruck) {
    ShownText withColumns, textOnly;
    showText(line, withColumns, true, static_cast<size_t>(-1), joined);
    showText(line, textOnly, false, static_cast<size_t>(-1), joined);
    EXPECT_EQ(textOnly.text, withColumns.text) << testing::PrintToString(line);
  }
}

// Each row ends in a single 'x'. The sequences before it take no column, so the first cell shows
// what they add up to.
TEST(LineCells, SgrLooks) {
  struct Case {
    const char* what;
    std::string line;
    Style style;  // the looks of the cell that shows 'x'
  };
  // Each expected style starts as a copy of BASE and changes only what its row names. Whole styles
  // are compared, so a sequence that touches anything else fails.
  Style red = BASE, bold = BASE, brightBg = BASE, c256 = BASE, rgb = BASE, all = BASE;
  red.fg = Colour::indexed(1);
  bold.bold = true;
  brightBg.bg = Colour::indexed(12);
  c256.fg = Colour::indexed(200);
  rgb.bg = Colour::rgb(1, 2, 3);
  all.bold = all.underline = all.reverse = all.blink = true;
  all.fg = Colour::indexed(9);
  // The bright codes count from 8: 104 is background 8 + 4 = 12, and 91 is foreground 8 + 1 = 9.
  // In "38;5;300;1" the index is above 255, so no colour is set, yet the 1 after it still makes
  // the text bold. The colon form of truecolor has an empty field for the colour space before its
  // three values.
  const std::vector<Case> cases = {
      {"8 colours", "\x1B[31mx", red},
      {"reset", "\x1B[31m\x1B[0mx", BASE},
      {"empty is reset", "\x1B[1;31m\x1B[mx", BASE},
      {"default colour", "\x1B[31m\x1B[39mx", BASE},
      {"bright background", "\x1B[104mx", brightBg},
      {"256", "\x1B[38;5;200mx", c256},
      {"256 with colons", "\x1B[38:5:200mx", c256},
      {"truecolor", "\x1B[48;2;1;2;3mx", rgb},
      {"truecolor, colons, colour space", "\x1B[48:2::1:2:3mx", rgb},
      {"bold and its end", "\x1B[1m\x1B[22m\x1B[1mx", bold},
      {"unknown numbers ignored", "\x1B[1;999;3;8mx", bold},
      {"a bad colour takes no looks", "\x1B[38;5;300;1mx", bold},
      {"everything", "\x1B[1;4;5;7;91mx", all},
      {"ends undo", "\x1B[1;4;5;7m\x1B[22;24;25;27mx", BASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<GridCell> cells = lay(c.line);
    EXPECT_EQ(cells[0].ch, U'x');
    EXPECT_EQ(cells[0].style, c.style);
  }
}

// 4 joined by ':' to a style of underline: 4:0 ends it, any other style begins it; 4;0 is
// two parameters, the second a reset.
TEST(LineCells, UnderlineStyles) {
  // Parameters act from left to right: "4:0;4" ends the underline and then begins it, so it is on,
  // while "4;0" begins it and then resets everything.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\x1B[4:3mx", true},  {"\x1B[4:1mx", true},   {"\x1B[4m\x1B[4:0mx", false},
      {"\x1B[4;0mx", false}, {"\x1B[4:0;4mx", true},
  };
  for (const auto& [line, underlined] : cases) {
    // Leaves out the escape byte, so that a failure message does not send the sequence to the
    // terminal.
    SCOPED_TRACE(line.substr(1));
    const std::vector<GridCell> cells = lay(line);
    EXPECT_EQ(cells[0].ch, U'x');
    EXPECT_EQ(cells[0].style.underline, underlined);
  }
}

// With colours off, 31 and 44 are read but change nothing, and the 1 beside them still counts.
TEST(LineCells, NoColourKeepsTheOtherLooks) {
  const std::vector<GridCell> cells = lay("\x1B[1;31;44mx", 4, 0, false);
  Style bold = BASE;
  bold.bold = true;
  EXPECT_EQ(cells[0].style, bold);
}

// The 31 comes after ten thousand other parameters, so a limit that dropped the late ones would
// lose the red, and one that gave up on the sequence would show its bytes as text.
TEST(LineCells, TenThousandParametersInOneSequence) {
  std::string line = "\x1B[";
  for (int i = 0; i < 10000; ++i) line += "1;";
  line += "31mx";
  const std::vector<GridCell> cells = lay(line);
  EXPECT_EQ(cells[0].ch, U'x');
  EXPECT_TRUE(cells[0].style.bold);
  EXPECT_EQ(cells[0].style.fg, Colour::indexed(1));
  EXPECT_EQ(chars(cells), U"x");
}

TEST(LineCells, Overstrike) {
  // By column: NAME is 0 to 3, 'x' is 5, 'y' is 7, 'é' is 9 and 'z' is 11. A character struck over
  // itself is bold; one struck with '_', in either order, is underlined. The backspace goes back a
  // whole character, so the two bytes of 'é' count as one.
  const std::vector<GridCell> cells = lay("N\bNA\bAM\bME\bE _\bx y\b_ \xC3\xA9\b\xC3\xA9 _\bz\bz");
  EXPECT_EQ(chars(cells), U"NAME x y é z");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(cells[static_cast<size_t>(i)].style.bold);
  EXPECT_TRUE(cells[5].style.underline);
  EXPECT_FALSE(cells[5].style.bold);
  EXPECT_TRUE(cells[7].style.underline);
  EXPECT_TRUE(cells[9].style.bold);
  EXPECT_TRUE(cells[11].style.underline);  // both, overstruck twice
  EXPECT_TRUE(cells[11].style.bold);
}

TEST(LineCells, ATerminalWithoutUtf8GivesEachCharacterOneCell) {
  // Calls layLine directly, because lay has no argument for wideCells.
  std::vector<GridCell> cells(4);
  CellLooks looks;
  looks.wideCells = false;
  layLine("\xE6\x97\xA5x", 0, cells, looks);
  EXPECT_EQ(chars(cells), U"日x");  // its stand-in takes one column
}

TEST(LineCells, TheWindowsEdges) {
  struct Case {
    const char* what;
    std::string line;
    size_t width, first;
    std::u32string shown;
    bool goesOn;
  };
  // The wide character fills columns 0 and 1, so a window from column 1 shows a blank for its
  // right half and then 'z'. At the right edge it would need one column too many, so a blank
  // stands there and the line goes on. A tab from column 0 reaches 8, so a window from 6 shows two
  // blanks first.
  const std::vector<Case> cases = {
      {"fits", "abc", 3, 0, U"abc", false},
      {"goes on", "abcd", 3, 0, U"abc", true},
      {"only looks after the edge", "abc\x1B[0m", 3, 0, U"abc", false},
      {"sideways", "abcdefg", 3, 2, U"cde", true},
      {"sideways past the end", "abc", 3, 5, U"", false},
      {"wide cut at the right", "a\xE6\x97\xA5", 2, 0, U"a", true},
      {"wide cut at the left", "\xE6\x97\xA5z", 2, 1, U" z", false},
      {"a tab across the left edge", "\tz", 3, 6, U"  z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaidLine laid;
    EXPECT_EQ(chars(lay(c.line, c.width, c.first, true, &laid)), c.shown);
    EXPECT_EQ(laid.goesOn, c.goesOn);
  }
}

TEST(ShownText, WithoutLooksAndWithEachBytesColumn) {
  struct Case {
    std::string line;
    std::string text;
    // One entry for each byte of the text and one more for the column where the line ends. A wide
    // character of three bytes and an 'x' give 0, 0, 0, 2, 3.
    std::vector<size_t> columns;
  };
  const std::vector<Case> cases = {
      {"\x1B[1mab\x1B[0m", "ab", {0, 1, 2}},
      {"N\bN_\bx", "Nx", {0, 1, 2}},
      {"a\tb", "a\tb", {0, 1, 8, 9}},
      {"\xE6\x97\xA5x", "\xE6\x97\xA5x", {0, 0, 0, 2, 3}},
      {"e\xCC\x81z", "e\xCC\x81z", {0, 0, 0, 1, 2}},
      {"\x1B[2J", "\x1B[2J", {0, 1, 2, 3, 4}},
      {"\x1B[1;31m\x1B[Kab\x1B[m\x1B[K", "ab", {0, 1, 2}},
      {"\xFF", "\xFF", {0, 1}},
      {"ab\xC3\xA9\b\xC3\xA9_\b\xE6\x97\xA5", "ab\xC3\xA9\xE6\x97\xA5", {0, 1, 2, 2, 3, 3, 3, 5}},
      {"\x80\b\x80", "\x80\b\x80", {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    // The same object serves both calls, so the second, which asks for no columns, must also clear
    // those left by the first.
    ShownText shown;
    showText(c.line, shown, true);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.columns, c.columns);
    showText(c.line, shown, false);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_TRUE(shown.columns.empty());
  }
  // Tabs and other controls leave a line plain. A backspace or an escape does not, as these are
  // the bytes through which the rows above lose part of their text.
  EXPECT_TRUE(plainText("plain\ttext\x01"));
  EXPECT_FALSE(plainText("a\bb"));
  EXPECT_FALSE(plainText("\x1B"));
}

}  // namespace
}  // namespace orlimba::pager
