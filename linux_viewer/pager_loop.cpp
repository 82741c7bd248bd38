#include "linux_viewer/pager_loop.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "linux_viewer/document.h"
#include "linux_viewer/line_cells.h"
#include "linux_viewer/pager_keys.h"
#include "linux_viewer/pager_screen.h"
#include "linux_viewer/search.h"

namespace orlimba::pager {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What one slice of work between two looks at the keys may take.
constexpr size_t READ_BUDGET = 1 << 20;
constexpr size_t COUNT_BUDGET = 4 << 20;
constexpr size_t SEARCH_BUDGET = 4 << 20;
// The most of one line read to lay a row: enough for the window and any SGR in front.
constexpr size_t ROW_BYTES = 1 << 20;
// Progress that no key asked for (the counter, a pipe's new lines) is shown this often.
constexpr milliseconds PROGRESS_EVERY{100};
// Keys typed while a search runs wait for it, up to this many; stopping it drops them.
constexpr size_t MAX_KEYS_AHEAD = 64;

constexpr std::string_view NOT_FOUND = "Pattern not found";

class Pager {
 public:
  explicit Pager(const PagerSetup& setup)
      : setup_(setup),
        document_(setup.source),
        looks_(pcLooks(!setup.colours || setup.display.videoMode() == 7)) {
    looks_.wideCells = setup.wideCells;
  }

  PagerEnd run();

 private:
  // The loop's phases, in the order it runs them.
  void takeSize();
  // Every key waiting; false when one ends the viewer.
  bool takeKeys();
  // While a search runs (or the count runs to a line asked for), only the keys that stop it
  // or quit are taken at once, and the rest wait; false when one ends the viewer.
  bool onKeyWhileWorking(const std::string& key);
  // A slice of the search and the count, so that the next key is answered soon; true while
  // the count has more to do at once.
  bool work();
  void paintIfDue(Clock::time_point now);
  // Not at all while work is left, until the first screen is due, until progress is due to
  // be shown, or else for as long as nothing happens (blocked in the kernel).
  void waitFor(Clock::time_point now, bool counting);

  struct Prompt {
    Search::Direction direction;
    std::string text;
  };

  int textRows() const { return textRowsOf(size_.rows); }
  int columns() const { return std::max(size_.columns, 1); }
  size_t lastTop() const;
  size_t down(size_t from, long long lines) const;
  size_t up(size_t from, long long lines) const;
  void moveTo(size_t top) { top_ = std::min(top, lastTop()); }

  // One key; false when it ends the viewer.
  bool onKey(const std::string& key);
  bool onCommand(const Command& command);
  void onMoveCommand(const Command& command);
  // Half a window left or right; right only while a row goes on past the window.
  void moveSideways(bool right);
  // The prompt for a new pattern, or the last one again (n the same way, N the other).
  void onSearchCommand(Action action);
  void onPromptKey(const std::string& key);
  void onHelpKey(const std::string& key);
  // Goes to the line goingTo_ once the index knows where it starts.
  void goToLine();
  // A search, or a line number still being counted to: keys but those that stop it wait.
  bool working() const { return search_ || goingTo_; }
  void startSearch(Search::Direction direction);
  void stepSearch();
  void stopReading();
  void beep() { setup_.display.bell(); }
  // Reading that failed ends with its problem and a status that says so.
  PagerEnd end() const { return {problem_.empty() ? 0 : 1, problem_}; }

  void read();
  // The text row of the line at line, with matches where they stand.
  TextRow layRow(size_t line) const;
  // The window's rows from the top line. A row laid for one paint is kept for the next while
  // what it was laid for holds, so that a key that moves the window lays only the rows new
  // to it, and matches each of them once.
  std::vector<TextRow> windowRows();
  bool anyRowGoesOn();
  void paint();
  bool firstScreenDue(Clock::time_point now) const;

  const PagerSetup& setup_;
  Document document_;
  Looks looks_;
  GridSize size_;
  ScreenGrid grid_;
  KeyReader reader_;

  size_t top_ = 0;     // the start of the line on the top row
  size_t column_ = 0;  // the sideways offset
  bool help_ = false;
  int helpTop_ = 0;
  std::optional<Prompt> prompt_;
  std::string message_;
  std::unique_ptr<Pattern> pattern_;
  unsigned patternNumber_ = 0;  // a new one for each pattern set
  Search::Direction lastDirection_ = Search::Direction::Forward;
  std::unique_ptr<Search> search_;
  std::optional<uint64_t> goingTo_;
  std::deque<std::string> keysAhead_;

  // What the kept rows were laid for; any change and they are laid again.
  struct LaidFor {
    size_t column = 0;
    int columns = 0;
    unsigned pattern = 0;
    size_t documentSize = 0;
    bool operator==(const LaidFor&) const = default;
  };
  LaidFor laidFor_;
  std::unordered_map<size_t, TextRow> laidRows_;  // by their line's start

  std::string problem_;
  bool shown_ = false;  // the first screen is up
  bool dirty_ = true;   // a key changed what the window shows
  bool progress_ = false;
  bool settled_ = false;   // all read and counted, as last shown
  bool tookMore_ = false;  // the last take found more: there may be more at once
  bool woke_ = false;      // a wait for as long as nothing happens has ended
  Clock::time_point lastArrival_{};
  Clock::time_point lastPaint_{};
};

size_t Pager::lastTop() const {
  // The top that shows the last line on the bottom row.
  return up(document_.lastLineStart(), std::max(textRows() - 1, 0));
}

size_t Pager::down(size_t from, long long lines) const {
  const size_t last = lastTop();
  for (long long i = 0; i < lines && from < last; ++i) {
    const auto next = document_.nextLineStart(from);
    if (!next) break;
    from = *next;
  }
  return from;
}

size_t Pager::up(size_t from, long long lines) const {
  for (long long i = 0; i < lines; ++i) {
    const auto previous = document_.previousLineStart(from);
    if (!previous) break;
    from = *previous;
  }
  return from;
}

void Pager::read() {
  const TextSource::Take took = document_.take(READ_BUDGET);
  tookMore_ = took == TextSource::Take::More;
  if (took == TextSource::Take::More) {
    lastArrival_ = setup_.now();
    progress_ = true;
    // A file cut short: the top may now be past its end.
    if (document_.shrank()) top_ = document_.lineStartBefore(top_);
  } else if (took == TextSource::Take::Failed && problem_.empty()) {
    problem_ = setup_.source.problem();
    message_ = problem_;
    dirty_ = true;
  }
}

void Pager::stopReading() {
  document_.stop();
  dirty_ = true;
}

bool Pager::firstScreenDue(Clock::time_point now) const {
  if (document_.ended() || now - lastArrival_ >= FIRST_SCREEN_PAUSE) return true;
  // Full: a line past the window's last row has begun. Asked of the index, which has
  // looked at each byte once, so that a long first line is not scanned again and again.
  // Or as full as it gets for now: the line arriving is longer than a row reads of it (one
  // endless line, /dev/zero), so that what more comes shows nothing new until it ends.
  return document_.linesCounted() > static_cast<uint64_t>(textRows()) ||
         document_.countedIntoLastLine() > ROW_BYTES;
}

bool Pager::onKey(const std::string& key) {
  if (prompt_) {
    onPromptKey(key);
    return true;
  }
  if (help_) {
    onHelpKey(key);
    return true;
  }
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
      help_ = true;
      helpTop_ = 0;
      break;
    case Action::Interrupt:
      if (!document_.ended()) {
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
  dirty_ = true;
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
        goingTo_ = static_cast<uint64_t>(std::max(count - 1, 0LL));
        goToLine();
      } else {
        moveTo(command.action == Action::First ? 0 : lastTop());
      }
      break;
    case Action::Percent: {
      const auto percent = static_cast<size_t>(std::clamp(count, 0LL, 100LL));
      const size_t size = document_.size();
      moveTo(document_.lineStartBefore(size / 100 * percent + size % 100 * percent / 100));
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
    prompt_ = Prompt{
        action == Action::SearchForward ? Search::Direction::Forward : Search::Direction::Backward,
        {}};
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
  Prompt& prompt = *prompt_;
  dirty_ = true;
  if (key == "\x1b" || key == "\x03") {
    prompt_.reset();
  } else if (key == "\r") {
    const Search::Direction direction = prompt.direction;
    std::string text = std::move(prompt.text);
    prompt_.reset();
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
  } else if (key == "\b" || key == "\x7f") {
    if (prompt.text.empty()) {
      prompt_.reset();
      return;
    }
    // A whole character goes: its continuation bytes with its first.
    while (!prompt.text.empty() && (static_cast<uint8_t>(prompt.text.back()) & 0xC0) == 0x80)
      prompt.text.pop_back();
    if (!prompt.text.empty()) prompt.text.pop_back();
  } else if (!key.empty() && static_cast<uint8_t>(key[0]) >= 0x20 && key[0] != 0x7f) {
    prompt.text += key;  // a character, in UTF-8 from a terminal; a PC key starts with NUL
  } else {
    beep();
  }
}

void Pager::onHelpKey(const std::string& key) {
  dirty_ = true;
  KeyReader reader;
  if (reader.feed(key) != KeyReader::Result::Done) {
    beep();
    return;
  }
  const int last = std::max(static_cast<int>(helpLines().size()) - textRows(), 0);
  const int page = std::max(textRows(), 1);
  // The help moves as the text does, by a line, three, half a window or a window.
  const auto scroll = [&](int lines) { helpTop_ = std::clamp(helpTop_ + lines, 0, last); };
  switch (reader.command().action) {
    case Action::Quit:
    case Action::Help:
      help_ = false;
      break;
    case Action::LineDown:
      scroll(1);
      break;
    case Action::LineUp:
      scroll(-1);
      break;
    case Action::ThreeDown:
      scroll(3);
      break;
    case Action::ThreeUp:
      scroll(-3);
      break;
    case Action::HalfDown:
      scroll(std::max(page / 2, 1));
      break;
    case Action::HalfUp:
      scroll(-std::max(page / 2, 1));
      break;
    case Action::PageDown:
      scroll(page);
      break;
    case Action::PageUp:
      scroll(-page);
      break;
    default:
      beep();
  }
}

void Pager::goToLine() {
  const std::optional<size_t> start = document_.lineStartOf(*goingTo_);
  // Not there yet: counted so far, or not yet come.
  if (!start && !(document_.counted() && document_.ended())) return;
  moveTo(start ? *start : document_.lastLineStart());
  goingTo_.reset();
  dirty_ = true;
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
  search_ = std::make_unique<Search>(document_, *pattern_, from, direction);
}

void Pager::stepSearch() {
  switch (search_->step(SEARCH_BUDGET)) {
    case Search::Step::Running:
      return;
    case Search::Step::Found:
      // The first match on the top row, also where that leaves rows past the end.
      top_ = search_->foundLine();
      break;
    case Search::Step::NotFound:
      message_ = NOT_FOUND;
      break;
  }
  search_.reset();
  dirty_ = true;
}

TextRow Pager::layRow(size_t line) const {
  CellLooks cellLooks;
  cellLooks.base = looks_.text;
  cellLooks.colours = setup_.colours;
  cellLooks.wideCells = setup_.wideCells;
  const auto width = static_cast<size_t>(columns());
  TextRow row;
  row.hasLine = true;
  bool cut = false;
  const std::string_view bytes = document_.linePrefix(line, ROW_BYTES + column_ * 8, &cut);
  row.cells.resize(width);
  const LaidLine laid = layLine(bytes, column_, row.cells, cellLooks);
  row.goesOn = laid.goesOn || cut;
  if (!pattern_ || pattern_->matchesEmpty()) return row;
  ShownText shown;
  const auto offset = static_cast<long long>(column_);
  for (const ColumnSpan& match : matchColumns(bytes, *pattern_, shown, bytes.size())) {
    const auto first = static_cast<long long>(match.begin) - offset;
    const auto last = static_cast<long long>(match.end) - offset;
    if (last <= 0 || first >= static_cast<long long>(width)) continue;
    row.matches.push_back({static_cast<int>(std::max(first, 0LL)),
                           static_cast<int>(std::min(last, static_cast<long long>(width)))});
  }
  return row;
}

std::vector<TextRow> Pager::windowRows() {
  // A text that grows or shrinks may change any line laid, its last above all.
  const LaidFor now{column_, columns(), patternNumber_, document_.size()};
  if (now != laidFor_) laidRows_.clear();
  laidFor_ = now;
  std::unordered_map<size_t, TextRow> kept;
  std::vector<TextRow> rows;
  size_t line = top_;
  bool more = top_ < document_.size() || top_ == 0;
  for (int r = 0; r < textRows() && more; ++r) {
    const auto laid = laidRows_.find(line);
    rows.push_back(laid != laidRows_.end() ? std::move(laid->second) : layRow(line));
    kept.emplace(line, rows.back());
    const std::optional<size_t> next = document_.nextLineStart(line);
    more = next.has_value();
    line = next.value_or(line);
  }
  laidRows_ = std::move(kept);  // only the rows in the window are kept
  return rows;
}

bool Pager::anyRowGoesOn() {
  const std::vector<TextRow> rows = windowRows();
  return std::any_of(rows.begin(), rows.end(), [](const TextRow& row) { return row.goesOn; });
}

void Pager::paint() {
  // Every cell is painted again, so the grid is only made anew for a new size.
  if (grid_.rows != size_.rows || grid_.columns != size_.columns)
    grid_.resize(size_.rows, size_.columns);
  ScreenView view;
  const std::optional<uint64_t> number = document_.lineNumberOf(top_);
  if (number) view.counter.top = static_cast<long long>(*number) + 1;
  view.counter.lines = static_cast<long long>(document_.linesCounted());
  view.counter.more = !document_.counted() || !document_.ended();
  view.help = help_;
  view.helpTop = helpTop_;
  if (prompt_) {
    view.bar = {Bar::Kind::Prompt,
                (prompt_->direction == Search::Direction::Forward ? "/" : "?") + prompt_->text};
  } else if (search_) {
    view.bar = {Bar::Kind::Message, "Searching... (Esc or ^C stops)"};
  } else if (goingTo_) {
    view.bar = {Bar::Kind::Message, "Counting lines... (Esc or ^C stops)"};
  } else if (!message_.empty()) {
    view.bar = {Bar::Kind::Message, message_};
  }

  view.rows = windowRows();
  paintScreen(view, looks_, grid_);
  setup_.display.present(grid_);
  lastPaint_ = setup_.now();
  dirty_ = progress_ = false;
}

PagerEnd Pager::run() {
  setup_.display.enter(setup_.mouse);
  lastArrival_ = setup_.now();
  for (;;) {
    read();
    takeSize();
    if (!takeKeys()) return end();
    const bool counting = work();
    const Clock::time_point now = setup_.now();
    paintIfDue(now);
    waitFor(now, counting);
  }
}

void Pager::takeSize() {
  const GridSize size = setup_.display.size();
  if (size != size_) {
    size_ = size;
    dirty_ = true;  // laid out again, from the same top line
  }
}

bool Pager::takeKeys() {
  // Every key waiting, in order; those typed while working wait in keysAhead_.
  std::string key;
  for (;;) {
    if (!working() && !keysAhead_.empty()) {
      key = std::move(keysAhead_.front());
      keysAhead_.pop_front();
    } else {
      const KeySource::Poll polled = setup_.keys.poll(key);
      if (polled == KeySource::Poll::End) return false;
      if (polled == KeySource::Poll::Nothing) return true;
    }
    shown_ = true;  // a key shows the window at once, whatever has come
    message_.clear();
    if (!(working() ? onKeyWhileWorking(key) : onKey(key))) return false;
  }
}

bool Pager::onKeyWhileWorking(const std::string& key) {
  if (key == "\x1b" || key == "\x03") {
    // The window stays where it was: what was typed for after it goes with it.
    search_.reset();
    goingTo_.reset();
    keysAhead_.clear();
    dirty_ = true;
  } else if (key == "q" || key == "Q") {
    return false;
  } else if (keysAhead_.size() < MAX_KEYS_AHEAD) {
    keysAhead_.push_back(key);
  } else {
    beep();
  }
  return true;
}

bool Pager::work() {
  if (search_) stepSearch();
  bool counting = false;
  if (!document_.counted()) {
    counting = document_.countSome(COUNT_BUDGET);
    progress_ = true;
  }
  if (goingTo_) goToLine();
  // The counter's last change (all read, all counted) is shown at once.
  const bool settled = document_.ended() && document_.counted();
  if (settled && !settled_) dirty_ = true;
  settled_ = settled;
  return counting;
}

void Pager::paintIfDue(Clock::time_point now) {
  if (!shown_ && firstScreenDue(now)) shown_ = true;
  if (shown_ && (dirty_ || (progress_ && now - lastPaint_ >= PROGRESS_EVERY))) {
    paint();
  } else if (shown_ && woke_) {
    // Shown again as it is: the display sends nothing unless the terminal lost it (a
    // stop and a continue), and then all of it.
    setup_.display.present(grid_);
  }
  woke_ = false;
}

void Pager::waitFor(Clock::time_point now, bool counting) {
  const bool busy = working() || counting || tookMore_ || !keysAhead_.empty();
  if (busy) {
    setup_.keys.waitAtMost(milliseconds{0});
  } else if (!shown_) {
    const auto left = FIRST_SCREEN_PAUSE - (now - lastArrival_);
    setup_.keys.waitAtMost(std::max(milliseconds{1}, std::chrono::ceil<milliseconds>(left)));
  } else if (progress_) {
    const auto left = PROGRESS_EVERY - (now - lastPaint_);
    setup_.keys.waitAtMost(std::max(milliseconds{1}, std::chrono::ceil<milliseconds>(left)));
  } else {
    setup_.keys.wait();
    woke_ = true;
  }
}

}  // namespace

PagerEnd runPager(const PagerSetup& setup) { return Pager(setup).run(); }

}  // namespace orlimba::pager
