/*
 * Runs a program on a pseudo-terminal and plays its output into a libvterm emulator, so that a
 * test can read the screen as a user would see it. The constructor makes the emulator first and
 * then forks; from there on nothing moves unless a call pumps, and the waiting methods are loops
 * around pump(). Output goes from the terminal through readAvailable() and feed() to the emulator,
 * while keys and the emulator's own answers gather in one queue that flushToProgram() writes back.
 * The program's end is recorded once, by reap(). Rows and columns count from 1 here and from 0 in
 * libvterm.
 */
#include "testkit/pty/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "shared/text/utf8.h"

namespace orlimba::e2e {

namespace {

// Reads errno when it is called, so no call that may change errno can stand between the failure
// and this one.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The flags are read first and one bit is added, because F_SETFD replaces the whole set.
void setCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Never negative, since a negative wait would make poll() wait without end. Whole milliseconds
// only: 0.9 ms left gives 0, which is why the waiting loops raise the result to at least 1.
Milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
  return std::max(left, Milliseconds{0});
}

// ANSI colour order to PC colour order: red and blue, yellow and cyan trade places.
constexpr int PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A default colour leaves the result as constructed, with no index or RGB value set.
Colour colourOf(const VTermScreen* screen, VTermColor colour) {
  Colour result;
  // libvterm marks a default colour by a flag beside its type, so this is tested before the type
  // is believed.
  bool isDefault = VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour);
  if (VTERM_COLOR_IS_INDEXED(&colour) && !isDefault) {
    result.kind = Colour::Kind::Indexed;
    result.index = colour.indexed.idx;
  } else if (!isDefault) {
    result.kind = Colour::Kind::Rgb;
    VTermColor rgb = colour;
    // The conversion overwrites its argument, so it works on a copy.
    vterm_screen_convert_color_to_rgb(screen, &rgb);
    result.red = rgb.rgb.red;
    result.green = rgb.rgb.green;
    result.blue = rgb.rgb.blue;
  }
  return result;
}

// What a test types: its characters, the bytes of one that is cut short or broken each on
// its own.
std::vector<char32_t> decodeUtf8(std::string_view typed) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < typed.size();) {
    const text::Decoded d = text::decodeUtf8(typed, i);
    // A length of 0 means no character could be decoded here: the byte goes out as its own value,
    // and the step below is still 1, so the loop ends on any input. A lone 0xC3 becomes the
    // character 0xC3.
    out.push_back(d.length > 0 ? d.ch : static_cast<unsigned char>(typed[i]));
    i += std::max<size_t>(d.length, 1);
  }
  return out;
}

VTermKey vtermKey(Key key) {
  switch (key) {
    case Key::Up:
      return VTERM_KEY_UP;
    case Key::Down:
      return VTERM_KEY_DOWN;
    case Key::Left:
      return VTERM_KEY_LEFT;
    case Key::Right:
      return VTERM_KEY_RIGHT;
    case Key::PageUp:
      return VTERM_KEY_PAGEUP;
    case Key::PageDown:
      return VTERM_KEY_PAGEDOWN;
    case Key::Home:
      return VTERM_KEY_HOME;
    case Key::End:
      return VTERM_KEY_END;
    case Key::Insert:
      return VTERM_KEY_INS;
    case Key::Delete:
      return VTERM_KEY_DEL;
    case Key::Escape:
      return VTERM_KEY_ESCAPE;
    case Key::Enter:
      return VTERM_KEY_ENTER;
    case Key::Tab:
      return VTERM_KEY_TAB;
    case Key::Backspace:
      return VTERM_KEY_BACKSPACE;
    // Every key not named above is taken for a function key. This holds only while those keys
    // follow F1 in order in the enum: four places after F1 gives 1 + 4, function key 5.
    default:
      return static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(1 + static_cast<int>(key) - static_cast<int>(Key::F1)));
  }
}

VTermModifier vtermModifier(Modifiers m) {
  int mod = VTERM_MOD_NONE;
  if (m.shift) mod |= VTERM_MOD_SHIFT;
  if (m.alt) mod |= VTERM_MOD_ALT;
  if (m.ctrl) mod |= VTERM_MOD_CTRL;
  return static_cast<VTermModifier>(mod);
}

}  // namespace

// ----------------------------------------------------------------------------------------

std::optional<int> Colour::pc() const {
  // Only the 16 basic colours have a PC number; defaults, RGB values and indexes from 16 up have
  // none.
  if (kind != Kind::Indexed || index > 15) return std::nullopt;
  // The low three bits go through the table and the brightness bit stays. ANSI 9, bright red: 9 &
  // 7 is 1, the table gives 4, and with the 8 put back the result is 12.
  return PC_OF_ANSI[index & 7] | (index & 8);
}

std::string ExitStatus::describe() const {
  if (exited) return "exit status " + std::to_string(code);
  if (signalled)
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")" +
           (coreDumped ? ", core dumped" : "");
  return "still running";
}

// Compares position by position, so a text that moves by one column counts at each cell where the
// glyph or attributes now differ. Different sizes throw, because equal indexes would then mean
// different places.
size_t changedCells(const Snapshot& before, const Snapshot& after) {
  if (before.rows != after.rows || before.cols != after.cols)
    throw std::invalid_argument("snapshots of different sizes");
  size_t changed = 0;
  for (size_t i = 0; i < before.cells.size(); ++i) changed += before.cells[i] != after.cells[i];
  return changed;
}

// Walks the output once, stepping over whole escape sequences, and returns the control bytes left,
// in order and with repeats. With "\n" allowed, the bytes 'a', 0x01, ESC [ 3 1 m, "\n" give just
// 0x01. The allowed set counts only outside sequences.
std::vector<unsigned char> strayControlBytes(std::string_view output, std::string_view allowed) {
  std::vector<unsigned char> stray;
  auto isControl = [](unsigned char b) { return b < 0x20 || b == 0x7F; };
  size_t i = 0;
  while (i < output.size()) {
    auto b = static_cast<unsigned char>(output[i]);
    // Bytes from 0x80 up, as in UTF-8 text, are not control bytes and pass here.
    if (b != 0x1B) {
      if (isControl(b) && allowed.find(static_cast<char>(b)) == std::string_view::npos)
        stray.push_back(b);
      ++i;
      continue;
    }
    ++i;
    if (i >= output.size()) {
      stray.push_back(0x1B);  // a sequence cut short
      break;
    }
    auto kind = static_cast<unsigned char>(output[i]);
    if (kind == '[') {  // CSI: parameters, intermediates, one final byte
      ++i;
      while (i < output.size()) {
        auto c = static_cast<unsigned char>(output[i++]);
        if (c >= 0x40 && c <= 0x7E) break;
        // A control byte inside the sequence is reported even if it is in the allowed set, and the
        // sequence goes on after it.
        if (isControl(c)) stray.push_back(c);
      }
    } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
      ++i;  // a string up to BEL or ST
      while (i < output.size()) {
        auto c = static_cast<unsigned char>(output[i]);
        if (c == 0x07) {
          ++i;
          break;
        }
        // ST is the two bytes ESC and backslash. An ESC followed by something else counts as part
        // of the string, whose contents are not reported.
        if (c == 0x1B && i + 1 < output.size() && output[i + 1] == '\\') {
          i += 2;
          break;
        }
        ++i;
      }
    } else {  // ESC, intermediates, one final byte
      // In ESC ( B, for example, the "(" is 0x28 and is skipped here, and the B is the final byte
      // taken below.
      while (i < output.size() && static_cast<unsigned char>(output[i]) >= 0x20 &&
             static_cast<unsigned char>(output[i]) <= 0x2F)
        ++i;
      if (i < output.size()) {
        auto c = static_cast<unsigned char>(output[i]);
        if (isControl(c)) stray.push_back(c);  // not a sequence: the ESC stood alone
        ++i;
      }
    }
  }
  return stray;
}

namespace {

// The flag may be one bit or a mask of several, and compareFlags() words the two differently.
struct FlagName {
  tcflag_t flag;
  const char* name;
};

// Adds one line for each named flag that differs, then a single line for differing bits that no
// name covers, so that no difference is lost.
void compareFlags(std::string& out, const char* field, tcflag_t before, tcflag_t after,
                  std::initializer_list<FlagName> names) {
  tcflag_t differing = before ^ after;
  for (const FlagName& f : names) {
    if ((differing & f.flag) == 0) continue;
    // Taking 1 away flips the lowest set bit and those below it: 8 & 7 is 0, one bit, but 48 & 47
    // is 32, a field of several bits for which on and off would mean little.
    if ((f.flag & (f.flag - 1)) == 0) {  // a single bit
      out += std::string(field) + " " + f.name +
             ((after & f.flag) ? " was off, now on\n" : " was on, now off\n");
    } else {  // a multi-bit field such as CSIZE
      out += std::string(field) + " " + f.name + " changed\n";
    }
    // What has been named is cleared, so only unnamed bits remain for the octal line.
    differing &= ~f.flag;
  }
  if (differing) {
    char text[80];
    std::snprintf(text, sizeof text, "%s bits %#o: %#o -> %#o\n", field, differing,
                  before & differing, after & differing);
    out += text;
  }
}

}  // namespace

// An empty result means that the four flag words, the control characters and the speeds agree;
// otherwise there is one line for each difference.
std::string termiosDifference(const termios& a, const termios& b) {
  std::string out;
  compareFlags(out, "c_iflag", a.c_iflag, b.c_iflag,
               {{IGNBRK, "IGNBRK"},
                {BRKINT, "BRKINT"},
                {IGNPAR, "IGNPAR"},
                {PARMRK, "PARMRK"},
                {INPCK, "INPCK"},
                {ISTRIP, "ISTRIP"},
                {INLCR, "INLCR"},
                {IGNCR, "IGNCR"},
                {ICRNL, "ICRNL"},
                {IXON, "IXON"},
                {IXANY, "IXANY"},
                {IXOFF, "IXOFF"},
                {IMAXBEL, "IMAXBEL"},
                {IUTF8, "IUTF8"}});
  compareFlags(out, "c_oflag", a.c_oflag, b.c_oflag,
               {{OPOST, "OPOST"},
                {ONLCR, "ONLCR"},
                {OCRNL, "OCRNL"},
                {ONOCR, "ONOCR"},
                {ONLRET, "ONLRET"},
                {TABDLY, "TABDLY"}});
  compareFlags(out, "c_cflag", a.c_cflag, b.c_cflag,
               {{CSIZE, "CSIZE"},
                {CSTOPB, "CSTOPB"},
                {CREAD, "CREAD"},
                {PARENB, "PARENB"},
                {PARODD, "PARODD"},
                {HUPCL, "HUPCL"},
                {CLOCAL, "CLOCAL"}});
  compareFlags(out, "c_lflag", a.c_lflag, b.c_lflag,
               {{ISIG, "ISIG"},
                {ICANON, "ICANON"},
                {ECHO, "ECHO"},
                {ECHOE, "ECHOE"},
                {ECHOK, "ECHOK"},
                {ECHONL, "ECHONL"},
                {NOFLSH, "NOFLSH"},
                {TOSTOP, "TOSTOP"},
                {ECHOCTL, "ECHOCTL"},
                {ECHOPRT, "ECHOPRT"},
                {ECHOKE, "ECHOKE"},
                {IEXTEN, "IEXTEN"}});
  static const std::pair<int, const char*> CC_NAMES[] = {
      {VINTR, "VINTR"},       {VQUIT, "VQUIT"},     {VERASE, "VERASE"}, {VKILL, "VKILL"},
      {VEOF, "VEOF"},         {VTIME, "VTIME"},     {VMIN, "VMIN"},     {VSTART, "VSTART"},
      {VSTOP, "VSTOP"},       {VSUSP, "VSUSP"},     {VEOL, "VEOL"},     {VREPRINT, "VREPRINT"},
      {VDISCARD, "VDISCARD"}, {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"}, {VEOL2, "VEOL2"}};
  // Every slot is compared, also those without a name in the table, which appear by number.
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] == b.c_cc[i]) continue;
    std::string name = "c_cc[" + std::to_string(i) + "]";
    for (const auto& [index, n] : CC_NAMES)
      if (index == i) name = std::string("c_cc[") + n + "]";
    out += name + " " + std::to_string(a.c_cc[i]) + " -> " + std::to_string(b.c_cc[i]) + "\n";
  }
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
    out += "speed changed\n";
  return out;
}

// ----------------------------------------------------------------------------------------

struct VTermCallbacks {
  // Here and below, a return of 1 tells libvterm that the event was handled.
  static int bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) session->cursorVisible_ = value->boolean;
    // Set once and never cleared, so a test can still ask after the program has gone back to the
    // main screen.
    if (prop == VTERM_PROP_ALTSCREEN && value->boolean) session->usedAlternateScreen_ = true;
    if (prop == VTERM_PROP_TITLE) session->title_ = value->string ? value->string : "";
    return 1;
  }
  // Only queues. libvterm calls this in the middle of vterm_input_write(), that is from inside
  // readAvailable(), and the sending waits until the emulator is done with its input.
  static void output(const char* bytes, size_t length, void* user) {
    static_cast<PtySession*>(user)->queueToProgram(bytes, length);
  }
};

namespace {
// libvterm keeps the pointer to this table, so it must outlive every session. Events left null are
// not needed: the screen is read cell by cell when a test asks.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &VTermCallbacks::settermprop,
    .bell = &VTermCallbacks::bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

PtySession::PtySession(LaunchOptions options)
    : options_(std::move(options)), rows_(options_.rows), cols_(options_.cols) {
  if (options_.argv.empty()) throw std::invalid_argument("no program to start");
  vterm_ = vterm_new(rows_, cols_);
  if (!vterm_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &VTermCallbacks::output, this);
  state_ = vterm_obtain_state(vterm_);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  // Set before the reset, because the reset itself reports properties such as the cursor's
  // visibility.
  vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
  vterm_screen_reset(screen_, 1);
  // A constructor that throws gets no destructor call, so the emulator is freed here.
  try {
    start();
  } catch (...) {
    vterm_free(vterm_);
    throw;
  }
}

PtySession::~PtySession() {
  // A program already reaped must not be killed: its number may belong to another process by now.
  // SIGKILL cannot be caught or ignored, so the blocking reap does come to an end.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  for (int fd : {master_, heldSlave_, stdinPipe_, stdoutPipe_, pidfd_})
    if (fd >= 0) close(fd);
  vterm_free(vterm_);
}

void PtySession::start() {
  // A write to a pipe whose reader has ended must be an error here, not the end of the tests.
  static const bool sigpipeIgnored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sigpipeIgnored;

  // Everything the child needs is made before the fork: after it only plain system calls.
  std::map<std::string, std::string> env;
  // The environment is built from nothing, so that the tester's own settings do not change
  // results. Apart from PATH, HOME and the sanitizer options, nothing is passed on from the tests.
  const char* path = std::getenv("PATH");
  env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  const char* home = std::getenv("HOME");
  env["HOME"] = home ? home : "/";
  env["LANG"] = "C.UTF-8";
  // Without a value here TERM stays unset, unless the test's own environment gives one.
  if (options_.term) env["TERM"] = *options_.term;
  // A sanitized build reports the same way in the program as in the tests.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env[name] = value;
  // Comes last, so what a test asks for wins over everything above.
  for (const auto& [name, value] : options_.environment) env[name] = value;
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  // These hold pointers into envStrings and options_.argv, so both must be complete before the
  // first pointer is taken: a vector that grows may move its strings. execvpe() needs the null at
  // the end of each.
  std::vector<char*> envp, argv;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& s : options_.argv) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Given when the terminal is opened, so the program finds the right size from its first query.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) fail("openpty");
  // Without this the program would inherit the master side and could keep its own terminal from
  // ever hanging up. The copies that dup2() makes in the child do not carry the flag.
  setCloseOnExec(master_);
  setCloseOnExec(slave);
  // Taken before the program can change anything, as the state to compare with later.
  if (tcgetattr(slave, &termiosAtStart_) < 0) fail("tcgetattr");

  // -1 marks a pipe that was not asked for; the child and the code after the fork both test for
  // it.
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (options_.standardInput.kind == Redirect::Kind::Pipe && pipe2(inPipe, O_CLOEXEC) < 0)
    fail("pipe");
  if (options_.standardOutput.kind == Redirect::Kind::Pipe && pipe2(outPipe, O_CLOEXEC) < 0)
    fail("pipe");
  // Tells whether the start worked. A successful exec closes the write end and the parent reads 0
  // bytes; a failure sends its errno through it first.
  if (pipe2(errPipe, O_CLOEXEC) < 0) fail("pipe");

  const char* inFile = options_.standardInput.kind == Redirect::Kind::File
                           ? options_.standardInput.path.c_str()
                           : nullptr;
  const char* outFile = options_.standardOutput.kind == Redirect::Kind::File
                            ? options_.standardOutput.path.c_str()
                            : nullptr;
  const char* errFile = options_.standardError.kind == Redirect::Kind::File
                            ? options_.standardError.path.c_str()
                            : nullptr;
  const char* directory =
      options_.workingDirectory.empty() ? nullptr : options_.workingDirectory.c_str();

  const Redirect::Kind kinds[] = {options_.standardInput.kind, options_.standardOutput.kind,
                                  options_.standardError.kind};
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    auto die = [&](int error) {
      ssize_t ignored = write(errPipe[1], &error, sizeof error);
      (void)ignored;
      // _exit() runs no exit handlers and flushes no buffers, which after a fork are copies of the
      // tests' own.
      _exit(127);
    };
    // A session of its own with the pty as its controlling terminal, as a login shell has.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0) die(errno);
    // All three streams start on the terminal, and the redirections below replace just those that
    // were asked for.
    for (int fd = 0; fd <= 2; ++fd)
      if (dup2(slave, fd) < 0) die(errno);
    if (inFile) {
      int fd = open(inFile, O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) die(errno);
    } else if (inPipe[0] >= 0 && dup2(inPipe[0], 0) < 0) {
      die(errno);
    }
    if (outFile) {
      int fd = open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) die(errno);
    } else if (outPipe[1] >= 0 && dup2(outPipe[1], 1) < 0) {
      die(errno);
    }
    if (errFile) {
      int fd = open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 2) < 0) die(errno);
    }
    for (int fd = 0; fd <= 2; ++fd)
      if (kinds[fd] == Redirect::Kind::Closed) close(fd);
    // Follows the redirections, so their relative paths count from the tests' directory, whereas a
    // relative program path counts from the new one.
    if (directory && chdir(directory) < 0) die(errno);
    // A crash the tests provoke leaves no core file behind.
    struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    // The program gets the default disposition of every signal, whatever the tests set.
    sigset_t all;
    // Blocked and ignored signals survive an exec. Without this reset the program would inherit
    // the ignored SIGPIPE set above.
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The call fails for SIGKILL and SIGSTOP, which cannot be changed, and that is of no matter.
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    // The search for the program uses the PATH of the tests' process, not the one in envp.
    execvpe(argv[0], argv.data(), envp.data());
    die(errno);
  }

  // A program whose standard streams are all closed holds the terminal only once it opens
  // /dev/tty: the terminal is held here meanwhile, as the shell that closed them holds it.
  if (kinds[0] == Redirect::Kind::Closed || kinds[1] == Redirect::Kind::Closed ||
      kinds[2] == Redirect::Kind::Closed) {
    heldSlave_ = slave;
  } else {
    // While the parent held this side open, the master would never report that the last process
    // had gone.
    close(slave);
  }
  // Must come before the read below: with a write end still open here, a successful start would
  // never show as end of file.
  close(errPipe[1]);
  if (inPipe[0] >= 0) close(inPipe[0]);
  if (outPipe[1] >= 0) close(outPipe[1]);
  // A descriptor that becomes readable when the program ends, so that poll() can wait for output
  // and end together. If the kernel gives none it is -1, and pump() asks at intervals instead.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ >= 0) setCloseOnExec(pidfd_);
  stdinPipe_ = inPipe[1];
  stdoutPipe_ = outPipe[0];
  // readAvailable() reads until nothing is left, which on a blocking descriptor would hang.
  setNonBlocking(master_);
  if (stdoutPipe_ >= 0) setNonBlocking(stdoutPipe_);

  int error = 0;
  ssize_t n;
  do n = read(errPipe[0], &error, sizeof error);
  while (n < 0 && errno == EINTR);
  close(errPipe[0]);
  // A whole number read means the exec never happened. The child is reaped, then errno is set from
  // what it sent, since fail() reads it and reap() may have changed it.
  if (n == sizeof error) {
    reap(true);
    errno = error;
    fail("cannot start " + options_.argv[0]);
  }
}

// Collects the end of the program at most once; later calls return at once. Without wait it only
// looks.
void PtySession::reap(bool wait) {
  if (status_ || pid_ <= 0) return;
  int raw = 0;
  struct rusage usage {};
  pid_t r;
  do r = wait4(pid_, &raw, wait ? 0 : WNOHANG, &usage);
  while (r < 0 && errno == EINTR);
  // 0 means still running and -1 that there was nothing to collect; either way the status stays
  // unset.
  if (r != pid_) return;
  endedAt_ = Clock::now();
  ExitStatus s;
  s.usage = usage;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signalled = true;
    s.signal = WTERMSIG(raw);
    s.coreDumped = WCOREDUMP(raw);
  }
  status_ = s;
}

void PtySession::feed(const char* bytes, size_t length) {
  // The raw bytes are kept beside the emulator's picture, which no longer shows which sequences
  // produced it.
  output_.append(bytes, length);
  lastOutputAt_ = Clock::now();
  vterm_input_write(vterm_, bytes, length);
}

// Reads what is there now from the pty and the output pipe; true when anything came.
bool PtySession::readAvailable() {
  bool got = false;
  char buffer[8192];
  while (master_ >= 0 && !terminalEnded_) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      feed(buffer, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    terminalEnded_ = true;  // EIO: no process holds the terminal any longer
  }
  while (stdoutPipe_ >= 0) {
    ssize_t n = read(stdoutPipe_, buffer, sizeof buffer);
    if (n > 0) {
      // Piped output is stored apart and never reaches the emulator, so it does not show on the
      // screen.
      standardOutput_.append(buffer, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    close(stdoutPipe_);
    stdoutPipe_ = -1;
  }
  // Does nothing when flushToProgram() itself called this method: its own loop then sends the new
  // answers.
  flushToProgram();  // the emulator's answers to queries
  return got;
}

// One step of the session: sends what is queued, waits at most the given time for something to
// happen, reads it and notes the program's end. True means output came; the end alone gives false.
bool PtySession::pump(Milliseconds wait) {
  flushToProgram();
  pollfd fds[3];
  nfds_t count = 0;
  if (master_ >= 0 && !terminalEnded_) fds[count++] = {master_, POLLIN, 0};
  if (stdoutPipe_ >= 0) fds[count++] = {stdoutPipe_, POLLIN, 0};
  // Taken before the process descriptor is added, so it tells only whether there is a stream to
  // read.
  bool output = count > 0;
  if (pidfd_ >= 0 && !status_) fds[count++] = {pidfd_, POLLIN, 0};
  if (count == 0) {  // nothing can arrive and the end is known
    if (wait.count() > 0) std::this_thread::sleep_for(std::min(wait, Milliseconds{10}));
    return false;
  }
  if (!output && pidfd_ < 0) {
    // Only the program's end is left to wait for, and no descriptor tells of it.
    reap(false);
    if (!status_ && wait.count() > 0) std::this_thread::sleep_for(std::min(wait, Milliseconds{10}));
    reap(false);
    return false;
  }
  int r = poll(fds, count, static_cast<int>(wait.count()));
  // A signal that interrupts the wait is no error; the step just ends without output.
  if (r < 0 && errno != EINTR) fail("poll");
  bool got = r > 0 && output && readAvailable();
  reap(false);
  return got;
}

// True after a silence of the given length or once all output has ended, false at the timeout.
// Silence counts from this call: with quiet 50 ms, output at 30 ms moves the earliest return to
// about 80 ms.
bool PtySession::waitUntilStill(Milliseconds quiet, Milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  auto lastActivity = Clock::now();
  for (;;) {
    if ((master_ < 0 || terminalEnded_) && stdoutPipe_ < 0) return true;
    auto now = Clock::now();
    if (now - lastActivity >= quiet) return true;
    if (now >= deadline) return false;
    auto quietLeft = std::chrono::duration_cast<Milliseconds>(quiet - (now - lastActivity));
    if (pump(std::max(Milliseconds{1}, std::min(quietLeft, remaining(deadline)))))
      lastActivity = Clock::now();
  }
}

// The condition is tried before any waiting, so one that already holds succeeds even with a
// timeout of 0. The slices of at most 50 ms let it be tried again when no output comes.
bool PtySession::waitFor(const std::function<bool(const PtySession&)>& condition,
                         Milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition(*this)) return true;
    if (Clock::now() >= deadline) return false;
    pump(std::min(Milliseconds{50}, std::max(Milliseconds{1}, remaining(deadline))));
  }
}

// The whole row must match, without its trailing blanks, so a text that ends in a space never
// does. A row below the screen's end counts as not yet there.
bool PtySession::waitForRow(int row, std::string_view text, Milliseconds timeout) {
  return waitFor([&](const PtySession& s) { return row <= s.rows() && s.trimmedRow(row) == text; },
                 timeout);
}

// A program still running at the timeout gives no value and is left running.
std::optional<ExitStatus> PtySession::waitForExit(Milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline)
    pump(std::min(Milliseconds{50}, std::max(Milliseconds{1}, remaining(deadline))));
  if (!status_) return std::nullopt;
  // The last output: up to the terminal's hang-up, or a short silence when another process
  // still holds the terminal open.
  waitUntilStill(DEFAULT_QUIET, remaining(deadline) + DEFAULT_QUIET);
  return status_;
}

std::optional<ExitStatus> PtySession::exitStatus() {
  reap(false);
  return status_;
}

// Input ----------------------------------------------------------------------------------

void PtySession::queueToProgram(const char* bytes, size_t length) {
  toProgram_.append(bytes, length);
}

// Writes what is queued for the program, reading its output meanwhile so that neither side
// can block the other.
void PtySession::flushToProgram() {
  // Reading below can lead back here through readAvailable(); the flag turns that inner call into
  // nothing.
  if (flushing_) return;
  flushing_ = true;
  auto deadline = Clock::now() + DEFAULT_TIMEOUT;
  while (!toProgram_.empty()) {
    if (master_ < 0 || terminalEnded_) {
      toProgram_.clear();  // nobody left to read it
      break;
    }
    ssize_t n = write(master_, toProgram_.data(), toProgram_.size());
    if (n > 0) {
      // The terminal may take only part of the bytes, and the rest stays in front of the queue.
      toProgram_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      toProgram_.clear();
      break;
    }
    if (Clock::now() >= deadline) {
      // Cleared before the throw, or every later flush would return without sending.
      flushing_ = false;
      throw std::runtime_error("the program reads no input");
    }
    pollfd fd{master_, POLLIN | POLLOUT, 0};
    poll(&fd, 1, 50);
    // May add answers to the queue or find the terminal ended, so the loop tests both again.
    if (fd.revents & POLLIN) readAvailable();
  }
  flushing_ = false;
}

// The bytes go as they are, past the emulator's keyboard. press() and type() go through it.
void PtySession::send(std::string_view bytes) {
  queueToProgram(bytes.data(), bytes.size());
  flushToProgram();
}

void PtySession::press(Key key, Modifiers modifiers) {
  // The emulator picks the bytes, because they depend on modes the program has set: Up is ESC [ A
  // or, in application cursor mode, ESC O A.
  vterm_keyboard_key(vterm_, vtermKey(key), vtermModifier(modifiers));
  flushToProgram();
}

void PtySession::type(std::string_view utf8, Modifiers modifiers) {
  for (char32_t c : decodeUtf8(utf8)) vterm_keyboard_unichar(vterm_, c, vtermModifier(modifiers));
  flushToProgram();
}

void PtySession::signal(int signal) {
  // Once the end is recorded this does nothing, since the number may have passed to another
  // process.
  if (!status_ && kill(pid_, signal) < 0) fail("kill");
}

void PtySession::resize(int rows, int cols) {
  if (master_ < 0) throw std::logic_error("resize after the terminal was closed");
  readAvailable();  // what was drawn for the old size lands on the old size
  rows_ = rows;
  cols_ = cols;
  // The emulator changes first: the ioctl makes the kernel send SIGWINCH, and the redraw that
  // follows must find the new size.
  vterm_set_size(vterm_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
}

// Closing the master hangs the terminal up for the program. Later input is dropped, while resize()
// and currentTermios() throw. A second call does nothing.
void PtySession::closeTerminal() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
  if (heldSlave_ >= 0) close(heldSlave_);
  heldSlave_ = -1;
}

void PtySession::writeStandardInput(std::string_view bytes) {
  if (stdinPipe_ < 0) throw std::logic_error("standard input is not a pipe");
  while (!bytes.empty()) {
    ssize_t n = write(stdinPipe_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A reader that has gone shows up here as EPIPE, since start() made the tests ignore SIGPIPE.
    if (n < 0) fail("write to standard input");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Gives the program end of file once it has read what is in the pipe; writing afterwards throws.
void PtySession::closeStandardInput() {
  if (stdinPipe_ >= 0) close(stdinPipe_);
  stdinPipe_ = -1;
}

// What the terminal shows ----------------------------------------------------------------

Cell PtySession::cell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_)
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col));
  VTermScreenCell c;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
  Cell out;
  // An empty cell, and the right half of a wide glyph, read as blanks.
  out.glyph = (c.chars[0] == 0 || c.chars[0] == static_cast<uint32_t>(-1)) ? U' ' : c.chars[0];
  out.attributes.bold = c.attrs.bold;
  out.attributes.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
  out.attributes.reverse = c.attrs.reverse;
  out.attributes.blink = c.attrs.blink;
  out.attributes.foreground = colourOf(screen_, c.fg);
  out.attributes.background = colourOf(screen_, c.bg);
  return out;
}

// One glyph for each column, with a blank for the right half of a wide one, so characters and
// columns keep step.
std::string PtySession::rowText(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text::appendUtf8(text, cell(row, col).glyph);
  return text;
}

std::string PtySession::textAt(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length; ++c) text::appendUtf8(text, cell(row, c).glyph);
  return text;
}

std::string PtySession::trimmedRow(int row) const {
  std::string text = rowText(row);
  // In a row of blanks nothing is found, and npos + 1 wraps to 0, which erases it all.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string PtySession::screenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += trimmedRow(row) + "\n";
  return text;
}

Snapshot PtySession::snapshot() const {
  Snapshot s;
  s.rows = rows_;
  s.cols = cols_;
  s.cells.reserve(static_cast<size_t>(rows_ * cols_));
  // Row after row: on 80 columns, row 2 column 1 is at index 80. changedCells() relies on this
  // order being the same in both snapshots.
  for (int row = 1; row <= rows_; ++row)
    for (int col = 1; col <= cols_; ++col) s.cells.push_back(cell(row, col));
  return s;
}

Cursor PtySession::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return Cursor{pos.row + 1, pos.col + 1, cursorVisible_};
}

// The attributes that the next character written would get, which need not match those of any cell
// on the screen.
Attributes PtySession::pen() const {
  Attributes a;
  VTermValue v;
  vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &v);
  a.bold = v.boolean;
  vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &v);
  a.underline = v.number != VTERM_UNDERLINE_OFF;
  vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &v);
  a.reverse = v.boolean;
  vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &v);
  a.blink = v.boolean;
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &v);
  a.foreground = colourOf(screen_, v.color);
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &v);
  a.background = colourOf(screen_, v.color);
  return a;
}

termios PtySession::currentTermios() const {
  if (master_ < 0) throw std::logic_error("the terminal was closed");
  termios t{};
  // On Linux the master side answers with the settings the program sees on its own side.
  if (tcgetattr(master_, &t) < 0) fail("tcgetattr");
  return t;
}

}  // namespace orlimba::e2e
