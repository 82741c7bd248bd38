#include "linux_viewer/pager_loop.h"

#include <algorithm>
#include <deque>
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
#include "linux_viewer/text_rows.h"
#include "linux_viewer/window_moves.h"
#include "shared/look/pc_look.h"
#include "shared/text/visible_text.h"

namespace orlimba::pager {

namespace {

using Clock = std::chrono::steady_clock;

// What one slice of work between two looks at the keys may take.
constexpr size_t READ_BUDGET = 1 << 20;
constexpr size_t COUNT_BUDGET = 4 << 20;
constexpr size_t SEARCH_BUDGET = 4 << 20;
constexpr size_t HIDDEN_MATCH_COST = 4 << 10;  // of a search's budget, a match the filter hides
constexpr size_t FILTER_BUDGET = 4 << 20;
constexpr size_t SCAN_BUDGET = 16 << 20;
// A new filter's first slice: its first lines on the screen at once, then slices that grow.
constexpr size_t FIRST_FILTER_SLICE = 64 << 10;
// How far past the top a pipe is read while nothing asks for more.
constexpr size_t READ_AHEAD = 4 << 20;
// Keys kept that were typed during a far scan; more are dropped.
constexpr size_t MAX_KEYS_IN_SCAN = 64;

constexpr std::string_view NOT_FOUND = "Pattern not found";

class Pager {
 public:
  explicit Pager(const PagerSetup& setup)
      : setup_(setup),
        document_(setup.source),
        looks_(pcLooks(!setup.colours || setup.display.videoMode() == look::MONOCHROME_VIDEO_MODE,
                       setup.terminalText)),
        settings_(setup.settings),
        rows_(document_),
        scheduler_(setup.now()) {
    looks_.wideCells = setup.wideCells;
    looks_.clusters = setup.clusters;
    following_ = stickToEnd_ = setup.settings.follow;
    message_ = setup.message;
    carrySearch();
    document_.setStopCheck([this] { return scanStopped(); });
  }

  PagerEnd run();

 private:
  // One turn of the loop; false when it ends the viewer.
  bool turn();
  // The loop's phases, in the order it runs them.
  void read();
  // How far the text is wanted: a window and a stretch past it, or all of it for what looks
  // at all of it (the end, following, a search, a line counted to, the filter).
  size_t wanted() const;
  // The search or the line counted to has reached the end of what has come, and waits for
  // more: the loop waits with it, woken as it comes.
  bool waitingForText() const;
  void takeSize();
  // Every key waiting; false when one ends the viewer.
  bool takeKeys();
  // The next key: one that waited for the work, one typed during a far scan, or a new one;
  // false at none, and ended when the keys have ended.
  bool nextKey(std::string& key, bool& ended);
  // Asked by a far scan of the document: whether a key typed meanwhile stops it. The keys
  // typed are kept, in order, for takeKeys.
  bool scanStopped();
  // Esc, ^C, or a key that quits.
  bool stopsScan(std::string_view key) const;
  // A slice of the search and the count, so that the next key is answered soon; true while
  // the count has more to do at once.
  bool work();
  void paintIfDue(Clock::time_point now);

  Mode mode() const;
  int textRows() const { return textRowsOf(size_.rows); }
  int columns() const { return std::max(size_.columns, 1); }
  // The columns a row's text takes: the window's, less the line numbers' places.
  int textColumns() const { return std::max(columns() - gutter(), 1); }
  int gutter() const { return numberWidth_ > 0 ? numberWidth_ + 1 : 0; }
  // The rows' shape for the window as it now is: its width, wrapped or chopped, the
  // numbers' places, the filter.
  void shape();
  WindowMoves moves() const { return WindowMoves(rows_, textRows()); }
  // The top that shows the last row on the bottom row; where nothing is shown, the top.
  RowPlace lastTop() const { return moves().lastTop().value_or(top_); }
  void moveTo(RowPlace top) { top_ = moves().clamped(top); }
  ShownLines shown() const { return {document_, filter_.get()}; }
  // The shown line at or after offset's line: what a move to a place in the file lands on.
  RowPlace shownFrom(size_t offset) const {
    return RowPlace{shown().from(offset).value_or(offset), 0};
  }
  // A jump (g, G, %, a search, a mark): '' comes back to where it left.
  void jumpTo(RowPlace top) {
    marks_.jumpFrom(top_.line);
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
  // Chopped, the text moves sideways: half a window left or right (a count: that many
  // columns, and the step from then on), one column, to its start or to the end of the
  // longest line shown; right only while a row goes on past the window.
  void onSidewaysCommand(const Command& command);
  void moveSideways(bool right, size_t by);
  void onSettingCommand(Action action);
  // ^C (the reading or following stopped) and ^Z (the viewer suspended).
  void onSignalCommand(Action action);
  // A match found off the window's sides is brought into it.
  void showColumnOf(size_t line);
  // The prompt for a new pattern, or the last one again (n the same way, N the other).
  void onSearchCommand(Action action);
  void onPromptKey(const std::string& key);
  void enterPattern(Search::Direction direction, const std::string& text);
  bool onWorkingKey(const std::string& key);
  // Goes to the line working_.goingTo once the index knows where it starts.
  void goToLine();
  // Goes to the line that holds working_.placing once its start is found, a slice a turn.
  void placeWindow();
  // repeat: n or N, from the top line; a new one goes forward from the line after it, back
  // from the window's bottom line, as less does.
  void startSearch(Search::Direction direction, bool repeat);
  // The line on the window's last row, or the text's last line above it.
  size_t bottomLine() const;
  // The end is in the window, and nothing more will come.
  bool atTheEnd() const { return document_.ended() && top_ >= lastTop(); }
  // +CMD's keys, once the window has its size; false when they end the viewer.
  bool runStartKeys();
  void stepSearch();
  void stopReading();
  void beep() { setup_.display.bell(); }
  // Reading that failed ends with its problem and a status that says so; Ctrl-C with -K, 2.
  PagerEnd end() const;
  // The search of the file before, for n and N here.
  void carrySearch();
  // :n, :p, :x, :e and =; false when one ends the viewer for another file.
  bool onFileCommand(const Command& command);
  // What = says: the file's name and place, the lines shown, the bytes, the percent.
  std::string fileInfo() const;

  RowLaying rowLaying() const;
  // The window's rows from the top line, laid as they come into it.
  std::span<const TextRow> windowRows();
  // The number of each row's line, where the row is its first; 0 where none or not yet
  // counted. Counted on from the top line's.
  void numberRows();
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
  PagerSettings settings_;
  TextRows rows_;
  Scheduler scheduler_;
  PromptMode prompt_;
  HelpMode help_;
  WorkingMode working_;
  KeptRows keptRows_;
  Painter painter_;
  std::vector<uint64_t> numbers_;  // by row, as numberRows() gave them
  int numberWidth_ = 0;

  RowPlace top_;                    // the top row
  size_t column_ = 0;               // the sideways offset, when chopped
  std::optional<size_t> sideStep_;  // the step of Left and Right, once a count gave one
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
  std::string followedNote_;            // the named file is no longer the one followed
  bool stickToEnd_ = false;             // the window goes on to the end as the text grows
  Marks marks_;
  std::optional<Action> letterFor_;  // m or ': the next key is the letter
  bool interrupted_ = false;         // -K: Ctrl-C ended it
  bool searchTakesTop_ = false;      // +/x: the search also finds the top line
  bool painted_ = false;             // the window has been shown
  bool highlight_ = true;            // ESC-u turns the matches' highlight off, and on
  std::string patternText_;          // the pattern as typed
  FileMove move_ = FileMove::None;   // the file to go on with, once this run ends
  long long moveCount_ = 1;
  std::string examine_;
  std::deque<std::string> typedInScan_;  // keys a far scan took, not yet answered
  size_t stopsInScan_ = 0;               // of them, those that stop a scan
  bool keysEnded_ = false;               // a far scan found the keys ended
  bool startKeysRun_ = false;            // +CMD's, once
};

Mode Pager::mode() const {
  if (working_.active()) return Mode::Working;
  if (prompt_.isOpen()) return Mode::Prompt;
  if (help_.isOpen()) return Mode::Help;
  return Mode::Viewing;
}

void Pager::shape() {
  rows_.setFilter(filter_.get());
  numberWidth_ = 0;
  if (settings_.lineNumbers) {
    // As wide as the largest number the window can show: that of its last line.
    size_t line = top_.line;
    for (int r = 1; r < textRows(); ++r) line = shown().next(line).value_or(line);
    const std::optional<uint64_t> last = document_.lineNumberOf(line);
    numberWidth_ =
        static_cast<int>(std::to_string(last ? *last + 1 : document_.linesCounted() + 1).size());
  }
  CellLooks looks;
  looks.wideCells = setup_.wideCells;
  looks.clusters = setup_.clusters;
  looks.tabWidth = setup_.settings.tabWidth;
  rows_.setShape(textColumns(), !settings_.chopLongLines, looks);
}

size_t Pager::wanted() const {
  if (stickToEnd_ || following_ || working_.active() || filter_) return SIZE_MAX;
  return top_.line + READ_AHEAD;
}

bool Pager::waitingForText() const {
  if (document_.ended()) return false;
  if (working_.search) return working_.search->waitsForMore();
  return working_.goingTo && document_.counted();
}

void Pager::read() {
  document_.want(wanted());
  const TextSource::Take took = document_.take(READ_BUDGET);
  scheduler_.tookMore(took == TextSource::Take::More, setup_.now());
  if (took == TextSource::Take::More) {
    // A file cut short: the top may now be past its end.
    if (document_.shrank()) top_ = RowPlace{document_.lineStartBefore(top_.line), 0};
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
  shape();
  moveTo(lastTop());
  // Shown as progress is, now and then: a pipe read at full speed is not painted a read at
  // a time.
  scheduler_.progressed();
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
  shape();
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
  // -e: a move forward asked when the end is shown already ends the viewer.
  const bool forward = action == Action::PageDown || action == Action::LineDown ||
                       action == Action::HalfDown || action == Action::ThreeDown;
  if (forward && setup_.settings.atEnd == AtEnd::QuitSecondTime && atTheEnd()) return false;
  switch (command.action) {
    case Action::Quit:
      return false;
    case Action::Left:
    case Action::Right:
    case Action::LeftEnd:
    case Action::RightEnd:
    case Action::LeftColumn:
    case Action::RightColumn:
      onSidewaysCommand(command);
      break;
    case Action::ChopLines:
    case Action::LineNumbers:
      onSettingCommand(command.action);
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
    case Action::NoHighlight:
      highlight_ = !highlight_;
      break;
    case Action::NextFile:
    case Action::PreviousFile:
    case Action::FirstFile:
    case Action::Examine:
    case Action::FileInfo:
      if (!onFileCommand(command)) return false;
      break;
    case Action::Interrupt:
    case Action::Suspend:
      onSignalCommand(command.action);
      break;
    default:
      onMoveCommand(command);
  }
  scheduler_.changed();
  return true;
}

void Pager::onSignalCommand(Action action) {
  if (action == Action::Suspend) {
    if (!setup_.suspend) {
      beep();
      return;
    }
    setup_.suspend();  // the paint that follows shows the whole window again
  } else if (following_) {
    following_ = stickToEnd_ = false;  // the text goes on being read
  } else if (!document_.ended()) {
    stopReading();
  } else {
    beep();
  }
}

void Pager::onMoveCommand(const Command& command) {
  const long long count = command.count.value_or(1);
  const long long page = std::max(textRows(), 1);
  const WindowMoves move = moves();
  switch (command.action) {
    case Action::PageDown:
      top_ = move.downRows(top_, page);
      break;
    case Action::PageUp:
      top_ = move.upRows(top_, page);
      break;
    case Action::LineDown:
      top_ = move.downLines(top_, count);
      break;
    case Action::LineUp:
      top_ = move.upLines(top_, count);
      break;
    case Action::ThreeDown:
      top_ = move.downLines(top_, 3);
      break;
    case Action::ThreeUp:
      top_ = move.upLines(top_, 3);
      break;
    case Action::HalfDown:
      top_ = move.downRows(top_, std::max(page / 2, 1LL));
      break;
    case Action::HalfUp:
      top_ = move.upRows(top_, std::max(page / 2, 1LL));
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
      working_.placing = size / 100 * percent + size % 100 * percent / 100;
      placeWindow();
      break;
    }
    default:
      break;  // not a move: onCommand takes it
  }
}

void Pager::onSidewaysCommand(const Command& command) {
  if (!settings_.chopLongLines) {
    beep();  // wrapped, nothing lies past the window's sides
    return;
  }
  const auto count = static_cast<size_t>(std::max(command.count.value_or(1), 1LL));
  switch (command.action) {
    case Action::Left:
    case Action::Right:
      if (command.count) sideStep_ = count;
      moveSideways(command.action == Action::Right,
                   sideStep_.value_or(static_cast<size_t>(std::max(columns() / 2, 1))));
      break;
    case Action::LeftColumn:
    case Action::RightColumn:
      moveSideways(command.action == Action::RightColumn, count);
      break;
    case Action::LeftEnd:
      column_ = 0;
      break;
    default: {
      // The end of the longest line shown at the window's right edge.
      windowRows();
      const size_t longest = keptRows_.longestLine(document_, rowLaying());
      const auto width = static_cast<size_t>(textColumns());
      column_ = longest > width ? longest - width : 0;
      break;
    }
  }
}

void Pager::moveSideways(bool right, size_t by) {
  if (!right) {
    if (column_ == 0) beep();
    column_ -= std::min(column_, by);
  } else if (!anyRowGoesOn()) {
    beep();
  } else {
    column_ += by;
  }
}

void Pager::onSettingCommand(Action action) {
  if (action == Action::ChopLines) {
    settings_.chopLongLines = !settings_.chopLongLines;
    message_ = settings_.chopLongLines ? "Long lines chopped" : "Long lines wrapped";
    column_ = 0;
    top_.sub = 0;
  } else {
    settings_.lineNumbers = !settings_.lineNumbers;
    message_ = settings_.lineNumbers ? "Line numbers shown" : "Line numbers hidden";
  }
  shape();
  moveTo(top_);
}

void Pager::showColumnOf(size_t line) {
  if (!settings_.chopLongLines) return;
  const std::optional<ColumnSpan> match =
      firstMatchColumns(document_, line, *pattern_, rowLaying().looks);
  const auto width = static_cast<size_t>(textColumns());
  // In the window, and not under the long-line mark of its last column.
  if (!match || (match->begin >= column_ && match->end < column_ + width)) return;
  column_ = match->begin > width / 4 ? match->begin - width / 4 : 0;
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
  startSearch(forward ? Search::Direction::Forward : Search::Direction::Backward, true);
}

void Pager::onPromptKey(const std::string& key) {
  scheduler_.changed();
  switch (prompt_.feed(key)) {
    case PromptMode::Outcome::Entered: {
      if (prompt_.forExamine()) {
        examine_ = prompt_.take();
        if (!examine_.empty()) move_ = FileMove::Examine;
        break;
      }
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
    std::unique_ptr<Pattern> pattern = Pattern::compile(text, error, setup_.settings.ignoreCase);
    if (!pattern) {
      message_ = error;
      return;
    }
    pattern_ = std::move(pattern);
    ++patternNumber_;
    patternText_ = text;
  } else if (!pattern_) {
    return;  // nothing to repeat
  }
  lastDirection_ = direction;
  highlight_ = true;
  startSearch(direction, false);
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

void Pager::placeWindow() {
  if (document_.findLineStartSome(*working_.placing, SCAN_BUDGET)) return;
  jumpTo(shownFrom(*working_.placing));
  working_.placing.reset();
  scheduler_.changed();
}

void Pager::startSearch(Search::Direction direction, bool repeat) {
  // Forward from the line after the top, so that n finds the next match; n and N back from
  // the top; a new backward search from the bottom line, so that what is shown is found.
  size_t from = top_.line;
  if (direction == Search::Direction::Backward && !repeat) {
    from = document_.nextLineStart(bottomLine()).value_or(document_.size());
  } else if (direction == Search::Direction::Forward && !searchTakesTop_) {
    const auto next = document_.nextLineStart(top_.line);
    if (!next) {
      message_ = NOT_FOUND;
      return;
    }
    from = *next;
  }
  working_.search = std::make_unique<Search>(document_, *pattern_, from, direction);
}

size_t Pager::bottomLine() const {
  RowPlace place = top_;
  for (int row = 1; row < textRows(); ++row) {
    const std::optional<RowPlace> next = rows_.next(place);
    if (!next) break;
    place = *next;
  }
  return place.line;
}

bool Pager::runStartKeys() {
  searchTakesTop_ = true;
  bool going = true;
  for (size_t i = 0; i < setup_.settings.startKeys.size() && going; ++i)
    going = onKey(std::string(1, setup_.settings.startKeys[i]));
  searchTakesTop_ = false;
  return going;
}

void Pager::stepSearch() {
  // Matches on lines the filter hides are passed over in the same turn, each costing at
  // least HIDDEN_MATCH_COST of the budget, so that a turn still ends soon.
  size_t budget = SEARCH_BUDGET;
  for (;;) {
    Search& search = *working_.search;
    const size_t from = search.position();
    const Search::Step step = search.step(budget);
    if (step == Search::Step::Running) return;
    if (step == Search::Step::NotFound) {
      message_ = NOT_FOUND;
      break;
    }
    const size_t line = search.foundLine();
    if (!filter_ || filter_->keeps(line)) {
      // The first match on the top row, also where that leaves rows past the end.
      marks_.jumpFrom(top_.line);
      top_ = RowPlace{line, 0};
      showColumnOf(top_.line);
      break;
    }
    const auto next = search.direction() == Search::Direction::Forward
                          ? document_.nextLineStart(line)
                          : std::optional<size_t>(line);
    if (!next || (*next == 0 && search.direction() == Search::Direction::Backward)) {
      message_ = NOT_FOUND;
      break;
    }
    working_.search = std::make_unique<Search>(document_, *pattern_, *next, search.direction());
    const size_t spent = std::max(line > from ? line - from : from - line, HIDDEN_MATCH_COST);
    if (spent >= budget) return;
    budget -= spent;
  }
  working_.search.reset();
  scheduler_.changed();
}

bool Pager::onFeatureCommand(const Command& command) {
  switch (command.action) {
    case Action::Follow:
      following_ = stickToEnd_ = true;
      shape();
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
    marks_.set(*slot, top_.line);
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
  while (!document_.lineNumberOf(top_.line) && document_.countSome(COUNT_BUDGET)) {
  }
  const uint64_t line = document_.lineNumberOf(top_.line).value_or(0) + 1;
  message_ = setup_.edit(line);
  // The terminal was the editor's: all of it is drawn again.
  setup_.display.repaint();
}

void Pager::enterFilter(const std::string& text) {
  std::unique_ptr<Pattern> pattern;
  if (!text.empty()) {  // & alone: every line again
    std::string error;
    pattern = Pattern::compile(text, error, setup_.settings.ignoreCase);
    if (!pattern) {
      message_ = error;  // and the filter stays as it was
      return;
    }
  }
  rows_.setFilter(nullptr);  // the rows never hold a filter that is gone
  filter_.reset();
  filterFrom_.reset();
  filterPattern_ = std::move(pattern);
  if (!filterPattern_) return;
  filter_ = std::make_unique<Filter>(document_, *filterPattern_);
  ++filterNumber_;
  filterSlice_ = FIRST_FILTER_SLICE;
  filterFrom_ = top_.line;  // the window starts at the first line kept from here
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
    shape();
    if (first) {
      top_ = RowPlace{*first, 0};
    } else if (filter_->scanned() && document_.ended()) {
      top_ = lastTop();
    }
    if (filter_->matches(top_.line)) {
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
  laying.looks.clusters = setup_.clusters;
  laying.looks.tabWidth = setup_.settings.tabWidth;
  laying.columns = textColumns();
  laying.wrap = !settings_.chopLongLines;
  laying.column = laying.wrap ? 0 : column_;
  laying.pattern = highlight_ ? pattern_.get() : nullptr;
  laying.patternNumber = highlight_ ? patternNumber_ : 0;
  laying.filterNumber = filter_ ? (uint64_t{filterNumber_} << 40) + filter_->count() : 0;
  return laying;
}

std::span<const TextRow> Pager::windowRows() {
  keptRows_.update(rows_, document_, top_, textRows(), rowLaying());
  return keptRows_.rows();
}

void Pager::numberRows() {
  const std::span<const RowPlace> places = keptRows_.places();
  numbers_.assign(places.size(), 0);
  if (!settings_.lineNumbers) return;
  // Counted on from the top line's number; under a filter, each line's own.
  std::optional<uint64_t> number = document_.lineNumberOf(top_.line);
  for (size_t r = 0; r < places.size() && keptRows_.rows()[r].hasLine; ++r) {
    if (r > 0 && places[r].line != places[r - 1].line) {
      if (filter_) {
        number = document_.lineNumberOf(places[r].line);
      } else if (number) {
        ++*number;
      }
    }
    if (number && places[r].sub == 0) numbers_[r] = *number + 1;
  }
}

bool Pager::anyRowGoesOn() {
  const std::span<const TextRow> rows = windowRows();
  return std::any_of(rows.begin(), rows.end(), [](const TextRow& row) { return row.goesOn; });
}

Bar Pager::bar() const {
  if (prompt_.isOpen()) return {Bar::Kind::Prompt, prompt_.barText()};
  if (working_.search) return {Bar::Kind::Message, "Searching... (Esc or ^C stops)"};
  if (working_.goingTo) return {Bar::Kind::Message, "Counting lines... (Esc or ^C stops)"};
  if (working_.placing)
    return {Bar::Kind::Message, "Finding the line's start... (Esc or ^C stops)"};
  if (letterFor_)
    return {Bar::Kind::Prompt, *letterFor_ == Action::SetMark ? "mark: " : "goto mark: "};
  if (!message_.empty()) return {Bar::Kind::Message, message_};
  if (following_) return {Bar::Kind::Message, "Waiting for data... (^C stops)" + followedNote_};
  return {};
}

void Pager::paint() {
  // The grid holds the last frame: only what changed is painted again, and it is only made
  // anew for a new size.
  if (grid_.rows != size_.rows || grid_.columns != size_.columns)
    grid_.resize(size_.rows, size_.columns);
  ScreenView view;
  shape();
  const std::optional<uint64_t> number =
      filter_ ? filter_->ordinalOf(top_.line) : document_.lineNumberOf(top_.line);
  if (settings_.chopLongLines && column_ > 0) view.column = static_cast<long long>(column_) + 1;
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
  if (setup_.file.name != "-") view.fileName = setup_.file.name;
  view.rows = windowRows();
  numberRows();
  view.numbers = numbers_;
  view.numberWidth = numberWidth_;
  windowShort_ = std::any_of(view.rows.begin(), view.rows.end(),
                             [](const TextRow& row) { return !row.hasLine; });
  painter_.paint(view, {keptRows_.moved(), keptRows_.fresh()}, looks_, grid_);
  keptRows_.painted();
  setup_.display.present(grid_);
  painted_ = true;
  scheduler_.painted(setup_.now());
}

PagerEnd Pager::run() {
  setup_.display.enter(setup_.mouse);
  for (;;) {
    try {
      if (!turn()) return end();
    } catch (const ScanStopped&) {
      // A key stopped a far scan: what it was for is dropped, the key answered next, and
      // the rows laid again, of which some may have been laid when it stopped.
      keptRows_.forget();
      scheduler_.changed();
    }
  }
}

bool Pager::turn() {
  read();
  takeSize();
  if (!startKeysRun_) {
    startKeysRun_ = true;
    if (!runStartKeys()) return false;
  }
  if (!takeKeys()) return false;
  const bool counting = work();
  const Clock::time_point now = setup_.now();
  paintIfDue(now);
  // -E: once the end has been shown.
  if (setup_.settings.atEnd == AtEnd::QuitFirstTime && painted_ && !working_.active() && atTheEnd())
    return false;
  const bool filtering = filter_ && !filter_->scanned();
  const bool working = working_.active() && !waitingForText();
  document_.want(wanted());  // as the keys left it: the wait wakes for what is wanted
  scheduler_.wait(
      setup_.keys, now,
      working || counting || filtering || working_.keysWaiting() || !typedInScan_.empty(),
      following_);
  return true;
}

void Pager::takeSize() {
  const GridSize size = setup_.display.size();
  if (size != size_) {
    size_ = size;
    scheduler_.changed();  // laid out again, from the same top line
    keepToEnd();           // or at the end, while F (+F from the start) keeps it there
  }
}

bool Pager::takeKeys() {
  // Every key waiting, in order; those typed while working wait until it is done.
  std::string key;
  bool ended = false;
  while (nextKey(key, ended)) {
    scheduler_.show();
    message_.clear();
    // -K: Ctrl-C ends the viewer in every mode.
    if (key == "\x03" && setup_.settings.quitOnInterrupt) {
      interrupted_ = true;
      return false;
    }
    if (!onKey(key) || move_ != FileMove::None) return false;
  }
  return !ended;
}

bool Pager::nextKey(std::string& key, bool& ended) {
  if (working_.nextKeyAhead(key)) return true;
  if (!typedInScan_.empty()) {
    key = std::move(typedInScan_.front());
    typedInScan_.pop_front();
    if (stopsScan(key)) --stopsInScan_;
    return true;
  }
  const KeySource::Poll polled = keysEnded_ ? KeySource::Poll::End : setup_.keys.poll(key);
  ended = polled == KeySource::Poll::End;
  return polled == KeySource::Poll::Key;
}

bool Pager::stopsScan(std::string_view key) const {
  return stopsWork(key) || actionOf(key) == Action::Quit;
}

bool Pager::scanStopped() {
  // Until a key that stops is answered, every scan before it stops too: q after g on a line
  // of gigabytes is not kept waiting for g.
  if (stopsInScan_ > 0 || keysEnded_) return true;
  setup_.keys.waitAtMost(std::chrono::milliseconds{0});  // a look: the keys are read after one
  std::string key;
  for (;;) {
    const KeySource::Poll polled = setup_.keys.poll(key);
    if (polled == KeySource::Poll::Nothing) return false;
    if (polled == KeySource::Poll::End) {
      keysEnded_ = true;
      return true;
    }
    const bool stops = stopsScan(key);
    if (stops || typedInScan_.size() < MAX_KEYS_IN_SCAN) typedInScan_.push_back(std::move(key));
    if (stops) {
      ++stopsInScan_;
      return true;
    }
  }
}

bool Pager::work() {
  if (working_.search) stepSearch();
  if (filter_) stepFilter();
  if (following_ && setup_.followedNote) {
    std::string note = setup_.followedNote();
    if (!note.empty()) note.insert(0, "; ");
    if (note != followedNote_) scheduler_.changed();
    followedNote_ = std::move(note);
  }
  bool counting = false;
  if (!document_.counted()) {
    counting = document_.countSome(COUNT_BUDGET);
    scheduler_.progressed();
  }
  if (working_.goingTo) goToLine();
  if (working_.placing) placeWindow();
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

PagerEnd Pager::end() const {
  PagerEnd end{interrupted_ ? 2 : problem_.empty() ? 0 : 1, problem_};
  end.move = move_;
  end.moveCount = moveCount_;
  end.examine = examine_;
  end.pattern = patternText_;
  end.patternBackward = lastDirection_ == Search::Direction::Backward;
  return end;
}

void Pager::carrySearch() {
  if (setup_.pattern.empty()) return;
  std::string error;
  pattern_ = Pattern::compile(setup_.pattern, error, setup_.settings.ignoreCase);
  if (!pattern_) return;
  patternText_ = setup_.pattern;
  ++patternNumber_;
  if (setup_.patternBackward) lastDirection_ = Search::Direction::Backward;
}

bool Pager::onFileCommand(const Command& command) {
  const FilePlace& file = setup_.file;
  const long long count = std::max(command.count.value_or(1), 1LL);
  switch (command.action) {
    case Action::NextFile:
      if (file.index + 1 >= file.count) {
        message_ = "No next file";
        return true;
      }
      move_ = FileMove::Next;
      break;
    case Action::PreviousFile:
      if (file.index == 0) {
        message_ = "No previous file";
        return true;
      }
      move_ = FileMove::Previous;
      break;
    case Action::FirstFile:
      move_ = FileMove::First;
      break;
    case Action::Examine:
      prompt_.openExamine();
      return true;
    default:
      message_ = fileInfo();
      return true;
  }
  moveCount_ = count;
  return false;
}

std::string Pager::fileInfo() const {
  const FilePlace& file = setup_.file;
  std::string text = file.name == "-" ? "(standard input)" : host::visibleText(file.name);
  if (file.count > 1)
    text += " (file " + std::to_string(file.index + 1) + " of " + std::to_string(file.count) + ")";
  const auto number = [this](size_t line) {
    const std::optional<uint64_t> n = document_.lineNumberOf(line);
    return n ? std::to_string(*n + 1) : std::string("?");
  };
  // Past what has come, or what is counted, a "+": more may follow.
  const std::string more = document_.ended() ? "" : "+";
  const size_t bottom = bottomLine();
  text += " lines " + number(top_.line) + "-" + number(bottom) + "/" +
          std::to_string(document_.linesCounted()) + (document_.counted() ? more : "+");
  // The bytes up to the end of the bottom line, of all.
  const size_t size = document_.size();
  const size_t byte = document_.nextLineStart(bottom).value_or(size);
  text += " byte " + std::to_string(byte) + "/" + std::to_string(size) + more;
  if (size > 0) text += " " + std::to_string(uint64_t{byte} * 100 / size) + "%";
  return text;
}

PagerEnd runPager(const PagerSetup& setup) { return Pager(setup).run(); }

}  // namespace orlimba::pager
