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
#include <string>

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
volatile sig_atomic_t g_pendingSignal = 0;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_continued = 0;
// A read for keys is about to block, or blocks; and the timer that interrupts it when a
// waking signal came too late for the read to see.
volatile sig_atomic_t g_inKeyRead = 0;
volatile sig_atomic_t g_haveNudge = 0;
timer_t g_nudge{};
constexpr long NUDGE_NS = 5'000'000;

// Ending signals: the terminal is given back, then the signal ends the program as it would.
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGTERM, SIGQUIT, SIGINT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int WAKING_SIGNALS[] = {SIGWINCH, SIGCONT};
struct sigaction g_previous[NSIG];
struct sigaction g_previousPipe;

// A crash from a stack overflow still needs a stack to restore the terminal on.
alignas(16) char g_alternateStack[64 * 1024];

void writeAllSafely(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// Async-signal-safe: precomputed bytes and tcsetattr only.
void emergencyRestore() {
  if (g_restored) return;
  g_restored = 1;
  const int which = g_leaveWhich;
  if (g_ttyFd >= 0) writeAllSafely(g_ttyFd, g_leave[which], g_leaveLength[which]);
  for (int i = g_savedCount - 1; i >= 0; --i) tcsetattr(g_saved[i].fd, TCSANOW, &g_saved[i].mode);
}

[[noreturn]] void endAsTheSignalWould(int sig) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(sig, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // a signal that does not end the program by default
}

void onEndingSignal(int sig) {
  // A frame half sent would garble the restore: the write loop finishes it first.
  if (g_inWrite) {
    g_pendingSignal = sig;
    return;
  }
  const int saved = errno;
  emergencyRestore();
  errno = saved;
  endAsTheSignalWould(sig);
}

void onCrash(int sig) {
  emergencyRestore();
  endAsTheSignalWould(sig);
}

void onWaking(int sig) {
  const int saved = errno;
  g_redraw = 1;
  if (sig == SIGCONT) g_continued = 1;
  if (g_wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_wakeWrite, &byte, 1);
  }
  // A key read that had looked for this signal and not yet begun to block would miss it:
  // the timer interrupts that read soon after.
  if (g_inKeyRead && g_haveNudge) {
    itimerspec soon{};
    soon.it_value.tv_nsec = NUDGE_NS;
    timer_settime(g_nudge, 0, &soon, nullptr);
  }
  errno = saved;
}

void onNudge(int) {}  // its work is done by interrupting the read

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, &g_previous[sig]);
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

  ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (isatty(STDIN_FILENO)) keyFd_ = STDIN_FILENO;
  // Standard input is the file being shown: the keys come from the terminal itself.
  if (keysFromTty) keyFd_ = ttyFd_;

  const int termFd = ttyFd_ >= 0 ? ttyFd_ : (keyFd_ >= 0 ? keyFd_ : -1);
  if (termFd >= 0 && setupTerminfo(termFd)) caps_ = loadTermCaps();
  utf8_ = localeIsUtf8();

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
    const termios raw = rawMode(g_saved[i].mode);
    tcsetattr(g_saved[i].fd, TCSANOW, &raw);
    if (g_saved[i].fd == keyFd_ && g_saved[i].mode.c_cc[VERASE] != _POSIX_VDISABLE)
      erase_ = static_cast<char>(g_saved[i].mode.c_cc[VERASE]);
  }
  g_ttyFd = drawable() ? ttyFd_ : -1;
  refreshSize();
  if (drawable()) {
    const std::string leave = caps_.sgr0 + caps_.cnorm;
    setLeaveBytes(leave);
  }

  stack_t stack{};
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof g_alternateStack;
  sigaltstack(&stack, nullptr);
  for (int sig : ENDING_SIGNALS) {
    install(sig, onEndingSignal, 0);
    // A signal ignored from the start (nohup) stays ignored.
    if (g_previous[sig].sa_handler == SIG_IGN) sigaction(sig, &g_previous[sig], nullptr);
  }
  for (int sig : CRASH_SIGNALS) install(sig, onCrash, SA_ONSTACK);
  // Without SA_RESTART: a read blocked for keys returns when one comes.
  for (int sig : WAKING_SIGNALS) install(sig, onWaking, 0);
  sigevent nudge{};
  nudge.sigev_notify = SIGEV_SIGNAL;
  // A real-time signal of its own, so that an alarm sent from outside still ends the program.
  nudge.sigev_signo = SIGRTMIN;
  install(SIGRTMIN, onNudge, 0);
  if (timer_create(CLOCK_MONOTONIC, &nudge, &g_nudge) == 0) g_haveNudge = 1;
  // Standard output closed early must not end the program with the terminal in raw mode.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_previousPipe);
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
  if (g_continued) {
    // Whoever had the terminal while this program was stopped may have changed its modes.
    g_continued = 0;
    for (int i = 0; i < g_savedCount; ++i) {
      const termios raw = rawMode(g_saved[i].mode);
      tcsetattr(g_saved[i].fd, TCSANOW, &raw);
    }
  }
  refreshSize();
  return true;
}

ssize_t readUntilWoken(int fd, char* buffer, size_t size) {
  g_inKeyRead = 1;
  ssize_t n = -1;
  if (g_redraw)
    errno = EINTR;  // came before the read: it would wait for the next key
  else
    n = ::read(fd, buffer, size);
  g_inKeyRead = 0;
  return n;
}

void Terminal::drainWake() const {
  if (wakeRead_ < 0) return;
  char buffer[64];
  while (::read(wakeRead_, buffer, sizeof buffer) > 0) {
  }
}

void Terminal::write(std::string_view bytes) {
  if (!drawable() || bytes.empty()) return;
  g_inWrite = 1;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(ttyFd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (g_pendingSignal) break;  // the terminal is not taking the frame; end now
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
  if (const int sig = g_pendingSignal) {
    emergencyRestore();
    endAsTheSignalWould(sig);
  }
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
  emergencyRestore();
  for (int sig : ENDING_SIGNALS) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : CRASH_SIGNALS) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : WAKING_SIGNALS) sigaction(sig, &g_previous[sig], nullptr);
  if (g_haveNudge) {
    g_haveNudge = 0;
    timer_delete(g_nudge);
  }
  sigaction(SIGRTMIN, &g_previous[SIGRTMIN], nullptr);
  sigaction(SIGPIPE, &g_previousPipe, nullptr);
  g_ttyFd = -1;
  if (g_wakeWrite >= 0) ::close(g_wakeWrite);
  g_wakeWrite = -1;
  if (wakeRead_ >= 0) ::close(wakeRead_);
  wakeRead_ = -1;
  if (ttyFd_ >= 0) ::close(ttyFd_);
  ttyFd_ = -1;
}

}  // namespace orlimba::host
