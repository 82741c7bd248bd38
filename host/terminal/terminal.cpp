#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <new>
#include <string>

#include "host/memory/memory_reserve.h"

namespace orlimba::host {

namespace {

// Everything a signal handler may touch: plain data, written before the handlers are
// installed or published through a flip of g_leaveWhich.
constexpr int MAX_SAVED = 2;
struct SavedMode {
  int fd;
  termios mode;
};
SavedMode g_saved[MAX_SAVED];
volatile sig_atomic_t g_savedCount = 0;
int g_ttyFd = -1;
int g_wakeWrite = -1;

constexpr size_t LEAVE_CAPACITY = 512;
char g_leave[2][LEAVE_CAPACITY];
volatile sig_atomic_t g_leaveLength[2] = {0, 0};
volatile sig_atomic_t g_leaveWhich = 0;

volatile sig_atomic_t g_restored = 0;
volatile sig_atomic_t g_inWrite = 0;
// A stop came while a frame was being sent: the rest of it is dropped, and the whole
// screen drawn again.
volatile sig_atomic_t g_frameDropped = 0;
volatile sig_atomic_t g_redraw = 0;
// The terminal's keys send their signals (loading), or are keys (everywhere else).
volatile sig_atomic_t g_keysSignal = 0;

// Cancels an escape sequence a cut frame left half sent.
constexpr char CAN = 0x18;
// How long the way back may wait for a terminal that takes no bytes.
constexpr int LEAVE_WAIT_MS = 100;

// Signals whose default ends the program: the terminal is given back first, then the
// signal ends it as it would have. SIGPIPE is not one: a pipe or terminal gone is a failed
// write, seen where it happens.
constexpr int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,   SIGVTALRM,
                                  SIGPROF, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGPWR};
// Faults: on a stack of their own, since a stack overflow leaves none.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int WAKING_SIGNALS[] = {SIGWINCH, SIGCONT};
struct sigaction g_previous[NSIG];
struct sigaction g_previousPipe;

// Every signal that has the ending handler: the named ones and the real-time ones.
template <typename Each>
void forEachEndingSignal(Each each) {
  for (int sig : ENDING_SIGNALS) each(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
  for (int sig : CRASH_SIGNALS) each(sig);
}

alignas(16) char g_alternateStack[64 * 1024];

void applyModes() {
  for (int i = 0; i < g_savedCount; ++i) {
    termios mode = rawMode(g_saved[i].mode);
    if (g_keysSignal) mode.c_lflag |= ISIG;
    tcsetattr(g_saved[i].fd, TCSANOW, &mode);
  }
}

void restoreModes() {
  for (int i = g_savedCount - 1; i >= 0; --i) tcsetattr(g_saved[i].fd, TCSANOW, &g_saved[i].mode);
}

int millisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                          (now.tv_nsec - start.tv_nsec) / 1'000'000);
}

// Writes without blocking for longer than LEAVE_WAIT_MS in all. True when all went.
bool writeWithin(int fd, const char* bytes, size_t length) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    const int left = LEAVE_WAIT_MS - millisecondsSince(start);
    if (left <= 0) return false;
    pollfd out{fd, POLLOUT, 0};
    ::poll(&out, 1, left);
  }
  return true;
}

// Async-signal-safe: the leave bytes, never waiting long on the terminal. A frame cut short
// is dropped from the terminal's queue and any sequence it left half sent cancelled; when
// the terminal takes nothing, what it has not shown yet is dropped to make room.
void sendLeaveBytes(bool frameCut) {
  const int fd = g_ttyFd;
  if (fd < 0) return;
  char bytes[1 + LEAVE_CAPACITY];
  bytes[0] = CAN;
  const int which = g_leaveWhich;
  const size_t length = static_cast<size_t>(g_leaveLength[which]);
  std::memcpy(bytes + 1, g_leave[which], length);
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  if (frameCut) tcflush(fd, TCOFLUSH);
  const size_t from = frameCut ? 0 : 1;
  if (!writeWithin(fd, bytes + from, 1 + length - from)) {
    tcflush(fd, TCOFLUSH);
    writeWithin(fd, bytes, 1 + length);
  }
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
}

// Async-signal-safe. Marked done only once done: an end that interrupts it does it again.
void leaveTerminal(bool frameCut) {
  if (g_restored) return;
  sendLeaveBytes(frameCut);
  restoreModes();
  g_restored = 1;
}

// The signal's default action, taken at once from inside its handler (which blocks it);
// the handler that was there goes to mine, when asked for.
void takeDefaultAction(int sig, struct sigaction* mine) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(sig, &standard, mine);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  sigprocmask(SIG_BLOCK, &only, nullptr);
}

[[noreturn]] void endAsTheSignalWould(int sig) {
  takeDefaultAction(sig, nullptr);
  _exit(128 + sig);  // a signal that does not end the program by default
}

void onEndingSignal(int sig) {
  leaveTerminal(g_inWrite != 0);
  endAsTheSignalWould(sig);
}

// A stop from outside: the terminal as it was for whoever has it meanwhile, then the stop
// itself; once continued, raw mode again and the whole screen drawn anew.
void onStop(int sig) {
  const int saved = errno;
  if (g_inWrite) g_frameDropped = 1;
  if (!g_restored) {
    sendLeaveBytes(g_inWrite != 0);
    restoreModes();
  }
  struct sigaction mine {};
  takeDefaultAction(sig, &mine);  // stopped here until continued
  sigaction(sig, &mine, nullptr);
  if (!g_restored) applyModes();
  g_redraw = 1;
  errno = saved;
}

void onWaking(int sig) {
  const int saved = errno;
  g_redraw = 1;
  // Whoever had the terminal while this program was stopped may have changed its modes.
  if (sig == SIGCONT && !g_restored) applyModes();
  if (g_wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_wakeWrite, &byte, 1);
  }
  errno = saved;
}

// While one handler gives the terminal back, no other end or stop may cut in.
sigset_t endingMask() {
  sigset_t mask;
  sigemptyset(&mask);
  forEachEndingSignal([&mask](int sig) { sigaddset(&mask, sig); });
  sigaddset(&mask, SIGTSTP);
  return mask;
}

void install(int sig, void (*handler)(int), int flags, const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = flags;
  sigaction(sig, &action, &g_previous[sig]);
}

// Every handler, installed before the terminal's modes are changed.
void installHandlers() {
  stack_t stack{};
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof g_alternateStack;
  sigaltstack(&stack, nullptr);
  const sigset_t mask = endingMask();
  forEachEndingSignal([&mask](int sig) {
    install(sig, onEndingSignal, SA_ONSTACK, mask);
    // A signal ignored from the start (nohup) stays ignored.
    if (g_previous[sig].sa_handler == SIG_IGN) sigaction(sig, &g_previous[sig], nullptr);
  });
  install(SIGTSTP, onStop, 0, mask);
  if (g_previous[SIGTSTP].sa_handler == SIG_IGN) sigaction(SIGTSTP, &g_previous[SIGTSTP], nullptr);
  // Without SA_RESTART, so that a wait for keys ends at once; the wake pipe ends one that
  // had not begun yet.
  sigset_t none;
  sigemptyset(&none);
  for (int sig : WAKING_SIGNALS) install(sig, onWaking, 0, none);
  // Standard output closed early must not end the program with the terminal in raw mode.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

void uninstallHandlers() {
  forEachEndingSignal([](int sig) { sigaction(sig, &g_previous[sig], nullptr); });
  sigaction(SIGTSTP, &g_previous[SIGTSTP], nullptr);
  for (int sig : WAKING_SIGNALS) sigaction(sig, &g_previous[sig], nullptr);
  sigaction(SIGPIPE, &g_previousPipe, nullptr);
}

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

}  // namespace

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
  g_restored = 0;
  g_savedCount = 0;
  g_leaveLength[0] = 0;
  g_leaveLength[1] = 0;
  // Loading comes first, and no key is read while it runs.
  g_keysSignal = 1;
  installHandlers();

  ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyFd_ < 0 && outOfDescriptors(errno)) {
    problem_ = NO_DESCRIPTOR;
    return;
  }
  if (isatty(STDIN_FILENO)) keyFd_ = STDIN_FILENO;
  // Standard input is the file being shown: the keys come from the terminal itself.
  if (keysFromTty) keyFd_ = ttyFd_;

  const int termFd = ttyFd_ >= 0 ? ttyFd_ : (keyFd_ >= 0 ? keyFd_ : -1);
  bool hasEntry = false;
  if (termFd >= 0) {
    // Terminfo's reader does not check its allocations, and would crash where memory runs
    // out: it reads with the reserve's room, which is taken back before anything changes.
    const bool lent = lendMemoryReserve();
    hasEntry = setupTerminfo(termFd);
    if (lent && !holdMemoryReserve()) throw std::bad_alloc();
  }
  // Reading the entry needs a descriptor of its own.
  if (termFd >= 0 && !hasEntry && !descriptorFree(termFd)) {
    problem_ = NO_DESCRIPTOR;
    return;
  }
  if (hasEntry) caps_ = loadTermCaps();
  // A terminal that cannot be drawn on is refused before its modes are touched; with no
  // terminal at all the program runs, drawing nowhere.
  if (termFd >= 0) problem_ = termProblem(hasEntry, caps_);
  if (!problem_.empty()) return;
  utf8_ = localeIsUtf8();
  // Made before any mode changes: nothing that can fail comes between raw mode and the
  // destructor that gives it back.
  const std::string leave = caps_.sgr0 + caps_.cnorm;

  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    g_wakeWrite = fds[1];
  }

  // Both descriptors are usually the same terminal: every mode is saved before any is
  // changed, and given back in the reverse order.
  if (ttyFd_ >= 0) save(ttyFd_);
  if (keyFd_ >= 0 && keyFd_ != ttyFd_) save(keyFd_);
  for (int i = 0; i < g_savedCount; ++i) {
    if (g_saved[i].fd == keyFd_ && g_saved[i].mode.c_cc[VERASE] != _POSIX_VDISABLE)
      erase_ = static_cast<char>(g_saved[i].mode.c_cc[VERASE]);
  }
  applyModes();
  g_ttyFd = drawable() ? ttyFd_ : -1;
  refreshSize();
  if (drawable()) setLeaveBytes(leave);
}

Terminal::~Terminal() { restore(); }

void Terminal::save(int fd) {
  termios original{};
  if (tcgetattr(fd, &original) != 0 || g_savedCount >= MAX_SAVED) return;
  g_saved[g_savedCount].fd = fd;
  g_saved[g_savedCount].mode = original;
  g_savedCount = static_cast<sig_atomic_t>(g_savedCount + 1);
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
  if (!g_redraw) return false;
  g_redraw = 0;
  refreshSize();
  return true;
}

void Terminal::keysSignalWhileLoading() {
  if (g_keysSignal) return;
  g_keysSignal = 1;
  applyModes();
}

void Terminal::keysAreLookedFor() {
  if (!g_keysSignal) return;
  g_keysSignal = 0;
  applyModes();
}

void Terminal::write(std::string_view bytes) {
  if (!drawable() || bytes.empty()) return;
  g_frameDropped = 0;
  g_inWrite = 1;
  const char* p = bytes.data();
  size_t left = bytes.size();
  // An ending signal does not come back here; a stop drops the rest of the frame.
  while (left > 0 && !g_frameDropped) {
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
      g_ttyFd = -1;
      break;
    }
  }
  g_inWrite = 0;
}

void Terminal::setLeaveBytes(std::string_view bytes) {
  const int next = 1 - g_leaveWhich;
  const size_t length = std::min(bytes.size(), LEAVE_CAPACITY);
  std::memcpy(g_leave[next], bytes.data(), length);
  g_leaveLength[next] = static_cast<sig_atomic_t>(length);
  g_leaveWhich = next;
}

void Terminal::restore() {
  if (restored_) return;
  restored_ = true;
  if (!g_restored) {
    // An end of the program's own waits for the terminal like any frame; a signal still
    // ends that wait through its handler.
    const int which = g_leaveWhich;
    write(std::string_view(g_leave[which], static_cast<size_t>(g_leaveLength[which])));
    restoreModes();
    g_restored = 1;
  }
  uninstallHandlers();
  g_ttyFd = -1;
  if (g_wakeWrite >= 0) ::close(g_wakeWrite);
  g_wakeWrite = -1;
  if (wakeRead_ >= 0) ::close(wakeRead_);
  wakeRead_ = -1;
  if (ttyFd_ >= 0) ::close(ttyFd_);
  ttyFd_ = -1;
}

}  // namespace orlimba::host
