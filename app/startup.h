#pragma once

#include "platform/machine.h"

namespace orlimba {

struct ViewerState;

// The whole program: start-up, loading and viewing, to the exit status.
int runProgram(Machine& machine);

void setupDisplay(ViewerState& state);

}  // namespace orlimba
