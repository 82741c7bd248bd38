#pragma once
// What DOS gives the program besides files: its command tail, the console tests, the
// console output used when standard output is redirected, and a pause.

#include <chrono>
#include <string>
#include <string_view>

namespace orlimba {

class DosSystem {
 public:
  virtual ~DosSystem() = default;
  // The text after the program's name as DOS hands it: at most 126 characters.
  virtual std::string commandTail() = 0;
  virtual bool standardInputIsConsole() = 0;
  virtual bool standardOutputIsConsole() = 0;
  // DOS console output while standard output is not the console.
  virtual void writeStandardOutput(std::string_view bytes) = 0;
  virtual void pause(std::chrono::milliseconds length) = 0;
};

}  // namespace orlimba
