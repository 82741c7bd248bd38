#pragma once
// The key sequences that terminfo names for the user's terminal, as the keys they name.
// Reads the terminfo entry set up; touches nothing else.

#include <vector>

#include "host/terminal/key_decoder.h"

namespace orlimba::host {

// After setupterm: the cursor block, Insert, Delete, Shift+Tab and F1 to F12. terminfo's
// higher function keys are left out: xterm files its modified keys there (Alt+F4 as F52),
// and the decoder reads those forms with their shift keys itself.
std::vector<TerminfoKey> terminfoKeys();

}  // namespace orlimba::host
