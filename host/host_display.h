#pragma once
// The console's screen on the controlling terminal.

#include <string>

#include "host/renderer.h"
#include "platform/display.h"

namespace orlimba::host {

class Terminal;

class HostDisplay : public Display {
 public:
  explicit HostDisplay(Terminal& terminal);
  uint8_t videoMode() override { return renderer_.videoMode(); }
  // Sends what changed since the last frame, bells included, in one write.
  void present(const ScreenImage& image) override;
  // Rung with the next frame.
  void bell() override { renderer_.queueBell(); }

 private:
  Terminal& terminal_;
  Renderer renderer_;
  std::string buffer_;
};

}  // namespace orlimba::host
