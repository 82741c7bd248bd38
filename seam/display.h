#pragma once
// The screen the emulated console is shown on.

#include <cstdint>

#include "seam/screen_image.h"

namespace orlimba {

class Display {
 public:
  virtual ~Display() = default;
  // The BIOS video mode byte at start: 7 for a monochrome display, 3 for colour.
  virtual uint8_t videoMode() = 0;
  // Shows exactly these cells and this cursor; called when the program is about to wait,
  // before a pause, and at the end.
  virtual void present(const ScreenImage& image) = 0;
  // A frame that may be shown late, or never when the next one follows soon: it stands
  // for a moment only. Shown at once unless the display knows better.
  virtual void presentSoon(const ScreenImage& image) { present(image); }
  // The PC speaker's beep.
  virtual void bell() = 0;
};

}  // namespace orlimba
