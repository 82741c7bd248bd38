#pragma once
// The one handler, armed while loadFile opens and reads the file.

#include "pc_viewer/runtime/raise.h"

namespace orlimba {

struct ViewerState;

void armLoadErrorHandler(ViewerState& state);
void disarmLoadErrorHandler(ViewerState& state);

// Where a raised error goes: to onLoadError when the handler is armed and not running,
// else to the run-time error report.
[[noreturn]] void dispatchRaisedError(ViewerState& state, const RaisedError& error);

[[noreturn]] void onLoadError(ViewerState& state);

}  // namespace orlimba
