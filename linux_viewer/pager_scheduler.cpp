/*
 * Decides when the window is painted and how long the loop sleeps, from flags that the loop's
 * phases leave behind. paintDue reads them, painted clears those that asked for the paint, and
 * wait takes its limit from what is still pending. The time is passed in by the caller.
 */
#include "linux_viewer/pager_scheduler.h"

#include <algorithm>

namespace orlimba::pager {

namespace {

using std::chrono::milliseconds;

// Progress that no key asked for is shown this often.
constexpr milliseconds PROGRESS_EVERY{100};

// Rounds up so that a wait does not end just short of its due time: 12.4 ms left gives 13, and an
// overdue -30 gives 1.
milliseconds atLeastOne(std::chrono::steady_clock::duration left) {
  return std::max(milliseconds{1}, std::chrono::ceil<milliseconds>(left));
}

}  // namespace

void Scheduler::tookMore(bool more, Clock::time_point now) {
  tookMore_ = more;
  if (!more) return;
  lastArrival_ = now;
  progress_ = true;
}

void Scheduler::settle(bool settled) {
  // Only the change to settled asks for a paint; repeated calls with true do not.
  if (settled && !settled_) dirty_ = true;
  settled_ = settled;
}

bool Scheduler::paintDue(Clock::time_point now, bool firstScreenFull, bool ended) {
  if (!shown_ && (ended || now - lastArrival_ >= FIRST_SCREEN_PAUSE || firstScreenFull))
    shown_ = true;
  return shown_ && (dirty_ || (progress_ && now - lastPaint_ >= PROGRESS_EVERY));
}

void Scheduler::painted(Clock::time_point now) {
  lastPaint_ = now;
  dirty_ = progress_ = false;
}

bool Scheduler::showAgain() {
  const bool again = shown_ && woke_;
  woke_ = false;
  return again;
}

void Scheduler::wait(KeySource& keys, Clock::time_point now, bool busy, bool polling) {
  if (busy || tookMore_) {
    keys.waitAtMost(milliseconds{0});
  } else if (!shown_) {
    keys.waitAtMost(atLeastOne(FIRST_SCREEN_PAUSE - (now - lastArrival_)));
  } else if (progress_) {
    keys.waitAtMost(atLeastOne(PROGRESS_EVERY - (now - lastPaint_)));
  } else if (polling) {
    keys.waitAtMost(POLL_EVERY);
    woke_ = true;
  } else {
    keys.wait();
    woke_ = true;
  }
}

}  // namespace orlimba::pager
