#pragma once

namespace orlimba {

struct ViewerState;

// Paints, waits for a key, moves the window; ends the program on Esc.
[[noreturn]] void viewLoop(ViewerState& state);

}  // namespace orlimba
