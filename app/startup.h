#pragma once

#include "platform/machine.h"
#include "state/text_mode.h"

namespace orlimba {

struct ViewerState;

// The whole program: start-up, loading and viewing, to the exit status.
int runProgram(Machine& machine, TextMode mode = TextMode::pc());

void setupDisplay(ViewerState& state);

}  // namespace orlimba
