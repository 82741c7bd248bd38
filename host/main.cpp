// orlimba: the viewer on the controlling terminal, with the Linux file system as drive C:.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "host/drive/host_dos_drive.h"
#include "host/drive/host_dos_system.h"
#include "host/input/text_sources.h"
#include "host/options/options.h"
#include "host/options/version_text.h"
#include "host/terminal/host_display.h"
#include "host/terminal/host_grid_display.h"
#include "host/terminal/key_sources.h"
#include "host/terminal/terminal.h"
#include "load/private_file.h"
#include "pager/pager_loop.h"

namespace {

// False when the bytes could not all be written.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// --linux with standard output not a terminal: the input goes there unchanged, as less and
// more do it, so that the viewer is safe as PAGER in scripts. Read and written a block at a
// time, so that an endless pipe costs no memory.
int copyThrough(const std::string& name) {
  const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  auto failed = [&name] {
    const std::string why = std::strerror(errno);
    writeAll(STDERR_FILENO, orlimba::host::scriptLine(name, why));
    return 1;
  };
  if (fd < 0) return failed();
  static char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    // A reader that has gone (| head) ends the copy without a word; any other failure says so.
    if (!writeAll(STDOUT_FILENO, std::string_view(buffer, static_cast<size_t>(n))))
      return errno == EPIPE ? 1 : failed();
  }
}

// Whether the text is a private file, by its first line as the Linux mode reads it. A pipe
// is waited for only while what has come could still be the magic (so also for its first
// byte, or its end), with the signal keys given back, so that Ctrl-C ends the wait.
bool isPrivateFile(orlimba::host::InputSource& source) {
  using orlimba::PRIVATE_MAGIC;
  using Take = orlimba::TextSource::Take;
  using Clock = std::chrono::steady_clock;
  // No longer than the pager waits for its first screen: a pipe silent for that long is
  // shown as a text, as it comes.
  const Clock::time_point until = Clock::now() + orlimba::pager::FIRST_SCREEN_PAUSE;
  for (;;) {
    const std::string_view bytes = source.bytes();
    const size_t have = std::min(bytes.size(), PRIVATE_MAGIC.size());
    if (bytes.substr(0, have) != PRIVATE_MAGIC.substr(0, have)) return false;
    if (bytes.size() > PRIVATE_MAGIC.size())
      return bytes[PRIVATE_MAGIC.size()] == '\r' || bytes[PRIVATE_MAGIC.size()] == '\n';
    const Take took = source.take(4096);
    if (took == Take::End || took == Take::Failed) return bytes.size() == PRIVATE_MAGIC.size();
    if (took == Take::Nothing && source.fd() >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      orlimba::host::Terminal::keysSignalWhileLoading();
      pollfd p{source.fd(), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    }
  }
}

// The default mode could not open the name: a Linux path that is there gets a pointer to
// the Linux mode.
bool opensAsLinuxPath(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         ::access(name.c_str(), R_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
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

  if (line.linuxText && isatty(STDOUT_FILENO) != 1) return copyThrough(line.linuxName);

  host::Terminal terminal(line.readsStandardInput());
  if (!terminal.problem().empty()) {
    writeAll(STDERR_FILENO, "orlimba: " + terminal.problem() + "\n");
    return 1;
  }

  // The Linux viewer, for every text it can open that is not a private file. What it cannot
  // open, and a private file, take the PC's path: its messages, its password prompt.
  std::string openProblem;
  std::unique_ptr<host::InputSource> source;
  if (line.linuxText) source = host::openTextSource(line.linuxName, openProblem);
  const bool privateFile = source && isPrivateFile(*source);
  // Input that is empty at once ends as on the PC (62); the look at the first line waited
  // for its first byte or its end.
  const bool empty = source && source->bytes().empty() && source->fd() < 0;
  if (source && !privateFile && !empty) {
    host::HostGridDisplay window(terminal);
    std::unique_ptr<KeySource> keys = host::makeKeySource(
        terminal, line.readsStandardInput(), [&source] { return source->fd(); }, line.mouse);
    const char* noColour = std::getenv("NO_COLOR");
    pager::PagerSetup setup{window, *keys, *source};
    setup.colours = !(noColour && *noColour);
    setup.mouse = line.mouse;
    setup.wideCells = terminal.utf8();
    const pager::PagerEnd end = pager::runPager(setup);
    terminal.restore();
    if (!end.problem.empty())
      writeAll(STDERR_FILENO, host::scriptLine(line.givenName(), end.problem));
    return end.status;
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
  // The bytes of a piped private file that the look at its first line took.
  if (privateFile && !source->isFile()) files.keepStandardInputStart(source->bytes());
  source.reset();
  host::HostDosSystem system(line.operands);
  system.setFileArgument(line.linuxName);
  Machine machine{display, *keys, files, system};
  const int status = runProgram(machine, line.linuxText ? TextMode::linuxText() : TextMode::pc());
  terminal.restore();
  // The screen said it; a script whose standard error is not the terminal hears it too.
  if (!system.scriptReport().empty() && isatty(STDERR_FILENO) != 1)
    writeAll(STDERR_FILENO, host::scriptLine(line.givenName(), system.scriptReport()));
  // A name the PC could not find or take, which Linux opens: the way to the Linux mode.
  if (!line.linuxText && (status == 53 || status == 64 || status == 76) &&
      opensAsLinuxPath(line.givenName()))
    writeAll(STDERR_FILENO, host::linuxModeHint(line.givenName()));
  return status;
}
