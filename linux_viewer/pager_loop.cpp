#include "linux_viewer/pager_loop.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "linux_viewer/document.h"
#include "linux_viewer/filter.h"
#include "linux_viewer/kept_rows.h"
#include "linux_viewer/marks.h"
#include "linux_viewer/pager_keys.h"
#include "linux_viewer/pager_modes.h"
#include "linux_viewer/pager_screen.h"
#include "linux_viewer/search.h"

namespace orlimba::pager {

namespace {

using Clock = std::chrono::steady_clock;

// What one slice of work between two looks at the keys may take.
constexpr size_t READ_BUDGET = 1 << 20;
constexpr size_t COUNT_BUDGET = 4 << 20;
constexpr size_t SEARCH_BUDGET = 4 << 20;
constexpr size_t FILTER_BUDGET = 4 << 20;
// A new filter's first slice: its first lines on the screen at once, then slices that grow.
constexpr size_t FIRST_FILTER_SLICE = 64 << 10;

constexpr std::string_view NOT_FOUND = "Pattern not found";

class Pager {
 public:
  explicit Pager(const PagerSetup& setup)
      : setup_(setup),
        document_(setup.source),
        looks_(pcLooks(!setup.colours || setup.display.videoMode() == 7, setup.terminalText)),
        scheduler_(setup.now()) {
    looks_.wideCells = setup.wideCells;
    following_ = stickToEnd_ = setup.settings.follow;
  }

  PagerEnd run();

 private:
  // The loop's phases, in the order it runs them.
  void read();
  void takeSize();
  // Every key waiting; false when one ends the viewer.
  bool takeKeys();
  // A slice of the search and the count, so that the next key is answered soon; true while
  // the count has more to do at once.
  bool work();
  void paintIfDue(Clock::time_point now);

  Mode mode() const;
  int textRows() const { return textRowsOf(size_.rows); }
  int columns() const { return std::max(size_.columns, 1); }
  size_t lastTop() const;
  size_t down(size_t from, long long lines) const;
  size_t up(size_t from, long long lines) const;
  void moveTo(size_t top) { top_ = std::min(top, lastTop()); }
  ShownLines shown() const { return {document_, filter_.get()}; }
  // The shown line at or after offset's line: what a move to a place in the file lands on.
  size_t shownFrom(size_t offset) const { return shown().from(offset).value_or(offset); }
  // A jump (g, G, %, a search, a mark): '' comes back to where it left.
  void jumpTo(size_t top) {
    marks_.jumpFrom(top_);
    moveTo(top);
  }

  // One key, by the mode; false when it ends the viewer.
  bool onKey(const std::string& key);
  bool onViewingKey(const std::string& key);
  bool onCommand(const Command& command);
  // F, &, marks, v and r; false for any other command.
  bool onFeatureCommand(const Command& command);
  void onMarkLetter(const std::string& key);
  void edit();
  void enterFilter(const std::string& text);
  // A slice of the filter's scan; the window follows what it finds.
  void stepFilter();
  // While the window keeps to the end: F, or End on a text still coming.
  void keepToEnd();
  void onMoveCommand(const Command& command);
  // Half a window left or right; right only while a row goes on past the window.
  void moveSideways(bool right);
  // The prompt for a new pattern, or the last one again (n the same way, N the other).
  void onSearchCommand(Action action);
  void onPromptKey(const std::string& key);
  void enterPattern(Search::Direction direction, const std::string& text);
  bool onWorkingKey(const std::string& key);
  // Goes to the line working_.goingTo once the index knows where it starts.
  void goToLine();
  void startSearch(Search::Direction direction);
  void stepSearch();
  void stopReading();
  void beep() { setup_.display.bell(); }
  // Reading that failed ends with its problem and a status that says so.
  PagerEnd end() const { return {problem_.empty() ? 0 : 1, problem_}; }

  RowLaying rowLaying() const;
  // The window's rows from the top line, laid as they come into it.
  std::span<const TextRow> windowRows();
  bool anyRowGoesOn();
  // The first screen waits no longer once it is as full as it gets for now.
  bool firstScreenFull() const;
  Bar bar() const;
  void paint();

  const PagerSetup& setup_;
  Document document_;
  Looks looks_;
  GridSize size_;
  ScreenGrid grid_;
  KeyReader reader_;
  Scheduler scheduler_;
  PromptMode prompt_;
  HelpMode help_;
  WorkingMode working_;
  KeptRows keptRows_;
  Painter painter_;

  size_t top_ = 0;     // the start of the line on the top row
  size_t column_ = 0;  // the sideways offset
  std::string message_;
  std::unique_ptr<Pattern> pattern_;
  unsigned patternNumber_ = 0;  // a new one for each pattern set
  Search::Direction lastDirection_ = Search::Direction::Forward;
  std::string problem_;

  std::unique_ptr<Pattern> filterPattern_;
  std::unique_ptr<Filter> filter_;      // with filterPattern_: only the lines it keeps are shown
  unsigned filterNumber_ = 0;           // a new one for each filter set
  size_t filterSlice_ = FILTER_BUDGET;  // the next slice of its scan
  std::optional<size_t> filterFrom_;    // the top the filter looks for its first line from
  bool windowShort_ = false;            // the last paint had rows left over
  bool following_ = false;              // F, +F: the counter says so, ^C stops it
  bool stickToEnd_ = false;             // the window goes on to the end as the text grows
  Marks marks_;
  std::optional<Action> letterFor_;  // m or ': the next key is the letter
};

Mode Pager::mode() const {
  if (working_.active()) return Mode::Working;
  if (prompt_.isOpen()) return Mode::Prompt;
  if (help_.isOpen()) return Mode::Help;
  return Mode::Viewing;
}

size_t Pager::lastTop() const {
  // The top that shows the last line on the bottom row.
  const std::optional<size_t> last = shown().last();
  if (!last) return top_;
  return up(*last, std::max(textRows() - 1, 0));
}

size_t Pager::down(size_t from, long long lines) const {
  const size_t last = lastTop();
  for (long long i = 0; i < lines && from < last; ++i) {
    const auto next = shown().next(from);
    if (!next) break;
    from = *next;
  }
  return from;
}

size_t Pager::up(size_t from, long long lines) const {
  for (long long i = 0; i < lines; ++i) {
    const auto previous = shown().previous(from);
    if (!previous) break;
    from = *previous;
  }
  return from;
}

void Pager::read() {
  const TextSource::Take took = document_.take(READ_BUDGET);
  scheduler_.tookMore(took == TextSource::Take::More, setup_.now());
  if (took == TextSource::Take::More) {
    // A file cut short: the top may now be past its end.
    if (document_.shrank()) top_ = document_.lineStartBefore(top_);
    keepToEnd();
  } else if (took == TextSource::Take::Failed && problem_.empty()) {
    problem_ = setup_.source.problem();
    message_ = problem_;
    scheduler_.changed();
  }
}

void Pager::keepToEnd() {
  // End on a text still coming stays at the end until it ends; F until ^C or a key.
  if (stickToEnd_ && !following_ && document_.ended()) stickToEnd_ = false;
  if (!stickToEnd_) return;
  moveTo(lastTop());
  scheduler_.changed();
}

void Pager::stopReading() {
  document_.stop();
  scheduler_.changed();
}

bool Pager::firstScreenFull() const {
  // Full: a line past the window's last row has begun. Asked of the index, which has
  // looked at each byte once, so that a long first line is not scanned again and again.
  // Or as full as it gets for now: the line arriving is longer than a row reads of it (one
  // endless line, /dev/zero), so that what more comes shows nothing new until it ends.
  return document_.linesCounted() > static_cast<uint64_t>(textRows()) ||
         document_.countedIntoLastLine() > ROW_BYTES;
}

bool Pager::onKey(const std::string& key) {
  if (letterFor_) {
    onMarkLetter(key);
    return true;
  }
  switch (mode()) {
    case Mode::Working:
      return onWorkingKey(key);
    case Mode::Prompt:
      onPromptKey(key);
      return true;
    case Mode::Help:
      if (!help_.feed(key, textRows())) beep();
      scheduler_.changed();
      return true;
    case Mode::Viewing:
      break;
  }
  return onViewingKey(key);
}

bool Pager::onViewingKey(const std::string& key) {
  switch (reader_.feed(key)) {
    case KeyReader::Result::Pending:
      return true;
    case KeyReader::Result::Refused:
      beep();
      return true;
    case KeyReader::Result::Done:
      break;
  }
  return onCommand(reader_.command());
}

bool Pager::onCommand(const Command& command) {
  // Any key but these ends keeping to the end (F, or End on a text still coming).
  const Action action = command.action;
  if (action != Action::Follow && action != Action::Repaint && action != Action::Suspend &&
      action != Action::Interrupt) {
    following_ = stickToEnd_ = false;
  }
  if (onFeatureCommand(command)) {
    scheduler_.changed();
    return true;
  }
  switch (command.action) {
    case Action::Quit:
      return false;
    case Action::Left:
    case Action::Right:
      moveSideways(command.action == Action::Right);
      break;
    case Action::SearchForward:
    case Action::SearchBackward:
    case Action::RepeatSearch:
    case Action::RepeatSearchBack:
      onSearchCommand(command.action);
      break;
    case Action::Help:
      help_.open();
      break;
    case Action::Interrupt:
      if (following_) {
        following_ = stickToEnd_ = false;  // the text goes on being read
      } else if (!document_.ended()) {
        stopReading();
      } else {
        beep();
      }
      break;
    case Action::Suspend:
      if (!setup_.suspend) {
        beep();
        break;
      }
      setup_.suspend();  // the paint that follows shows the whole window again
      break;
    default:
      onMoveCommand(command);
  }
  scheduler_.changed();
  return true;
}

void Pager::onMoveCommand(const Command& command) {
  const long long count = command.count.value_or(1);
  const long long page = std::max(textRows(), 1);
  switch (command.action) {
    case Action::PageDown:
      top_ = down(top_, page);
      break;
    case Action::PageUp:
      top_ = up(top_, page);
      break;
    case Action::LineDown:
      top_ = down(top_, count);
      break;
    case Action::LineUp:
      top_ = up(top_, count);
      break;
    case Action::ThreeDown:
      top_ = down(top_, 3);
      break;
    case Action::ThreeUp:
      top_ = up(top_, 3);
      break;
    case Action::HalfDown:
      top_ = down(top_, std::max(page / 2, 1LL));
      break;
    case Action::HalfUp:
      top_ = up(top_, std::max(page / 2, 1LL));
      break;
    case Action::First:
    case Action::Last:
      if (command.count) {
        // Line N, counted from 1: at once when the index has counted that far, else once
        // the count, going on between keys, gets there; past the end of all, the end.
        working_.goingTo = static_cast<uint64_t>(std::max(count - 1, 0LL));
        goToLine();
      } else if (command.action == Action::First) {
        jumpTo(shownFrom(0));
      } else {
        jumpTo(lastTop());
        stickToEnd_ = !document_.ended();  // and on as it grows, until a key or its end
      }
      break;
    case Action::Percent: {
      const auto percent = static_cast<size_t>(std::clamp(count, 0LL, 100LL));
      const size_t size = document_.size();
      jumpTo(shownFrom(size / 100 * percent + size % 100 * percent / 100));
      break;
    }
    default:
      break;  // not a move: onCommand takes it
  }
}

void Pager::moveSideways(bool right) {
  const auto half = static_cast<size_t>(std::max(columns() / 2, 1));
  if (!right) {
    if (column_ == 0) beep();
    column_ -= std::min(column_, half);
  } else if (!anyRowGoesOn()) {
    beep();
  } else {
    column_ += half;
  }
}

void Pager::onSearchCommand(Action action) {
  if (action == Action::SearchForward || action == Action::SearchBackward) {
    prompt_.open(action == Action::SearchForward ? Search::Direction::Forward
                                                 : Search::Direction::Backward);
    return;
  }
  if (!pattern_) {
    beep();
    return;
  }
  const bool same = action == Action::RepeatSearch;
  const bool forward = (lastDirection_ == Search::Direction::Forward) == same;
  startSearch(forward ? Search::Direction::Forward : Search::Direction::Backward);
}

void Pager::onPromptKey(const std::string& key) {
  scheduler_.changed();
  switch (prompt_.feed(key)) {
    case PromptMode::Outcome::Entered: {
      if (prompt_.forFilter()) {
        enterFilter(prompt_.take());
        break;
      }
      const Search::Direction direction = prompt_.direction();
      enterPattern(direction, prompt_.take());
      break;
    }
    case PromptMode::Outcome::Refused:
      beep();
      break;
    case PromptMode::Outcome::Typing:
    case PromptMode::Outcome::Cancelled:
      break;
  }
}

void Pager::enterPattern(Search::Direction direction, const std::string& text) {
  if (!text.empty()) {
    std::string error;
    std::unique_ptr<Pattern> pattern = Pattern::compile(text, error);
    if (!pattern) {
      message_ = error;
      return;
    }
    pattern_ = std::move(pattern);
    ++patternNumber_;
  } else if (!pattern_) {
    return;  // nothing to repeat
  }
  lastDirection_ = direction;
  startSearch(direction);
}

bool Pager::onWorkingKey(const std::string& key) {
  switch (working_.feed(key)) {
    case WorkingMode::Outcome::Quit:
      return false;
    case WorkingMode::Outcome::Stopped:
      scheduler_.changed();
      break;
    case WorkingMode::Outcome::Refused:
      beep();
      break;
    case WorkingMode::Outcome::Waits:
      break;
  }
  return true;
}

void Pager::goToLine() {
  const std::optional<size_t> start = document_.lineStartOf(*working_.goingTo);
  // Not there yet: counted so far, or not yet come.
  if (!start && !(document_.counted() && document_.ended())) return;
  jumpTo(start ? shownFrom(*start) : lastTop());
  working_.goingTo.reset();
  scheduler_.changed();
}

void Pager::startSearch(Search::Direction direction) {
  // Forward from the line after the top, so that n finds the next match; back from the top.
  size_t from = top_;
  if (direction == Search::Direction::Forward) {
    const auto next = document_.nextLineStart(top_);
    if (!next) {
      message_ = NOT_FOUND;
      return;
    }
    from = *next;
  }
  working_.search = std::make_unique<Search>(document_, *pattern_, from, direction);
}

void Pager::stepSearch() {
  Search& search = *working_.search;
  switch (search.step(SEARCH_BUDGET)) {
    case Search::Step::Running:
      return;
    case Search::Step::Found:
      if (filter_ && !filter_->keeps(search.foundLine())) {
        // A line the filter hides: the search goes on past it.
        const size_t line = search.foundLine();
        const auto next = search.direction() == Search::Direction::Forward
                              ? document_.nextLineStart(line)
                              : std::optional<size_t>(line);
        if (next && (*next > 0 || search.direction() == Search::Direction::Forward)) {
          working_.search =
              std::make_unique<Search>(document_, *pattern_, *next, search.direction());
          return;
        }
        message_ = NOT_FOUND;
        break;
      }
      // The first match on the top row, also where that leaves rows past the end.
      marks_.jumpFrom(top_);
      top_ = search.foundLine();
      break;
    case Search::Step::NotFound:
      message_ = NOT_FOUND;
      break;
  }
  working_.search.reset();
  scheduler_.changed();
}

bool Pager::onFeatureCommand(const Command& command) {
  switch (command.action) {
    case Action::Follow:
      following_ = stickToEnd_ = true;
      moveTo(lastTop());
      return true;
    case Action::Filter:
      prompt_.openFilter();
      return true;
    case Action::SetMark:
    case Action::GoToMark:
      letterFor_ = command.action;
      return true;
    case Action::Edit:
      edit();
      return true;
    case Action::Repaint:
      setup_.display.repaint();
      return true;
    default:
      return false;
  }
}

void Pager::onMarkLetter(const std::string& key) {
  const Action action = *letterFor_;
  letterFor_.reset();
  scheduler_.changed();
  if (stopsWork(key)) return;
  if (action == Action::GoToMark && key == "'") {
    const std::optional<size_t> back = marks_.lastJump(document_);
    if (back) jumpTo(shownFrom(*back));
    if (!back) message_ = "No jump to go back from";
    return;
  }
  const std::optional<size_t> slot = Marks::slotOf(key);
  if (!slot) {
    beep();
  } else if (action == Action::SetMark) {
    marks_.set(*slot, top_);
  } else if (const std::optional<size_t> mark = marks_.get(*slot, document_)) {
    jumpTo(shownFrom(*mark));
  } else {
    message_ = "Mark not set";
  }
}

void Pager::edit() {
  if (!setup_.edit) {
    beep();
    message_ = "Cannot edit standard input";
    return;
  }
  // The editor opens at the top line: counted to it first, at memory speed.
  while (!document_.lineNumberOf(top_) && document_.countSome(COUNT_BUDGET)) {
  }
  const uint64_t line = document_.lineNumberOf(top_).value_or(0) + 1;
  message_ = setup_.edit(line);
  // The terminal was the editor's: all of it is drawn again.
  setup_.display.repaint();
}

void Pager::enterFilter(const std::string& text) {
  std::unique_ptr<Pattern> pattern;
  if (!text.empty()) {  // & alone: every line again
    std::string error;
    pattern = Pattern::compile(text, error);
    if (!pattern) {
      message_ = error;  // and the filter stays as it was
      return;
    }
  }
  filter_.reset();
  filterFrom_.reset();
  filterPattern_ = std::move(pattern);
  if (!filterPattern_) return;
  filter_ = std::make_unique<Filter>(document_, *filterPattern_);
  ++filterNumber_;
  filterSlice_ = FIRST_FILTER_SLICE;
  filterFrom_ = top_;  // the window starts at the first line kept from here
  stepFilter();
}

void Pager::stepFilter() {
  const uint64_t before = filter_->count();
  filter_->scanSome(filterSlice_);
  filterSlice_ = std::min(filterSlice_ * 2, FILTER_BUDGET);
  scheduler_.progressed();
  // Until the top is a line kept: the first from where the filter was set, or once all is
  // scanned and none is there, the last window of those kept.
  if (filterFrom_) {
    const std::optional<size_t> first = filter_->firstFrom(*filterFrom_);
    if (first) {
      top_ = *first;
    } else if (filter_->scanned() && document_.ended()) {
      top_ = lastTop();
    }
    if (filter_->matches(top_)) {
      filterFrom_.reset();
      scheduler_.changed();
    }
  }
  if (filter_->count() == before) return;
  // Lines found for a window not yet full are shown at once; at the end, followed.
  if (windowShort_) scheduler_.changed();
  keepToEnd();
}

RowLaying Pager::rowLaying() const {
  RowLaying laying;
  laying.looks.base = looks_.text;
  laying.looks.colours = setup_.colours;
  laying.looks.wideCells = setup_.wideCells;
  laying.columns = columns();
  laying.column = column_;
  laying.pattern = pattern_.get();
  laying.patternNumber = patternNumber_;
  laying.filter = filter_.get();
  laying.filterNumber = filter_ ? (uint64_t{filterNumber_} << 40) + filter_->count() : 0;
  return laying;
}

std::span<const TextRow> Pager::windowRows() {
  keptRows_.update(document_, RowPlace{top_}, textRows(), rowLaying());
  return keptRows_.rows();
}

bool Pager::anyRowGoesOn() {
  const std::span<const TextRow> rows = windowRows();
  return std::any_of(rows.begin(), rows.end(), [](const TextRow& row) { return row.goesOn; });
}

Bar Pager::bar() const {
  if (prompt_.isOpen()) return {Bar::Kind::Prompt, prompt_.barText()};
  if (working_.search) return {Bar::Kind::Message, "Searching... (Esc or ^C stops)"};
  if (working_.goingTo) return {Bar::Kind::Message, "Counting lines... (Esc or ^C stops)"};
  if (letterFor_)
    return {Bar::Kind::Prompt, *letterFor_ == Action::SetMark ? "mark: " : "goto mark: "};
  if (!message_.empty()) return {Bar::Kind::Message, message_};
  if (following_) return {Bar::Kind::Message, "Waiting for data... (^C stops)"};
  return {};
}

void Pager::paint() {
  // The grid holds the last frame: only what changed is painted again, and it is only made
  // anew for a new size.
  if (grid_.rows != size_.rows || grid_.columns != size_.columns)
    grid_.resize(size_.rows, size_.columns);
  ScreenView view;
  const std::optional<uint64_t> number =
      filter_ ? filter_->ordinalOf(top_) : document_.lineNumberOf(top_);
  if (number) view.counter.top = static_cast<long long>(*number) + 1;
  if (filter_) {  // the lines it keeps
    view.counter.lines = static_cast<long long>(filter_->count());
    view.counter.more = !filter_->scanned() || !document_.ended();
  } else {
    view.counter.lines = static_cast<long long>(document_.linesCounted());
    view.counter.more = !document_.counted() || !document_.ended();
  }
  view.counter.following = following_;
  view.help = help_.isOpen();
  view.helpTop = help_.top();
  view.bar = bar();
  view.rows = windowRows();
  windowShort_ = std::any_of(view.rows.begin(), view.rows.end(),
                             [](const TextRow& row) { return !row.hasLine; });
  painter_.paint(view, {keptRows_.moved(), keptRows_.fresh()}, looks_, grid_);
  keptRows_.painted();
  setup_.display.present(grid_);
  scheduler_.painted(setup_.now());
}

PagerEnd Pager::run() {
  setup_.display.enter(setup_.mouse);
  for (;;) {
    read();
    takeSize();
    if (!takeKeys()) return end();
    const bool counting = work();
    const Clock::time_point now = setup_.now();
    paintIfDue(now);
    const bool filtering = filter_ && !filter_->scanned();
    scheduler_.wait(setup_.keys, now,
                    working_.active() || counting || filtering || working_.keysWaiting(),
                    following_);
  }
}

void Pager::takeSize() {
  const GridSize size = setup_.display.size();
  if (size != size_) {
    size_ = size;
    scheduler_.changed();  // laid out again, from the same top line
  }
}

bool Pager::takeKeys() {
  // Every key waiting, in order; those typed while working wait until it is done.
  std::string key;
  for (;;) {
    if (!working_.nextKeyAhead(key)) {
      const KeySource::Poll polled = setup_.keys.poll(key);
      if (polled == KeySource::Poll::End) return false;
      if (polled == KeySource::Poll::Nothing) return true;
    }
    scheduler_.show();
    message_.clear();
    if (!onKey(key)) return false;
  }
}

bool Pager::work() {
  if (working_.search) stepSearch();
  if (filter_) stepFilter();
  bool counting = false;
  if (!document_.counted()) {
    counting = document_.countSome(COUNT_BUDGET);
    scheduler_.progressed();
  }
  if (working_.goingTo) goToLine();
  scheduler_.settle(document_.ended() && document_.counted());
  return counting;
}

void Pager::paintIfDue(Clock::time_point now) {
  const bool due = scheduler_.paintDue(now, firstScreenFull(), document_.ended());
  const bool again = scheduler_.showAgain();
  if (due) {
    paint();
  } else if (again) {
    // Shown again as it is: the display sends nothing unless the terminal lost it (a
    // stop and a continue), and then all of it.
    setup_.display.present(grid_);
  }
}

}  // namespace

PagerEnd runPager(const PagerSetup& setup) { return Pager(setup).run(); }

}  // namespace orlimba::pager
