#pragma once
// Terminal key sequences to PC key strings: one character, or NUL and the PC scan code; Esc
// at once followed by a character the PC has no Alt code for, that Esc and the character.
// Pure: fed bytes and the time they came, so the lone-Esc boundary is exact.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seam/pc_keys.h"

namespace orlimba::host {

using KeyClock = std::chrono::steady_clock;

// How long an Esc waits for the rest of a sequence before it counts as the Esc key, unless
// the setup says otherwise.
constexpr auto LONE_ESC_WAIT = std::chrono::milliseconds(25);

// A key's sequence as the terminal's terminfo entry names it.
struct TerminfoKey {
  std::string sequence;
  NamedKey key;
  bool operator==(const TerminfoKey&) const = default;
};

// A terminal's answer about one of its modes (DECRPM): state 0 not known, 1 set, 2 reset,
// 3 set for good, 4 reset for good.
struct ModeReport {
  int mode = 0;
  int state = 0;
};

struct KeyDecoderSetup {
  // terminfo's key capabilities, taken before the built-in xterm forms.
  std::vector<TerminfoKey> terminfoKeys;
  // The terminal's erase character (from termios), taken as Backspace.
  char erase = 0x7f;
  // How long an Esc waits for the rest of a sequence (ESCDELAY).
  std::chrono::milliseconds escWait = LONE_ESC_WAIT;
  // Mouse reports were asked for (the Linux viewer's --mouse): the wheel in SGR reports
  // gives Ctrl+Up and Ctrl+Down. Otherwise, and for every other report, nothing.
  bool wheel = false;
  // Typed characters past ASCII come as their UTF-8 bytes (the Linux viewer's search
  // prompt), not as the PC's CP437 byte; those with no CP437 form are then kept too.
  bool utf8Text = false;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderSetup setup = {});
  void feed(std::string_view bytes, KeyClock::time_point now);
  // The next complete key, if any; a pending Esc is given once its wait has passed.
  // Sequences that name no PC key are consumed and give nothing.
  std::optional<std::string> next(KeyClock::time_point now);
  // When next() could give a key without new bytes (a pending Esc), else nothing. With keys
  // already decoded, a time already past.
  std::optional<KeyClock::time_point> deadline() const;
  // Drops everything buffered.
  void clear();
  // The state the terminal first reported for mode (a report is never a key), if it did
  // before its device attributes: the answer to the question, whatever else may answer
  // after it.
  std::optional<int> modeState(int mode) const;
  // The terminal has answered a request for its device attributes (DA1).
  bool attributesAnswered() const { return attributesAnswered_; }
  // Whether a key is decoded and waiting for next().
  bool hasKey() const { return !ready_.empty(); }
  std::chrono::milliseconds escWait() const { return setup_.escWait; }

 private:
  // Decodes what pending_ holds; with final, nothing more will complete it.
  void decode(bool final);
  void push(std::string key);

  KeyDecoderSetup setup_;
  std::string pending_;
  KeyClock::time_point pendingSince_{};
  std::deque<std::string> ready_;
  // Inside an overlong sequence: its remaining bytes are dropped.
  bool discarding_ = false;
  std::vector<ModeReport> reports_;
  bool attributesAnswered_ = false;
};

}  // namespace orlimba::host
