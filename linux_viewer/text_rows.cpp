#include "linux_viewer/text_rows.h"

#include <algorithm>

namespace orlimba::pager {

void TextRows::setShape(int columns, bool wrap, const CellLooks& looks) {
  columns = std::max(columns, 1);
  if (columns == columns_ && wrap == wrap_ && looks.wideCells == looks_.wideCells &&
      looks.clusters == looks_.clusters && looks.tabWidth == looks_.tabWidth)
    return;
  columns_ = columns;
  wrap_ = wrap;
  looks_ = looks;
  counted_.fill({});
}

size_t TextRows::rowsOf(size_t line) const {
  if (!wrap_) return 1;
  if (countedFor_ != document_.size()) {
    counted_.fill({});
    countedFor_ = document_.size();
  }
  // Line starts spread by a multiplicative hash, so that a window's lines seldom share a slot.
  Counted& slot = counted_[(line * 0x9E3779B97F4A7C15u) >> 56];
  if (slot.rows == 0 || slot.line != line) slot = {line, countRows(line)};
  return slot.rows;
}

size_t TextRows::countRows(size_t line) const {
  // Laid from past any column, nothing is kept: the cells the line takes, as far as a row
  // reads of it.
  const std::string_view bytes = document_.linePrefix(line, ROW_BYTES);
  const size_t cells = layLine(bytes, static_cast<size_t>(-1) / 2, {}, looks_).columns;
  const auto width = static_cast<size_t>(columns_);
  return std::max<size_t>(1, (cells + width - 1) / width);
}

std::optional<RowPlace> TextRows::next(RowPlace place) const {
  if (place.sub + 1 < rowsOf(place.line)) return RowPlace{place.line, place.sub + 1};
  const std::optional<size_t> line = lines().next(place.line);
  if (!line) return std::nullopt;
  return RowPlace{*line, 0};
}

std::optional<RowPlace> TextRows::previous(RowPlace place) const {
  if (place.sub > 0) return RowPlace{place.line, std::min(place.sub, rowsOf(place.line)) - 1};
  const std::optional<size_t> line = lines().previous(place.line);
  if (!line) return std::nullopt;
  return RowPlace{*line, rowsOf(*line) - 1};
}

std::optional<RowPlace> TextRows::lastRow() const {
  const std::optional<size_t> line = lines().last();
  if (!line) return std::nullopt;
  return RowPlace{*line, rowsOf(*line) - 1};
}

bool TextRows::holds(RowPlace place) const {
  return (place.line < document_.size() || place.line == 0) && lines().shows(place.line) &&
         place.sub < rowsOf(place.line);
}

}  // namespace orlimba::pager
