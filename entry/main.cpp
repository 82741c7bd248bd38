// orlimba: the viewer on the controlling terminal, with the Linux file system as drive C:.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry/linux/linux_mode.h"
#include "entry/linux/linux_viewer.h"
#include "entry/options/options.h"
#include "entry/options/version_text.h"
#include "host/drive/host_dos_drive.h"
#include "host/drive/host_dos_system.h"
#include "host/memory/memory_reserve.h"
#include "host/process/standard_streams.h"
#include "host/terminal/host_display.h"
#include "host/terminal/key_sources.h"
#include "host/terminal/terminal.h"
#include "pc_viewer/app/startup.h"
#include "shared/private_file/private_format.h"

namespace {

using orlimba::host::writeAll;

// The default mode could not open the name: a Linux path that is there gets a pointer to
// the Linux mode.
bool opensAsLinuxPath(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         ::access(name.c_str(), R_OK) == 0;
}

constexpr std::string_view OUT_OF_MEMORY = "orlimba: out of memory\n";

// The PC's viewer, for every name without --linux, and for what the Linux mode leaves to
// it: a private file named alone (standardInputStart: what a look at a piped one took), and
// no name.
int runPcViewer(orlimba::host::Terminal& terminal, const orlimba::host::CommandLine& line,
                std::string_view standardInputStart) {
  using namespace orlimba;
  host::HostDisplay display(terminal);
  std::unique_ptr<KeySource> keys = host::makeKeySource(terminal, line.readsStandardInput());
  host::HostDosDrive files(line.linuxText ? host::PathStyle::Linux : host::PathStyle::Dos);
  // Before each read of a file: a load may take for ever (a silent pipe, a device), so
  // Ctrl-C and Ctrl-\ end it until keys are next looked for; and a notice kept back goes
  // up before a read that may wait, or once loading has taken long enough to be seen.
  files.onRead([&display](bool mayWait) {
    host::Terminal::keysSignalWhileLoading();
    display.beforeRead(mayWait);
  });
  if (!standardInputStart.empty()) files.keepStandardInputStart(standardInputStart);
  host::HostDosSystem system(line.operands);
  system.setFileArgument(line.linuxText ? line.givenName() : std::string());
  Machine machine{display, *keys, files, system};
  // The viewer ends a failed allocation itself, as its error 7.
  const int status = runProgram(machine, line.linuxText ? TextMode::linuxText() : TextMode::pc());
  terminal.restore();
  // The screen said it; a script whose standard error is not the terminal hears it too.
  if (!system.scriptReport().empty() && isatty(STDERR_FILENO) != 1) {
    try {
      writeAll(STDERR_FILENO, host::scriptLine(line.givenName(), system.scriptReport()));
    } catch (const std::bad_alloc&) {
      writeAll(STDERR_FILENO, OUT_OF_MEMORY);
    }
  }
  // A name the PC could not find or take, which Linux opens: the way to the Linux mode.
  if (!line.linuxText && (status == 53 || status == 64 || status == 76) &&
      opensAsLinuxPath(line.givenName()))
    writeAll(STDERR_FILENO, host::linuxModeHint(line.givenName()));
  return status;
}

int run(int argc, char** argv) {
  using namespace orlimba;
  const auto environment = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
  };
  const host::CommandLine line = host::parseCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), environment("ORLIMBA"),
      isatty(STDIN_FILENO) == 1, environment("LESS"));
  // Before the PC starts: these leave the terminal as it is.
  switch (line.outcome) {
    case host::CommandLine::Outcome::Help:
      writeAll(STDOUT_FILENO, host::usageText());
      return 0;
    case host::CommandLine::Outcome::Version:
      writeAll(STDOUT_FILENO, host::versionText("orlimba", ORLIMBA_VERSION));
      return 0;
    case host::CommandLine::Outcome::UsageError:
      writeAll(STDERR_FILENO, host::usageErrorText(line));
      return 2;
    case host::CommandLine::Outcome::Run:
      break;
  }

  if (line.linuxText) {
    return host::runLinuxMode(line, PRIVATE_MAGIC,
                              [&line](host::Terminal& terminal, std::string_view start) {
                                return runPcViewer(terminal, line, start);
                              });
  }
  host::Terminal terminal;
  if (!terminal.problem().empty()) {
    writeAll(STDERR_FILENO, "orlimba: " + terminal.problem() + "\n");
    return 1;
  }
  return runPcViewer(terminal, line, {});
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the program's own descriptors are never 0, 1 or 2.
  if (!orlimba::host::openClosedStandardStreams()) return 1;
  if (!orlimba::host::holdMemoryReserve()) {
    writeAll(STDERR_FILENO, OUT_OF_MEMORY);
    return 1;
  }
  // Before the viewer runs, memory that runs out ends the program with one line; the
  // terminal, if it was taken, is given back on the way out of run.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    writeAll(STDERR_FILENO, OUT_OF_MEMORY);
    return 1;
  }
}
