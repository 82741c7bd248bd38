#pragma once
// Every end of the program passes through these steps.

namespace orlimba {

struct ViewerState;

// The normal end: Esc, or redirected standard input run out. Exit status 0.
[[noreturn]] void endProgram(ViewerState& state);

// The end steps with the current error number as it stands; an error's end exits with
// its number so that shells and scripts see the failure.
[[noreturn]] void runEndSteps(ViewerState& state, int exitStatus);

}  // namespace orlimba
