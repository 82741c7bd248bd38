#include "entry/linux/linux_viewer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "entry/linux/editor.h"
#include "host/terminal/host_grid_display.h"
#include "host/terminal/key_sources.h"
#include "host/terminal/signals.h"
#include "linux_viewer/pager_loop.h"
#include "shared/text/visible_text.h"

namespace orlimba::host {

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

namespace {

// Standard output took no more (a reader gone, a full disk): the copy of what follows is
// given up.
bool outputGone = false;

// Read and written a block at a time, so that an endless pipe costs no memory.
int copyDescriptor(int fd, const std::string& name) {
  auto failed = [&name] {
    const std::string why = std::strerror(errno);
    writeAll(STDERR_FILENO, scriptLine(name, why));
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
    if (!writeAll(STDOUT_FILENO, std::string_view(buffer, static_cast<size_t>(n))))
      return outputFailed();
  }
}

}  // namespace

int outputFailed() {
  outputGone = true;
  if (errno != EPIPE)
    writeAll(STDERR_FILENO, scriptLine("", std::string("write error: ") + std::strerror(errno)));
  return 1;
}

int copyThrough(const std::string& name) {
  if (name == "-") return copyDescriptor(STDIN_FILENO, name);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  const int status = copyDescriptor(fd, name);
  if (fd >= 0) ::close(fd);
  return status;
}

int copyThrough(const std::vector<std::string>& names) {
  int status = 0;
  for (size_t i = 0; i < names.size() && !outputGone; ++i)
    status = std::max(status, copyThrough(names[i]));
  return status;
}

int copySource(InputSource& source, const std::string& name) {
  if (!writeAll(STDOUT_FILENO, source.bytes())) return outputFailed();
  return source.fd() >= 0 ? copyDescriptor(source.fd(), name) : 0;
}

bool firstLineIs(InputSource& source, std::string_view line) {
  using Take = TextSource::Take;
  using Clock = std::chrono::steady_clock;
  // A pipe silent for longer is shown as a text, as it comes.
  const Clock::time_point until = Clock::now() + pager::FIRST_SCREEN_PAUSE;
  for (;;) {
    const std::string_view bytes = source.bytes();
    const size_t have = std::min(bytes.size(), line.size());
    if (bytes.substr(0, have) != line.substr(0, have)) return false;
    if (bytes.size() > line.size()) return bytes[line.size()] == '\r' || bytes[line.size()] == '\n';
    const Take took = source.take(4096);
    if (took == Take::End || took == Take::Failed) return bytes.size() == line.size();
    if (took == Take::Nothing && source.fd() >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      Terminal::keysSignalWhileLoading();
      pollfd p{source.fd(), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    }
  }
}

namespace {

// The mode of a terminal that joins grapheme clusters, as foot, WezTerm and Contour report it.
constexpr int GRAPHEME_CLUSTERS = 2027;

// Whether the terminal joins grapheme clusters: asked once, on the alternate screen before
// the first frame, which clears whatever a terminal that does not know the question shows
// of it. Set (1) or set for good (3) is yes; no answer within the Esc wait is no.
bool joinsClusters(Terminal& terminal, HostGridDisplay& window, KeySource& keys, bool mouse) {
  auto* typed = dynamic_cast<TerminalKeys*>(&keys);
  if (typed == nullptr || !terminal.utf8() || !terminal.drawable()) return false;
  window.enter(mouse);
  const std::optional<int> state =
      typed->askMode(GRAPHEME_CLUSTERS, [&terminal](std::string_view ask) { terminal.write(ask); });
  const bool joins = state == 1 || state == 3;
  window.joinClusters(joins);
  return joins;
}

// F follows the file that was opened, as tail -f does: when the name comes to lead elsewhere
// (the file deleted or renamed away, or another put in its place), the bar says so.
std::function<std::string()> followedNote(const std::string& name) {
  struct stat opened {};
  if (::stat(name.c_str(), &opened) != 0) return nullptr;
  return [name, opened] {
    struct stat now {};
    if (::stat(name.c_str(), &now) != 0)
      return visibleText(name) + " is gone: its text is followed";
    if (now.st_dev != opened.st_dev || now.st_ino != opened.st_ino)
      return visibleText(name) + " was replaced: the old one is followed";
    return std::string();
  };
}

}  // namespace

pager::PagerSettings pagerSettings(const PagerOptions& options) {
  pager::PagerSettings settings;
  settings.chopLongLines = options.chopLongLines;
  settings.lineNumbers = options.lineNumbers;
  settings.ignoreCase = options.ignoreCase;
  settings.quitOnInterrupt = options.quitOnInterrupt;
  settings.tabWidth = static_cast<size_t>(options.tabWidth);
  switch (options.atEnd) {
    case PagerOptions::AtEnd::Stay:
      settings.atEnd = pager::AtEnd::Stay;
      break;
    case PagerOptions::AtEnd::QuitSecondTime:
      settings.atEnd = pager::AtEnd::QuitSecondTime;
      break;
    case PagerOptions::AtEnd::QuitFirstTime:
      settings.atEnd = pager::AtEnd::QuitFirstTime;
      break;
  }
  // +F is following from the start; every other command is its keys.
  settings.follow = options.startKeys == "F";
  if (!settings.follow) settings.startKeys = options.startKeys;
  return settings;
}

namespace {

// The files named, each opened when it is reached; standard input, which cannot be read
// again, is kept once it has been left.
class FileList {
 public:
  FileList(std::vector<std::string> names, std::unique_ptr<InputSource> first, size_t index)
      : names_(std::move(names)), current_(std::move(first)), index_(index) {}

  InputSource* current() const { return current_.get(); }
  pager::FilePlace place() const { return {names_[index_], index_, names_.size()}; }
  // Goes where the viewer's end asks; false when it asks for no other file. said: why the
  // last name passed over could not be opened (the file stays when none could), or empty.
  bool move(const pager::PagerEnd& end, std::string& said);

 private:
  std::unique_ptr<InputSource> open(size_t i, std::string& problem);
  // The first that opens of from, from + step, ... (step +1 or -1).
  bool reach(long long from, long long step, std::string& said);

  std::vector<std::string> names_;
  std::unique_ptr<InputSource> current_;
  std::unique_ptr<InputSource> standardInput_;
  size_t index_;
};

std::unique_ptr<InputSource> FileList::open(size_t i, std::string& problem) {
  if (names_[i] == "-" && standardInput_) return std::move(standardInput_);
  return openTextSource(names_[i], problem, signals::mappingGuard());
}

bool FileList::reach(long long from, long long step, std::string& said) {
  const auto count = static_cast<long long>(names_.size());
  said.clear();
  for (long long i = from; i >= 0 && i < count; i += step) {
    std::string problem;
    const auto at = static_cast<size_t>(i);
    // Standard input shown, and reached again (:x from it, :e -): the text it is.
    if (names_[at] == "-" && names_[index_] == "-") {
      index_ = at;
      return true;
    }
    if (std::unique_ptr<InputSource> source = open(at, problem)) {
      if (names_[index_] == "-") standardInput_ = std::move(current_);
      current_ = std::move(source);
      index_ = at;
      return true;
    }
    // Passed over, as less does, and said in the bar with the file reached.
    said = visibleText(names_[at]) + ": " + problem;
  }
  return false;
}

bool FileList::move(const pager::PagerEnd& end, std::string& said) {
  const auto index = static_cast<long long>(index_);
  const long long count = std::max(end.moveCount, 1LL);
  switch (end.move) {
    case pager::FileMove::None:
      return false;
    case pager::FileMove::Next:
      reach(index + count, 1, said);
      break;
    case pager::FileMove::Previous:
      reach(std::max(index - count, 0LL), -1, said);
      break;
    case pager::FileMove::First:
      reach(0, 1, said);
      break;
    case pager::FileMove::Examine:
      // As less does: the name joins the list after the file shown.
      names_.insert(names_.begin() + index + 1, end.examine);
      // A step of the whole list: that one name, and no other after it.
      if (!reach(index + 1, static_cast<long long>(names_.size()), said))
        names_.erase(names_.begin() + index + 1);
      break;
  }
  return true;
}

std::string placeOf(const pager::FilePlace& file) {
  if (file.count < 2) return {};
  return visibleText(file.name) + " (file " + std::to_string(file.index + 1) + " of " +
         std::to_string(file.count) + ")";
}

}  // namespace

int runLinuxViewer(Terminal& terminal, std::unique_ptr<InputSource> first, size_t index,
                   const CommandLine& command) {
  HostGridDisplay window(terminal, !command.pager.noInit);
  FileList files(command.linuxNames, std::move(first), index);
  // A pattern is typed in UTF-8, the text's own encoding.
  constexpr bool TYPED_AS_UTF8 = true;
  std::unique_ptr<KeySource> keys = makeKeySource(
      terminal, command.readsStandardInput(),
      [&files] { return files.current() ? files.current()->readableFd() : -1; }, command.mouse,
      TYPED_AS_UTF8);
  const bool clusters = joinsClusters(terminal, window, *keys, command.mouse);
  pager::PagerSettings settings = pagerSettings(command.pager);
  std::string said = placeOf(files.place());
  std::string pattern;
  bool patternBackward = false;
  for (;;) {
    const pager::FilePlace file = files.place();
    const std::string& name = file.name;
    pager::PagerSetup setup{window, *keys, *files.current()};
    // Without colours (NO_COLOR among the reasons) the text's own colours go too.
    setup.colours = terminal.caps().hasColours();
    setup.terminalText = command.terminalColours;
    setup.mouse = command.mouse;
    setup.wideCells = terminal.utf8();
    setup.clusters = clusters;
    setup.settings = settings;
    setup.file = file;
    setup.message = said;
    setup.pattern = pattern;
    setup.patternBackward = patternBackward;
    // As a stop from outside: the signal's handler gives the terminal back and takes it again.
    setup.suspend = [] { ::raise(SIGTSTP); };
    // v on a named file; standard input cannot be edited.
    if (name != "-") {
      setup.followedNote = followedNote(name);
      setup.edit = [&terminal, &name](uint64_t line) {
        return runEditor(terminal,
                         editorCommand(std::getenv("VISUAL"), std::getenv("EDITOR"), line, name));
      };
    }
    const pager::PagerEnd end = pager::runPager(setup);
    // +CMD is for the first file, as less takes it.
    settings.startKeys.clear();
    settings.follow = false;
    pattern = end.pattern;
    patternBackward = end.patternBackward;
    if (!files.move(end, said)) {
      terminal.restore();
      if (!end.problem.empty()) writeAll(STDERR_FILENO, scriptLine(name, end.problem));
      return end.status;
    }
    const std::string place = placeOf(files.place());
    said += said.empty() || place.empty() ? place : "; " + place;
  }
}

}  // namespace orlimba::host
