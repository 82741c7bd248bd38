// orlimba: the viewer on the controlling terminal, with the Linux file system as drive C:.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "host/drive/host_dos_drive.h"
#include "host/drive/host_dos_system.h"
#include "host/memory/memory_reserve.h"
#include "host/options/options.h"
#include "host/options/version_text.h"
#include "host/terminal/host_display.h"
#include "host/terminal/key_sources.h"
#include "host/terminal/terminal.h"

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

constexpr std::string_view OUT_OF_MEMORY = "orlimba: out of memory\n";

int run(int argc, char** argv) {
  using namespace orlimba;
  const char* fromEnvironment = std::getenv("ORLIMBA");
  const host::CommandLine line = host::parseCommandLine(
      std::vector<std::string>(argv + 1, argv + argc),
      fromEnvironment ? std::optional<std::string_view>(fromEnvironment) : std::nullopt,
      isatty(STDIN_FILENO) == 1);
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

  host::Terminal terminal(line.readsStandardInput());
  if (!terminal.problem().empty()) {
    writeAll(STDERR_FILENO, "orlimba: " + terminal.problem() + "\n");
    return 1;
  }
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
  host::HostDosSystem system(line.operands);
  system.setFileArgument(line.linuxName);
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
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
