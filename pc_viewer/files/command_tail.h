#pragma once
// The file name from the command tail. Reads the tail the platform hands over; touches no
// file.

#include <string>
#include <string_view>

#include "pc_viewer/runtime/text_pool.h"

namespace orlimba {

struct NamedFile;

// The file name as the command tail gives it: leading blanks dropped, up to the first
// carriage return or zero byte, a to z made capitals. May be empty.
std::string fileNameOfTail(std::string_view tail);

// The same, as a text in the pool, from the tail the platform hands over; when names are
// taken as given, the file's argument as it stands instead.
Text commandTail(const NamedFile& named);

}  // namespace orlimba
