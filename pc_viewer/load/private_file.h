#pragma once
// The private file format and its reader: the magic, the header, the records. Reads
// through file 1; asks for the password on the console.

#include <string_view>

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

constexpr std::string_view PRIVATE_MAGIC = "{xQzNuF}";
constexpr int PRIVATE_HEADER_SIZE = 10;

// The private branch of loadFile: password, binary reopen, records, unscrambling.
void loadPrivateFile(Console& console, ColourPair colours, NamedFile& named, LoadedFile& file);

}  // namespace orlimba
