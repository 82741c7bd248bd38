#pragma once
// A file name resolved to its full DOS path, shaped as DOS shapes it. Asks the DOS file
// services for the current drive and directory only.

#include <string>
#include <string_view>

#include "seam/dos_files.h"

namespace orlimba {

constexpr size_t MAX_FULL_PATH_LENGTH = 129;

// The full DOS path for a name, or raises 52, 64 or 68.
std::string resolveFileName(DosFiles& dos, std::string_view name);

}  // namespace orlimba
