#include "pc_viewer/errors/load_error_handler.h"

#include <string>

#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/errors/run_time_report.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

void armLoadErrorHandler(ViewerState& state) { state.errors.armed = true; }
void disarmLoadErrorHandler(ViewerState& state) { state.errors.armed = false; }

void dispatchRaisedError(ViewerState& state, const RaisedError& error) {
  state.errors.currentError = static_cast<int16_t>(error.number);
  state.errors.segment = error.segment;
  state.errors.offset = error.offset;
  if (state.errors.armed && !state.errors.running) {
    state.errors.running = true;
    try {
      onLoadError(state);
    } catch (const RaisedError& again) {
      state.errors.currentError = static_cast<int16_t>(again.number);
      reportRunTimeError(state, again);
    }
  }
  reportRunTimeError(state, error);
}

void onLoadError(ViewerState& state) {
  Console& console = state.console;
  console.beep();
  console.setColor(7, 0);
  console.clearScreen();
  const int error = state.errors.currentError;
  const char* message = nullptr;
  switch (error) {
    case 14:
      message = "File too big (40k max)";
      break;
    case 52:
      message = "Bad File Name or Number";
      break;
    case 71:
      message = "Disk Not Ready";
      break;
    case 76:
      message = "Path Not Found";
      break;
  }
  if (message) {
    console.writeLine(message);
    state.errors.currentError = 0;
    runEndSteps(state, error, message);
  }
  console.writeText("Error #");
  console.writeLine(" " + std::to_string(error) + " ");
  // Raised again with the address of the operation that failed, which the report shows.
  throw RaisedError{error, state.errors.segment, state.errors.offset};
}

}  // namespace orlimba
