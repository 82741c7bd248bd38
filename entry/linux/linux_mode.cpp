#include "entry/linux/linux_mode.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "entry/linux/linux_viewer.h"
#include "entry/linux/one_screen.h"
#include "host/input/text_sources.h"
#include "host/terminal/signals.h"

namespace orlimba::host {

namespace {

// The first of the names that opens, from `from` on; each one that does not is said on
// standard error, as less says it.
struct Opened {
  std::unique_ptr<InputSource> source;
  size_t index = 0;
};

Opened openFirst(const std::vector<std::string>& names, size_t from) {
  for (size_t i = from; i < names.size(); ++i) {
    std::string problem;
    if (auto source = openTextSource(names[i], problem, host::signals::mappingGuard()))
      return {std::move(source), i};
    writeAll(STDERR_FILENO, scriptLine(names[i], problem));
  }
  return {};
}

// Until a pipe's first byte or its end. The terminal is not taken yet, so nothing is drawn
// for an input that ends empty, and Ctrl-C ends the wait as it ends any program.
void waitForFirstByte(InputSource& source) {
  while (source.bytes().empty() && source.fd() >= 0) {
    if (source.take(4096) != TextSource::Take::Nothing) break;
    pollfd p{source.fd(), POLLIN, 0};
    ::poll(&p, 1, -1);
  }
}

// The source, then the names after it, to standard output.
int copyFrom(Opened& opened, const std::vector<std::string>& names) {
  int status = copySource(*opened.source, names[opened.index]);
  opened.source.reset();
  const std::vector<std::string> rest(names.begin() + static_cast<std::ptrdiff_t>(opened.index) + 1,
                                      names.end());
  return std::max(status, copyThrough(rest));
}

// -F: the text written out when it fits the window; nothing when it does not.
std::optional<int> writtenOutIfItFits(InputSource& source, const CommandLine& line) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
    return std::nullopt;
  if (!readWhileItFits(source, ws.ws_row, ws.ws_col, line.pager.chopLongLines)) return std::nullopt;
  // The size once all has come: a window resized meanwhile is taken as it is now.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 &&
      !fitsOneScreen(source.bytes(), ws.ws_row, ws.ws_col, line.pager.chopLongLines))
    return std::nullopt;
  if (writeAll(STDOUT_FILENO, asItStands(source.bytes(), localeIsUtf8()))) return 0;
  return outputFailed();
}

int onThePc(const PcViewer& runPc, bool keysFromTty, std::string_view standardInputStart) {
  Terminal terminal(keysFromTty);
  if (!terminal.problem().empty()) {
    writeAll(STDERR_FILENO, scriptLine("", terminal.problem()));
    return 1;
  }
  return runPc(terminal, standardInputStart);
}

// The pager on the terminal, or the copy where it cannot draw.
int onTheTerminal(Opened& opened, const CommandLine& line) {
  Terminal terminal(true);
  if (terminal.noDescriptor()) {
    writeAll(STDERR_FILENO, scriptLine("", terminal.problem()));
    return 1;
  }
  // No cursor addressing (TERM=dumb, no entry), or no terminal at all: as more does.
  if (!terminal.problem().empty() || !terminal.drawable()) {
    const std::string problem = terminal.problem();
    terminal.restore();
    if (!problem.empty())
      writeAll(STDERR_FILENO, scriptLine("", problem + "; the text follows as it stands"));
    return copyFrom(opened, line.linuxNames);
  }
  return runLinuxViewer(terminal, std::move(opened.source), opened.index, line);
}

}  // namespace

int runLinuxMode(const CommandLine& line, std::string_view privateMagic, const PcViewer& runPc) {
  const std::vector<std::string>& names = line.linuxNames;
  // No name, with the keys' terminal on standard input: the PC's answer.
  if (names.empty()) return onThePc(runPc, false, {});
  if (isatty(STDOUT_FILENO) != 1) return copyThrough(names);

  Opened opened = openFirst(names, 0);
  if (!opened.source) return 1;
  InputSource& source = *opened.source;
  waitForFirstByte(source);
  const bool alone = names.size() == 1;
  // A private file named alone takes the PC's path, with the bytes a look at a pipe took.
  if (alone && firstLineIs(source, privateMagic)) {
    const std::string start = source.isFile() ? std::string() : std::string(source.bytes());
    opened.source.reset();
    return onThePc(runPc, true, start);
  }
  if (alone && source.bytes().empty() && source.fd() < 0) {
    if (source.problem().empty()) return 0;  // empty: nothing to show, nothing drawn
    writeAll(STDERR_FILENO, scriptLine(names.front(), source.problem()));
    return 1;
  }
  if (alone && line.pager.quitIfOneScreen) {
    if (const std::optional<int> status = writtenOutIfItFits(source, line)) return *status;
  }
  return onTheTerminal(opened, line);
}

}  // namespace orlimba::host
