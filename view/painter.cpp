#include "view/painter.h"

#include <string>

#include "app/viewer_state.h"
#include "errors/raise.h"

namespace orlimba {

namespace {
constexpr int ROW_WIDTH = SCREEN_COLUMNS;
constexpr std::string_view TITLE = "< Orlimbascope >";
constexpr std::string_view COUNTER_PICTURE = " Top:####/####";
constexpr char UP_ARROW = 24;
constexpr char DOWN_ARROW = 25;

// The row text of a line: the line joined with 80 blanks, cut to 80. Each step is a string
// of its own, so the pool must hold the joined text beside the blanks, then beside the cut.
Text rowText(TextPool& pool, const Text& line) {
  Text blanks(pool, std::string(ROW_WIDTH, ' '));
  if (line.size() + ROW_WIDTH > MAX_TEXT_LENGTH) raiseError(5);
  Text joined(pool, line.bytes() + blanks.bytes());
  blanks = Text();
  return Text(pool, joined.bytes().substr(0, ROW_WIDTH));
}

// Writes a string made for the moment: blanks, an arrow.
void writeMade(Console& console, TextPool& pool, std::string bytes) {
  const Text made(pool, std::move(bytes));
  console.writeText(made.bytes());
}

// The width of one "####" field as writeCounter fills it: four, or "%" and every digit.
size_t counterFieldWidth(int16_t value) {
  const size_t digits = std::to_string(value).size();
  return digits > 4 ? digits + 1 : 4;
}
}  // namespace

void drawText(ViewerState& state) {
  Console& console = state.console;
  console.setColor(state.textColor, state.backColor);
  console.locate(2, 1);
  const auto last = static_cast<int16_t>(state.topLine + (VIEW_ROWS - 1));
  // No line ends: each 80-character text no longer fits on the row the previous one filled.
  for (int i = state.topLine; i <= last; ++i) {
    if (i > state.lineCount) {
      writeMade(console, state.pool, std::string(ROW_WIDTH, ' '));
    } else {
      const Text row = rowText(state.pool, state.lines[i]);
      console.writeText(row.bytes());
    }
  }
}

void drawFrame(ViewerState& state) {
  Console& console = state.console;
  TextPool& pool = state.pool;
  console.setColor(state.backColor, state.textColor);
  console.locate(1, 1, 0);
  writeMade(console, pool, std::string(32, ' '));
  console.writeText(TITLE);
  writeMade(console, pool, std::string(5, ' '));
  console.writeLine(CREDIT_FIELD);

  console.locate(25, 1);
  console.writeText(" <");
  writeMade(console, pool, std::string(1, UP_ARROW));
  console.writeText("> <");
  writeMade(console, pool, std::string(1, DOWN_ARROW));
  console.writeText("> <PgUp> <PgDn> <Home> <End>");
  writeMade(console, pool, std::string(34, ' '));
  console.writeText(" Esc=Quit  ");

  console.locate(1, 2);
  const auto first = static_cast<int16_t>(state.topLine + 1);
  const size_t counterLength =
      5 + counterFieldWidth(first) + 1 + counterFieldWidth(state.lineCount);
  const PoolCharge counter(pool, stringCost(counterLength));
  console.writeCounter(COUNTER_PICTURE, first, state.lineCount);
}

}  // namespace orlimba
