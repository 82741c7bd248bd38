#include "pc_viewer/load/unscramble.h"

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

void unscramble(ViewerState& state, std::string_view password) {
  state.console.writeLine("");
  state.console.writeLine("Unscrambling...");
  const uint8_t key = keyByte(password);
  const int16_t last = state.lineCount;
  for (int16_t slot = 0; slot <= last; ++slot) {
    Text& line = state.lines[slot];
    applyScrambleRule(key, line.data(), line.size());
  }
}

}  // namespace orlimba
