// The window's rows on any bytes, wrapped or chopped, at any width and height: walking the
// rows forward and back gives the same rows, every move keeps the top among them and never
// past the last top, and the kept rows, shifted from one window to the next, are the rows a
// window laid afresh at the same top shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linux_viewer/kept_rows.h"
#include "linux_viewer/text_rows.h"
#include "linux_viewer/window_moves.h"
#include "testkit/fakes/fake_text_source.h"

using namespace orlimba;
using namespace orlimba::pager;

namespace {

constexpr size_t MOST_ROWS = 4096;  // rows walked, so that a run stays short

void checkWalk(const TextRows& rows) {
  std::vector<RowPlace> forward;
  for (std::optional<RowPlace> at = RowPlace{}; at && forward.size() < MOST_ROWS;
       at = rows.next(*at)) {
    if (!forward.empty() && !(forward.back() < *at)) __builtin_trap();
    if (at->sub >= rows.rowsOf(at->line)) __builtin_trap();
    if (!forward.empty() && rows.previous(*at) != forward.back()) __builtin_trap();
    forward.push_back(*at);
  }
  if (forward.size() < MOST_ROWS && rows.lastRow() != forward.back()) __builtin_trap();
}

void checkSame(std::span<const TextRow> kept, std::span<const TextRow> fresh) {
  if (kept.size() != fresh.size()) __builtin_trap();
  for (size_t r = 0; r < kept.size(); ++r) {
    if (kept[r].hasLine != fresh[r].hasLine || kept[r].goesOn != fresh[r].goesOn ||
        kept[r].cells != fresh[r].cells)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // The first bytes: the width, the height, wrapped or chopped, and four moves.
  const int columns = 1 + data[0] % 24;
  const int height = 1 + data[1] % 8;
  const bool wrap = data[2] % 2 == 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 8), size - 8);
  fakes::FakeTextSource source(bytes);
  Document document(source);
  document.take(bytes.size() + 1);
  TextRows rows(document);
  RowLaying laying;
  laying.columns = columns;
  laying.wrap = wrap;
  rows.setShape(columns, wrap, laying.looks);
  checkWalk(rows);

  const WindowMoves moves(rows, height);
  const RowPlace last = *moves.lastTop();
  KeptRows kept;
  RowPlace top;
  kept.update(rows, document, top, height, laying);
  for (size_t m = 3; m < 8; ++m) {
    const long long by = 1 + data[m] / 4 % 16;
    switch (data[m] % 4) {
      case 0:
        top = moves.downLines(top, by);
        break;
      case 1:
        top = moves.upLines(top, by);
        break;
      case 2:
        top = moves.downRows(top, by);
        break;
      default:
        top = moves.upRows(top, by);
    }
    if (last < top || !rows.holds(top)) __builtin_trap();
    kept.update(rows, document, top, height, laying);
    KeptRows fresh;
    fresh.update(rows, document, top, height, laying);
    checkSame(kept.rows(), fresh.rows());
  }
  return 0;
}
