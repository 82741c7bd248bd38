#include "load/load_file.h"

#include "app/viewer_state.h"

namespace orlimba {

// Stand-in until plain loading lands: the LineStore stays empty.
void loadFile(ViewerState&) {}

}  // namespace orlimba
