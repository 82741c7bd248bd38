#pragma once
// The two BIOS data area bytes the viewer uses.

#include <cstdint>

namespace orlimba {

struct BiosDataArea {
  uint8_t videoMode = 3;          // 0040:0049, the current video mode; 7 is monochrome
  uint8_t printScreenStatus = 0;  // 0050:0000; 1 blocks Print Screen
};

}  // namespace orlimba
