// The Linux viewer's kept rows: a move of the window by k rows lays only the k rows new to
// it, shifts the rest without laying or allocating them again, and leaves every row as a
// window laid afresh at the same top shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linux_viewer/kept_rows.h"
#include "testkit/fakes/fake_text_source.h"

namespace orlimba::pager {
namespace {

using fakes::FakeTextSource;

constexpr int ROWS = 6;

struct Text {
  FakeTextSource source;
  Document document{source};
  TextRows rows{document};
  explicit Text(const std::string& bytes) : source(bytes) { document.take(1 << 20); }
  // The start of line n, from 0.
  RowPlace line(int n) const {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = *document.nextLineStart(at);
    return RowPlace{at};
  }
};

std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + " word\n";
  return text;
}

std::string textOf(const TextRow& row) {
  std::string text;
  for (const GridCell& cell : row.cells) text += static_cast<char>(cell.ch ? cell.ch : '.');
  return text;
}

void expectSameRows(std::span<const TextRow> kept, std::span<const TextRow> fresh) {
  ASSERT_EQ(kept.size(), fresh.size());
  for (size_t r = 0; r < kept.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(kept[r].hasLine, fresh[r].hasLine);
    EXPECT_EQ(textOf(kept[r]), textOf(fresh[r]));
    EXPECT_EQ(kept[r].cells, fresh[r].cells);
    EXPECT_EQ(kept[r].goesOn, fresh[r].goesOn);
    ASSERT_EQ(kept[r].matches.size(), fresh[r].matches.size());
    for (size_t m = 0; m < kept[r].matches.size(); ++m) {
      EXPECT_EQ(kept[r].matches[m].first, fresh[r].matches[m].first);
      EXPECT_EQ(kept[r].matches[m].last, fresh[r].matches[m].last);
    }
  }
}

void update(KeptRows& kept, Text& text, RowPlace top, int rows, const RowLaying& laying) {
  text.rows.setShape(laying.columns, laying.wrap, laying.looks);
  kept.update(text.rows, text.document, top, rows, laying);
}

int freshCount(const KeptRows& rows) {
  return static_cast<int>(std::count(rows.fresh().begin(), rows.fresh().end(), 1));
}

TEST(KeptRows, AMoveLaysOnlyTheRowsNewToTheWindow) {
  Text text(numbered(40));
  std::string error;
  const auto pattern = Pattern::compile("word", error);
  RowLaying laying;
  laying.columns = 12;
  laying.pattern = pattern.get();
  laying.patternNumber = 1;
  struct Move {
    int from, to;  // top lines
    int moved;     // rows the kept ones move up (down where negative)
    int fresh;     // rows laid
  };
  const Move
      moves[] =
          {
              {0, 0, 0, 0},   {0, 1, 1, 1},        {0, 3, 3, 3},       {5, 4, -1, 1},
              {5, 1, -4, 4},  {0, ROWS - 1, 5, 5}, {0, ROWS, 0, ROWS}, {20, 10, 0, ROWS},
              {36, 38, 2, 2},  // near the end: rows past it have no line
          };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.from) + " to " + std::to_string(m.to));
    KeptRows kept;
    update(kept, text, text.line(m.from), ROWS, laying);
    kept.painted();
    std::vector<const GridCell*> before;
    for (const TextRow& row : kept.rows()) before.push_back(row.cells.data());
    update(kept, text, text.line(m.to), ROWS, laying);
    EXPECT_EQ(kept.moved(), m.moved);
    EXPECT_EQ(freshCount(kept), m.fresh);
    // Shifted and laid again in the room they had: no row's cells allocated anew.
    std::vector<const GridCell*> after;
    for (const TextRow& row : kept.rows()) after.push_back(row.cells.data());
    if (m.fresh < ROWS) {
      EXPECT_TRUE(std::is_permutation(before.begin(), before.end(), after.begin()));
    }
    KeptRows anew;
    update(anew, text, text.line(m.to), ROWS, laying);
    expectSameRows(kept.rows(), anew.rows());
  }
}

TEST(KeptRows, MovesAddUpUntilPaintedAndAChangeOfLayingLaysAllAgain) {
  Text text(numbered(40));
  RowLaying laying;
  laying.columns = 10;
  KeptRows kept;
  update(kept, text, text.line(10), ROWS, laying);
  kept.painted();
  // Two moves before a paint: the painter sees their sum, and the rows either uncovered.
  update(kept, text, text.line(12), ROWS, laying);
  update(kept, text, text.line(11), ROWS, laying);
  EXPECT_EQ(kept.moved(), 1);
  // The top row laid again, and the bottom one that neither frame showed.
  EXPECT_EQ(freshCount(kept), 2);
  EXPECT_TRUE(kept.fresh().front() && kept.fresh().back());
  // Moves that add up to the window: all new.
  kept.painted();
  update(kept, text, text.line(15), ROWS, laying);
  update(kept, text, text.line(17), ROWS, laying);
  EXPECT_EQ(kept.moved(), 0);
  EXPECT_EQ(freshCount(kept), ROWS);
  // Another offset, width or window height: laid again, nothing moved.
  for (auto change : {+[](RowLaying&l, int&rows) { l.column = 4, (void)rows; },
                      +[](RowLaying&l, int&rows) { l.columns = 7, (void)rows; },
                      +[](RowLaying&, int&rows) { rows = ROWS - 2; }}) {
    kept.painted();
    RowLaying changed = laying;
    int rows = ROWS;
    change(changed, rows);
    update(kept, text, text.line(17), rows, changed);
    EXPECT_EQ(kept.moved(), 0);
    EXPECT_EQ(freshCount(kept), rows);
    KeptRows anew;
    update(anew, text, text.line(17), rows, changed);
    expectSameRows(kept.rows(), anew.rows());
    update(kept, text, text.line(17), ROWS, laying);
  }
}

}  // namespace
}  // namespace orlimba::pager
