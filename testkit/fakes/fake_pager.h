#pragma once
// The Linux viewer's outside, in memory and on one fake clock: a window that keeps what it
// was shown, keys and text that arrive at scripted times, and waits that move the clock to
// the next arrival (a wait with nothing left to come fails the test: it would block for ever).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "seam/grid_display.h"
#include "seam/key_source.h"
#include "seam/text_source.h"

namespace orlimba::fakes {

using PagerClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct FakeTime {
  PagerClock::time_point now{};
  milliseconds elapsed() const {
    return std::chrono::duration_cast<milliseconds>(now.time_since_epoch());
  }
};

class FakeGridDisplay : public GridDisplay {
 public:
  GridSize shownSize{25, 80};
  uint8_t mode = 3;
  int enters = 0;
  bool mouse = false;
  int presents = 0;
  int bells = 0;
  ScreenGrid shown;
  ScreenGrid firstShown;  // the first frame presented
  milliseconds firstPresentAt{-1};
  const FakeTime* time = nullptr;

  // From that time on the window has that size.
  void resizeAt(milliseconds at, GridSize size) { resizes.push_back({at, size}); }
  std::deque<std::pair<milliseconds, GridSize>> resizes;

  GridSize size() override {
    while (time && !resizes.empty() && resizes.front().first <= time->elapsed()) {
      shownSize = resizes.front().second;
      resizes.pop_front();
    }
    return shownSize;
  }
  uint8_t videoMode() override { return mode; }
  void enter(bool withMouse) override {
    ++enters;
    mouse = withMouse;
  }
  void present(const ScreenGrid& grid) override {
    if (presents == 0) firstShown = grid;
    if (presents++ == 0 && time) firstPresentAt = time->elapsed();
    shown = grid;
    checkMarks(grid);
  }

  // Frames that a renderer trusting the grid's marks would show wrong: it keeps the last
  // frame, moves it as the grid notes, and takes only the rows marked anew.
  int framesMarkedWrong = 0;
  void bell() override { ++bells; }
  void repaint() override { ++repaints; }
  int repaints = 0;

  void checkMarks(const ScreenGrid& grid) {
    const uint64_t frame = grid.frameNumber();
    const bool skipped = frame != trustedFrame_ && frame != trustedFrame_ + 1;
    if (frame != trustedFrame_ && !skipped && !grid.allMarked() && trusted_.rows == grid.rows &&
        trusted_.columns == grid.columns) {
      const ScreenGrid::Scroll& scroll = grid.scroll();
      if (scroll.by != 0) trusted_.moveRows(scroll.top, scroll.bottom, scroll.by);
      for (int r = 1; r <= grid.rows && grid.columns > 0; ++r) {
        if (grid.rowMarked(r)) std::copy_n(&grid.at(r, 1), grid.columns, &trusted_.at(r, 1));
      }
      trusted_.cursorRow = grid.cursorRow;
      trusted_.cursorColumn = grid.cursorColumn;
      trusted_.cursorVisible = grid.cursorVisible;
    } else if (frame != trustedFrame_) {
      trusted_ = grid;
    }
    if (!(trusted_ == grid)) ++framesMarkedWrong;
    trusted_ = grid;
    trustedFrame_ = frame;
  }
  ScreenGrid trusted_;
  uint64_t trustedFrame_ = static_cast<uint64_t>(-1);

  // The row's characters, one a column (a wide character's right half left out).
  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= shown.columns; ++c) {
      const char32_t ch = shown.at(r, c).ch;
      if (ch == 0) continue;
      if (ch < 0x80) {
        text += static_cast<char>(ch);
      } else {
        text += "\xE2\x80\xA2";  // any other character: a bullet, for the failure messages
      }
    }
    return text;
  }
  std::string trimmedRow(int r) const {
    std::string text = row(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

// Bytes that arrive at their times, then an end (or none: a writer that stays silent).
class TimedTextSource : public TextSource {
 public:
  struct Arrival {
    milliseconds at;
    std::string bytes;
  };
  explicit TimedTextSource(const FakeTime& time) : time_(time) {}

  void arrive(milliseconds at, std::string bytes) { arrivals_.push_back({at, std::move(bytes)}); }
  void endAt(milliseconds at) { endAt_ = at; }
  // At that time the bytes are cut to size (a file truncated), before what arrives then.
  void cutAt(milliseconds at, size_t size) { cuts_.push_back({at, size}); }
  void failAt(milliseconds at, std::string why) {
    failAt_ = at;
    problem_ = std::move(why);
  }
  bool stopped() const { return stopped_; }
  int takes = 0;

  // When something new is due after now, if anything is.
  std::optional<milliseconds> nextEvent() const {
    if (!cuts_.empty()) return cuts_.front().first;
    if (stopped_ || done_) return std::nullopt;
    if (!arrivals_.empty()) return arrivals_.front().at;
    if (endAt_ && *endAt_ > time_.elapsed()) return endAt_;
    if (failAt_ && *failAt_ > time_.elapsed()) return failAt_;
    return std::nullopt;
  }

  std::string_view bytes() const override { return bytes_; }
  Take take(size_t budget) override {
    ++takes;
    if (!cuts_.empty() && cuts_.front().first <= time_.elapsed()) {
      bytes_.resize(std::min(bytes_.size(), cuts_.front().second));
      cuts_.pop_front();
      return Take::More;
    }
    if (stopped_ || done_) return Take::End;
    if (failAt_ && *failAt_ <= time_.elapsed()) {
      done_ = true;
      return Take::Failed;
    }
    size_t taken = 0;
    while (!arrivals_.empty() && arrivals_.front().at <= time_.elapsed() && taken < budget) {
      Arrival& next = arrivals_.front();
      const size_t n = std::min(budget - taken, next.bytes.size());
      bytes_ += next.bytes.substr(0, n);
      next.bytes.erase(0, n);
      taken += n;
      if (next.bytes.empty()) arrivals_.pop_front();
    }
    if (taken > 0) return Take::More;
    if (arrivals_.empty() && endAt_ && *endAt_ <= time_.elapsed()) {
      done_ = true;
      return Take::End;
    }
    return Take::Nothing;
  }
  void stop() override { stopped_ = true; }
  const std::string& problem() const override { return problem_; }

 private:
  const FakeTime& time_;
  std::string bytes_;
  std::deque<Arrival> arrivals_;
  std::deque<std::pair<milliseconds, size_t>> cuts_;
  std::optional<milliseconds> endAt_, failAt_;
  bool stopped_ = false;
  bool done_ = false;
  std::string problem_;
};

// Keys typed at their times. Once all are taken the keys end, as redirected input does.
// A look without a wait (a limit of 0) takes a millisecond: the work between two looks.
class FakePagerKeys : public KeySource {
 public:
  FakePagerKeys(FakeTime& time, const TimedTextSource* source) : time_(time), source_(source) {}
  void press(milliseconds at, std::string key) { keys_.push_back({at, std::move(key)}); }
  void press(std::string key) { press(milliseconds{0}, std::move(key)); }
  // When the last key is typed.
  milliseconds lastAt() const { return keys_.empty() ? milliseconds{0} : keys_.back().at; }
  int blockingWaits = 0;  // waits with no limit
  int timedWaits = 0;     // waits with a limit above 0

  Poll poll(std::string& key) override {
    if (keys_.empty()) return Poll::End;
    if (keys_.front().at > time_.elapsed()) return Poll::Nothing;
    key = std::move(keys_.front().key);
    keys_.pop_front();
    return Poll::Key;
  }
  void wait() override {
    ++blockingWaits;
    const auto next = nextEvent();
    if (!next) throw std::runtime_error("the viewer waits for ever");
    advanceTo(*next);
  }
  void waitAtMost(milliseconds limit) override {
    if (limit <= milliseconds{0}) {  // a look between two slices of work
      advanceTo(time_.elapsed() + milliseconds{1});
      return;
    }
    ++timedWaits;
    const milliseconds until = time_.elapsed() + limit;
    advanceTo(std::min(until, nextEvent().value_or(until)));
  }
  void discardTypedAhead() override {}

 private:
  struct Typed {
    milliseconds at;
    std::string key;
  };
  std::optional<milliseconds> nextEvent() const {
    std::optional<milliseconds> next;
    if (!keys_.empty()) next = keys_.front().at;
    if (source_) {
      if (const auto arrival = source_->nextEvent())
        next = next ? std::min(*next, *arrival) : arrival;
    }
    return next;
  }
  void advanceTo(milliseconds at) {
    if (at > time_.elapsed()) time_.now = PagerClock::time_point(at);
  }
  FakeTime& time_;
  const TimedTextSource* source_;
  std::deque<Typed> keys_;
};

}  // namespace orlimba::fakes
