#include "host/terminal/host_grid_display.h"

#include <algorithm>

#include "host/terminal/terminal.h"

namespace orlimba::host {

namespace {
// xterm's private modes, which terminfo does not name: the wheel as arrow keys on the
// alternate screen, and mouse reports (presses and the wheel), sent in SGR form.
constexpr const char* ALTERNATE_SCROLL_ON = "\x1b[?1007h";
constexpr const char* ALTERNATE_SCROLL_OFF = "\x1b[?1007l";
constexpr const char* MOUSE_ON = "\x1b[?1000h\x1b[?1006h";
constexpr const char* MOUSE_OFF = "\x1b[?1006l\x1b[?1000l";
}  // namespace

HostGridDisplay::HostGridDisplay(Terminal& terminal, bool alternate)
    : terminal_(terminal),
      renderer_(terminal.caps(), terminal.utf8(), MIN_GRID_SIZE, Sending::Fewest),
      alternate_(alternate) {
  buffer_.reserve(64 * 1024);
  // Before the first frame too, leaving sends what the renderer makes.
  if (terminal_.drawable()) terminal_.setLeaveBytes(renderer_.leaveBytes());
}

std::string HostGridDisplay::enterBytes(const TermCaps& caps, bool mouse, bool alternate) {
  std::string bytes = (alternate ? caps.smcup : "") + ALTERNATE_SCROLL_ON;
  if (mouse) bytes += MOUSE_ON;
  return bytes;
}

std::string HostGridDisplay::leaveBytes(const TermCaps& caps, bool mouse, int rows,
                                        bool alternate) {
  std::string bytes = mouse ? MOUSE_OFF : "";
  bytes += ALTERNATE_SCROLL_OFF;
  bytes += caps.sgr0;
  // The scroll region is the terminal's, not the alternate screen's: it goes back first.
  if (!caps.csr.empty() && rows > 0) bytes += formatCap(caps.csr, 0, rows - 1);
  if (!alternate) {
    // The window stays; the shell's prompt comes on its last row.
    if (rows > 0) bytes += formatCap(caps.cup, rows - 1, 0) + caps.el;
  } else {
    // Without an alternate screen the viewer's screen is cleared away, as it was at the start.
    bytes += caps.rmcup.empty() || caps.smcup.empty() ? caps.clear : caps.rmcup;
  }
  bytes += caps.cnorm;
  return bytes;
}

TermSize gridSizeFor(TermSize window) {
  if (window.rows <= MAX_GRID_SIZE.rows && window.columns <= MAX_GRID_SIZE.columns) return window;
  int rows = std::min(window.rows, MAX_GRID_SIZE.rows);
  if (rows == window.rows && rows > MIN_GRID_SIZE.rows) --rows;  // the note's row
  return {rows, std::min(window.columns, MAX_GRID_SIZE.columns)};
}

std::string boundedNote(TermSize window, TermSize grid) {
  if (window == grid) return "";
  auto bySize = [](TermSize size) {
    return std::to_string(size.columns) + "x" + std::to_string(size.rows);
  };
  return "Orlimbascope shows at most " + bySize(grid) + " of this " + bySize(window) + " window.";
}

GridSize HostGridDisplay::size() {
  if (!terminal_.drawable()) return {};
  if (terminal_.takeRedraw()) renderer_.invalidate();
  const TermSize grid = gridSizeFor(terminal_.size());
  return {grid.rows, grid.columns};
}

void HostGridDisplay::enter(bool mouse) {
  if (!terminal_.drawable()) return;
  // Entered already (to ask the terminal something on the alternate screen, or for the next
  // file): once is all, and the next frame is drawn whole.
  if (entered_) {
    renderer_.invalidate();
    return;
  }
  entered_ = true;
  mouse_ = mouse;
  leaveRows_ = -1;
  // A stop before this point gave back nothing that entering sends.
  static_cast<void>(Terminal::takeGivenBack());
  // The way out is ready before the way in is sent.
  updateLeaveBytes();
  terminal_.write(enterBytes(terminal_.caps(), mouse, alternate_));
  renderer_.invalidate();  // the first frame clears the screen it finds
}

void HostGridDisplay::present(const ScreenGrid& grid) {
  if (!terminal_.drawable()) return;
  if (terminal_.takeRedraw()) renderer_.invalidate();
  // A stop left the alternate screen and the mouse modes for the shell: the continue takes
  // them again, so that the frame goes where entering put it.
  if (Terminal::takeGivenBack() && entered_) {
    terminal_.write(enterBytes(terminal_.caps(), mouse_, alternate_));
    renderer_.invalidate();
  }
  buffer_.clear();
  const TermSize window = terminal_.size();
  renderer_.setNote(boundedNote(window, gridSizeFor(window)));
  renderer_.render(grid, window, buffer_);
  terminal_.write(buffer_);
  updateLeaveBytes();
}

void HostGridDisplay::updateLeaveBytes() {
  // Not entered yet: what the renderer's frames leave (the cursor at the grid's cursor).
  if (!entered_) {
    terminal_.setLeaveBytes(renderer_.leaveBytes());
    return;
  }
  const int rows = terminal_.size().rows;
  if (rows == leaveRows_) return;
  leaveRows_ = rows;
  terminal_.setLeaveBytes(leaveBytes(terminal_.caps(), mouse_, rows, alternate_));
}

}  // namespace orlimba::host
