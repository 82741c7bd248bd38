/*
 * Takes a raised error to its end, through the load handler or straight to the run-time report.
 * The dispatcher records number and address in the error state first, because onLoadError and the
 * end steps read them there. An error that onLoadError cannot name is thrown again, caught in the
 * dispatcher and reported.
 */
#include "pc_viewer/errors/load_error_handler.h"

#include <string>

#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/errors/run_time_report.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

void armLoadErrorHandler(ErrorState& errors) { errors.armed = true; }
void disarmLoadErrorHandler(ErrorState& errors) { errors.armed = false; }

void dispatchRaisedError(Ending& end, const RaisedError& error) {
  ErrorState& errors = end.errors;
  errors.currentError = static_cast<int16_t>(error.number);
  errors.segment = error.segment;
  errors.offset = error.offset;
  if (errors.armed && !errors.running) {
    errors.running = true;
    try {
      onLoadError(end);
    } catch (const RaisedError& again) {
      errors.currentError = static_cast<int16_t>(again.number);
      reportRunTimeError(end, again);
    }
  }
  reportRunTimeError(end, error);
}

void onLoadError(Ending& end) {
  Console& console = end.console;
  console.beep();
  console.setColor(7, 0);
  console.clearScreen();
  // Copied because currentError is zeroed below while the number is still needed as the exit
  // status.
  const int error = end.errors.currentError;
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
    // Zero makes the end steps skip their key prompt: error 76 shows "Path Not Found" and exits at
    // once with status 76.
    end.errors.currentError = 0;
    runEndSteps(end, error, message);
  }
  console.writeText("Error #");
  console.writeLine(" " + std::to_string(error) + " ");
  // Raised again with the address of the operation that failed, which the report shows.
  throw RaisedError{error, end.errors.segment, end.errors.offset};
}

}  // namespace orlimba
