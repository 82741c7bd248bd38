#pragma once
// The Linux viewer's keys: one table of less's default keys and the PC's, from which both
// the reading of keys and the help screen come. Pure: key strings in, commands out.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orlimba::pager {

enum class Action {
  Quit,
  PageDown,
  PageUp,
  LineDown,
  LineUp,
  ThreeDown,  // Ctrl+Down, and the mouse wheel (--mouse)
  ThreeUp,
  HalfDown,
  HalfUp,
  First,  // with a count: that line
  Last,   // with a count: that line
  Percent,
  Left,  // with a count: that many columns, and the step of those that follow
  Right,
  LeftEnd,      // ESC-{: column 0
  RightEnd,     // ESC-}: the end of the longest line shown
  LeftColumn,   // ESC-(: one column (N columns)
  RightColumn,  // ESC-)
  ChopLines,    // -S: long lines chopped, or wrapped again
  LineNumbers,  // -N: line numbers shown, or hidden again
  SearchForward,
  SearchBackward,
  RepeatSearch,
  RepeatSearchBack,
  NoHighlight,   // ESC-u: the matches shown plain, or highlighted again
  NextFile,      // :n
  PreviousFile,  // :p
  FirstFile,     // :x
  Examine,       // :e: another file, by name
  FileInfo,      // =, ^G, :f: the file's name, place and size in the bar
  Help,
  Interrupt,  // Ctrl-C: stops the reading or a search
  Suspend,    // Ctrl-Z: the shell's screen until fg
  Follow,     // F: the end, kept there while the text grows, until ^C
  Filter,     // &: only the lines that match a pattern
  SetMark,    // m and a letter
  GoToMark,   // ' and a letter; '' where the last jump started
  Edit,       // v: the editor at the top line
  Repaint,    // r, ^L
};

// One key, or a run of keys typed one after another (":q"), and the name the help shows.
// Keys are the key source's strings: one character, NUL and the PC scan code, or Esc and
// the character typed with it (Alt with a character the PC has no code for).
struct KeyBinding {
  Action action;
  std::string_view keys;
  std::string_view name;
};

// Every key the viewer knows, grouped by action in the order the help screen lists them.
std::span<const KeyBinding> keyTable();

// What the help screen says an action does.
std::string_view describe(Action action);

// The action a key alone is bound to (no count, no run of keys): what the modes that read
// keys of their own ask of the table.
std::optional<Action> actionOf(std::string_view key);

// Whether a key stops what is under way (a search, a count, a prompt, a mark's letter): the
// keys of Ctrl-C's interrupt, and Esc, which otherwise quits.
bool stopsWork(std::string_view key);

struct Command {
  Action action;
  std::optional<long long> count;  // the number typed before the key, if any
};

// Reads keys one at a time into commands: digits make a count, a key that begins a run
// (':' of ":q") waits for the next, and a key that fits no binding is refused (a beep).
class KeyReader {
 public:
  enum class Result { Pending, Done, Refused };
  Result feed(std::string_view key);
  // The command of the last Done.
  const Command& command() const { return command_; }
  // Forgets a half-typed run and count.
  void reset();
  // What has been typed of a run or a count, for the bar.
  const std::string& pending() const { return typed_; }

 private:
  std::string typed_;  // the count's digits, then the keys of a run so far
  size_t digits_ = 0;
  Command command_{Action::Quit, std::nullopt};
};

}  // namespace orlimba::pager
