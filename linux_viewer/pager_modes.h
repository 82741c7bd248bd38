#pragma once
// The modes of the Linux viewer's loop, each with its own state: viewing (keys are
// commands), the search prompt being typed, the help screen, and working (a search, or a
// line number the count has still to reach), while which keys wait.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "linux_viewer/search.h"

namespace orlimba::pager {

enum class Mode { Viewing, Prompt, Help, Working };

// The prompt at the bottom bar: a pattern typed for a search forward (/) or back (?).
class PromptMode {
 public:
  enum class Outcome { Typing, Cancelled, Entered, Refused };
  void open(Search::Direction direction);
  // The filter's prompt (&): Enter with nothing typed is entered too (all lines again).
  void openFilter();
  bool forFilter() const { return filter_; }
  // The prompt for a file's name (:e).
  void openExamine();
  bool forExamine() const { return examine_; }
  bool isOpen() const { return open_; }
  // Esc or Ctrl-C cancels, Enter enters, Backspace takes a character back (and on an empty
  // line closes the prompt), a character is typed; any other key is refused.
  Outcome feed(const std::string& key);
  Search::Direction direction() const { return direction_; }
  // The bar's text: "/" or "?" and what is typed.
  std::string barText() const;
  // What was typed, once entered; the prompt is closed.
  std::string take();

 private:
  bool open_ = false;
  Search::Direction direction_ = Search::Direction::Forward;
  bool filter_ = false;
  bool examine_ = false;
  std::string text_;
};

// The help screen, drawn from the key table, and its first row shown.
class HelpMode {
 public:
  void open() {
    open_ = true;
    top_ = 0;
  }
  bool isOpen() const { return open_; }
  // It moves as the text does, and closes on q or the help key again; false: a key it
  // refuses.
  bool feed(const std::string& key, int textRows);
  int top() const { return top_; }

 private:
  bool open_ = false;
  int top_ = 0;
};

// A search running in slices, a line number the count has still to reach, or the start of
// a long line that a jump lands in, looked for. Keys typed
// meanwhile wait for it, up to a limit; Esc or Ctrl-C stops it and drops them.
class WorkingMode {
 public:
  std::unique_ptr<Search> search;
  std::optional<uint64_t> goingTo;  // the line, from 0
  std::optional<size_t> placing;    // an offset whose line's start is being looked for

  bool active() const { return search || goingTo || placing; }
  enum class Outcome { Stopped, Quit, Waits, Refused };
  Outcome feed(const std::string& key);
  // The next key that waited, once the work is done; false when none waits.
  bool nextKeyAhead(std::string& key);
  bool keysWaiting() const { return !keysAhead_.empty(); }

 private:
  std::deque<std::string> keysAhead_;
};

}  // namespace orlimba::pager
