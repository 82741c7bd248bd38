#include "host/terminal/host_display.h"

#include "host/terminal/terminal.h"

namespace orlimba::host {

namespace {
// How long a frame kept back may stay unseen while files are read without waiting: short
// enough that a slow disk still shows it soon, long enough that a quick load never flashes it.
constexpr auto SOON_FRAME_WAIT = std::chrono::milliseconds(20);
}  // namespace

HostDisplay::HostDisplay(Terminal& terminal)
    : terminal_(terminal), renderer_(terminal.caps(), terminal.utf8()), looks_(terminal.caps()) {
  buffer_.reserve(16 * 1024);
  // Before the first frame too, leaving sends what the renderer makes.
  terminal_.setLeaveBytes(renderer_.leaveBytes());
}

void HostDisplay::present(const ScreenImage& image) {
  soon_.reset();
  if (!terminal_.drawable()) return;
  if (terminal_.takeRedraw()) renderer_.invalidate();
  buffer_.clear();
  looks_.toGrid(image, grid_);
  renderer_.render(grid_, terminal_.size(), buffer_);
  terminal_.write(buffer_);
  terminal_.setLeaveBytes(renderer_.leaveBytes());
}

void HostDisplay::presentSoon(const ScreenImage& image) {
  soon_ = image;
  soonSince_ = std::chrono::steady_clock::now();
}

void HostDisplay::beforeRead(bool mayWait) {
  if (!soon_) return;
  if (!mayWait && std::chrono::steady_clock::now() - soonSince_ < SOON_FRAME_WAIT) return;
  const ScreenImage image = std::move(*soon_);
  present(image);
}

}  // namespace orlimba::host
