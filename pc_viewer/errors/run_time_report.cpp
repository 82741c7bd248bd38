/*
 * Writes the report in pieces through the raw console output, then leaves through the end steps
 * with the error number as exit status.
 */
#include "pc_viewer/errors/run_time_report.h"

#include <cstdio>
#include <string>

#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/errors/error_messages.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {
constexpr const char* MODULE_NAME = "ORLIMBA";

std::string hex4(uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", value);
  return digits;
}
}  // namespace

void reportRunTimeError(Ending& end, const RaisedError& error) {
  Console& console = end.console;
  std::string module = MODULE_NAME;
  // Seven letters padded to eight, so two blanks stand before "at".
  module.resize(8, ' ');
  console.rawLineEnd();
  console.rawWrite(errorMessage(error.number));
  console.rawWrite(" in ");
  console.rawWrite("module ");
  console.rawWrite(module);
  console.rawWrite(" at address ");
  console.rawWrite(hex4(error.segment) + ":" + hex4(error.offset));
  console.rawLineEnd();
  // The key prompt depends on currentError, which dispatchRaisedError has set before coming here.
  runEndSteps(end, error.number, errorMessage(error.number));
}

}  // namespace orlimba
