#pragma once
// The password field of a private file, on the console. Touches the screen and the keys, and
// the pool for the text it returns.

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

// The password field under the private-file prompt: row 1, columns 39 to 42. Returns what was
// typed (four blanks on Esc), a text in the pool, and leaves the screen cleared in the text
// colours. The typed characters are never shown: each puts a blank over its "x".
Text readPassword(Console& console, TextPool& pool, ColourPair colours);

}  // namespace orlimba
