#pragma once
// The keyboard, or standard input when that is not the console.

#include <chrono>
#include <string>

namespace orlimba {

class KeySource {
 public:
  enum class Poll {
    Nothing,  // no key waiting (or one that gives no code)
    Key,      // a key: one character, NUL and the PC scan code, or Esc and a character
              // (Alt with one the PC has no code for)
    End,      // redirected standard input has run out (or the terminal is gone)
  };
  virtual ~KeySource() = default;
  // Never waits.
  virtual Poll poll(std::string& key) = 0;
  // Blocks until poll may find something new: a key, the end, or a pending Esc maturing.
  virtual void wait() = 0;
  // The same, for at most limit (0: only a look). Both also end when text being read has
  // more for the Linux viewer, where the host watches its descriptor. A source that cannot
  // time its wait (the PC's, which never asks) blocks as wait() does.
  virtual void waitAtMost(std::chrono::milliseconds /*limit*/) { wait(); }
  // Drops every key already typed.
  virtual void discardTypedAhead() = 0;
};

}  // namespace orlimba
