#pragma once
// The viewer's screen: the title bar on row 1, the text rows 2 to 24, the key-help bar on
// row 25. Each call repaints its rows completely.

#include <cstdint>
#include <string_view>

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

// Rows 2 to 24: the 23 lines from topLine, 80 characters each, in the text colours.
void drawText(Console& console, TextPool& pool, ColourPair colours, const LoadedFile& file,
              int16_t topLine);

// Rows 1 and 25 and the position counter, in the bar colours; hides the cursor.
void drawFrame(Console& console, TextPool& pool, ColourPair colours, int16_t topLine,
               int16_t lineCount);

}  // namespace orlimba
