/*
 * Turns typed keys into pager commands, each an action with an optional count typed before it. One
 * constant table lists the bindings: feed searches it on each key that is not part of a count, and
 * keyTable hands the same table to callers. The reader keeps the digits and any half-typed command
 * between calls, so keys must be fed in the order typed; reset drops what is pending.
 */
#include "pager/pager_keys.h"

#include <array>

#include "platform/pc_keys.h"

namespace orlimba::pager {

namespace {

// A PC key string, NUL and the scan code, kept for the table's views.
struct Extended {
  // No terminator follows the two bytes, so the conversion below gives the length itself; a view
  // made from a C string would stop at the leading NUL.
  char bytes[2];
  constexpr explicit Extended(uint8_t code) : bytes{'\0', static_cast<char>(code)} {}
  constexpr operator std::string_view() const { return {bytes, 2}; }
};

// These have static storage because KEY_TABLE's views point into them; an Extended made inside the
// table would be gone while its view remained.
constexpr Extended UP{scanCode(NamedKey::Up)}, DOWN{scanCode(NamedKey::Down)};
constexpr Extended PGUP{scanCode(NamedKey::PgUp)}, PGDN{scanCode(NamedKey::PgDn)};
constexpr Extended HOME{scanCode(NamedKey::Home)}, END{scanCode(NamedKey::End)};
constexpr Extended LEFT{scanCode(NamedKey::Left)}, RIGHT{scanCode(NamedKey::Right)};
constexpr Extended ALT_V{altScanCode('v')};

// No binding's keys may begin with another's: feed takes a full match at once, so the longer one
// could never be typed. Keys starting with a digit would not work either, as the count takes
// leading digits first.
constexpr std::array KEY_TABLE = {
    KeyBinding{Action::Quit, "q", "q"},          KeyBinding{Action::Quit, "Q", "Q"},
    KeyBinding{Action::Quit, ":q", ":q"},        KeyBinding{Action::Quit, "ZZ", "ZZ"},
    KeyBinding{Action::Quit, "\x1b", "Esc"},     KeyBinding{Action::PageDown, " ", "Space"},
    KeyBinding{Action::PageDown, "f", "f"},      KeyBinding{Action::PageDown, "\x06", "^F"},
    KeyBinding{Action::PageDown, "\x16", "^V"},  KeyBinding{Action::PageDown, "z", "z"},
    KeyBinding{Action::PageDown, PGDN, "PgDn"},  KeyBinding{Action::PageUp, "b", "b"},
    KeyBinding{Action::PageUp, "\x02", "^B"},    KeyBinding{Action::PageUp, ALT_V, "Alt-v"},
    KeyBinding{Action::PageUp, "w", "w"},        KeyBinding{Action::PageUp, PGUP, "PgUp"},
    KeyBinding{Action::LineDown, "\r", "Enter"}, KeyBinding{Action::LineDown, "j", "j"},
    KeyBinding{Action::LineDown, "e", "e"},      KeyBinding{Action::LineDown, "\x0e", "^N"},
    KeyBinding{Action::LineDown, "\x05", "^E"},  KeyBinding{Action::LineDown, DOWN, "Down"},
    KeyBinding{Action::LineUp, "k", "k"},        KeyBinding{Action::LineUp, "y", "y"},
    KeyBinding{Action::LineUp, "\x10", "^P"},    KeyBinding{Action::LineUp, "\x19", "^Y"},
    KeyBinding{Action::LineUp, UP, "Up"},        KeyBinding{Action::HalfDown, "d", "d"},
    KeyBinding{Action::HalfDown, "\x04", "^D"},  KeyBinding{Action::HalfUp, "u", "u"},
    KeyBinding{Action::HalfUp, "\x15", "^U"},    KeyBinding{Action::First, "g", "g"},
    KeyBinding{Action::First, "<", "<"},         KeyBinding{Action::First, HOME, "Home"},
    KeyBinding{Action::Last, "G", "G"},          KeyBinding{Action::Last, ">", ">"},
    KeyBinding{Action::Last, END, "End"},        KeyBinding{Action::Percent, "%", "N%"},
    KeyBinding{Action::Left, LEFT, "Left"},      KeyBinding{Action::Right, RIGHT, "Right"},
    KeyBinding{Action::SearchForward, "/", "/"}, KeyBinding{Action::SearchBackward, "?", "?"},
    KeyBinding{Action::RepeatSearch, "n", "n"},  KeyBinding{Action::RepeatSearchBack, "N", "N"},
    KeyBinding{Action::Help, "h", "h"},          KeyBinding{Action::Interrupt, "\x03", "^C"},
};

constexpr size_t MAX_COUNT_DIGITS = 15;

}  // namespace

std::span<const KeyBinding> keyTable() { return KEY_TABLE; }

std::string_view describe(Action action) {
  switch (action) {
    case Action::Quit:
      return "quit";
    case Action::PageDown:
      return "forward one window";
    case Action::PageUp:
      return "back one window";
    case Action::LineDown:
      return "forward one line (N lines)";
    case Action::LineUp:
      return "back one line (N lines)";
    case Action::HalfDown:
      return "forward half a window";
    case Action::HalfUp:
      return "back half a window";
    case Action::First:
      return "first line (N g: line N)";
    case Action::Last:
      return "last line (N G: line N)";
    case Action::Percent:
      return "N percent into the file";
    case Action::Left:
      return "left half a window";
    case Action::Right:
      return "right half a window";
    case Action::SearchForward:
      return "search forward for a pattern";
    case Action::SearchBackward:
      return "search backward for a pattern";
    case Action::RepeatSearch:
      return "repeat the search";
    case Action::RepeatSearchBack:
      return "repeat the search, the other way";
    case Action::Help:
      return "this help";
    case Action::Interrupt:
      return "stop reading a pipe, or a search";
  }
  return "";
}

void KeyReader::reset() {
  typed_.clear();
  digits_ = 0;
}

// typed_ holds the count's digits first, digits_ of them, then the keys of an unfinished command.
// Typing 1, 2, : and q gives Pending three times and then Done, with run equal to :q and a count
// of 12.
KeyReader::Result KeyReader::feed(std::string_view key) {
  const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
  // A digit belongs to the count only while nothing but digits has been typed; after : a 5 makes
  // the run :5, which no binding starts with, and is refused.
  if (digit && typed_.size() == digits_) {
    if (digits_ < MAX_COUNT_DIGITS) {  // more are dropped: no count overflows
      typed_ += key;
      ++digits_;
    }
    return Result::Pending;
  }
  std::string run = typed_.substr(digits_);
  run += key;
  bool prefix = false;
  for (const KeyBinding& binding : KEY_TABLE) {
    if (binding.keys == run) {
      std::optional<long long> count;
      // Without digits the count stays empty, which differs from a typed 0.
      if (digits_ > 0) count = std::stoll(typed_.substr(0, digits_));
      command_ = {binding.action, count};
      reset();
      return Result::Done;
    }
    if (binding.keys.size() > run.size() && binding.keys.starts_with(run)) prefix = true;
  }
  if (prefix) {
    typed_ += key;
    return Result::Pending;
  }
  // The key that broke the sequence is dropped too, along with the count: after : a j is refused
  // and does not also move a line.
  reset();
  return Result::Refused;
}

}  // namespace orlimba::pager
