#pragma once
// How the window's top row moves over the text's rows, wrapped or chopped: by rows (a page,
// half of one), by lines of the text (Down and Up, as less moves), and never past the top
// that shows the text's last row on the window's bottom row.

#include <optional>

#include "linux_viewer/text_rows.h"

namespace orlimba::pager {

class WindowMoves {
 public:
  // height: the window's text rows.
  WindowMoves(const TextRows& rows, int height)
      : rows_(rows), height_(static_cast<size_t>(height < 1 ? 1 : height)) {}

  // The top that shows the last row on the bottom row (the first row when all fit);
  // nothing while a filter has kept no line.
  std::optional<RowPlace> lastTop() const;
  // Down or up by n rows.
  RowPlace downRows(RowPlace from, long long n) const;
  RowPlace upRows(RowPlace from, long long n) const;
  // Down or up by n lines of the text. A line taller than the window is scrolled through a
  // row at a time; coming up into one shows its last window of rows.
  RowPlace downLines(RowPlace from, long long n) const;
  RowPlace upLines(RowPlace from, long long n) const;
  // At most the last top.
  RowPlace clamped(RowPlace top) const;

 private:
  const TextRows& rows_;
  size_t height_;
};

}  // namespace orlimba::pager
