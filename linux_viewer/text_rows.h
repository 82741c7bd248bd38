#pragma once
// The text's rows as the window shows them. Chopped, a line is one row and a long one is cut
// at the window's edge; wrapped, as less does by default, it goes on in the rows below, as
// many as its cells fill. A row is found by its line and its place in it, so that a line
// taller than the window is scrolled through row by row, and only the rows the window shows
// are ever laid. Under a filter, the rows are those of the lines it keeps.

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <vector>

#include "linux_viewer/document.h"
#include "linux_viewer/filter.h"
#include "linux_viewer/line_cells.h"

namespace orlimba::pager {

// The most of one line read to lay a row: enough for the window and any SGR in front. A
// wrapped line shows this much of itself, and its last row then has the long-line mark.
inline constexpr size_t ROW_BYTES = 1 << 20;

// A row of the text: the start of its line, and which of the line's rows it is (0 when
// chopped).
struct RowPlace {
  size_t line = 0;
  size_t sub = 0;
  auto operator<=>(const RowPlace&) const = default;
};

class TextRows {
 public:
  explicit TextRows(const Document& document) : document_(document) {}

  // The window's width, whether lines wrap, and the looks their widths come from.
  void setShape(int columns, bool wrap, const CellLooks& looks);
  bool wraps() const { return wrap_; }
  int columns() const { return columns_; }
  // The filter whose lines are shown; none: every line.
  void setFilter(const Filter* filter) {
    if (filter != filter_) lastTopFor_.reset();
    filter_ = filter;
  }
  ShownLines lines() const { return {document_, filter_}; }

  // The rows the line at line takes: 1 when chopped.
  size_t rowsOf(size_t line) const;
  // The line's column where the row at place begins, wrapped: each row the window's width
  // on from the last, but a wide character that would stand across a row's end begins the
  // next row, as less wraps it.
  size_t rowStart(RowPlace place) const;
  // The row after place and the one before it, if the text has one.
  std::optional<RowPlace> next(RowPlace place) const;
  std::optional<RowPlace> previous(RowPlace place) const;
  // The last row of the text; nothing while a filter has kept no line.
  std::optional<RowPlace> lastRow() const;
  // The row height - 1 rows above the last: the top of a window of height rows that ends
  // with the text. Kept until the text, the shape or the filter's lines change, so that the
  // moves of a key, each held to it, walk back from the end once.
  std::optional<RowPlace> lastTop(size_t height) const;
  // Whether the text reaches place (an empty text has its one empty line) and shows it.
  bool holds(RowPlace place) const;

 private:
  size_t countRows(size_t line) const;
  // The columns where the rows of a line that may hold a wide character begin, into starts_.
  void findStarts(size_t line) const;

  const Document& document_;
  const Filter* filter_ = nullptr;
  int columns_ = 1;
  bool wrap_ = false;
  CellLooks looks_;
  // The rows of lines counted lately, so that moving about long lines counts each once;
  // forgotten whenever the text or the shape changes.
  struct Counted {
    size_t line = 0;
    size_t rows = 0;  // 0: none
  };
  mutable std::array<Counted, 256> counted_{};
  mutable size_t countedFor_ = 0;  // the text's size they were counted for
  // What lastTop was last found for, and what it found.
  struct LastTopFor {
    size_t height = 0, size = 0;
    bool ended = false;
    uint64_t filterLines = 0;
    bool filterDone = false;
    bool operator==(const LastTopFor&) const = default;
  };
  mutable std::optional<LastTopFor> lastTopFor_;
  mutable std::optional<RowPlace> lastTop_;
  // The row starts of the last line that needed them, and the room to find them in.
  mutable std::vector<size_t> starts_;
  mutable std::optional<size_t> startsOf_;
  mutable ShownText shown_;
};

}  // namespace orlimba::pager
