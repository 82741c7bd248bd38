#pragma once
// The whole program from start to exit status, and its first step, the display set up.
// Sees every layer of the viewer; reaches the outside only through the Machine.

#include "pc_viewer/state/text_mode.h"
#include "pc_viewer/state/viewer_state.h"
#include "seam/machine.h"

namespace orlimba {

// The whole program: start-up, loading and viewing, to the exit status.
int runProgram(Machine& machine, TextMode mode = TextMode::pc());

// The screen cleared and the colour pair picked from the video-mode byte; the console left
// in that pair.
ColourPair setupDisplay(Console& console);

}  // namespace orlimba
