/*
 * Both ways out meet in runEndSteps, which closes file 1, frees the print-screen lock and leaves
 * by throwing ProgramEnded, so no statement after a call runs.
 */
#include "pc_viewer/errors/end_program.h"

#include <chrono>

#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {
constexpr auto PROMPT_PAUSE = std::chrono::milliseconds(500);
}

void endProgram(Ending& end) {
  end.errors.currentError = 0;
  runEndSteps(end, 0);
}

void runEndSteps(Ending& end, int exitStatus, std::string_view message) {
  Console& console = end.console;
  end.file1.close();
  console.setPrintScreenLock(0);
  DosSystem& dos = end.system;
  if (!message.empty()) dos.reportToScripts(message);
  // An error still set in currentError brings the prompt; a caller that has dealt with it zeroes
  // the number first.
  if (end.errors.currentError != 0 && dos.standardInputIsConsole() &&
      dos.standardOutputIsConsole()) {
    console.rawLineEnd();
    console.rawWrite("Hit any key to return to system");
    console.pause(PROMPT_PAUSE);
    console.waitForAnyKey();
    console.rawLineEnd();
  }
  console.finish();
  throw ProgramEnded{exitStatus};
}

}  // namespace orlimba
