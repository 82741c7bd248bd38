// The host's key reading over a pipe: the input is cut into writes, spaced in time by a clock
// of the target's own, and each write is waited for and polled as the console does. Every key
// is a PC key string; with no time between writes the keys are those of the whole stream
// decoded at once; a lone Esc written last comes out once its wait is over, and not before;
// the end of the pipe is the end of the keys, reached without a wait that blocks.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/key_sources.h"

using namespace orlimba;
using namespace orlimba::host;

namespace {

KeyClock::time_point g_now{};
KeyClock::time_point fakeNow() { return g_now; }

constexpr auto ESC_WAIT = std::chrono::milliseconds(25);
constexpr int ROUNDS = 100000;  // far more than any input needs: a source that never ends fails

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// One character, NUL and a scan code, or Esc and a printable character (Alt with a character
// the PC has no code for).
bool isPcKey(const std::string& key) {
  return key.size() == 1 ||
         (key.size() == 2 &&
          (key[0] == '\0' || (key[0] == '\x1b' && key[1] >= 0x20 && key[1] < 0x7f)));
}

bool unread(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Polls until nothing is waiting, as the console does between waits.
void takeKeys(KeySource& keys, std::vector<std::string>& got) {
  std::string key;
  for (int round = 0; round < ROUNDS; ++round) {
    const KeySource::Poll p = keys.poll(key);
    if (p != KeySource::Poll::Key) return;
    check(isPcKey(key));
    got.push_back(key);
  }
  check(false);
}

// Waits (the pipe holds bytes, so no wait blocks) and polls until the pipe is read out.
void readOut(int fd, KeySource& keys, std::vector<std::string>& got) {
  for (int round = 0; round < ROUNDS; ++round) {
    keys.wait();
    takeKeys(keys, got);
    if (!unread(fd)) return;
  }
  check(false);
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    check(n > 0);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::vector<std::string> decodedWhole(const std::string& stream, KeyDecoderSetup setup) {
  KeyDecoder whole(std::move(setup));
  whole.feed(stream, KeyClock::time_point{});
  std::vector<std::string> keys;
  while (auto key = whole.next(KeyClock::time_point{})) keys.push_back(*key);
  while (auto key = whole.next(KeyClock::time_point{} + std::chrono::seconds(1)))
    keys.push_back(*key);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  // The first byte picks where writes are cut and whether time passes between them.
  const uint8_t shape = data[0];
  const bool gaps = shape & 0x80;
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  KeyDecoderSetup setup;
  setup.escWait = ESC_WAIT;
  g_now = KeyClock::time_point{};
  std::vector<std::string> got;
  {
    TerminalKeys keys(fds[0], setup, -1, &fakeNow);
    size_t at = 0;
    while (at < stream.size()) {
      const size_t length = std::min<size_t>(1 + (shape + at) % 13, stream.size() - at);
      writeAll(fds[1], std::string_view(stream).substr(at, length));
      at += length;
      if (gaps) g_now += std::chrono::milliseconds(static_cast<uint8_t>(stream[at - 1]) % 40);
      readOut(fds[0], keys, got);
    }
    g_now += std::chrono::seconds(1);
    takeKeys(keys, got);
    if (!gaps) check(got == decodedWhole(stream, setup));

    // A lone Esc: held while it may still start a sequence, given once its wait is over.
    const size_t before = got.size();
    writeAll(fds[1], "\x1b");
    readOut(fds[0], keys, got);
    check(got.size() == before);
    g_now += ESC_WAIT;
    takeKeys(keys, got);
    check(got.size() == before + 1 && got.back() == "\x1b");

    // The end of the pipe ends the keys, and waiting after it never blocks.
    ::close(fds[1]);
    std::string key;
    bool ended = false;
    for (int round = 0; round < ROUNDS && !ended; ++round) {
      const KeySource::Poll p = keys.poll(key);
      check(p != KeySource::Poll::Key);
      ended = p == KeySource::Poll::End;
      if (!ended) keys.wait();
    }
    check(ended);
  }
  ::close(fds[0]);
  return 0;
}
