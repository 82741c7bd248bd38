#pragma once
// The text rows of the Linux viewer's window, laid from the document's lines, and the rows
// kept from one paint to the next, so that a key that moves the window lays only the rows
// new to it, and matches each of them once.

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "linux_viewer/document.h"
#include "linux_viewer/filter.h"
#include "linux_viewer/line_cells.h"
#include "linux_viewer/pager_screen.h"
#include "linux_viewer/search.h"

namespace orlimba::pager {

// The most of one line read to lay a row: enough for the window and any SGR in front.
inline constexpr size_t ROW_BYTES = 1 << 20;

// How a row is laid: its looks, the window's width, the sideways offset, and the pattern
// whose matches are shown (none: null). patternNumber tells one pattern from the next.
struct RowLaying {
  CellLooks looks;
  int columns = 1;
  size_t column = 0;
  const Pattern* pattern = nullptr;
  unsigned patternNumber = 0;
};

// The text row of the line that starts at line, with matches where they stand.
TextRow layRow(const Document& document, size_t line, const RowLaying& laying);

class KeptRows {
 public:
  // The window's rows from the line at top. A row laid for one paint is kept for the next
  // while what it was laid for holds; only the rows in the window are kept.
  // Its lines are those shown: under a filter, a top it does not keep shows no row.
  std::vector<TextRow> window(const Document& document, const ShownLines& lines, size_t top,
                              int rows, const RowLaying& laying);

 private:
  // What the kept rows were laid for; any change and they are laid again.
  struct LaidFor {
    size_t column = 0;
    int columns = 0;
    unsigned pattern = 0;
    size_t documentSize = 0;
    bool operator==(const LaidFor&) const = default;
  };
  LaidFor laidFor_;
  std::unordered_map<size_t, TextRow> rows_;  // by their line's start
};

}  // namespace orlimba::pager
