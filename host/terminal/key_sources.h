#pragma once
// The key sources of the host: the terminal in raw mode, decoded into PC key strings, or
// redirected standard input, one byte a key.

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "host/terminal/key_decoder.h"
#include "seam/key_source.h"

namespace orlimba::host {

class Terminal;

// The descriptor of text being read that a key wait also ends on (-1: none now).
using InputWatch = std::function<int()>;

// Keys typed on a terminal. Waiting blocks in poll() on the terminal and the wake
// descriptor, with a timeout while an Esc waits to be told from the start of a sequence;
// polling reads what the last wait found and gives its keys. A terminal that hangs up ends
// the input.
class TerminalKeys : public KeySource {
 public:
  using Now = KeyClock::time_point (*)();
  // wakeFd: readable when the wait should end early (a resize); -1 for none. now: the
  // clock that times a lone Esc.
  TerminalKeys(int fd, KeyDecoderSetup setup, int wakeFd = -1, Now now = &KeyClock::now);
  Poll poll(std::string& key) override;
  void wait() override { waitUpTo(-1); }
  void waitAtMost(std::chrono::milliseconds limit) override {
    waitUpTo(static_cast<int>(limit.count()));
  }
  void discardTypedAhead() override;
  void watchInput(InputWatch input) { input_ = std::move(input); }
  // Asks the terminal for the state of a mode (DECRQM, sent through send, with a request for
  // its device attributes after it) and reads its answer for no longer than the Esc wait: the
  // state, or nothing when none came in time, the attributes came first (it does not know
  // the mode), or a key came first (it is not kept waiting). Keys read meanwhile stay for
  // poll; an answer that comes later is no key either.
  std::optional<int> askMode(int mode, const std::function<void(std::string_view)>& send);

 private:
  void readAvailable();
  // The next key the decoder holds, if any.
  bool decoded(std::string& key);
  void waitUpTo(int timeoutMs);

  int fd_;
  int wakeFd_;
  InputWatch input_;
  Now now_;
  KeyDecoder decoder_;
  bool ready_ = false;  // the last wait saw the terminal readable, and nothing read it since
  bool ended_ = false;
};

// Redirected standard input: each byte is a key, and its end is the end of the input.
class StreamKeys : public KeySource {
 public:
  explicit StreamKeys(int fd, int wakeFd = -1);
  Poll poll(std::string& key) override;
  void wait() override { waitUpTo(-1); }
  void waitAtMost(std::chrono::milliseconds limit) override {
    waitUpTo(static_cast<int>(limit.count()));
  }
  // The input's bytes are keys in order, not typed ahead: nothing is dropped.
  void discardTypedAhead() override {}
  void watchInput(InputWatch input) { input_ = std::move(input); }

 private:
  void readAvailable();
  void waitUpTo(int timeoutMs);

  int fd_;
  int wakeFd_;
  InputWatch input_;
  std::deque<char> buffered_;
  bool ended_ = false;
};

// No keys at all: the input has ended from the start.
class NoKeys : public KeySource {
 public:
  Poll poll(std::string&) override { return Poll::End; }
  void wait() override {}
  void waitAtMost(std::chrono::milliseconds) override {}
  void discardTypedAhead() override {}
};

// The longest lone-Esc wait ESCDELAY may ask for.
constexpr std::chrono::milliseconds MAX_ESC_DELAY{10000};
// ESCDELAY's value, in milliseconds as ncurses reads it: digits only, 0 to MAX_ESC_DELAY.
// Anything else, and no value, is ignored: LONE_ESC_WAIT.
std::chrono::milliseconds escDelayOf(const char* value);

// The key source of this run: the terminal when standard input is one (or when the keys
// come from /dev/tty), else the input. inputIsTheFile: standard input is the file shown,
// so without a terminal there are no keys. input: what the Linux viewer reads, which every
// key wait also watches; wheel: mouse reports were asked for (KeyDecoderSetup::wheel);
// utf8Text: typed characters as UTF-8 (KeyDecoderSetup::utf8Text).
std::unique_ptr<KeySource> makeKeySource(const Terminal& terminal, bool inputIsTheFile = false,
                                         InputWatch input = {}, bool wheel = false,
                                         bool utf8Text = false);

}  // namespace orlimba::host
