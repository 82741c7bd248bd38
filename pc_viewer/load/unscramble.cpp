/*
 * One key byte, worked out once from the password, serves every slot; bytes change in place, so
 * lengths and pool charges stay as they were.
 */
#include "pc_viewer/load/unscramble.h"

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

void unscramble(Console& console, LoadedFile& file, std::string_view password) {
  console.writeLine("");
  console.writeLine("Unscrambling...");
  const uint8_t key = keyByte(password);
  const int16_t last = file.lineCount;
  for (int16_t slot = 0; slot <= last; ++slot) {
    Text& line = file.lines[slot];
    applyScrambleRule(key, line.data(), line.size());
  }
}

}  // namespace orlimba
