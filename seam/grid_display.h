#pragma once
// The screen the Linux viewer is shown on: the whole terminal window, as a grid.

#include <cstdint>

#include "seam/screen_grid.h"

namespace orlimba {

struct GridSize {
  int rows = 0;  // 0 by 0: there is no terminal to draw on
  int columns = 0;
  bool operator==(const GridSize&) const = default;
};

class GridDisplay {
 public:
  virtual ~GridDisplay() = default;
  // The window's size now; asked after every wait, so that a resize lays the screen out again.
  virtual GridSize size() = 0;
  // 7 when the terminal shows no colours (the PC's monochrome looks), else 3.
  virtual uint8_t videoMode() = 0;
  // Takes the screen for the viewer: the alternate screen where the terminal has one, and
  // the wheel as arrow keys (mouse: every terminal's wheel reported, for --mouse).
  virtual void enter(bool mouse) = 0;
  // Shows exactly this grid and cursor, in one write; a grid not of size() is drawn as far
  // as it fits.
  virtual void present(const ScreenGrid& grid) = 0;
  virtual void bell() = 0;
  // The next present() draws every cell, whatever the terminal is thought to show (r, ^L:
  // something else wrote on it).
  virtual void repaint() = 0;
};

}  // namespace orlimba
