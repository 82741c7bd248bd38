#pragma once
// The state of the error mechanism.

#include <cstdint>

namespace orlimba {

struct ErrorState {
  int16_t currentError = 0;
  bool armed = false;
  bool running = false;
  // Where the current error was raised, for the report.
  uint16_t segment = 0;
  uint16_t offset = 0;
};

}  // namespace orlimba
