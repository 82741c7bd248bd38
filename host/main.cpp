// orlimba: the viewer on the controlling terminal, with the Linux file system as drive C:.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "host/drive/host_dos_drive.h"
#include "host/drive/host_dos_system.h"
#include "host/terminal/host_display.h"
#include "host/terminal/key_sources.h"
#include "host/terminal/term_caps.h"
#include "host/terminal/terminal.h"

int main(int argc, char** argv) {
  using namespace orlimba;
  // A terminal that cannot be drawn on is refused before it is touched.
  if (const std::string problem = host::controllingTermProblem(); !problem.empty()) {
    std::fprintf(stderr, "orlimba: %s\n", problem.c_str());
    return 1;
  }
  host::Terminal terminal;
  host::HostDisplay display(terminal);
  std::unique_ptr<KeySource> keys = host::makeKeySource(terminal);
  host::HostDosDrive files;
  // A notice kept back while a file loads goes up before a read that may wait, or once
  // loading has taken long enough to be seen.
  files.onRead([&display](bool mayWait) { display.beforeRead(mayWait); });
  host::HostDosSystem system(std::vector<std::string>(argv + 1, argv + argc));
  Machine machine{display, *keys, files, system};
  const int status = runProgram(machine);
  terminal.restore();
  return status;
}
