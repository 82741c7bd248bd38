#pragma once

namespace orlimba {

struct ViewerState;

// Fills the LineStore from the file the command tail names.
void loadFile(ViewerState& state);

}  // namespace orlimba
