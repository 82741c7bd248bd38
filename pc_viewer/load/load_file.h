#pragma once
// loadFile: the named file into the LineStore, plain or private, under the load-error
// handler. Touches the file through file 1 and the screen through the console.

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

// Fills the LineStore from the file the command tail names, with its notices on the console in
// the colour pair, under the load-error handler of the error state.
void loadFile(Console& console, ColourPair colours, ErrorState& errors, NamedFile& named,
              LoadedFile& file);

}  // namespace orlimba
