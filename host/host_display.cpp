/*
 * Renders each screen image into one buffer, reused between frames, and hands it to the terminal.
 */
#include "host/host_display.h"

#include "host/terminal.h"

namespace orlimba::host {

HostDisplay::HostDisplay(Terminal& terminal)
    : terminal_(terminal), renderer_(terminal.caps(), terminal.utf8()) {
  buffer_.reserve(16 * 1024);
}

void HostDisplay::present(const ScreenImage& image) {
  // Leaving before takeRedraw() keeps a pending redraw for the next frame that can be drawn.
  if (!terminal_.drawable()) return;
  if (terminal_.takeRedraw()) renderer_.invalidate();
  buffer_.clear();
  renderer_.render(image, terminal_.size(), buffer_);
  terminal_.write(buffer_);
  terminal_.setLeaveBytes(renderer_.leaveBytes());
}

}  // namespace orlimba::host
