#pragma once
// The text rows of the Linux viewer's window, laid from the document's lines, and kept from
// one paint to the next: a key that moves the window by k rows shifts the rows kept and lays
// only the k new to it (and matches each of them once), with no allocation once the window
// has been laid.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "linux_viewer/document.h"
#include "linux_viewer/line_cells.h"
#include "linux_viewer/pager_screen.h"
#include "linux_viewer/search.h"
#include "linux_viewer/text_rows.h"

namespace orlimba::pager {

// How a row is laid: its looks, the width of its text, whether long lines wrap (else the
// sideways offset), and the pattern whose matches are shown (none: null). patternNumber
// tells one pattern from the next.
struct RowLaying {
  CellLooks looks;
  int columns = 1;
  bool wrap = false;
  size_t column = 0;
  const Pattern* pattern = nullptr;
  unsigned patternNumber = 0;
  // Under a filter (which TextRows walks), what tells one filter, or one more line it has
  // found, from the next; 0: no filter.
  uint64_t filterNumber = 0;
};

// The matches of the last line matched, in its columns: the rows a wrapped line takes are
// laid one after another, and each would otherwise match the whole line again (a megabyte
// a row on a long line), as would each key that brings in one more row of it.
struct LineMatches {
  // What was matched: the line, its bytes (another prefix is matched again), the pattern
  // and the looks the columns are counted in.
  struct Of {
    size_t line = 0;
    const char* bytes = nullptr;
    size_t size = 0;
    unsigned pattern = 0;
    bool wideCells = false, clusters = false;
    size_t tabWidth = 0;
    bool operator==(const Of&) const = default;
  };
  std::optional<Of> of;
  ShownText shown;  // scratch room for the matching
  std::vector<ColumnSpan> spans;
};

// Lays the row at place into row from the line's column from (wrapped, where the row
// begins; chopped, the offset), its cells and matches replaced, their room kept.
void layRow(const Document& document, RowPlace place, size_t from, const RowLaying& laying,
            TextRow& row, LineMatches& matches);

// The columns of the first match of pattern in the line, if it has one (as far as a row
// reads of it).
std::optional<ColumnSpan> firstMatchColumns(const Document& document, size_t line,
                                            const Pattern& pattern, const CellLooks& looks);

class KeptRows {
 public:
  // Brings the rows to the window of `rows` rows from top. Rows already kept are shifted to
  // where they now stand; the rest are laid. All are laid again when what they were laid for
  // changed (the offset, the width, the pattern, the text's size).
  void update(const TextRows& text, const Document& document, RowPlace top, int rows,
              const RowLaying& laying);
  // The window's rows from the top; past the text's end a row has no line.
  std::span<const TextRow> rows() const { return rows_; }
  // Where each row stands (of a row past the end, any place).
  std::span<const RowPlace> places() const { return places_; }
  // The columns of the longest line shown, as far as a row reads of it.
  size_t longestLine(const Document& document, const RowLaying& laying) const;

  // What changed since painted(): how far the rows kept moved up (down where negative), and
  // for each row whether it is new since (laid again, or moved in).
  int moved() const { return moved_; }
  std::span<const uint8_t> fresh() const { return fresh_; }
  // The painter has shown the rows as they are.
  void painted();
  // The rows are laid again at the next update, whatever they were laid for.
  void forget() { laid_ = false; }

 private:
  // What the kept rows were laid for; any change and they are laid again.
  struct LaidFor {
    size_t column = 0;
    int columns = 0;
    bool wrap = false;
    unsigned pattern = 0;
    size_t documentSize = 0;
    uint64_t filter = 0;
    bool operator==(const LaidFor&) const = default;
  };
  // The row r laid from place, or a row past the end of the text.
  void lay(const TextRows& text, const Document& document, size_t r, RowPlace place, bool hasPlace,
           const RowLaying& laying);
  // Lays rows [from, to) from the place after row from - 1 (or at top, for row 0).
  void layFrom(const TextRows& text, const Document& document, size_t from, size_t to, RowPlace top,
               const RowLaying& laying);
  // The place after the row at r, if the text goes on.
  bool nextPlace(const TextRows& text, size_t r, RowPlace& place) const;
  // Rows kept move up by k (down where negative); the rows it uncovers are new.
  void shift(long k);

  LaidFor laidFor_;
  bool laid_ = false;
  std::vector<TextRow> rows_;
  std::vector<RowPlace> places_;
  std::vector<uint8_t> hasPlace_;
  std::vector<uint8_t> fresh_;
  int moved_ = 0;
  LineMatches matches_;
};

}  // namespace orlimba::pager
