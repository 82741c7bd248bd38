#pragma once
// The one handler, armed while loadFile opens and reads the file.

#include "pc_viewer/runtime/raise.h"

namespace orlimba {

struct Ending;
struct ErrorState;

void armLoadErrorHandler(ErrorState& errors);
void disarmLoadErrorHandler(ErrorState& errors);

// Where a raised error goes: to onLoadError when the handler is armed and not running,
// else to the run-time error report.
[[noreturn]] void dispatchRaisedError(Ending& end, const RaisedError& error);

[[noreturn]] void onLoadError(Ending& end);

}  // namespace orlimba
