#pragma once
// DOS's services besides files, on Linux: the command line as a command tail, the
// console tests on standard input and output, standard output, and a pause.

#include <string>
#include <vector>

#include "platform/dos_system.h"

namespace orlimba::host {

class HostDosSystem : public DosSystem {
 public:
  // arguments: the program's arguments after its name.
  HostDosSystem(std::vector<std::string> arguments, int inputFd = 0, int outputFd = 1);
  std::string commandTail() override;
  bool standardInputIsConsole() override;
  bool standardOutputIsConsole() override;
  void writeStandardOutput(std::string_view bytes) override;
  void pause(std::chrono::milliseconds length) override;

 private:
  std::vector<std::string> arguments_;
  int inputFd_;
  int outputFd_;
};

}  // namespace orlimba::host
