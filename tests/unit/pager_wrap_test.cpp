// The Linux viewer's wrapped rows: how many rows a line takes, the rows before and after a
// row, and the window's moves over them (by rows, by lines of the text, through a line
// taller than the window, to the last top), chopped as well; a line far longer than any
// window laid only as far as the rows shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_viewer/kept_rows.h"
#include "linux_viewer/text_rows.h"
#include "linux_viewer/window_moves.h"
#include "testkit/fakes/fake_text_source.h"

namespace orlimba::pager {
namespace {

using fakes::FakeTextSource;

struct Wrapped {
  FakeTextSource source;
  Document document{source};
  TextRows rows{document};
  Wrapped(const std::string& bytes, int columns, bool wrap = true, CellLooks looks = {})
      : source(bytes) {
    document.take(64 << 20);
    rows.setShape(columns, wrap, looks);
  }
  size_t line(int n) const {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = *document.nextLineStart(at);
    return at;
  }
  RowPlace at(int n, size_t sub = 0) const { return {line(n), sub}; }
};

TEST(WrappedRows, ALineTakesTheRowsItsCellsFill) {
  struct Case {
    std::string line;
    int columns;
    size_t rows;
  };
  const Case cases[] = {
      {"", 10, 1},
      {"abcdefghij", 10, 1},   // exactly the width: no empty row after it
      {"abcdefghijk", 10, 2},  // one cell more
      {std::string(95, 'x'), 10, 10},
      {"\tab", 8, 2},                                  // a tab takes its cells
      {"\x1b[31mabcdefgh\x1b[0m", 8, 1},               // SGR takes none
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, 2},  // three wide characters
      {"x\xcc\x81yz", 3, 1},                           // a combining mark takes none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line) + " in " + std::to_string(c.columns));
    const Wrapped w(c.line + "\nnext\n", c.columns);
    EXPECT_EQ(w.rows.rowsOf(0), c.rows);
    const Wrapped chopped(c.line + "\nnext\n", c.columns, false);
    EXPECT_EQ(chopped.rows.rowsOf(0), 1u);
  }
}

// A wide character that would stand across a row's end begins the next row, as less wraps
// it, and leaves a blank at the end of the row before.
TEST(WrappedRows, AWideCharacterAtARowsEndGoesWholeToTheNextRow) {
  struct Case {
    std::string line;
    int columns;
    std::vector<std::u32string> rows;
  };
  const Case cases[] = {
      {"a\xe6\x97\xa5\xe6\x9c\xac", 4, {U"a\u65e5 ", U"\u672c  "}},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 3, {U"\u65e5 ", U"\u672c ", U"\u8a9e "}},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, {U"\u65e5\u672c", U"\u8a9e  "}},
      {"ab\xc3\xa9"
       "cdef",
       4,
       {U"ab\u00e9c", U"def "}},  // narrow characters past ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line) + " in " + std::to_string(c.columns));
    const Wrapped w(c.line + "\n", c.columns);
    ASSERT_EQ(w.rows.rowsOf(0), c.rows.size());
    RowLaying laying;
    laying.columns = c.columns;
    laying.wrap = true;
    KeptRows kept;
    kept.update(w.rows, w.document, RowPlace{}, static_cast<int>(c.rows.size()), laying);
    for (size_t r = 0; r < c.rows.size(); ++r) {
      std::u32string shown;
      for (const GridCell& cell : kept.rows()[r].cells)
        if (cell.ch) shown += cell.ch;
      EXPECT_EQ(shown, c.rows[r]) << "row " << r;
    }
  }
}

TEST(WrappedRows, RowsBeginWhereTheTabStopsOfTheWindowPutTheWideCharacters) {
  CellLooks looks;
  looks.tabWidth = 2;
  const Wrapped w("\t\xe6\x97\xa5\t\xe6\x97\xa5\n", 4, true, looks);
  // The tab to 2, a wide one at 2 and 3; the next tab to 6 and the wide one at 6 and 7.
  EXPECT_EQ(w.rows.rowsOf(0), 2u);
  EXPECT_EQ(w.rows.rowStart({0, 1}), 4u);
}

TEST(WrappedRows, RowsFollowOneAnotherAcrossLinesBothWays) {
  const Wrapped w("ab\n" + std::string(25, 'x') + "\n\nlast\n", 10);
  const std::vector<RowPlace> all = {w.at(0), w.at(1, 0), w.at(1, 1), w.at(1, 2), w.at(2), w.at(3)};
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    EXPECT_EQ(w.rows.next(all[i]), all[i + 1]) << i;
    EXPECT_EQ(w.rows.previous(all[i + 1]), all[i]) << i;
  }
  EXPECT_FALSE(w.rows.next(all.back()));
  EXPECT_FALSE(w.rows.previous(all.front()));
  EXPECT_EQ(w.rows.lastRow(), all.back());
}

TEST(WrappedRows, TheWindowMovesByRowsByLinesAndThroughATallLine) {
  // Line 2 is 7 rows tall in a window of 3; the text ends in a line of 2 rows.
  const std::string text =
      "one\ntwo\n" + std::string(70, 't') + "\nfour\nfive\n" + std::string(15, 'e') + "\n";
  const Wrapped w(text, 10);
  const WindowMoves moves(w.rows, 3);
  struct Move {
    const char* what;
    RowPlace from;
    RowPlace (WindowMoves::*move)(RowPlace, long long) const;
    long long by;
    RowPlace to;
  };
  const Move table[] = {
      {"a line down", w.at(0), &WindowMoves::downLines, 1, w.at(1)},
      {"into the tall line", w.at(1), &WindowMoves::downLines, 1, w.at(2, 0)},
      {"through it a row at a time", w.at(2, 0), &WindowMoves::downLines, 1, w.at(2, 1)},
      {"out once its rest fits", w.at(2, 4), &WindowMoves::downLines, 1, w.at(3)},
      {"up into its last window", w.at(3), &WindowMoves::upLines, 1, w.at(2, 4)},
      {"up through it", w.at(2, 4), &WindowMoves::upLines, 2, w.at(2, 2)},
      {"a line up, from its top", w.at(2, 0), &WindowMoves::upLines, 1, w.at(1)},
      {"rows down across lines", w.at(1), &WindowMoves::downRows, 3, w.at(2, 2)},
      {"rows up across lines", w.at(3), &WindowMoves::upRows, 2, w.at(2, 5)},
      {"never past the last top", w.at(3), &WindowMoves::downLines, 10, w.at(4)},
      {"nor by rows", w.at(3), &WindowMoves::downRows, 10, w.at(4)},
      {"nor before the first", w.at(1), &WindowMoves::upLines, 10, w.at(0)},
  };
  for (const Move& m : table) {
    SCOPED_TRACE(m.what);
    const RowPlace to = (moves.*m.move)(m.from, m.by);
    EXPECT_EQ(to.line, m.to.line);
    EXPECT_EQ(to.sub, m.to.sub);
  }
  // The last top shows the last line's last row on the window's bottom row.
  EXPECT_EQ(moves.lastTop(), w.at(4));
  const Wrapped tallEnd("a\n" + std::string(95, 'z') + "\n", 10);
  EXPECT_EQ(WindowMoves(tallEnd.rows, 3).lastTop(), tallEnd.at(1, 7));
}

TEST(WrappedRows, ALineLongerThanAnyWindowIsLaidOnlyAsFarAsTheRowsShown) {
  // Far more than a row reads of a line: what is read of it wraps, and its last row has
  // the mark that says the line goes on.
  std::string text = std::string(3 * ROW_BYTES, 'w') + "\n";
  const Wrapped w(text, 80);
  const size_t rows = w.rows.rowsOf(0);
  EXPECT_EQ(rows, (ROW_BYTES + 79) / 80);
  RowLaying laying;
  laying.columns = 80;
  laying.wrap = true;
  KeptRows kept;
  kept.update(w.rows, w.document, RowPlace{0, rows - 3}, 3, laying);
  ASSERT_EQ(kept.rows().size(), 3u);
  EXPECT_FALSE(kept.rows()[0].goesOn);
  EXPECT_TRUE(kept.rows()[2].goesOn);
  EXPECT_EQ(kept.rows()[2].cells.size(), 80u);
  EXPECT_EQ(kept.rows()[1].cells[0].ch, U'w');
}

}  // namespace
}  // namespace orlimba::pager
