#pragma once
// What DOS gives the program besides files: its command tail, the console tests, the
// console output used when standard output is redirected, a pause, and the word for
// scripts that an end through an error leaves.

#include <chrono>
#include <string>
#include <string_view>

namespace orlimba {

class DosSystem {
 public:
  virtual ~DosSystem() = default;
  // The text after the program's name as DOS hands it: at most 126 characters.
  virtual std::string commandTail() = 0;
  // The file's name as the Linux command line gave it, whole: the name of the Linux text
  // mode. Empty when there is none.
  virtual std::string fileArgument() = 0;
  virtual bool standardInputIsConsole() = 0;
  virtual bool standardOutputIsConsole() = 0;
  // DOS console output while standard output is not the console.
  virtual void writeStandardOutput(std::string_view bytes) = 0;
  virtual void pause(std::chrono::milliseconds length) = 0;
  // The words that an end through an error left on the screen, for a script that reads
  // standard error rather than the screen. Called at most once, by the end steps.
  virtual void reportToScripts(std::string_view message) = 0;
};

}  // namespace orlimba
