#pragma once
// Every end of the program passes through these steps.

#include <string_view>

namespace orlimba {

struct Ending;

// The normal end: Esc, or redirected standard input run out. Exit status 0.
[[noreturn]] void endProgram(Ending& end);

// The end steps with the current error number as it stands; an error's end exits with
// its number so that shells and scripts see the failure, and hands the words it showed
// (message) to the platform for scripts.
[[noreturn]] void runEndSteps(Ending& end, int exitStatus, std::string_view message = {});

}  // namespace orlimba
