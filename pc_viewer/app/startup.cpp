#include "pc_viewer/app/startup.h"

#include <memory>
#include <new>

#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/errors/load_error_handler.h"
#include "pc_viewer/errors/run_time_report.h"
#include "pc_viewer/load/load_file.h"
#include "pc_viewer/state/viewer_state.h"
#include "pc_viewer/view/view_loop.h"

namespace orlimba {

ColourPair setupDisplay(Console& console) {
  console.clearScreen();
  const ColourPair colours = look::pairForVideoMode(console.readVideoMode());
  console.setColor(colours.textColor, colours.backColor);
  console.clearScreen();
  return colours;
}

namespace {
constexpr int OUT_OF_MEMORY = 7;

// The end of a run whose state could not even be made: the report on a bare console.
int reportOutOfMemory(Machine& machine) {
  Console console(machine.display, machine.keys, machine.system);
  console.rawLineEnd();
  console.rawWrite("Out of memory");
  console.rawLineEnd();
  console.finish();
  machine.system.reportToScripts("Out of memory");
  return OUT_OF_MEMORY;
}
}  // namespace

int runProgram(Machine& machine, TextMode mode) {
  std::unique_ptr<ViewerState> state;
  try {
    state = std::make_unique<ViewerState>(machine, mode);
  } catch (const std::bad_alloc&) {
    return reportOutOfMemory(machine);
  }
  ViewerState& s = *state;
  s.console.onInputEnd([&s] { endProgram(s.ending); });
  try {
    try {
      s.colours = setupDisplay(s.console);
      loadFile(s.console, s.colours, s.errors, s.named, s.loaded);
      viewLoop(s.ending, s.pool, s.colours, s.loaded, s.topLine);
    } catch (const RaisedError& error) {
      dispatchRaisedError(s.ending, error);
    } catch (const std::bad_alloc&) {
      // Memory that runs out anywhere is the PC's error 7, where it happened: the load's
      // handler takes it while it is armed, the report at any other time, at the address
      // that report has always shown.
      constexpr uint16_t OUT_OF_MEMORY_OFFSET = 0x40;
      dispatchRaisedError(s.ending,
                          RaisedError{OUT_OF_MEMORY, raiseSegment(__FILE__), OUT_OF_MEMORY_OFFSET});
    }
  } catch (const ProgramEnded& end) {
    return end.status;
  } catch (const std::bad_alloc&) {
    // Out of memory again on the way out: the end as far as it came.
    return OUT_OF_MEMORY;
  }
  return 0;  // viewLoop does not return
}

}  // namespace orlimba
