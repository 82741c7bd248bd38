#include "linux_viewer/kept_rows.h"

#include <algorithm>
#include <optional>

namespace orlimba::pager {

namespace {

// The line's matches, from the memo when they are of this line's same bytes.
const std::vector<ColumnSpan>& lineMatches(size_t line, std::string_view bytes,
                                           const RowLaying& laying, LineMatches& memo) {
  const LineMatches::Of of{line,
                           bytes.data(),
                           bytes.size(),
                           laying.patternNumber,
                           laying.looks.wideCells,
                           laying.looks.clusters,
                           laying.looks.tabWidth};
  if (memo.of != of) {
    memo.spans = matchColumns(bytes, *laying.pattern, memo.shown, bytes.size(), laying.looks);
    memo.of = of;
  }
  return memo.spans;
}

}  // namespace

void layRow(const Document& document, RowPlace place, size_t from, const RowLaying& laying,
            TextRow& row, LineMatches& matches) {
  const auto width = static_cast<size_t>(laying.columns);
  row.hasLine = true;
  row.matches.clear();
  bool cut = false;
  const std::string_view bytes =
      document.linePrefix(place.line, laying.wrap ? ROW_BYTES : ROW_BYTES + from * 8, &cut);
  row.cells.resize(width);
  const LaidLine laid = layLine(bytes, from, row.cells, laying.looks);
  // Wrapped, a line goes on in the next row, and only the end of what is read of it has
  // the mark.
  row.goesOn = laying.wrap ? cut && !laid.goesOn : laid.goesOn || cut;
  if (!laying.pattern || laying.pattern->matchesEmpty()) return;
  const auto offset = static_cast<long long>(from);
  for (const ColumnSpan& match : lineMatches(place.line, bytes, laying, matches)) {
    const auto first = static_cast<long long>(match.begin) - offset;
    const auto last = static_cast<long long>(match.end) - offset;
    if (last <= 0 || first >= static_cast<long long>(width)) continue;
    row.matches.push_back({static_cast<int>(std::max(first, 0LL)),
                           static_cast<int>(std::min(last, static_cast<long long>(width)))});
  }
}

std::optional<ColumnSpan> firstMatchColumns(const Document& document, size_t line,
                                            const Pattern& pattern, const CellLooks& looks) {
  const std::string_view bytes = document.linePrefix(line, ROW_BYTES);
  ShownText shown;
  const std::vector<ColumnSpan> matches = matchColumns(bytes, pattern, shown, bytes.size(), looks);
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

size_t KeptRows::longestLine(const Document& document, const RowLaying& laying) const {
  size_t longest = 0;
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (!hasPlace_[r] || (r > 0 && places_[r].line == places_[r - 1].line)) continue;
    const std::string_view bytes =
        document.linePrefix(places_[r].line, ROW_BYTES + laying.column * 8);
    // Laid from past any column, nothing is kept: the cells the line takes.
    longest =
        std::max(longest, layLine(bytes, static_cast<size_t>(-1) / 2, {}, laying.looks).columns);
  }
  return longest;
}

void KeptRows::update(const TextRows& text, const Document& document, RowPlace top, int rows,
                      const RowLaying& laying) {
  const auto n = static_cast<size_t>(std::max(rows, 0));
  // A text that grows or shrinks may change any line laid, its last above all.
  const LaidFor now{laying.column,        laying.columns,  laying.wrap,
                    laying.patternNumber, document.size(), laying.filterNumber};
  if (!laid_ || now != laidFor_ || rows_.size() != n) {
    rows_.resize(n);
    places_.resize(n);
    hasPlace_.resize(n);
    fresh_.resize(n);
    laidFor_ = now;
    laid_ = true;
    moved_ = 0;
    layFrom(text, document, 0, n, top, laying);
    return;
  }
  if (n == 0 || (hasPlace_[0] && places_[0] == top)) return;
  // Down the text: the new top is a row kept.
  for (size_t i = 1; i < n; ++i) {
    if (!hasPlace_[i] || places_[i] != top) continue;
    shift(static_cast<long>(i));
    layFrom(text, document, n - i, n, top, laying);
    return;
  }
  // Up the text: the rows from the new top reach the kept top within the window.
  RowPlace place = top;
  for (size_t j = 1; j < n && hasPlace_[0]; ++j) {
    const std::optional<RowPlace> next = text.next(place);
    if (!next) break;
    place = *next;
    if (place != places_[0]) continue;
    shift(-static_cast<long>(j));
    layFrom(text, document, 0, j, top, laying);
    return;
  }
  moved_ = 0;
  layFrom(text, document, 0, n, top, laying);
}

void KeptRows::painted() {
  moved_ = 0;
  std::fill(fresh_.begin(), fresh_.end(), 0);
}

void KeptRows::lay(const TextRows& text, const Document& document, size_t r, RowPlace place,
                   bool hasPlace, const RowLaying& laying) {
  places_[r] = place;
  hasPlace_[r] = hasPlace;
  fresh_[r] = 1;
  TextRow& row = rows_[r];
  if (hasPlace) {
    layRow(document, place, laying.wrap ? text.rowStart(place) : laying.column, laying, row,
           matches_);
    return;
  }
  row.hasLine = false;
  row.goesOn = false;
  row.cells.clear();
  row.matches.clear();
}

void KeptRows::layFrom(const TextRows& text, const Document& document, size_t from, size_t to,
                       RowPlace top, const RowLaying& laying) {
  RowPlace place = top;
  // The top row stands where it is asked for, if the text reaches it (an empty text shows
  // its one empty line) and a filter keeps its line.
  bool has = text.holds(top);
  if (from > 0) has = nextPlace(text, from - 1, place);
  for (size_t r = from; r < to; ++r) {
    lay(text, document, r, place, has, laying);
    if (has) has = nextPlace(text, r, place);
  }
}

bool KeptRows::nextPlace(const TextRows& text, size_t r, RowPlace& place) const {
  if (!hasPlace_[r]) return false;
  const std::optional<RowPlace> next = text.next(places_[r]);
  if (!next) return false;
  place = *next;
  return true;
}

void KeptRows::shift(long k) {
  const auto n = static_cast<long>(rows_.size());
  const long by = k > 0 ? k : n + k;  // a move down is a move up by the rest of the ring
  std::rotate(rows_.begin(), rows_.begin() + by, rows_.end());
  std::rotate(places_.begin(), places_.begin() + by, places_.end());
  std::rotate(hasPlace_.begin(), hasPlace_.begin() + by, hasPlace_.end());
  std::rotate(fresh_.begin(), fresh_.begin() + by, fresh_.end());
  moved_ += static_cast<int>(k);
  // Moved by the window or more since the last paint: every row is new.
  if (std::abs(moved_) >= n) {
    std::fill(fresh_.begin(), fresh_.end(), 1);
    moved_ = 0;
  }
}

}  // namespace orlimba::pager
