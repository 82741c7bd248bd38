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
  startsOf_.reset();
  lastTopFor_.reset();
}

size_t TextRows::rowsOf(size_t line) const {
  if (!wrap_) return 1;
  if (countedFor_ != document_.size()) {
    counted_.fill({});
    startsOf_.reset();
    countedFor_ = document_.size();
  }
  // Line starts spread by a multiplicative hash, so that a window's lines seldom share a slot.
  Counted& slot = counted_[(line * 0x9E3779B97F4A7C15u) >> 56];
  if (slot.rows == 0 || slot.line != line) slot = {line, countRows(line)};
  return slot.rows;
}

namespace {

// No byte past ASCII (or a terminal that is not UTF-8): no character wider than a cell, so
// every row is the window's width.
bool narrowOnly(std::string_view bytes, const CellLooks& looks) {
  return !looks.wideCells ||
         std::none_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
}

// Printable ASCII only: each byte one cell, nothing to lay.
bool plainAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= ' ' && c < 0x7f; });
}

}  // namespace

size_t TextRows::countRows(size_t line) const {
  const std::string_view bytes = document_.linePrefix(line, ROW_BYTES);
  if (!narrowOnly(bytes, looks_)) {
    findStarts(line);
    return starts_.size();
  }
  // Laid from past any column, nothing is kept: the cells the line takes, as far as a row
  // reads of it.
  const size_t cells = plainAscii(bytes)
                           ? bytes.size()
                           : layLine(bytes, static_cast<size_t>(-1) / 2, {}, looks_).columns;
  const auto width = static_cast<size_t>(columns_);
  return std::max<size_t>(1, (cells + width - 1) / width);
}

size_t TextRows::rowStart(RowPlace place) const {
  const auto width = static_cast<size_t>(columns_);
  if (!wrap_ || place.sub == 0) return 0;
  if (narrowOnly(document_.linePrefix(place.line, ROW_BYTES), looks_)) return place.sub * width;
  findStarts(place.line);
  return starts_[std::min(place.sub, starts_.size() - 1)];
}

void TextRows::findStarts(size_t line) const {
  if (startsOf_ == line) return;
  startsOf_ = line;
  showText(document_.linePrefix(line, ROW_BYTES), shown_, true, ROW_BYTES, looks_);
  const std::vector<size_t>& columns = shown_.columns;  // of each byte, and one past them
  const auto width = static_cast<size_t>(columns_);
  starts_.assign(1, 0);
  size_t row = 0;
  for (size_t i = 0; i + 1 < columns.size(); ++i) {
    if (i > 0 && columns[i] == columns[i - 1]) continue;  // within a character, or a mark
    size_t next = i + 1;
    while (next + 1 < columns.size() && columns[next] == columns[i]) ++next;
    const size_t at = columns[i];
    while (at >= row + width) starts_.push_back(row += width);
    const bool wide = columns[next] - at == 2 && shown_.text[i] != '\t';
    if (wide && at > row && at + 2 > row + width) starts_.push_back(row = at);
  }
  while (columns.back() > row + width) starts_.push_back(row += width);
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

std::optional<RowPlace> TextRows::lastTop(size_t height) const {
  const LastTopFor now{height, document_.size(), document_.ended(), filter_ ? filter_->count() : 0,
                       filter_ && filter_->scanned()};
  if (lastTopFor_ == now) return lastTop_;
  std::optional<RowPlace> top = lastRow();
  for (size_t i = 1; top && i < height; ++i) {
    const std::optional<RowPlace> above = previous(*top);
    if (!above) break;
    top = above;
  }
  lastTopFor_ = now;
  lastTop_ = top;
  return top;
}

bool TextRows::holds(RowPlace place) const {
  return (place.line < document_.size() || place.line == 0) && lines().shows(place.line) &&
         place.sub < rowsOf(place.line);
}

}  // namespace orlimba::pager
