// The screen grid's damage marks: which rows a frame changed, and which block moved.

#include "seam/screen_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlimba {
namespace {

// The rows marked, as a string of '#' (marked) and '.' from the top.
std::string marks(const ScreenGrid& grid) {
  std::string out;
  for (int r = 1; r <= grid.rows; ++r) out += grid.rowMarked(r) ? '#' : '.';
  return out;
}

TEST(ScreenGridMarks, FreshResizedAndUnmarkedGridsCompareEveryRow) {
  ScreenGrid grid;
  grid.resize(4, 10);
  EXPECT_TRUE(grid.allMarked());
  EXPECT_EQ(marks(grid), "####");
  grid.beginFrame();
  EXPECT_FALSE(grid.allMarked());
  EXPECT_EQ(marks(grid), "....");
  grid.markRow(3);
  grid.markRow(0);  // rows outside the grid are not there to mark
  grid.markRow(5);
  EXPECT_EQ(marks(grid), "..#.");
  grid.resize(4, 12);
  EXPECT_TRUE(grid.allMarked());
  grid.beginFrame();
  grid.markAll();
  EXPECT_EQ(marks(grid), "####");
}

TEST(ScreenGridMarks, MarksAreNoPartOfWhatTheGridShows) {
  ScreenGrid a, b;
  a.resize(3, 5);
  b.resize(3, 5);
  b.beginFrame();
  b.markRow(2);
  EXPECT_EQ(a, b);
  b.at(2, 1).ch = U'x';
  EXPECT_FALSE(a == b);
}

TEST(ScreenGridMarks, ScrollsMarkWhatTheyUncoverAndMoveEarlierMarks) {
  struct Move {
    int top, bottom, by;
  };
  struct Case {
    const char* name;
    std::vector<int> markedBefore;
    std::vector<Move> moves;
    std::string marked;
    ScreenGrid::Scroll scroll;
  };
  // Eight rows; the text block is rows 2 to 7.
  const Case cases[] = {
      {"up one", {}, {{2, 7, 1}}, "......#.", {2, 7, 1}},
      {"down two", {}, {{2, 7, -2}}, ".##.....", {2, 7, -2}},
      {"a mark moves with its row", {5, 1, 8}, {{2, 7, 2}}, "#.#..###", {2, 7, 2}},
      {"a mark scrolled away goes", {2}, {{2, 7, 1}}, "......#.", {2, 7, 1}},
      {"moves of one block add up", {}, {{2, 7, 1}, {2, 7, 2}}, "....###.", {2, 7, 3}},
      {"there and back moves nothing", {}, {{2, 7, 1}, {2, 7, -1}}, ".#......", {}},
      {"two blocks mark both", {}, {{2, 7, 1}, {3, 4, 1}}, ".######.", {}},
      {"a whole block's move", {}, {{2, 7, 6}}, ".######.", {}},
      {"moves that add to a whole block", {}, {{2, 7, 3}, {2, 7, 3}}, ".######.", {}},
      {"a block outside the grid", {}, {{0, 7, 1}}, "########", {}},
      {"nothing moved", {4}, {{2, 7, 0}}, "...#....", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenGrid grid;
    grid.resize(8, 4);
    grid.beginFrame();
    for (int row : c.markedBefore) grid.markRow(row);
    for (const Move& m : c.moves) grid.noteScroll(m.top, m.bottom, m.by);
    EXPECT_EQ(marks(grid), c.marked);
    EXPECT_EQ(grid.scroll(), c.scroll);
  }
}

TEST(ScreenGridMarks, AScrollOnAnAllMarkedGridIsNotNoted) {
  ScreenGrid grid;
  grid.resize(8, 4);
  grid.noteScroll(2, 7, 1);
  EXPECT_TRUE(grid.allMarked());
  EXPECT_EQ(grid.scroll(), ScreenGrid::Scroll{});
}

TEST(ScreenGridMarks, EachFrameHasItsNumber) {
  ScreenGrid grid;
  grid.resize(2, 2);
  const uint64_t first = grid.frameNumber();
  grid.beginFrame();
  EXPECT_EQ(grid.frameNumber(), first + 1);
  grid.noteScroll(1, 2, 1);
  grid.beginFrame();
  EXPECT_EQ(grid.frameNumber(), first + 2);
  EXPECT_EQ(grid.scroll(), ScreenGrid::Scroll{});
}

// Each row holds its own number in every cell, so that where a row went shows in its cells.
std::string rowsOf(const ScreenGrid& grid) {
  std::string shown;
  for (int r = 1; r <= grid.rows; ++r) {
    for (int c = 1; c <= grid.columns; ++c) shown += static_cast<char>(grid.at(r, c).ch);
    shown += '|';
  }
  return shown;
}

TEST(ScreenGridRows, AMovedBlockTakesItsCellsAndLeavesTheRestWhereTheyWere) {
  struct Case {
    int top, bottom, by;
    std::string rows;  // the rows 1..6 after the move, each "rr|"
  };
  const Case cases[] = {
      {2, 5, 1, "11|33|44|55|22|66|"},   // up: the row moved out comes in at the bottom
      {2, 5, -2, "11|44|55|22|33|66|"},  // down by two
      {1, 6, 5, "66|11|22|33|44|55|"},   // the whole grid, all but one row
      {2, 5, 4, "11|22|33|44|55|66|"},   // by the block's height: nothing moves, all marked
  };
  for (const Case& c : cases) {
    ScreenGrid grid;
    grid.resize(6, 2);
    for (int r = 1; r <= 6; ++r)
      for (int col = 1; col <= 2; ++col) grid.at(r, col).ch = static_cast<char32_t>('0' + r);
    ScreenGrid copy = grid;
    grid.beginFrame();
    grid.moveRows(c.top, c.bottom, c.by);
    EXPECT_EQ(rowsOf(grid), c.rows) << c.top << ".." << c.bottom << " by " << c.by;
    const bool moved = std::abs(c.by) < c.bottom - c.top + 1;
    EXPECT_EQ(grid.scroll(),
              (moved ? ScreenGrid::Scroll{c.top, c.bottom, c.by} : ScreenGrid::Scroll{}));
    // Equal grids are equal by what they show, whatever order their rows are kept in.
    EXPECT_EQ(grid == copy, !moved);
    if (moved) {
      for (int r = 1; r <= 6; ++r) copy.at(r, 1) = grid.at(r, 1), copy.at(r, 2) = grid.at(r, 2);
      EXPECT_EQ(grid, copy);
    }
  }
}

}  // namespace
}  // namespace orlimba
