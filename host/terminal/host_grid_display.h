#pragma once
// The Linux viewer's screen on the controlling terminal: the whole window as a grid, on the
// alternate screen where the terminal has one. Uses the Terminal and the renderer only.

#include <cstdint>
#include <string>

#include "host/terminal/renderer.h"
#include "seam/grid_display.h"

namespace orlimba::host {

class Terminal;

// Below this the one-line size notice is shown instead of the grid.
constexpr TermSize MIN_GRID_SIZE{3, 20};
// Larger than any real terminal: a larger window shows a grid of at most this at its top
// left, so that memory and time go by what is shown, not by the window's area. A cell costs
// some 120 bytes (the grid, the renderer's two copies, the rows kept), so 400 rows of 1,000
// columns keep the viewer within 64 MiB.
constexpr TermSize MAX_GRID_SIZE{400, 1000};

// The grid drawn in a window of this size: the window itself, or one bounded by
// MAX_GRID_SIZE with a row left under it for the note that says so (where the window has
// rows enough).
TermSize gridSizeFor(TermSize window);
// That note, for a window larger than the grid drawn in it; else empty.
std::string boundedNote(TermSize window, TermSize grid);

class HostGridDisplay : public GridDisplay {
 public:
  // alternate false (less's -X): the window is drawn on the screen itself, and stays there
  // after the end with the cursor on its last row, erased.
  explicit HostGridDisplay(Terminal& terminal, bool alternate = true);
  // The grid's size for the terminal's now (gridSizeFor; 0 by 0 without one); a resize since
  // the last call makes the next frame be drawn whole.
  GridSize size() override;
  uint8_t videoMode() override { return renderer_.videoMode(); }
  // The alternate screen (smcup) where the entry has it, else the screen is cleared; the
  // wheel as arrow keys there (xterm's alternate-scroll mode); with mouse, mouse reports
  // (button presses and the wheel, in SGR form). What leaving sends undoes all of it.
  void enter(bool mouse) override;
  // Sends what changed since the last frame, bells included, in one write.
  void present(const ScreenGrid& grid) override;
  // Rung with the next frame.
  void bell() override { renderer_.queueBell(); }
  // The terminal said it joins grapheme clusters: each is sent whole (Renderer::joinClusters).
  void joinClusters(bool on) { renderer_.joinClusters(on); }
  void repaint() override { renderer_.invalidate(); }

  // What entering and leaving send on a terminal of these capabilities and rows.
  static std::string enterBytes(const TermCaps& caps, bool mouse, bool alternate = true);
  static std::string leaveBytes(const TermCaps& caps, bool mouse, int rows, bool alternate = true);

 private:
  void updateLeaveBytes();

  Terminal& terminal_;
  Renderer renderer_;
  std::string buffer_;
  bool entered_ = false;
  bool mouse_ = false;
  bool alternate_;
  int leaveRows_ = -1;  // the rows the leave bytes were made for
};

}  // namespace orlimba::host
