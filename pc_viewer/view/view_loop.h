#pragma once
// viewLoop: the screen painted, a key waited for, the window moved. Touches the screen and
// the keys through the console; ends the program on Esc.

#include <cstdint>

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

// Paints the loaded file on the end's console, waits for a key, moves the window (topLine,
// which only this writes); ends the program on Esc.
[[noreturn]] void viewLoop(Ending& end, TextPool& pool, ColourPair colours, const LoadedFile& file,
                           int16_t& topLine);

}  // namespace orlimba
