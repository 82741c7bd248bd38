#pragma once
// loadFile: the named file into the LineStore, plain or private, under the load-error
// handler. Touches the file through file 1 and the screen through the console.

namespace orlimba {

struct ViewerState;

// Fills the LineStore from the file the command tail names.
void loadFile(ViewerState& state);

}  // namespace orlimba
