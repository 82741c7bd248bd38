#pragma once
// The console's screen on the controlling terminal: the PC's cells made into a grid and drawn
// by the renderer.

#include <chrono>
#include <optional>
#include <string>

#include "host/terminal/renderer.h"
#include "seam/display.h"

namespace orlimba::host {

class Terminal;

class HostDisplay : public Display {
 public:
  explicit HostDisplay(Terminal& terminal);
  uint8_t videoMode() override { return renderer_.videoMode(); }
  // Sends what changed since the last frame, bells included, in one write.
  void present(const ScreenImage& image) override;
  // Kept back: shown by the next beforeRead that finds it waited long enough, or that may
  // wait itself; dropped when another frame comes first.
  void presentSoon(const ScreenImage& image) override;
  // Called before the program reads a file: mayWait, the read can take as long as the
  // file's writer or device takes (a pipe, a device).
  void beforeRead(bool mayWait);
  // Rung with the next frame.
  void bell() override { renderer_.queueBell(); }

 private:
  Terminal& terminal_;
  Renderer renderer_;
  PcLooks looks_;
  ScreenGrid grid_;
  std::string buffer_;
  std::optional<ScreenImage> soon_;
  std::chrono::steady_clock::time_point soonSince_{};
};

}  // namespace orlimba::host
