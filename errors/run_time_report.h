#pragma once

#include "runtime/raise.h"

namespace orlimba {

struct ViewerState;

// The report for an error without a handler: its message, module and address through the
// DOS console output, then the end steps.
[[noreturn]] void reportRunTimeError(ViewerState& state, const RaisedError& error);

}  // namespace orlimba
