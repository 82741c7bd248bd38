#pragma once
// loadFile alone on a fresh state, as start-up calls it.

#include <memory>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/load/load_file.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba::testing_load {

// 0 when loadFile returned, else the error it raised; -1 when the program ended (keys
// running out end it, as in runProgram: the password field waits for them).
inline int loadAlone(std::unique_ptr<ViewerState>& s, Machine& machine,
                     TextMode mode = TextMode::pc()) {
  s = std::make_unique<ViewerState>(machine, mode);
  ViewerState& state = *s;
  state.console.onInputEnd([&state] { endProgram(state.ending); });
  state.colours = setupDisplay(state.console);
  try {
    loadFile(state.console, state.colours, state.errors, state.named, state.loaded);
  } catch (const RaisedError& e) {
    return e.number;
  } catch (const ProgramEnded&) {
    return -1;
  }
  return 0;
}

}  // namespace orlimba::testing_load
