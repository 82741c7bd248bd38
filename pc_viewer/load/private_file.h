#pragma once
// The private file's reader: the header skipped, the records read into the slots. Reads
// through file 1; asks for the password on the console. The format is the shared one.

#include "pc_viewer/state/viewer_state.h"
#include "shared/private_file/private_format.h"

namespace orlimba {

// The private branch of loadFile: password, binary reopen, records, unscrambling.
void loadPrivateFile(Console& console, ColourPair colours, NamedFile& named, LoadedFile& file);

}  // namespace orlimba
