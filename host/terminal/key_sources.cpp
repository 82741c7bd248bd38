#include "host/terminal/key_sources.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/terminal/terminal.h"
#include "host/terminal/terminfo_keys.h"

namespace orlimba::host {

namespace {

constexpr size_t READ_CHUNK = 4096;

void drain(int fd) {
  if (fd < 0) return;
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

// Blocks until fd has something (data, hang-up), the wake descriptor is readable, the
// watched input has something, a signal comes, or the timeout passes (-1: none). True when
// fd can be read at once.
bool block(int fd, int wakeFd, const InputWatch& input, int timeoutMs) {
  pollfd fds[3] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {input ? input() : -1, POLLIN, 0}};
  const int r = ::poll(fds, 3, timeoutMs);
  if (r > 0 && wakeFd >= 0 && (fds[1].revents & POLLIN)) drain(wakeFd);
  return r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Whether fd can be read now without blocking: data, an end, or an error to report.
bool readable(int fd, bool& gone) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & POLLNVAL) {
    gone = true;
    return false;
  }
  return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Reads what is there; a read of 0 or an error other than an interruption is the end.
ssize_t readSome(int fd, char* buffer, size_t size, bool& ended) {
  const ssize_t n = ::read(fd, buffer, size);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) ended = true;
  return n;
}

}  // namespace

TerminalKeys::TerminalKeys(int fd, KeyDecoderSetup setup, int wakeFd, Now now)
    : fd_(fd), wakeFd_(wakeFd), now_(now), decoder_(std::move(setup)) {}

bool TerminalKeys::decoded(std::string& key) {
  std::optional<std::string> next = decoder_.next(now_());
  if (!next) return false;
  key = std::move(*next);
  return true;
}

void TerminalKeys::readAvailable() {
  // The terminal is read once a wait has seen it readable. A key typed since is found by
  // the next wait at once: a look of its own before each frame would only delay the frame.
  if (!ready_) return;
  ready_ = false;
  char buffer[READ_CHUNK];
  const ssize_t n = readSome(fd_, buffer, sizeof buffer, ended_);
  if (n <= 0) return;
  decoder_.feed(std::string_view(buffer, static_cast<size_t>(n)), now_());
}

KeySource::Poll TerminalKeys::poll(std::string& key) {
  Terminal::keysAreLookedFor();
  if (decoded(key)) return Poll::Key;
  if (!ended_) {
    readAvailable();
    if (decoded(key)) return Poll::Key;
  }
  if (!ended_) return Poll::Nothing;
  // The terminal is gone: an Esc that was waiting for more is an Esc.
  if (const auto deadline = decoder_.deadline()) {
    if (auto last = decoder_.next(*deadline)) {
      key = std::move(*last);
      return Poll::Key;
    }
  }
  return Poll::End;
}

void TerminalKeys::waitUpTo(int timeoutMs) {
  Terminal::keysAreLookedFor();
  if (ended_ || ready_) return;
  // A pending Esc waits no longer than its deadline for the rest of a sequence.
  if (const auto deadline = decoder_.deadline()) {
    const auto left = *deadline - now_();
    if (left <= KeyClock::duration::zero()) return;
    const int escMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    if (timeoutMs < 0 || escMs < timeoutMs) timeoutMs = escMs;
  }
  ready_ = block(fd_, wakeFd_, input_, timeoutMs);
}

std::optional<int> TerminalKeys::askMode(int mode,
                                         const std::function<void(std::string_view)>& send) {
  // Its device attributes after it: a terminal that does not know the question still answers
  // those, in order, so that its silence is known without waiting out the Esc wait.
  send("\x1b[?" + std::to_string(mode) + "$p\x1b[c");
  const auto until = now_() + decoder_.escWait();
  while (!ended_ && !decoder_.modeState(mode) && !decoder_.attributesAnswered() &&
         !decoder_.hasKey()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now_());
    if (left.count() <= 0) break;
    // The terminal alone: a resize's wake stays for the viewer's own wait.
    ready_ = block(fd_, -1, {}, static_cast<int>(left.count()));
    readAvailable();
  }
  return decoder_.modeState(mode);
}

void TerminalKeys::discardTypedAhead() {
  tcflush(fd_, TCIFLUSH);
  ready_ = false;
  decoder_.clear();
}

StreamKeys::StreamKeys(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}

void StreamKeys::readAvailable() {
  if (!readable(fd_, ended_)) return;
  char buffer[READ_CHUNK];
  const ssize_t n = readSome(fd_, buffer, sizeof buffer, ended_);
  if (n > 0) buffered_.insert(buffered_.end(), buffer, buffer + n);
}

KeySource::Poll StreamKeys::poll(std::string& key) {
  if (buffered_.empty() && !ended_) readAvailable();
  if (!buffered_.empty()) {
    key.assign(1, buffered_.front());
    buffered_.pop_front();
    return Poll::Key;
  }
  return ended_ ? Poll::End : Poll::Nothing;
}

void StreamKeys::waitUpTo(int timeoutMs) {
  if (!buffered_.empty() || ended_) return;
  static_cast<void>(block(fd_, wakeFd_, input_, timeoutMs));
}

std::chrono::milliseconds escDelayOf(const char* value) {
  if (!value || !*value) return LONE_ESC_WAIT;
  // Digits only: a sign, a blank or a unit makes it no number.
  long ms = 0;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return LONE_ESC_WAIT;
    ms = ms * 10 + (*c - '0');
    if (ms > MAX_ESC_DELAY.count()) return LONE_ESC_WAIT;
  }
  return std::chrono::milliseconds(ms);
}

std::unique_ptr<KeySource> makeKeySource(const Terminal& terminal, bool inputIsTheFile,
                                         InputWatch input, bool wheel, bool utf8Text) {
  if (terminal.keyFd() >= 0) {
    KeyDecoderSetup setup;
    setup.escWait = escDelayOf(std::getenv("ESCDELAY"));
    setup.terminfoKeys = terminfoKeys();
    setup.erase = terminal.erase();
    setup.wheel = wheel;
    setup.utf8Text = utf8Text;
    auto keys =
        std::make_unique<TerminalKeys>(terminal.keyFd(), std::move(setup), terminal.wakeFd());
    keys->watchInput(std::move(input));
    return keys;
  }
  if (inputIsTheFile) return std::make_unique<NoKeys>();
  auto keys = std::make_unique<StreamKeys>(STDIN_FILENO, terminal.wakeFd());
  keys->watchInput(std::move(input));
  return keys;
}

}  // namespace orlimba::host
