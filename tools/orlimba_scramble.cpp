// orlimba-scramble: writes a private file that orlimba shows only with its password. The
// file holds the magic and its line end, then one record per line of the input: a 16-bit
// little-endian length and the line's bytes, scrambled with the viewer's own rule.
//
// The password never comes from the command line (other users see that), is never echoed,
// and is wiped from memory once the records are made.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "entry/options/version_text.h"
#include "host/process/standard_streams.h"
#include "pc_viewer/load/private_file.h"
#include "pc_viewer/load/unscramble.h"
#include "shared/text/visible_text.h"

namespace {

constexpr std::string_view PROGRAM = "orlimba-scramble";
constexpr size_t MAX_LINE_BYTES = 32767;  // a record's length is a signed 16-bit number
constexpr size_t MAX_LINES = 4999;        // the viewer's slots, less the empty last line
constexpr size_t PASSWORD_LENGTH = 4;
constexpr size_t MAX_PASSWORD_FILE = 4096;  // the password and its line end, with room

#ifndef ORLIMBA_VERSION
#error "the version comes from the build"
#endif

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILED = 1;

constexpr std::string_view USAGE_LINE =
    "Usage: orlimba-scramble [--password-file FILE] [--force] INPUT OUTPUT\n";
constexpr std::string_view USAGE =
    "Usage: orlimba-scramble [--password-file FILE] [--force] INPUT OUTPUT\n"
    "  or:  orlimba-scramble --help | --version\n"
    "\n"
    "Writes OUTPUT as a private file for orlimba: the lines of INPUT (ended by line\n"
    "feeds; a carriage return before a line feed is dropped), each scrambled with a key\n"
    "made from a password of 4 characters: digits, letters (taken as capitals) and blanks.\n"
    "\n"
    "  --password-file FILE  take the password from the first line of FILE (at most\n"
    "                        4096 bytes); without it the password is asked for on the\n"
    "                        terminal, without echo\n"
    "  --force               replace OUTPUT if it exists\n"
    "  --help                show this and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "At most 4,999 lines of at most 32,767 bytes each; on failure OUTPUT is left as it\n"
    "was.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";
constexpr std::string_view TRY_HELP = "Try 'orlimba-scramble --help' for more information.";

struct Failure {
  int status;
  std::string message;
};

[[noreturn]] void fail(std::string message) { throw Failure{EXIT_FAILED, std::move(message)}; }
[[noreturn]] void usageError(std::string message) {
  throw Failure{EXIT_USAGE,
                std::move(message) + "\n" + std::string(USAGE_LINE) + std::string(TRY_HELP)};
}
// A name or an option as a message may hold it: nothing in it acts on the terminal.
std::string shown(const std::string& outside) { return orlimba::host::visibleText(outside); }

[[noreturn]] void unknownOption(const std::string& option) {
  throw Failure{EXIT_USAGE, "unknown option '" + shown(option) + "'\n" + std::string(TRY_HELP)};
}
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

void wipe(std::string& secret) {
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// What the signal handlers may need to undo: the terminal's echo, a temporary file.
volatile sig_atomic_t ttyRestorePending = 0;
int ttyDescriptor = -1;
struct termios ttySaved;
struct termios ttyQuiet;
volatile sig_atomic_t temporaryPending = 0;
char temporaryPath[PATH_MAX];

// Every signal whose default ends the process, crashes aside; SIGXFSZ is ignored instead,
// so that a write past the file size limit fails and is cleaned up like any other.
const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGPIPE};

void onEndingSignal(int signal) {
  if (ttyRestorePending) tcsetattr(ttyDescriptor, TCSANOW, &ttySaved);
  if (temporaryPending) unlink(temporaryPath);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Stopped at the prompt (Ctrl-Z): echo back on while stopped, off again when continued.
void onStop(int) {
  if (ttyRestorePending) tcsetattr(ttyDescriptor, TCSANOW, &ttySaved);
  ::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}
void onContinue(int) {
  const int savedErrno = errno;  // this one returns into the interrupted code
  if (ttyRestorePending) tcsetattr(ttyDescriptor, TCSANOW, &ttyQuiet);
  ::signal(SIGTSTP, onStop);
  errno = savedErrno;
}

void installSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int s : ENDING_SIGNALS) sigaddset(&action.sa_mask, s);
  action.sa_handler = onEndingSignal;
  for (int s : ENDING_SIGNALS) {
    struct sigaction previous {};
    sigaction(s, &action, &previous);
    // A signal ignored from the start (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) sigaction(s, &previous, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
  action.sa_handler = onStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = onContinue;
  sigaction(SIGCONT, &action, nullptr);
}

struct Options {
  std::string passwordFile;
  bool havePasswordFile = false;
  bool force = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "--password-file") {
      if (i + 1 >= argc) usageError("--password-file needs a file name");
      options.passwordFile = argv[++i];
      options.havePasswordFile = true;
    } else if (argument.rfind("--password-file=", 0) == 0) {
      options.passwordFile = argument.substr(std::strlen("--password-file="));
      options.havePasswordFile = true;
    } else {
      unknownOption(argument);
    }
  }
  if (options.help || options.version) return options;
  if (options.files.size() != 2) usageError("give one INPUT and one OUTPUT");
  if (options.havePasswordFile && options.passwordFile.empty())
    usageError("--password-file needs a file name");
  return options;
}

// Four characters of digits, letters and blanks; letters made capitals, as the viewer's
// field takes them. The message never repeats what was given.
std::string checkedPassword(std::string raw) {
  bool valid = raw.size() == PASSWORD_LENGTH;
  for (char& c : raw) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ')) valid = false;
  }
  if (!valid) {
    wipe(raw);
    fail("the password must be exactly 4 characters: digits, letters and blanks");
  }
  return raw;
}

// The first line, without its line end.
std::string firstLine(std::string text) {
  const size_t end = text.find('\n');
  if (end != std::string::npos) {
    explicit_bzero(text.data() + end, text.size() - end);
    text.resize(end);
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// what: the file's part ("input"), which the message puts before its name.
int openForReading(const std::string& path, const std::string& what) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;  // the name's message is made first
    const std::string named = what + " " + shown(path);
    errno = error;
    fail(systemError(named));
  }
  return fd;
}

// Reads what comes next into buffer; 0 at the end. A failure is reported for what.
size_t readSome(int fd, char* buffer, size_t size, const std::string& what) {
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    const std::string message = systemError(what);
    close(fd);
    fail(message);
  }
}

// The password file holds the password on its first line; one longer than that needs is
// refused without reading on (a device that never ends, a file named by mistake).
std::string passwordFromFile(const std::string& path) {
  const std::string what = "password file " + shown(path);
  const int fd = openForReading(path, "password file");
  std::string text(MAX_PASSWORD_FILE + 1, '\0');  // never reallocated, so no copy is left
  size_t have = 0;
  while (have < text.size()) {
    size_t got = 0;
    try {
      got = readSome(fd, text.data() + have, text.size() - have, what);
    } catch (const Failure&) {
      wipe(text);
      throw;
    }
    if (got == 0) break;
    have += got;
  }
  close(fd);
  if (have > MAX_PASSWORD_FILE) {
    wipe(text);
    fail(what + ": longer than " + std::to_string(MAX_PASSWORD_FILE) +
         " bytes; it holds the password on its first line");
  }
  text.resize(have);
  return checkedPassword(firstLine(std::move(text)));
}

// The error of the first write that fails, else 0.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
}

// Asked on the controlling terminal, whatever standard input is, with echo off; the
// terminal is put back as it was on every way out, signals included.
std::string passwordFromTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("no terminal to ask for the password on; use --password-file");
  if (tcgetattr(fd, &ttySaved) != 0) {
    close(fd);
    fail(systemError("terminal"));
  }
  ttyQuiet = ttySaved;
  ttyQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  ttyQuiet.c_lflag |= ECHONL | ICANON;
  ttyDescriptor = fd;
  ttyRestorePending = 1;
  std::string line;
  line.reserve(PASSWORD_LENGTH + 1);  // never reallocated, so no copy is left behind
  int readError = 0;
  if (tcsetattr(fd, TCSAFLUSH, &ttyQuiet) != 0) readError = errno;
  constexpr std::string_view prompt = "Password (4 characters): ";
  if (readError == 0 && write(fd, prompt.data(), prompt.size()) < 0) readError = errno;
  while (readError == 0) {
    char c;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readError = errno;
    if (got <= 0 || c == '\n') break;
    // One character more than a password is enough to refuse a line that is too long.
    if (line.size() <= PASSWORD_LENGTH) line += c;
    explicit_bzero(&c, 1);
  }
  tcsetattr(fd, TCSAFLUSH, &ttySaved);
  ttyRestorePending = 0;
  close(fd);
  if (readError != 0) {
    wipe(line);
    errno = readError;
    fail(systemError("terminal"));
  }
  return checkedPassword(std::move(line));
}

// The records of INPUT, still unscrambled: one per line, a line ending at a line feed (a
// carriage return before it dropped), and a last line without one counting too. Read a
// piece at a time and refused as soon as it cannot become a private file, so that an input
// that never ends (a pipe, a device) is never read whole.
std::string recordsOf(const std::string& input) {
  const int fd = openForReading(input, "input");
  std::string records;
  std::string line;  // of the line being read, its line feed not yet seen
  size_t lines = 0;
  bool inLine = false;  // bytes have come since the last line feed
  const auto tooLong = [&] {
    close(fd);
    fail(shown(input) + ": line " + std::to_string(lines) + " has more than " +
         std::to_string(MAX_LINE_BYTES) + " bytes; a private file holds at most " +
         std::to_string(MAX_LINE_BYTES) + " a line");
  };
  const auto endLine = [&](bool byLineFeed) {
    if (byLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > MAX_LINE_BYTES) tooLong();
    records += static_cast<char>(line.size() & 0xFF);
    records += static_cast<char>(line.size() >> 8);
    records += line;
    line.clear();
    inLine = false;
  };
  std::vector<char> buffer(65536);
  while (const size_t got = readSome(fd, buffer.data(), buffer.size(), "input " + shown(input))) {
    std::string_view piece(buffer.data(), got);
    while (!piece.empty()) {
      if (!inLine && ++lines > MAX_LINES) {
        close(fd);
        fail(shown(input) + ": " + std::to_string(lines) +
             " lines or more; a private file holds at most " + std::to_string(MAX_LINES));
      }
      inLine = true;
      const size_t end = piece.find('\n');
      line.append(piece.substr(0, end));
      // One byte over is still a line if it is the carriage return before a line feed.
      if (line.size() > MAX_LINE_BYTES + 1 ||
          (line.size() == MAX_LINE_BYTES + 1 && line.back() != '\r'))
        tooLong();
      if (end == std::string_view::npos) break;
      endLine(true);
      piece.remove_prefix(end + 1);
    }
  }
  close(fd);
  if (inLine) endLine(false);
  return records;
}

// The private file: the magic and its line end, then the records scrambled with the key.
std::string privateFileOf(std::string records, std::string& password) {
  const uint8_t key = orlimba::keyByte(password);
  wipe(password);
  for (size_t at = 0; at < records.size();) {
    const size_t length = static_cast<size_t>(static_cast<uint8_t>(records[at])) |
                          static_cast<size_t>(static_cast<uint8_t>(records[at + 1])) << 8;
    orlimba::applyScrambleRule(key, records.data() + at + 2, length);
    at += 2 + length;
  }
  return std::string(orlimba::PRIVATE_MAGIC) + "\r\n" + records;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Written beside OUTPUT under a temporary name and renamed into place, so that OUTPUT is
// either what it was or the whole new file. Without force an existing OUTPUT is kept, also
// one that appears while this runs.
void writeOutput(const std::string& output, const std::string& bytes, bool force) {
  struct stat existing;
  if (!force && lstat(output.c_str(), &existing) == 0)
    fail(shown(output) + " exists; use --force to replace it");

  const std::string pattern = folderOf(output) + "/.orlimba-scramble-XXXXXX";
  if (pattern.size() >= sizeof temporaryPath) fail(shown(output) + ": the name is too long");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The temporary name is noted before the file exists, so a signal can remove it.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int s : ENDING_SIGNALS) sigaddset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    std::memcpy(temporaryPath, name.data(), name.size());
    temporaryPending = 1;
  }
  const int openError = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    errno = openError;
    fail(systemError("cannot write in " + shown(folderOf(output))));
  }

  auto removeTemporary = [&] {
    unlink(name.data());
    temporaryPending = 0;
  };
  // Made like any new file: the usual permissions less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  int failed = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  if (failed == 0) failed = writeAll(fd, bytes);
  if (failed == 0 && fsync(fd) != 0) failed = errno;
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) {
    removeTemporary();
    errno = failed;
    fail(systemError(shown(output)));
  }

  bool linked = false;
  int renamed;
  if (force) {
    renamed = rename(name.data(), output.c_str());
  } else {
    renamed = renameat2(AT_FDCWD, name.data(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link refuses an existing name.
      renamed = link(name.data(), output.c_str());
      linked = renamed == 0;
    }
  }
  const int renameError = errno;
  if (renamed != 0 || linked) {
    removeTemporary();
  } else {
    temporaryPending = 0;  // renamed: the temporary name is gone
  }
  if (renamed != 0) {
    if (renameError == EEXIST) fail(shown(output) + " exists; use --force to replace it");
    errno = renameError;
    fail(systemError(shown(output)));
  }
}

int run(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.help) {
    std::cout << USAGE;
    return 0;
  }
  if (options.version) {
    std::cout << orlimba::host::versionText(PROGRAM, ORLIMBA_VERSION);
    return 0;
  }
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  installSignalHandlers();
  std::string records = recordsOf(input);
  std::string password =
      options.havePasswordFile ? passwordFromFile(options.passwordFile) : passwordFromTerminal();
  const std::string bytes = privateFileOf(std::move(records), password);
  writeOutput(output, bytes, options.force);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the output or the password file never becomes descriptor 1.
  if (!orlimba::host::openClosedStandardStreams()) return EXIT_FAILED;
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    std::cerr << PROGRAM << ": " << failure.message << "\n";
    return failure.status;
  } catch (const std::exception& error) {
    std::cerr << PROGRAM << ": " << error.what() << "\n";
    return EXIT_FAILED;
  }
}
