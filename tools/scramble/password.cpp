#include "password.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "ending_signals.h"
#include "failure.h"
#include "file_io.h"

namespace orlimba::scramble {

namespace {

constexpr size_t PASSWORD_LENGTH = 4;
constexpr size_t MAX_PASSWORD_FILE = 4096;  // the password and its line end, with room

// Letters made capitals, as the viewer's field takes them.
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

// One line typed on the quiet terminal: at most one character more than a password, enough
// to refuse a line that is too long. The error of a failed read, else 0.
int readTypedLine(int fd, std::string& line) {
  for (;;) {
    char c;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0 || c == '\n') return 0;
    if (line.size() <= PASSWORD_LENGTH) line += c;
    explicit_bzero(&c, 1);
  }
}

}  // namespace

void wipe(std::string& secret) {
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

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

std::string passwordFromTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("no terminal to ask for the password on; use --password-file");
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    fail(systemError("terminal"));
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  quiet.c_lflag |= ECHONL | ICANON;
  noteQuietTerminal(fd, saved, quiet);
  std::string line;
  line.reserve(PASSWORD_LENGTH + 1);  // never reallocated, so no copy is left behind
  int readError = 0;
  if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) readError = errno;
  constexpr std::string_view prompt = "Password (4 characters): ";
  if (readError == 0 && write(fd, prompt.data(), prompt.size()) < 0) readError = errno;
  if (readError == 0) readError = readTypedLine(fd, line);
  tcsetattr(fd, TCSAFLUSH, &saved);
  forgetQuietTerminal();
  close(fd);
  if (readError != 0) {
    wipe(line);
    errno = readError;
    fail(systemError("terminal"));
  }
  return checkedPassword(std::move(line));
}

}  // namespace orlimba::scramble
