#pragma once
// Unscrambling the loaded records, with the shared format's rule and key byte.

#include <string_view>

#include "shared/private_file/private_format.h"

namespace orlimba {

struct LoadedFile;
class Console;

// Shows its two notices, then turns slots 0 to lineCount (inclusive: that slot is empty
// except when a private file's header came up short) back into text in place.
void unscramble(Console& console, LoadedFile& file, std::string_view password);

}  // namespace orlimba
