#include "view/view_loop.h"

#include "app/viewer_state.h"
#include "errors/end_program.h"

namespace orlimba {

// Stand-in until the painter and the navigation loop land: waits for Esc.
void viewLoop(ViewerState& state) {
  Console& console = state.console;
  console.clearScreen();
  for (;;) {
    if (console.waitKey() == "\x1b") {
      console.setPrintScreenLock(0);
      console.setColor(7, 0);
      console.clearScreen();
      endProgram(state);
    }
    console.beep();
  }
}

}  // namespace orlimba
