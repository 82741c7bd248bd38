#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <new>
#include <string>

#include "host/memory/memory_reserve.h"
#include "host/terminal/signals.h"

namespace orlimba::host {

namespace {

// Said instead of blaming TERM when the terminal, or its description, could not be opened
// for want of a descriptor.
constexpr const char* NO_DESCRIPTOR = "no file descriptor free for the terminal (see ulimit -n)";

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// Whether one more descriptor could be opened now.
bool descriptorFree(int fd) {
  const int probe = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (probe < 0) return !outOfDescriptors(errno);
  ::close(probe);
  return true;
}

}  // namespace

bool localeIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current ? current : "C";
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 =
      codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  // The viewer works on bytes; it keeps the C locale.
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

termios rawMode(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT |
                                        PARMRK | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

Terminal::Terminal(bool keysFromTty) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
  signals::install(wakeWrite_);

  ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyFd_ < 0 && outOfDescriptors(errno)) {
    problem_ = NO_DESCRIPTOR;
    noDescriptor_ = true;
    return;
  }
  if (isatty(STDIN_FILENO)) keyFd_ = STDIN_FILENO;
  // Standard input is the file being shown: the keys come from the terminal itself.
  if (keysFromTty) keyFd_ = ttyFd_;

  // A terminal that cannot be drawn on is refused before its modes are touched; with no
  // terminal at all the program runs, drawing nowhere.
  const int termFd = ttyFd_ >= 0 ? ttyFd_ : keyFd_;
  if (termFd >= 0) {
    // Terminfo's reader does not check its allocations, and would crash where memory runs
    // out: it reads with the reserve's room, which is taken back before anything changes.
    const bool lent = lendMemoryReserve();
    TermEntry entry = readTermEntry(termFd);
    if (lent && !holdMemoryReserve()) throw std::bad_alloc();
    caps_ = std::move(entry.caps);
    problem_ = std::move(entry.problem);
    // Reading the entry needs a descriptor of its own.
    if (!problem_.empty() && !descriptorFree(termFd)) {
      problem_ = NO_DESCRIPTOR;
      noDescriptor_ = true;
    }
  }
  if (!problem_.empty()) return;
  utf8_ = localeIsUtf8();

  // Both descriptors are usually the same terminal: every mode is kept before any is
  // changed, and given back in the reverse order.
  if (ttyFd_ >= 0) keep(ttyFd_);
  if (keyFd_ >= 0 && keyFd_ != ttyFd_) keep(keyFd_);
  signals::setRawModes(true);
  if (drawable()) signals::setLeaveFd(ttyFd_);
  refreshSize();
}

Terminal::~Terminal() { restore(); }

void Terminal::keep(int fd) {
  termios original{};
  if (tcgetattr(fd, &original) != 0) return;
  signals::keepMode(fd, original, rawMode(original));
  if (fd == keyFd_ && original.c_cc[VERASE] != _POSIX_VDISABLE)
    erase_ = static_cast<char>(original.c_cc[VERASE]);
}

void Terminal::refreshSize() {
  TermSize size;
  winsize ws{};
  if (ttyFd_ >= 0 && ioctl(ttyFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size = TermSize{ws.ws_row, ws.ws_col};
  } else {
    size = TermSize{terminfoNumber("lines"), terminfoNumber("cols")};
  }
  if (size.rows <= 0 || size.columns <= 0) size = TermSize{SCREEN_ROWS, SCREEN_COLUMNS};
  size_ = size;
}

bool Terminal::takeRedraw() {
  if (!signals::takeRedraw()) return false;
  refreshSize();
  return true;
}

bool Terminal::takeGivenBack() { return signals::takeGivenBack(); }

void Terminal::lend() { signals::lend(); }

void Terminal::takeBack() { signals::takeBack(); }

void Terminal::keysSignalWhileLoading() {
  if (!signals::keysSignal()) signals::setRawModes(true);
}

void Terminal::keysAreLookedFor() {
  if (signals::keysSignal()) signals::setRawModes(false);
}

void Terminal::write(std::string_view bytes) {
  if (!drawable() || bytes.empty()) return;
  signals::frameBegins();
  const char* p = bytes.data();
  size_t left = bytes.size();
  // An ending signal does not come back here; a stop drops the rest of the frame.
  while (left > 0 && !signals::frameCutByStop()) {
    const ssize_t n = ::write(ttyFd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{ttyFd_, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else {
      broken_ = true;  // the terminal is gone: draw nowhere from now on
      signals::setLeaveFd(-1);
      break;
    }
  }
  signals::frameEnds();
}

void Terminal::setLeaveBytes(std::string_view bytes) { signals::setLeaveBytes(bytes); }

void Terminal::restore() {
  if (signals::restored()) return;
  // An end of the program's own waits for the terminal like any frame; a signal still
  // ends that wait through its handler.
  write(signals::leaveBytes());
  signals::restore();
  for (int* fd : {&wakeWrite_, &wakeRead_, &ttyFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

}  // namespace orlimba::host
