#pragma once
// The private file's reader: the header skipped, the records read into the slots. Reads
// through file 1; asks for the password on the console. The format is the shared one.

#include "shared/private_file/private_format.h"

namespace orlimba {

struct ViewerState;

// The private branch of loadFile: password, binary reopen, records, unscrambling.
void loadPrivateFile(ViewerState& state);

}  // namespace orlimba
