#include "linux_viewer/kept_rows.h"

#include <algorithm>
#include <optional>

namespace orlimba::pager {

TextRow layRow(const Document& document, size_t line, const RowLaying& laying) {
  const auto width = static_cast<size_t>(laying.columns);
  TextRow row;
  row.hasLine = true;
  bool cut = false;
  const std::string_view bytes = document.linePrefix(line, ROW_BYTES + laying.column * 8, &cut);
  row.cells.resize(width);
  const LaidLine laid = layLine(bytes, laying.column, row.cells, laying.looks);
  row.goesOn = laid.goesOn || cut;
  if (!laying.pattern || laying.pattern->matchesEmpty()) return row;
  ShownText shown;
  const auto offset = static_cast<long long>(laying.column);
  for (const ColumnSpan& match : matchColumns(bytes, *laying.pattern, shown, bytes.size())) {
    const auto first = static_cast<long long>(match.begin) - offset;
    const auto last = static_cast<long long>(match.end) - offset;
    if (last <= 0 || first >= static_cast<long long>(width)) continue;
    row.matches.push_back({static_cast<int>(std::max(first, 0LL)),
                           static_cast<int>(std::min(last, static_cast<long long>(width)))});
  }
  return row;
}

std::vector<TextRow> KeptRows::window(const Document& document, const ShownLines& lines, size_t top,
                                      int rows, const RowLaying& laying) {
  // A text that grows or shrinks may change any line laid, its last above all.
  const LaidFor now{laying.column, laying.columns, laying.patternNumber, document.size()};
  if (now != laidFor_) rows_.clear();
  laidFor_ = now;
  std::unordered_map<size_t, TextRow> kept;
  std::vector<TextRow> window;
  size_t line = top;
  bool more = (top < document.size() || top == 0) && lines.shows(top);
  for (int r = 0; r < rows && more; ++r) {
    const auto laid = rows_.find(line);
    window.push_back(laid != rows_.end() ? std::move(laid->second)
                                         : layRow(document, line, laying));
    kept.emplace(line, window.back());
    const std::optional<size_t> next = lines.next(line);
    more = next.has_value();
    line = next.value_or(line);
  }
  rows_ = std::move(kept);
  return window;
}

}  // namespace orlimba::pager
