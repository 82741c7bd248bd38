#include "load/private_file.h"

#include "app/viewer_state.h"
#include "errors/raise.h"

namespace orlimba {

// Stand-in until private files land.
void loadPrivateFile(ViewerState&) { raiseError(5); }

}  // namespace orlimba
