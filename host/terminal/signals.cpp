#include "host/terminal/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ORLIMBA_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLIMBA_SANITIZER_RUNTIME 1
#endif
#endif
#ifdef ORLIMBA_SANITIZER_RUNTIME
#include <sanitizer/common_interface_defs.h>
#endif

#ifdef ORLIMBA_SANITIZER_RUNTIME
// The undefined-behaviour runtime keeps a death callback of its own that cannot be reached
// from here, so its reports end the program by SIGABRT, whose handler gives the terminal back.
// Its own options, from the environment, still come after this.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1"; }
#endif

namespace orlimba::host::signals {

namespace {

// Everything a handler may touch: plain data. What install() sets is set before the
// handlers are in; what comes later is published by one write of a sig_atomic_t after the
// data it covers (a kept mode before the count that shows it, leave bytes before the flip
// of g_leaveWhich).
constexpr int MAX_KEPT = 2;
struct KeptMode {
  int fd;
  termios original;
  termios raw;
};
KeptMode g_kept[MAX_KEPT];
volatile sig_atomic_t g_keptCount = 0;
volatile sig_atomic_t g_leaveFd = -1;
volatile sig_atomic_t g_wakeFd = -1;

constexpr size_t LEAVE_CAPACITY = 512;
char g_leave[2][LEAVE_CAPACITY];
volatile sig_atomic_t g_leaveLength[2] = {0, 0};
volatile sig_atomic_t g_leaveWhich = 0;

volatile sig_atomic_t g_restored = 0;
volatile sig_atomic_t g_inFrame = 0;
// A stop came while a frame was being sent: the rest of it is dropped, and the whole
// screen drawn again.
volatile sig_atomic_t g_frameCut = 0;
volatile sig_atomic_t g_redraw = 0;
// A stop sent the leave bytes: what entering sent (an alternate screen, a mouse mode) is
// gone until it is sent again.
volatile sig_atomic_t g_givenBack = 0;
// The terminal is lent to a program the viewer runs (the editor): no handler touches it.
volatile sig_atomic_t g_lent = 0;
// The terminal's keys send their signals (loading), or are keys (everywhere else).
volatile sig_atomic_t g_keysSignal = 1;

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

void applyRawModes() {
  for (int i = 0; i < g_keptCount; ++i) {
    termios mode = g_kept[i].raw;
    if (g_keysSignal) mode.c_lflag |= ISIG;
    tcsetattr(g_kept[i].fd, TCSANOW, &mode);
  }
}

void restoreModes() {
  for (int i = g_keptCount - 1; i >= 0; --i) tcsetattr(g_kept[i].fd, TCSANOW, &g_kept[i].original);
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
  const int fd = g_leaveFd;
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

// A sanitizer's report ends the program with no signal: the terminal goes back first.
[[maybe_unused]] void onSanitizerDeath() { leaveTerminal(g_inFrame != 0); }

void onEndingSignal(int sig) {
  leaveTerminal(g_inFrame != 0);
  endAsTheSignalWould(sig);
}

// A stop from outside: the terminal as it was for whoever has it meanwhile, then the stop
// itself; once continued, raw mode again and the whole screen drawn anew.
void onStop(int sig) {
  const int saved = errno;
  if (g_inFrame) g_frameCut = 1;
  if (!g_restored) {
    sendLeaveBytes(g_inFrame != 0);
    restoreModes();
    g_givenBack = 1;
  }
  struct sigaction mine {};
  takeDefaultAction(sig, &mine);  // stopped here until continued
  sigaction(sig, &mine, nullptr);
  if (!g_restored) applyRawModes();
  g_redraw = 1;
  errno = saved;
}

void onWaking(int sig) {
  const int saved = errno;
  g_redraw = 1;
  // Whoever had the terminal while this program was stopped may have changed its modes.
  if (sig == SIGCONT && !g_restored) applyRawModes();
  if (g_wakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_wakeFd, &byte, 1);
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

void installOne(int sig, void (*handler)(int), int flags, const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = flags;
  sigaction(sig, &action, &g_previous[sig]);
}

void uninstall() {
  forEachEndingSignal([](int sig) { sigaction(sig, &g_previous[sig], nullptr); });
  sigaction(SIGTSTP, &g_previous[SIGTSTP], nullptr);
  for (int sig : WAKING_SIGNALS) sigaction(sig, &g_previous[sig], nullptr);
  sigaction(SIGPIPE, &g_previousPipe, nullptr);
}

// The mapping guard. The one mapped file's range, read by its handler; written only with
// SIGBUS blocked, so that the handler never sees it half changed.
volatile uintptr_t g_mapBegin = 0;
volatile uintptr_t g_mapEnd = 0;
uintptr_t g_pageSize = 4096;       // set before any range is
struct sigaction g_belowGuard {};  // the handler that was there before the guard

void onBusFault(int sig, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t page = g_pageSize;
  if (address >= g_mapBegin && address < g_mapEnd) {
    // The file was cut short under the mapping: the page reads as zeros from now on, and
    // the next look at the file sees the new size and maps it anew.
    const int saved = errno;
    void* zeros = mmap(reinterpret_cast<void*>(address & ~(page - 1)), page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    errno = saved;
    if (zeros != MAP_FAILED) return;
  }
  // Not ours: whoever was there before takes it, or the default action does.
  if (g_belowGuard.sa_flags & SA_SIGINFO) {
    g_belowGuard.sa_sigaction(sig, info, context);
  } else if (g_belowGuard.sa_handler != SIG_DFL && g_belowGuard.sa_handler != SIG_IGN) {
    g_belowGuard.sa_handler(sig);
  } else {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(sig, &standard, nullptr);
    raise(sig);
  }
}

// On top of whatever handler is there now, when it is not there already: so that a handler
// put in after the file was opened (the terminal's, which gives the terminal back on a
// crash) ends up below it.
void keepGuardOnTop() {
  struct sigaction now {};
  sigaction(SIGBUS, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onBusFault) return;
  struct sigaction guard {};
  guard.sa_sigaction = onBusFault;
  guard.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&guard.sa_mask);
  g_belowGuard = now;
  sigaction(SIGBUS, &guard, nullptr);
}

class SignalMappingGuard : public MappingGuard {
 public:
  void guard(const void* begin, size_t length) override {
    const auto from = reinterpret_cast<uintptr_t>(begin);
    if (g_mapBegin == from && g_mapEnd == from + length) return;
    g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    keepGuardOnTop();
    sigset_t bus, previous;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    sigprocmask(SIG_BLOCK, &bus, &previous);
    g_mapBegin = from;
    g_mapEnd = from + length;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
};

}  // namespace

void install(int wakeFd) {
  g_restored = 0;
  g_keptCount = 0;
  g_leaveFd = -1;
  g_leaveLength[0] = 0;
  g_leaveLength[1] = 0;
  g_inFrame = 0;
  g_frameCut = 0;
  g_redraw = 0;
  g_givenBack = 0;
  // Loading comes first, and no key is read while it runs.
  g_keysSignal = 1;
  g_wakeFd = wakeFd;

  stack_t stack{};
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof g_alternateStack;
  sigaltstack(&stack, nullptr);
  const sigset_t mask = endingMask();
  forEachEndingSignal([&mask](int sig) {
    installOne(sig, onEndingSignal, SA_ONSTACK, mask);
    // A signal ignored from the start (nohup) stays ignored.
    if (g_previous[sig].sa_handler == SIG_IGN) sigaction(sig, &g_previous[sig], nullptr);
  });
#ifdef ORLIMBA_SANITIZER_RUNTIME
  __sanitizer_set_death_callback(onSanitizerDeath);
#endif
  installOne(SIGTSTP, onStop, 0, mask);
  if (g_previous[SIGTSTP].sa_handler == SIG_IGN) sigaction(SIGTSTP, &g_previous[SIGTSTP], nullptr);
  // Without SA_RESTART, so that a wait for keys ends at once; the wake descriptor ends one
  // that had not begun yet.
  sigset_t none;
  sigemptyset(&none);
  for (int sig : WAKING_SIGNALS) installOne(sig, onWaking, 0, none);
  // Standard output closed early must not end the program with the terminal in raw mode.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_previousPipe);
  // A file mapped before the terminal's handlers came keeps its guard on top of them.
  if (g_mapEnd != 0) keepGuardOnTop();
}

void keepMode(int fd, const termios& original, const termios& raw) {
  if (g_keptCount >= MAX_KEPT) return;
  g_kept[g_keptCount] = {fd, original, raw};
  g_keptCount = static_cast<sig_atomic_t>(g_keptCount + 1);
}

void setRawModes(bool keysSignal) {
  g_keysSignal = keysSignal;
  applyRawModes();
}

bool keysSignal() { return g_keysSignal != 0; }

void setLeaveFd(int fd) { g_leaveFd = fd; }

void setLeaveBytes(std::string_view bytes) {
  const int next = 1 - g_leaveWhich;
  const size_t length = std::min(bytes.size(), LEAVE_CAPACITY);
  std::memcpy(g_leave[next], bytes.data(), length);
  g_leaveLength[next] = static_cast<sig_atomic_t>(length);
  g_leaveWhich = next;
}

std::string_view leaveBytes() {
  const int which = g_leaveWhich;
  return {g_leave[which], static_cast<size_t>(g_leaveLength[which])};
}

void frameBegins() {
  g_frameCut = 0;
  g_inFrame = 1;
}

bool frameCutByStop() { return g_frameCut != 0; }

void frameEnds() { g_inFrame = 0; }

bool takeRedraw() {
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}

void lend() {
  const sigset_t mask = endingMask();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &mask, &previous);
  if (!g_restored) {
    sendLeaveBytes(false);
    restoreModes();
    g_givenBack = 1;
    // Marked given back, so that an end or a stop meanwhile leaves the terminal alone.
    g_restored = 1;
    g_lent = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void takeBack() {
  const sigset_t mask = endingMask();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &mask, &previous);
  if (g_lent) {
    g_lent = 0;
    g_restored = 0;
    applyRawModes();
    g_redraw = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool takeGivenBack() {
  if (!g_givenBack) return false;
  g_givenBack = 0;
  return true;
}

void restore() {
  if (!g_restored) {
    restoreModes();
    g_restored = 1;
  }
  uninstall();
  g_leaveFd = -1;
  g_wakeFd = -1;
}

bool restored() { return g_restored != 0; }

MappingGuard& mappingGuard() {
  static SignalMappingGuard guard;
  return guard;
}

}  // namespace orlimba::host::signals
