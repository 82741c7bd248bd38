// A line's reading (UTF-8, SGR, overstrike, controls, grapheme clusters) on any bytes, from
// any column: no cell holds a control character, and the shown text has a column for every
// byte, never going back, and is the same when no columns are asked for.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "linux_viewer/line_cells.h"

using namespace orlimba;
using namespace orlimba::pager;

namespace {
bool isControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: the window's width and where it starts; the second: the looks.
  const size_t width = 1 + data[0] % 40;
  const size_t first = (data[0] / 40) * 3;
  CellLooks looks;
  looks.colours = (data[1] & 1) != 0;
  looks.wideCells = (data[1] & 2) != 0;
  looks.clusters = (data[1] & 4) != 0;
  const std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<GridCell> cells(width);
  const LaidLine laid = layLine(line, first, cells, looks);
  for (size_t i = 0; i < cells.size(); ++i) {
    const GridCell& c = cells[i];
    // 0 only as the right half of a wide character laid whole in the window.
    if (c.ch == 0 && (i == 0 || cells[i - 1].ch == 0)) __builtin_trap();
    if (c.ch != 0 && isControl(c.ch)) __builtin_trap();
    for (char32_t mark : c.marks) {
      if (mark != 0 && isControl(mark)) __builtin_trap();
    }
  }
  if (laid.goesOn && laid.columns < first + width) __builtin_trap();

  ShownText shown;
  showText(line, shown, true, static_cast<size_t>(-1), looks);
  if (shown.columns.size() != shown.text.size() + 1) __builtin_trap();
  for (size_t i = 1; i < shown.columns.size(); ++i) {
    if (shown.columns[i] < shown.columns[i - 1]) __builtin_trap();
  }
  if (shown.text.size() > line.size()) __builtin_trap();
  if (plainText(line) && shown.text != line) __builtin_trap();
  ShownText textOnly;
  showText(line, textOnly, false, static_cast<size_t>(-1), looks);
  if (textOnly.text != shown.text) __builtin_trap();
  return 0;
}
