#pragma once
// The run-time error report for an error that no handler takes. Writes through the
// console's raw DOS output, then runs the end steps.

#include "pc_viewer/runtime/raise.h"

namespace orlimba {

struct Ending;

// The report for an error without a handler: its message, module and address through the
// DOS console output, then the end steps.
[[noreturn]] void reportRunTimeError(Ending& end, const RaisedError& error);

}  // namespace orlimba
