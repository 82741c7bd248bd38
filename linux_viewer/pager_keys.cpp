#include "linux_viewer/pager_keys.h"

#include "seam/pc_keys.h"

namespace orlimba::pager {

namespace {

// A PC key string, NUL and the scan code, kept for the table's views.
struct Extended {
  char bytes[2];
  constexpr explicit Extended(uint8_t code) : bytes{'\0', static_cast<char>(code)} {}
  constexpr operator std::string_view() const { return {bytes, 2}; }
};

constexpr Extended UP{scanCode(NamedKey::Up)}, DOWN{scanCode(NamedKey::Down)};
constexpr Extended PGUP{scanCode(NamedKey::PgUp)}, PGDN{scanCode(NamedKey::PgDn)};
constexpr Extended HOME{scanCode(NamedKey::Home)}, END{scanCode(NamedKey::End)};
constexpr Extended LEFT{scanCode(NamedKey::Left)}, RIGHT{scanCode(NamedKey::Right)};
constexpr Extended ALT_V{altScanCode('v')};
constexpr Extended ALT_U{altScanCode('u')};
constexpr Extended CTRL_UP{scanCode(NamedKey::Up, ShiftKey::Ctrl)};
constexpr Extended CTRL_DOWN{scanCode(NamedKey::Down, ShiftKey::Ctrl)};
constexpr std::string_view ESC = "\x1b";

// One row an action, in the order the help lists them.
// clang-format off
constexpr KeyBinding KEY_TABLE[] = {
    {Action::Quit, "q", "q"}, {Action::Quit, "Q", "Q"}, {Action::Quit, ":q", ":q"},
        {Action::Quit, "ZZ", "ZZ"}, {Action::Quit, ESC, "Esc"},
    {Action::PageDown, " ", "Space"}, {Action::PageDown, "f", "f"},
        {Action::PageDown, "\x06", "^F"}, {Action::PageDown, "\x16", "^V"},
        {Action::PageDown, "z", "z"}, {Action::PageDown, PGDN, "PgDn"},
    {Action::PageUp, "b", "b"}, {Action::PageUp, "\x02", "^B"},
        {Action::PageUp, ALT_V, "Alt-v"}, {Action::PageUp, "w", "w"},
        {Action::PageUp, PGUP, "PgUp"},
    {Action::LineDown, "\r", "Enter"}, {Action::LineDown, "j", "j"},
        {Action::LineDown, "e", "e"}, {Action::LineDown, "\x0e", "^N"},
        {Action::LineDown, "\x05", "^E"}, {Action::LineDown, DOWN, "Down"},
    {Action::LineUp, "k", "k"}, {Action::LineUp, "y", "y"},
        {Action::LineUp, "\x10", "^P"}, {Action::LineUp, "\x19", "^Y"},
        {Action::LineUp, UP, "Up"},
    {Action::ThreeDown, CTRL_DOWN, "Ctrl-Down, wheel"},
    {Action::ThreeUp, CTRL_UP, "Ctrl-Up, wheel"},
    {Action::HalfDown, "d", "d"}, {Action::HalfDown, "\x04", "^D"},
    {Action::HalfUp, "u", "u"}, {Action::HalfUp, "\x15", "^U"},
    {Action::First, "g", "g"}, {Action::First, "<", "<"},
        {Action::First, HOME, "Home"},
    {Action::Last, "G", "G"}, {Action::Last, ">", ">"}, {Action::Last, END, "End"},
    {Action::Percent, "%", "N%"},
    {Action::Follow, "F", "F"},
    {Action::SetMark, "m", "m<letter>"},
    {Action::GoToMark, "'", "'<letter>"},
    {Action::Left, LEFT, "Left"},
    {Action::Right, RIGHT, "Right"},
    {Action::LeftEnd, "\x1b{", "ESC-{"},
    {Action::RightEnd, "\x1b}", "ESC-}"},
    {Action::LeftColumn, "\x1b(", "ESC-("},
    {Action::RightColumn, "\x1b)", "ESC-)"},
    {Action::ChopLines, "-S", "-S"},
    {Action::LineNumbers, "-N", "-N"},
    {Action::SearchForward, "/", "/"},
    {Action::SearchBackward, "?", "?"},
    {Action::RepeatSearch, "n", "n"},
    {Action::RepeatSearchBack, "N", "N"},
    {Action::NoHighlight, ALT_U, "ESC-u"},
    {Action::NextFile, ":n", ":n"},
    {Action::PreviousFile, ":p", ":p"},
    {Action::FirstFile, ":x", ":x"},
    {Action::Examine, ":e", ":e"},
    {Action::FileInfo, "=", "="}, {Action::FileInfo, "\x07", "^G"},
        {Action::FileInfo, ":f", ":f"},
    {Action::Filter, "&", "&"},
    {Action::Edit, "v", "v"},
    {Action::Repaint, "r", "r"}, {Action::Repaint, "\x0c", "^L"},
    {Action::Help, "h", "h"},
    {Action::Interrupt, "\x03", "^C"},
    {Action::Suspend, "\x1a", "^Z"},
};
// clang-format on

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
    case Action::ThreeDown:
      return "forward three lines";
    case Action::ThreeUp:
      return "back three lines";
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
      return "left half a window (N columns), chopped";
    case Action::Right:
      return "right half a window (N columns), chopped";
    case Action::LeftEnd:
      return "back to the first column";
    case Action::RightEnd:
      return "to the end of the longest line shown";
    case Action::LeftColumn:
      return "left one column (N columns)";
    case Action::RightColumn:
      return "right one column (N columns)";
    case Action::ChopLines:
      return "chop long lines, or wrap them again";
    case Action::LineNumbers:
      return "show line numbers, or hide them";
    case Action::SearchForward:
      return "search forward for a pattern";
    case Action::SearchBackward:
      return "search backward for a pattern";
    case Action::RepeatSearch:
      return "repeat the search";
    case Action::RepeatSearchBack:
      return "repeat the search, the other way";
    case Action::NoHighlight:
      return "matches shown plain, or highlighted again";
    case Action::NextFile:
      return "the next file named (N: the Nth next)";
    case Action::PreviousFile:
      return "the previous file named";
    case Action::FirstFile:
      return "the first file named";
    case Action::Examine:
      return "another file, by its name";
    case Action::FileInfo:
      return "the file's name, lines, bytes, percent";
    case Action::Help:
      return "this help";
    case Action::Interrupt:
      return "stop following, reading a pipe, or a search";
    case Action::Suspend:
      return "suspend, back to the shell (fg returns)";
    case Action::Follow:
      return "follow the end as it grows (^C stops)";
    case Action::Filter:
      return "only lines that match (& alone: all)";
    case Action::SetMark:
      return "mark the top line with a letter";
    case Action::GoToMark:
      return "back to a mark ('': before the last jump)";
    case Action::Edit:
      return "edit the file ($VISUAL, $EDITOR, vi)";
    case Action::Repaint:
      return "repaint the screen";
  }
  return "";
}

std::optional<Action> actionOf(std::string_view key) {
  for (const KeyBinding& binding : KEY_TABLE) {
    if (binding.keys == key) return binding.action;
  }
  return std::nullopt;
}

bool stopsWork(std::string_view key) { return key == ESC || actionOf(key) == Action::Interrupt; }

void KeyReader::reset() {
  typed_.clear();
  digits_ = 0;
}

KeyReader::Result KeyReader::feed(std::string_view key) {
  const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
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
  reset();
  return Result::Refused;
}

}  // namespace orlimba::pager
