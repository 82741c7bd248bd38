// The Linux viewer's painter: the bars across the whole window in the PC's look, the counter
// that widens, the text rows with their long-line mark and matches, the prompt, the help,
// and windows too small for any of it.

#include "linux_viewer/pager_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "linux_viewer/pager_keys.h"
#include "shared/look/pc_look.h"

namespace orlimba::pager {
namespace {

// Gives one byte per cell, so a string offset is always the column less one, and substr(52, 16)
// reads columns 53 to 68. Every character outside ASCII becomes a single '#', because its UTF-8
// bytes would shift the offsets after it.
std::string rowText(const ScreenGrid& grid, int row) {
  std::string text;
  for (int c = 1; c <= grid.columns; ++c) {
    const char32_t ch = grid.at(row, c).ch;
    text += ch < 0x80 ? static_cast<char>(ch) : '#';
  }
  return text;
}

// Makes one cell per byte, so the text must be ASCII. The style is fixed here, before painting,
// and defaults to the colour look's text.
TextRow lineOf(std::string_view text, Style style = pcLooks(false).text) {
  TextRow row;
  row.hasLine = true;
  for (char c : text) row.cells.push_back(GridCell{static_cast<char32_t>(c), {}, style});
  return row;
}

// Each call paints a new grid, so no cell survives from an earlier painting. mono chooses the
// looks given to the painter and leaves the styles already in the view's cells as they are.
ScreenGrid painted(const ScreenView& view, int rows, int columns, bool mono = false) {
  ScreenGrid grid;
  grid.resize(rows, columns);
  paintScreen(view, pcLooks(mono), grid);
  return grid;
}

TEST(PagerScreen, TheBarsSpanTheWholeWindowInThePcColours) {
  ScreenView view;
  view.counter = {1, 250, false};
  const std::vector<TextRow> rows = {lineOf("first line")};
  view.rows = rows;
  const ScreenGrid grid = painted(view, 40, 120);
  EXPECT_EQ(textRowsOf(40), 38);
  const std::string title = rowText(grid, 1);
  EXPECT_EQ(title.substr(0, 15), "  Top:   1/ 250");
  EXPECT_EQ(title.substr(52, 16), std::string(look::TITLE)) << "the title stands in the middle";
  EXPECT_EQ(title.substr(120 - look::CREDIT.size()), std::string(look::CREDIT));
  EXPECT_NE(rowText(grid, 40).find("q=Quit"), std::string::npos);
  EXPECT_EQ(rowText(grid, 40).substr(0, 45), " <#> <#> <PgUp> <PgDn> <Home> <End>  /=Search")
      << "the PC's keys, then the pager's search";
  EXPECT_EQ(grid.at(40, 3).ch, U'\u2191') << "the PC's up arrow";
  EXPECT_EQ(grid.at(40, 7).ch, U'\u2193') << "the PC's down arrow";
  EXPECT_EQ(rowText(grid, 2).substr(0, 10), "first line");
  // Blue window, cyan bars, every cell of both bars and the rows past the end.
  const Looks looks = pcLooks(false);
  EXPECT_EQ(looks.text.bg, Colour::indexed(4)) << "blue, in ANSI order";
  EXPECT_EQ(looks.bar.bg, Colour::indexed(6)) << "cyan";
  for (int c = 1; c <= 120; ++c) {
    EXPECT_EQ(grid.at(1, c).style, looks.bar);
    EXPECT_EQ(grid.at(40, c).style, looks.bar);
    EXPECT_EQ(grid.at(39, c).style, looks.text);
  }
  EXPECT_FALSE(grid.cursorVisible);
}

TEST(PagerScreen, At80ColumnsTheTitleBarIsThePcs) {
  ScreenView view;
  view.counter = {1, 250, false};
  const std::string title = rowText(painted(view, 25, 80), 1);
  EXPECT_EQ(title.substr(1, 14), " Top:   1/ 250");
  EXPECT_EQ(title.substr(32, 16), std::string(look::TITLE));
  EXPECT_EQ(title.substr(53), std::string(look::CREDIT));
}

TEST(PagerScreen, TheCounterWidensAndStaysLeftOfTheTitle) {
  struct Case {
    Counter counter;
    std::string text;
  };
  const Case cases[] = {
      {{1, 0, false}, " Top:   1/   0"},
      {{123456, 30'000'000, false}, " Top:123456/30000000"},
      {{std::nullopt, 120, true}, " Top:   ?/ 120+"},
      {{9999, 9999, true}, " Top:9999/9999+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counterText(c.counter), c.text);
    ScreenView view;
    view.counter = c.counter;
    const std::string title = rowText(painted(view, 10, 40), 1);
    EXPECT_EQ(title.substr(1, c.text.size()), c.text);
    const size_t at = title.find(look::TITLE);
    if (at != std::string::npos) {
      EXPECT_GT(at, c.text.size()) << title;
    }
  }
  // Too narrow for both: the counter stays, the title goes.
  ScreenView wide;
  wide.counter = {123456789012, 123456789012, false};
  EXPECT_EQ(rowText(painted(wide, 10, 40), 1).find(look::TITLE), std::string::npos);
}

TEST(PagerScreen, ALongLineEndsInAMarkNotItsOwnText) {
  ScreenView view;
  TextRow longLine = lineOf("abcdefghijklmnop");
  longLine.goesOn = true;
  // A line whose own text holds the mark's character still shows it as its text.
  TextRow own = lineOf("short");
  own.cells.push_back(GridCell{U'\u00BB', {}, pcLooks(false).text});
  const std::vector<TextRow> rows = {longLine, own};
  view.rows = rows;
  const ScreenGrid grid = painted(view, 5, 10);
  const Looks looks = pcLooks(false);
  EXPECT_EQ(rowText(grid, 2).substr(0, 9), "abcdefghi");
  EXPECT_EQ(grid.at(2, 10).ch, U'\u00BB');
  EXPECT_EQ(grid.at(2, 10).style, looks.mark);
  EXPECT_NE(looks.mark, looks.text);
  EXPECT_EQ(grid.at(3, 6).style, looks.text);
}

TEST(PagerScreen, AWideCharacterCutByAnEdgeIsABlank) {
  const Style text = pcLooks(false).text;
  TextRow row;
  row.hasLine = true;
  // The right half of a wide character first (its left half is left of the window), then
  // "abc", then a wide character whose right half falls past column 4.
  row.cells = {
      {0, {}, text}, {U'a', {}, text}, {U'b', {}, text}, {U'\u4e2d', {}, text}, {0, {}, text}};
  ScreenView view;
  view.rows = {&row, 1};
  const ScreenGrid grid = painted(view, 3, 4);
  EXPECT_EQ(grid.at(2, 1).ch, U' ');
  EXPECT_EQ(grid.at(2, 4).ch, U' ');
  EXPECT_EQ(grid.at(2, 2).ch, U'a');
}

TEST(PagerScreen, MatchesShowReversedWithinTheWindowOnly) {
  ScreenView view;
  TextRow row = lineOf("one two one");
  row.matches = {{-5, 0}, {0, 3}, {8, 400}};
  view.rows = {&row, 1};
  const ScreenGrid grid = painted(view, 3, 20);
  for (int c = 1; c <= 20; ++c) {
    const bool inMatch = c <= 3 || c >= 9;
    EXPECT_EQ(grid.at(2, c).style.reverse, inMatch) << "column " << c;
  }
}

TEST(PagerScreen, ThePromptAndMessagesStandInTheKeyBar) {
  ScreenView view;
  view.bar = {Bar::Kind::Prompt, "/w\x1b[2J\xff"};
  ScreenGrid grid = painted(view, 6, 30);
  EXPECT_EQ(grid.at(6, 1).ch, U'/');
  EXPECT_EQ(grid.at(6, 3).ch, U'\u2190') << "Esc shows as its PC glyph";
  EXPECT_EQ(grid.at(6, 7).ch, U'\u00A0') << "an invalid byte as its PC glyph";
  EXPECT_TRUE(grid.cursorVisible);
  EXPECT_EQ(grid.cursorRow, 6);
  // The seven bytes of the prompt take one column each, control and invalid bytes included, so the
  // cursor stands in column 8.
  EXPECT_EQ(grid.cursorColumn, 8);
  view.bar = {Bar::Kind::Message, "Pattern not found"};
  grid = painted(view, 6, 30);
  EXPECT_EQ(rowText(grid, 6).substr(0, 17), "Pattern not found");
  EXPECT_FALSE(grid.cursorVisible);
}

TEST(PagerScreen, ThePromptTakesTheCellsTheTextsCharactersTake) {
  // Wide characters take two cells where the text's do, one where wide cells are off; a
  // prompt longer than the bar keeps its first character and the end that fits, by columns.
  struct Case {
    std::string prompt;
    int columns;
    bool wideCells;
    std::vector<std::pair<int, char32_t>> cells;
    int cursor;
  };
  const std::vector<Case> cases = {
      {"/\u65E5\u672C", 30, true, {{2, U'\u65E5'}, {3, 0}, {4, U'\u672C'}, {5, 0}}, 6},
      {"/\u65E5\u672C", 30, false, {{2, U'\u65E5'}, {3, U'\u672C'}, {4, U' '}}, 4},
      {"?\u65E5\u672C\u8A9E\u4E2D\u6587\u5B57",
       10,
       true,
       {{1, U'?'}, {2, U'\u8A9E'}, {4, U'\u4E2D'}, {6, U'\u6587'}, {8, U'\u5B57'}, {9, 0}},
       10},
      {"/ab\u65E5cd", 6, true, {{1, U'/'}, {2, U'\u65E5'}, {4, U'c'}, {5, U'd'}}, 6},
  };
  for (const Case& c : cases) {
    ScreenView view;
    view.bar = {Bar::Kind::Prompt, c.prompt};
    Looks looks = pcLooks(false);
    looks.wideCells = c.wideCells;
    ScreenGrid grid;
    grid.resize(6, c.columns);
    paintScreen(view, looks, grid);
    for (auto [column, ch] : c.cells)
      EXPECT_EQ(grid.at(6, column).ch, ch) << c.prompt << " column " << column;
    EXPECT_EQ(grid.cursorColumn, c.cursor) << c.prompt;
  }
}

TEST(PagerScreen, TheHelpScreenListsEveryActionOfTheKeyTable) {
  const std::vector<std::string> lines = helpLines();
  for (const KeyBinding& binding : keyTable()) {
    bool found = false;
    // The name and the description must be on the same help line; finding them on separate lines
    // is not enough.
    for (const std::string& line : lines)
      found = found || (line.find(describe(binding.action)) != std::string::npos &&
                        line.find(binding.name) != std::string::npos);
    EXPECT_TRUE(found) << binding.name;
  }
  ScreenView view;
  view.help = true;
  view.helpTop = 2;
  const ScreenGrid grid = painted(view, 10, 80);
  // helpTop counts help lines from 0, and that line goes directly below the title bar.
  EXPECT_EQ(rowText(grid, 2).substr(0, lines[2].size()), lines[2]);
}

TEST(PagerScreen, TinyWindowsArePaintedAsFarAsTheyGo) {
  ScreenView view;
  view.counter = {1, 5, false};
  const std::vector<TextRow> hello = {lineOf("hello")};
  view.rows = hello;
  view.bar = {Bar::Kind::Prompt, "/abc"};
  for (auto [rows, columns] : {std::pair{1, 1}, {2, 2}, {3, 2}, {25, 2}, {3, 20}, {0, 0}}) {
    ScreenGrid grid = painted(view, rows, columns);
    if (rows >= 3) {
      EXPECT_EQ(grid.at(2, 1).ch, U'h');
    }
    if (grid.cursorVisible) {
      EXPECT_LE(grid.cursorColumn, columns);
    }
  }
}

TEST(PagerScreen, MonochromeLooksUseNoColour) {
  const Looks looks = pcLooks(true);
  // Text keeps the default style, so the bars stand out by reverse video alone.
  EXPECT_EQ(looks.text, Style{});
  EXPECT_TRUE(looks.bar.reverse);
  EXPECT_EQ(looks.bar.fg, Colour{});
  EXPECT_NE(looks.mark, looks.text);
}

// Each frame of the loop's painter marks just the rows it changed: the bars when their text
// changes, the text rows new since the last frame, and the scroll of those it moved.
TEST(PagerPainter, AFrameMarksOnlyWhatChanged) {
  const Looks looks = pcLooks(false);
  std::vector<TextRow> lines;
  for (int i = 0; i < 12; ++i) lines.push_back(lineOf("line " + std::to_string(i)));
  constexpr int ROWS = 8, TEXT_ROWS = ROWS - 2;
  ScreenGrid grid;
  grid.resize(ROWS, 20);
  Painter painter;
  ScreenView view;
  view.counter = {1, 12, false};
  view.rows = std::span(lines).subspan(0, TEXT_ROWS);
  const std::vector<uint8_t> none(TEXT_ROWS, 0);
  std::vector<uint8_t> lastTwo(TEXT_ROWS, 0);
  lastTwo[TEXT_ROWS - 2] = lastTwo[TEXT_ROWS - 1] = 1;
  painter.paint(view, {0, none}, looks, grid);
  EXPECT_TRUE(grid.allMarked());  // the first frame is all new

  struct Frame {
    const char* what;
    std::function<void(ScreenView&)> change;
    int moved;
    const std::vector<uint8_t>* fresh;
    std::vector<int> marked;
    ScreenGrid::Scroll scroll;
  };
  const Frame frames[] = {
      {"nothing", [](ScreenView&) {}, 0, &none, {}, {}},
      {"the counter", [](ScreenView& v) { v.counter.top = 2; }, 0, &none, {1}, {}},
      {"a message",
       [](ScreenView& v) {
         v.bar = {Bar::Kind::Message, "Pattern not found"};
       },
       0,
       &none,
       {ROWS},
       {}},
      {"the same message", [](ScreenView&) {}, 0, &none, {}, {}},
      {"two rows down",
       [&](ScreenView& v) {
         v.counter.top = 3;
         v.rows = std::span(lines).subspan(2, TEXT_ROWS);
       },
       2,
       &lastTwo,
       {1, ROWS - 2, ROWS - 1},
       {2, ROWS - 1, 2}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    f.change(view);
    painter.paint(view, {f.moved, *f.fresh}, looks, grid);
    EXPECT_FALSE(grid.allMarked());
    std::vector<int> marked;
    for (int r = 1; r <= ROWS; ++r)
      if (grid.rowMarked(r)) marked.push_back(r);
    EXPECT_EQ(marked, f.marked);
    EXPECT_EQ(grid.scroll(), f.scroll);
    // Whatever it left as it was, the grid shows what a whole paint shows.
    EXPECT_EQ(grid, painted(view, ROWS, 20));
  }
  // The help screen coming is a new frame all over.
  view.help = true;
  painter.paint(view, {0, none}, looks, grid);
  EXPECT_TRUE(grid.allMarked());
}

}  // namespace
}  // namespace orlimba::pager
