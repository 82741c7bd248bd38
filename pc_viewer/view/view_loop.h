#pragma once
// viewLoop: the screen painted, a key waited for, the window moved. Touches the screen and
// the keys through the console; ends the program on Esc.

namespace orlimba {

struct ViewerState;

// Paints, waits for a key, moves the window; ends the program on Esc.
[[noreturn]] void viewLoop(ViewerState& state);

}  // namespace orlimba
