#pragma once
// When the Linux viewer's loop paints and how long it waits. The loop runs its phases in
// turn: read what has come, take the keys, a slice of the search and the count, paint if a
// paint is due, wait. This holds what those phases tell each other: whether the window has
// changed, whether progress waits to be shown, whether the first screen is up.

#include <chrono>

#include "linux_viewer/document.h"
#include "seam/key_source.h"

namespace orlimba::pager {

// How long a pipe may pause before the first screen is shown with what has come.
inline constexpr std::chrono::milliseconds FIRST_SCREEN_PAUSE{100};

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Scheduler(Clock::time_point start) : lastArrival_(start) {}

  // Read: whether the take found more (there may be more at once), and when.
  void tookMore(bool more, Clock::time_point now);
  // A key, or anything else that changed what the window shows.
  void changed() { dirty_ = true; }
  // Progress that no key asked for (the counter, a pipe's new lines), shown now and then.
  void progressed() { progress_ = true; }
  // A key shows the window at once, whatever has come.
  void show() { shown_ = true; }
  // All read and counted: its first time is shown at once.
  void settle(bool settled);

  // Paint: whether the window is to be painted now. The first screen waits until the
  // window is full, the input ends, or it pauses (firstScreenFull tells the first).
  bool paintDue(Clock::time_point now, bool firstScreenFull, bool ended);
  void painted(Clock::time_point now);
  // Whether the window is to be shown again as it is, after a wait that something ended
  // (the display sends nothing unless the terminal lost it); asked once a loop.
  bool showAgain();

  // Wait: not at all while work is left (busy), until the first screen is due, until
  // progress is due to be shown, or else for as long as nothing happens (blocked in the
  // kernel).
  // polling: no longer than POLL_EVERY either (a file followed, which nothing signals).
  void wait(KeySource& keys, Clock::time_point now, bool busy, bool polling = false);
  static constexpr std::chrono::milliseconds POLL_EVERY{50};

 private:
  bool shown_ = false;     // the first screen is up
  bool dirty_ = true;      // something changed what the window shows
  bool progress_ = false;  // progress waits to be shown
  bool settled_ = false;   // all read and counted, as last shown
  bool tookMore_ = false;  // the last take found more: there may be more at once
  bool woke_ = false;      // a wait for as long as nothing happens has ended
  Clock::time_point lastArrival_;
  Clock::time_point lastPaint_{};
};

}  // namespace orlimba::pager
