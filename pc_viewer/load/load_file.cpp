#include "pc_viewer/load/load_file.h"

#include <string>
#include <string_view>

#include "pc_viewer/errors/load_error_handler.h"
#include "pc_viewer/files/command_tail.h"
#include "pc_viewer/files/file_opening.h"
#include "pc_viewer/load/private_file.h"
#include "pc_viewer/load/text_reading.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {

constexpr char TAB = 9;
constexpr char FORM_FEED = 12;
constexpr size_t TAB_WIDTH = 8;

// The line with each tab turned into blanks up to the console's next tab column.
std::string tabsExpanded(std::string_view line) {
  std::string expanded;
  for (char c : line) {
    if (c == TAB) {
      expanded.append(TAB_WIDTH - expanded.size() % TAB_WIDTH, ' ');
    } else {
      expanded += c;
    }
  }
  return expanded;
}

// What loading does to a line once it is read.
void finishLine(ViewerState& state, Text& slot) {
  bool formFeedOnly;
  {
    // The one-character string the test compares with.
    PoolCharge formFeed(state.pool, stringCost(1));
    formFeedOnly = slot.size() == 1 && slot.bytes()[0] == FORM_FEED;
  }
  // A page break alone would clear the screen on every repaint: it shows as a blank line.
  if (formFeedOnly) slot = Text(state.pool, " ");
  // The blanks are made while the line with its tabs still lives, as any replaced text is.
  if (state.mode.expandTabs && slot.bytes().find(TAB) != std::string::npos)
    slot = Text(state.pool, tabsExpanded(slot.bytes()));
}

// Slots 1 onward, one line each, up to the last slot: lineCount ends at most at
// MAX_LINE_INDEX + 1. The painter shows slot lineCount only when every line fits on one
// page, so no slot past the last is ever read. A line that finds no slot left stops the
// load with 14, the same "File too big" as text that does not fit the pool, so no line is
// ever dropped without a word.
void readPlainLines(ViewerState& state) {
  // A first line read as a line is a line like every other.
  if (state.mode.firstLineIsLine) finishLine(state, state.lines[0]);
  state.lineCount = 1;
  while (!atEndOfFile(state)) {
    if (state.lineCount > MAX_LINE_INDEX) raiseError(14);
    Text& slot = state.lines[state.lineCount];
    slot = readLine(state);
    finishLine(state, slot);
    ++state.lineCount;
  }
}

}  // namespace

void loadFile(ViewerState& state) {
  Console& console = state.console;
  console.setColor(state.textColor + 16, state.backColor);
  console.locate(2, 1);
  console.writeText("loading file...");
  console.setColor(state.textColor, state.backColor);
  // A file that is slow to come (a pipe, a network drive) keeps loading waiting in a read:
  // the notice must be on the screen by then, not only at the next key wait. A file that
  // loads at once need not show it at all.
  console.flushSoon();

  armLoadErrorHandler(state);
  openTextFile(state, commandTail(state));
  state.lines[0] = state.mode.firstLineIsLine ? readLine(state) : readField(state);
  if (state.lines[0] == PRIVATE_MAGIC) {
    loadPrivateFile(state);
  } else {
    readPlainLines(state);
  }
  closeFile(state);
  disarmLoadErrorHandler(state);
}

}  // namespace orlimba
