/*
 * Paints a window of text, waits for a key, turns it into a new top line and paints again. The
 * caller's topLine is changed in place through a reference. Each movement key leaves it between 0
 * and the last page's top, so painting starts in range.
 */
#include "pc_viewer/view/view_loop.h"

#include <string>

#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/state/viewer_state.h"
#include "pc_viewer/view/painter.h"
#include "seam/pc_keys.h"

namespace orlimba {

namespace {
// Keys are compared whole, NUL included: Up is NUL and 72, so a typed H, also 72, does not match.
const std::string KEY_UP = keyString(NamedKey::Up);
const std::string KEY_DOWN = keyString(NamedKey::Down);
const std::string KEY_PGUP = keyString(NamedKey::PgUp);
const std::string KEY_PGDN = keyString(NamedKey::PgDn);
const std::string KEY_HOME = keyString(NamedKey::Home);
const std::string KEY_END = keyString(NamedKey::End);
const std::string KEY_ESC{"\x1b"};

constexpr int PAGE = VIEW_ROWS;
constexpr int16_t LAST_OFFSET = VIEW_ROWS - 1;  // 22
constexpr int16_t TWO_PAGES = 2 * VIEW_ROWS;    // 46

// Window arithmetic is on 16-bit values, as topLine and lineCount are.
int16_t minus(int16_t a, int b) { return static_cast<int16_t>(a - b); }

// topLine of the last page: the last line on row 24, or 0 when every line fits.
int16_t lastPage(int16_t lineCount) { return lineCount > LAST_OFFSET ? minus(lineCount, PAGE) : 0; }
}  // namespace

void viewLoop(Ending& end, TextPool& pool, ColourPair colours, const LoadedFile& file,
              int16_t& topLine) {
  Console& console = end.console;
  int16_t& top = topLine;  // the window's arithmetic below reads shorter
  const int16_t count = file.lineCount;
  console.clearScreen();
  top = 0;
  for (;;) {
    drawText(console, pool, colours, file, top);
    drawFrame(console, pool, colours, top, count);
    const std::string key = console.waitKey();
    if (key == KEY_UP) {
      if (top > 0) top = minus(top, 1);
    } else if (key == KEY_DOWN) {
      // With fewer lines than a page the limit is negative, so top stays 0.
      if (top < minus(count, PAGE)) top = minus(top, -1);
    } else if (key == KEY_PGUP) {
      top = top > LAST_OFFSET ? minus(top, PAGE) : 0;
    } else if (key == KEY_PGDN) {
      // With 100 lines the limit is 54: 53 moves a full page to 76, while 54 and beyond land on
      // 77.
      top = top < minus(count, TWO_PAGES) ? minus(top, -PAGE) : lastPage(count);
    } else if (key == KEY_HOME) {
      top = 0;
    } else if (key == KEY_END) {
      top = lastPage(count);
    } else if (key == KEY_ESC) {
      console.setPrintScreenLock(0);
      console.setColor(7, 0);
      console.clearScreen();
      // The loop has no break, so this call must not return.
      endProgram(end);
    } else {
      console.beep();
    }
  }
}

}  // namespace orlimba
