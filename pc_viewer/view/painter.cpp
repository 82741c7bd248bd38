#include "pc_viewer/view/painter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {
constexpr int ROW_WIDTH = SCREEN_COLUMNS;

constexpr std::string_view BLANKS(
    "                                                                                ");
static_assert(BLANKS.size() == ROW_WIDTH);

// Writes the row text of a line: the line joined with 80 blanks, cut to 80. Each step is a
// string of its own, so the pool must hold the joined text beside the blanks, then beside
// the cut; the bytes themselves need no string of their own.
void writeRowText(Console& console, TextPool& pool, const Text& line) {
  PoolCharge blanks(pool, stringCost(ROW_WIDTH));
  if (line.size() + ROW_WIDTH > MAX_TEXT_LENGTH) raiseErrorAt(5, 0x1E);
  PoolCharge joined(pool, stringCost(line.size() + ROW_WIDTH));
  blanks.release();
  const PoolCharge cut(pool, stringCost(ROW_WIDTH));
  joined.release();
  std::array<char, ROW_WIDTH> row;
  const size_t shown = std::min(line.size(), row.size());
  std::copy_n(line.bytes().data(), shown, row.data());
  std::fill(row.begin() + shown, row.end(), ' ');
  console.writeText(std::string_view(row.data(), row.size()));
}

// Writes a string made for the moment: blanks, an arrow.
void writeMade(Console& console, TextPool& pool, std::string_view bytes) {
  const PoolCharge made(pool, stringCost(bytes.size()));
  console.writeText(bytes);
}

// The width of one "####" field as writeCounter fills it: four, or "%" and every digit.
size_t counterFieldWidth(int16_t value) {
  char text[8];
  const auto digits =
      static_cast<size_t>(std::to_chars(std::begin(text), std::end(text), value).ptr - text);
  return digits > look::COUNTER_FIELD_WIDTH ? digits + 1 : look::COUNTER_FIELD_WIDTH;
}
}  // namespace

void drawText(Console& console, TextPool& pool, ColourPair colours, const LoadedFile& file,
              int16_t topLine) {
  console.setColor(colours.textColor, colours.backColor);
  console.locate(2, 1);
  const auto last = static_cast<int16_t>(topLine + (VIEW_ROWS - 1));
  // No line ends: each 80-character text no longer fits on the row the previous one filled.
  for (int i = topLine; i <= last; ++i) {
    if (i > file.lineCount) {
      writeMade(console, pool, BLANKS);
    } else {
      writeRowText(console, pool, file.lines[i]);
    }
  }
}

void drawFrame(Console& console, TextPool& pool, ColourPair colours, int16_t topLine,
               int16_t lineCount) {
  console.setColor(colours.backColor, colours.textColor);
  console.locate(1, 1, 0);
  writeMade(console, pool, BLANKS.substr(0, 32));
  console.writeText(look::TITLE);
  writeMade(console, pool, BLANKS.substr(0, 5));
  console.writeLine(look::CREDIT);

  console.locate(25, 1);
  console.writeText(look::KEYS_OPEN);
  writeMade(console, pool, std::string_view(&look::UP_ARROW, 1));
  console.writeText(look::KEYS_BETWEEN_ARROWS);
  writeMade(console, pool, std::string_view(&look::DOWN_ARROW, 1));
  console.writeText(look::KEYS_MOVES);
  writeMade(console, pool, BLANKS.substr(0, look::KEYS_GAP));
  console.writeText(look::KEYS_QUIT);

  console.locate(1, 2);
  const auto first = static_cast<int16_t>(topLine + 1);
  const size_t counterLength = look::COUNTER_LEAD.size() + counterFieldWidth(first) +
                               look::COUNTER_BETWEEN.size() + counterFieldWidth(lineCount);
  const PoolCharge counter(pool, stringCost(counterLength));
  console.writeCounter(look::COUNTER_PICTURE, first, lineCount);
}

}  // namespace orlimba
