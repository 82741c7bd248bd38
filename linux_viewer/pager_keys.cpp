/*
 * Turns key strings into pager commands by looking them up in one static table that also supplies
 * the help's key names. KeyReader::feed gathers a count and then a run of keys in one string
 * across calls, until the run equals a row, could still grow into one, or fits none. On Done the
 * caller reads command(), which the next Done overwrites. The plain lookups beside it, actionOf
 * and stopsWork, keep no state, so callers can ask about a key without disturbing a half-typed
 * command.
 */
#include "linux_viewer/pager_keys.h"

#include <utility>

#include "seam/pc_keys.h"

namespace orlimba::pager {

namespace {

// A PC key string, NUL and the scan code, kept for the table's views.
struct Extended {
  // The views handed out point into this array, so an Extended has to outlive them; the
  // namespace-scope constants below do.
  char bytes[2];
  // The cast is needed because braces refuse a narrowing from uint8_t; a code above 127 keeps its
  // bits even where char is signed.
  constexpr explicit Extended(uint8_t code) : bytes{'\0', static_cast<char>(code)} {}
  // The length is given outright because the first byte is NUL: a view built from the pointer
  // alone would be empty.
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
// Esc is a whole binding and also the first byte of rows such as "\x1b{". As feed takes an exact
// match at once, those rows are reached when both characters come as one key string, not as Esc
// and then "{".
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

// What the help screen says each action does.
constexpr std::pair<Action, std::string_view> DESCRIPTIONS[] = {
    {Action::Quit, "quit"},
    {Action::PageDown, "forward one window"},
    {Action::PageUp, "back one window"},
    {Action::LineDown, "forward one line (N lines)"},
    {Action::LineUp, "back one line (N lines)"},
    {Action::ThreeDown, "forward three lines"},
    {Action::ThreeUp, "back three lines"},
    {Action::HalfDown, "forward half a window"},
    {Action::HalfUp, "back half a window"},
    {Action::First, "first line (N g: line N)"},
    {Action::Last, "last line (N G: line N)"},
    {Action::Percent, "N percent into the file"},
    {Action::Left, "left half a window (N columns), chopped"},
    {Action::Right, "right half a window (N columns), chopped"},
    {Action::LeftEnd, "back to the first column"},
    {Action::RightEnd, "to the end of the longest line shown"},
    {Action::LeftColumn, "left one column (N columns)"},
    {Action::RightColumn, "right one column (N columns)"},
    {Action::ChopLines, "chop long lines, or wrap them again"},
    {Action::LineNumbers, "show line numbers, or hide them"},
    {Action::SearchForward, "search forward for a pattern"},
    {Action::SearchBackward, "search backward for a pattern"},
    {Action::RepeatSearch, "repeat the search"},
    {Action::RepeatSearchBack, "repeat the search, the other way"},
    {Action::NoHighlight, "matches shown plain, or highlighted again"},
    {Action::NextFile, "the next file named (N: the Nth next)"},
    {Action::PreviousFile, "the previous file named"},
    {Action::FirstFile, "the first file named"},
    {Action::Examine, "another file, by its name"},
    {Action::FileInfo, "the file's name, lines, bytes, percent"},
    {Action::Help, "this help"},
    {Action::Interrupt, "stop following, reading a pipe, or a search"},
    {Action::Suspend, "suspend, back to the shell (fg returns)"},
    {Action::Follow, "follow the end as it grows (^C stops)"},
    {Action::Filter, "only lines that match (& alone: all)"},
    {Action::SetMark, "mark the top line with a letter"},
    {Action::GoToMark, "back to a mark ('': before the last jump)"},
    {Action::Edit, "edit the file ($VISUAL, $EDITOR, vi)"},
    {Action::Repaint, "repaint the screen"},
};

// Fifteen nines stay far below the long long maximum of about 9.2e18, so std::stoll in feed cannot
// throw for range.
constexpr size_t MAX_COUNT_DIGITS = 15;

}  // namespace

std::span<const KeyBinding> keyTable() { return KEY_TABLE; }

// Searched by action, since the descriptions stand in a different order from the enum; an action
// without a row gets an empty text.
std::string_view describe(Action action) {
  for (const auto& [described, text] : DESCRIPTIONS) {
    if (described == action) return text;
  }
  return "";
}

// Compares the whole string, case included: "f" is PageDown and "F" is Follow, while ":" or a
// digit alone gives nullopt.
std::optional<Action> actionOf(std::string_view key) {
  for (const KeyBinding& binding : KEY_TABLE) {
    if (binding.keys == key) return binding.action;
  }
  return std::nullopt;
}

// Esc has to be named here because its row in the table says Quit; an unbound key gives nullopt,
// which equals no action.
bool stopsWork(std::string_view key) { return key == ESC || actionOf(key) == Action::Interrupt; }

// Both go together, since digits_ is an index into typed_. command_ stays, so it can still be read
// after feed has reset on Done.
void KeyReader::reset() {
  typed_.clear();
  digits_ = 0;
}

// The first digits_ characters of typed_ are the count and the rest is the run. Typing 5, ":" and
// "n" leaves "5:" pending, then matches ":n" and gives NextFile with count 5.
KeyReader::Result KeyReader::feed(std::string_view key) {
  const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
  // A digit belongs to the count just while no run has begun; after ":" it joins the run, and ":5"
  // is refused.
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
      // Without digits the count stays empty, which callers can tell from a typed 0; std::stoll
      // would also throw on an empty string.
      if (digits_ > 0) count = std::stoll(typed_.substr(0, digits_));
      command_ = {binding.action, count};
      reset();
      return Result::Done;
    }
    // No early exit here: a later row may still match exactly, and that wins over waiting for a
    // longer run.
    if (binding.keys.size() > run.size() && binding.keys.starts_with(run)) prefix = true;
  }
  if (prefix) {
    typed_ += key;
    return Result::Pending;
  }
  // The count, the run and the refused key are all dropped: after ":" a "g" is refused and not
  // tried again as First.
  reset();
  return Result::Refused;
}

}  // namespace orlimba::pager
