/*
 * Works out where the window's top row lands after a move, taking a place and returning a new one.
 * Downward moves are bounded by lastTop, upward ones by the start of the text.
 */
#include "linux_viewer/window_moves.h"

#include <algorithm>

namespace orlimba::pager {

std::optional<RowPlace> WindowMoves::lastTop() const { return rows_.lastTop(height_); }

RowPlace WindowMoves::clamped(RowPlace top) const { return std::min(top, lastTop().value_or(top)); }

// With no last top, or from already at or past it, from comes back unchanged.
RowPlace WindowMoves::downRows(RowPlace from, long long n) const {
  const RowPlace last = lastTop().value_or(from);
  for (long long i = 0; i < n && from < last; ++i) {
    const std::optional<RowPlace> next = rows_.next(from);
    if (!next) break;
    from = *next;
  }
  return from;
}

RowPlace WindowMoves::upRows(RowPlace from, long long n) const {
  for (long long i = 0; i < n; ++i) {
    const std::optional<RowPlace> previous = rows_.previous(from);
    if (!previous) break;
    from = *previous;
  }
  return from;
}

RowPlace WindowMoves::downLines(RowPlace from, long long n) const {
  const RowPlace last = lastTop().value_or(from);
  for (long long i = 0; i < n && from < last; ++i) {
    // With 10 rows and a height of 4, sub goes row by row from 0 to 6, then on to the next line.
    if (rows_.rowsOf(from.line) - from.sub > height_) {
      from = *rows_.next(from);  // the rest of this line is taller than the window
      continue;
    }
    const std::optional<size_t> next = rows_.lines().next(from.line);
    if (!next) break;
    from = RowPlace{*next, 0};
  }
  // A jump to a line's start can pass a last top that lies inside the line before.
  return std::min(from, last);
}

RowPlace WindowMoves::upLines(RowPlace from, long long n) const {
  for (long long i = 0; i < n; ++i) {
    if (from.sub > 0) {
      from.sub = rows_.rowsOf(from.line) > height_ ? from.sub - 1 : 0;
      continue;
    }
    const std::optional<size_t> previous = rows_.lines().previous(from.line);
    if (!previous) break;
    const size_t rows = rows_.rowsOf(*previous);
    // 10 rows at height 4 give sub 6, showing rows 6 to 9.
    from = RowPlace{*previous, rows > height_ ? rows - height_ : 0};
  }
  return from;
}

}  // namespace orlimba::pager
