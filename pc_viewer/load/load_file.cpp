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
void finishLine(TextPool& pool, TextMode mode, Text& slot) {
  bool formFeedOnly;
  {
    // The one-character string the test compares with.
    PoolCharge formFeed(pool, stringCost(1));
    formFeedOnly = slot.size() == 1 && slot.bytes()[0] == FORM_FEED;
  }
  // A page break alone would clear the screen on every repaint: it shows as a blank line.
  if (formFeedOnly) slot = Text(pool, " ");
  // The blanks are made while the line with its tabs still lives, as any replaced text is.
  if (mode.expandTabs && slot.bytes().find(TAB) != std::string::npos)
    slot = Text(pool, tabsExpanded(slot.bytes()));
}

// Slots 1 onward, one line each, up to the last slot: lineCount ends at most at
// MAX_LINE_INDEX + 1. The painter shows slot lineCount only when every line fits on one
// page, so no slot past the last is ever read. A line that finds no slot left stops the
// load with 14, the same "File too big" as text that does not fit the pool, so no line is
// ever dropped without a word.
void readPlainLines(NamedFile& named, LoadedFile& file) {
  // A first line read as a line is a line like every other.
  if (named.mode.firstLineIsLine) finishLine(named.pool, named.mode, file.lines[0]);
  file.lineCount = 1;
  while (!atEndOfFile(named.file1)) {
    if (file.lineCount > MAX_LINE_INDEX) raiseError(14);
    Text& slot = file.lines[file.lineCount];
    slot = readLine(named.file1, named.pool, named.mode);
    finishLine(named.pool, named.mode, slot);
    ++file.lineCount;
  }
}

}  // namespace

void loadFile(Console& console, ColourPair colours, ErrorState& errors, NamedFile& named,
              LoadedFile& file) {
  console.setColor(colours.textColor + 16, colours.backColor);
  console.locate(2, 1);
  console.writeText("loading file...");
  console.setColor(colours.textColor, colours.backColor);
  // A file that is slow to come (a pipe, a network drive) keeps loading waiting in a read:
  // the notice must be on the screen by then, not only at the next key wait. A file that
  // loads at once need not show it at all.
  console.flushSoon();

  armLoadErrorHandler(errors);
  openTextFile(named, commandTail(named));
  FileOne& file1 = named.file1;
  file.lines[0] = named.mode.firstLineIsLine ? readLine(file1, named.pool, named.mode)
                                             : readField(file1, named.pool);
  if (file.lines[0] == PRIVATE_MAGIC) {
    loadPrivateFile(console, colours, named, file);
  } else {
    readPlainLines(named, file);
  }
  closeFile(file1);
  disarmLoadErrorHandler(errors);
}

}  // namespace orlimba
