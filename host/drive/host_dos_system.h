#pragma once
// DOS's services besides files, on Linux: the command line as a command tail (or the file's
// argument whole), the console tests on standard input and output, standard output, a
// pause, and the message kept for standard error.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "seam/dos_system.h"

namespace orlimba::host {

class HostDosSystem : public DosSystem {
 public:
  // arguments: the program's arguments after its name.
  HostDosSystem(std::vector<std::string> arguments, int inputFd = 0, int outputFd = 1);
  std::string commandTail() override;
  std::string fileArgument() override { return fileArgument_; }
  void setFileArgument(std::string name) { fileArgument_ = std::move(name); }
  bool standardInputIsConsole() override;
  bool standardOutputIsConsole() override;
  void writeStandardOutput(std::string_view bytes) override;
  void pause(std::chrono::milliseconds length) override;
  // Kept for main, which writes it to standard error once the terminal is given back.
  void reportToScripts(std::string_view message) override { scriptReport_ = message; }
  const std::string& scriptReport() const { return scriptReport_; }

 private:
  std::vector<std::string> arguments_;
  std::string fileArgument_;
  std::string scriptReport_;
  int inputFd_;
  int outputFd_;
};

}  // namespace orlimba::host
