#include "host/terminal/renderer.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "shared/text/utf8.h"

namespace orlimba::host {

namespace {

// Bytes of single cursor steps worth sending rather than one parameterised move.
constexpr size_t MAX_STEPS = 4;

// A blank shows only its background (unless reversed or underlined): any foreground will
// do. Blink is never kept on blanks: terminals that cannot blink (the Linux console) show
// it as a bright background.
bool plainBlank(char32_t ch, const Sgr& s) { return ch == U' ' && !s.reverse && !s.underline; }
// Whether a plain blank of background bg shows right under the attributes s.
bool blankFits(const Sgr& s, int32_t bg) {
  return s.bg == bg && !s.reverse && !s.underline && !s.blink;
}

// Appends an attribute change, joined to the one before it where both are plain CSI SGR
// ("\x1b[34m" and "\x1b[46m" as "\x1b[34;46m").
void appendSgr(std::string& out, std::string_view part, bool& joinable) {
  const bool plain = part.size() >= 4 && part.substr(0, 2) == "\x1b[" && part.back() == 'm' &&
                     part.find_first_not_of("0123456789;", 2) == part.size() - 1;
  if (plain && joinable) {
    out.back() = ';';
    part.remove_prefix(2);
  }
  out += part;
  joinable = plain;
}

std::string colour(const std::string& ansiCap, const std::string& pcCap, int number) {
  if (!ansiCap.empty()) return formatCap(ansiCap, number);
  return formatCap(pcCap, ansiColour(number));  // setf and setb count in PC order
}

}  // namespace

std::string sizeNotice(TermSize size, TermSize minimum) {
  const std::string need = std::to_string(minimum.columns) + "x" + std::to_string(minimum.rows);
  const std::string have = std::to_string(size.columns) + "x" + std::to_string(size.rows);
  std::string text =
      "Orlimbascope needs a terminal of at least " + need + "; this one is " + have + ".";
  const auto width = static_cast<size_t>(std::max(size.columns, 0));
  if (text.size() > width) text = "Needs " + need + ", not " + have;
  if (text.size() > width) text.resize(width);
  return text;
}

Renderer::Renderer(TermCaps caps, bool utf8, TermSize minimum, Sending sending)
    : caps_(std::move(caps)),
      utf8_(utf8),
      minimum_(minimum),
      sending_(sending),
      depth_(colourDepthOf(caps_)) {
  // Numbered colours by terminfo; past 8 on a terminal whose entry has only 8, and past 16,
  // in the form every terminal that shows them takes.
  const int count = depth_ == ColourDepth::Indexed || depth_ == ColourDepth::Rgb ? 256 : 16;
  for (int n = 0; n < count; ++n) {
    if (n < 8 || (n < 16 && caps_.colors >= 16)) {
      foregrounds_.push_back(colour(caps_.setaf, caps_.setf, n));
      backgrounds_.push_back(colour(caps_.setab, caps_.setb, n));
    } else if (n < 16) {
      foregrounds_.push_back("\x1b[" + std::to_string(90 + n - 8) + "m");
      backgrounds_.push_back("\x1b[" + std::to_string(100 + n - 8) + "m");
    } else {
      foregrounds_.push_back("\x1b[38;5;" + std::to_string(n) + "m");
      backgrounds_.push_back("\x1b[48;5;" + std::to_string(n) + "m");
    }
  }
  lastSgr_ = sgrOf(lastStyle_, depth_, caps_);
  leave_ = caps_.sgr0 + caps_.cnorm;
}

void Renderer::render(const ScreenGrid& grid, TermSize size, std::string& out) {
  if (!(size == size_) || grid.rows != gridRows_ || grid.columns != gridColumns_)
    resize(grid, size);
  if (size.rows < minimum_.rows || size.columns < minimum_.columns) {
    if (!notice_ || !valid_) reset(out, true);
  } else {
    const bool marked = marksApply(grid);
    if (notice_ || !valid_) reset(out, false);
    buildTarget(grid, marked);
    drawFrame(out, marked ? grid.scroll() : ScreenGrid::Scroll{});
    placeCursor(grid, out);
    drawnGrid_ = &grid;
    drawnFrame_ = grid.frameNumber();
  }
  for (; bells_ > 0; --bells_) out += caps_.bel;
  makeLeaveBytes(grid);
}

void Renderer::resize(const ScreenGrid& grid, TermSize size) {
  const int rows = std::max(0, std::min(size.rows, grid.rows));
  const int columns = std::max(0, std::min(size.columns, grid.columns));
  const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  // The copies first: where memory runs out, the renderer stays as it was, for the next frame
  // to try again.
  std::vector<Shown> shown(cells), target(cells);
  std::vector<uint8_t> compare(static_cast<size_t>(rows), 1);
  std::vector<int> order(static_cast<size_t>(rows));
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> targetOrder = order;
  shown_.swap(shown);
  target_.swap(target);
  compare_.swap(compare);
  shownOrder_.swap(order);
  targetOrder_.swap(targetOrder);
  size_ = size;
  gridRows_ = grid.rows;
  gridColumns_ = grid.columns;
  valid_ = false;
  rows_ = rows;
  columns_ = columns;
  fullRegion_.clear();
  textRegion_.clear();
  if (!caps_.csr.empty()) {
    fullRegion_ = formatCap(caps_.csr, 0, size_.rows - 1);
    if (windowBottom() > SCROLL_TOP)
      textRegion_ = formatCap(caps_.csr, SCROLL_TOP - 1, windowBottom() - 1);
  }
  // Where writing the bottom right cell would scroll the terminal, it is left as it is.
  lastCellKept_ = caps_.autoMargins && !caps_.eatNewline && rows_ == size_.rows &&
                  columns_ == size_.columns && rows_ > 0 && columns_ > 0;
}

void Renderer::reset(std::string& out, bool notice) {
  out += caps_.sgr0;
  sgr_ = Sgr{};
  sgrKnown_ = true;
  regionTop_ = regionBottom_ = 0;
  if (!caps_.csr.empty() && !notice) {
    out += fullRegion_;
    regionTop_ = 1;
    regionBottom_ = size_.rows;
  }
  out += caps_.clear;
  // Cleared cells are blanks in the terminal's own colours; beside the notice none is known.
  std::fill(shown_.begin(), shown_.end(), notice ? Shown{} : Shown{U' ', {0, 0}, Sgr{}, true});
  cursorRow_ = cursorColumn_ = notice ? 0 : 1;
  cursorShown_ = notice ? 0 : -1;
  if (notice) {
    std::string text = sizeNotice(size_, minimum_);
    // On one row of a terminal that wraps at once, its last column would scroll it away.
    const auto width = static_cast<size_t>(std::max(size_.columns, 0));
    if (size_.rows == 1 && caps_.autoMargins && !caps_.eatNewline && text.size() >= width)
      text.resize(width > 0 ? width - 1 : 0);
    out += text + caps_.civis;
  } else if (!note_.empty() && size_.rows > rows_) {
    // Short of the last column, so that no terminal wraps or scrolls for it.
    out += formatCap(caps_.cup, rows_, 0) +
           note_.substr(0, static_cast<size_t>(std::max(size_.columns - 1, 0)));
    cursorRow_ = cursorColumn_ = 0;
  }
  notice_ = notice;
  valid_ = true;  // until the size changes or someone else writes
}

Renderer::Shown Renderer::shownOf(const ScreenGrid& grid, int row, int column) {
  const GridCell& cell = grid.at(row, column);
  Shown t;
  t.known = true;
  t.sgr = sgrFor(cell.style);
  const char32_t ch = cell.ch;
  if (ch >= 0x20 && ch < 0x7f) {
    t.ch = ch;  // printable ASCII is itself on every terminal
  } else if (ch == 0) {
    // The right half of a wide character to its left, or a blank where there is none.
    const char32_t left = column > 1 ? grid.at(row, column - 1).ch : 0;
    t.ch = left != 0 && cellForm(left, true, utf8_, clusters_).wide ? 0 : U' ';
  } else {
    const bool nextIsRightHalf = column < grid.columns && grid.at(row, column + 1).ch == 0;
    const CellForm form = cellForm(ch, nextIsRightHalf, utf8_, clusters_);
    // Elsewhere a character keeps its own value, for a stand-in is sent only as it is
    // written: characters of one stand-in are still told apart, and rewritten.
    t.ch = utf8_ || form.ch == U' ' ? form.ch : ch;
    // A wide character that would cross the edge shows as a blank.
    if (form.wide && column == columns_) t.ch = U' ';
  }
  if (utf8_ && ch != 0 && !cell.marks.empty() && t.ch == ch) {
    for (const char32_t mark : cell.marks)
      if (sentAsMark(mark, clusters_)) t.marks.push(mark);
  }
  // A blank shows only its background (unless reversed or underlined): any foreground will
  // do. Blink is never kept on blanks: terminals that cannot blink (the Linux console) show
  // it as a bright background.
  if (plainBlank(t.ch, t.sgr) && t.marks.empty()) t.sgr = Sgr{.bg = t.sgr.bg};
  return t;
}

bool Renderer::marksApply(const ScreenGrid& grid) const {
  // The marks tell what changed since the frame before theirs: they hold where that frame is
  // the one drawn last and the terminal still shows it, and a moved block is all in sight
  // (and above a bottom right cell that is kept, whose row is not the grid's).
  if (!valid_ || notice_ || grid.allMarked() || drawnGrid_ != &grid ||
      grid.frameNumber() != drawnFrame_ + 1)
    return false;
  const int lastMoved = lastCellKept_ ? rows_ - 1 : rows_;
  return grid.scroll().by == 0 || grid.scroll().bottom <= lastMoved;
}

void Renderer::buildTarget(const ScreenGrid& grid, bool marked) {
  // Unmarked rows are as they were: the frame drawn before, moved where the grid moved it.
  if (marked) {
    const ScreenGrid::Scroll& moved = grid.scroll();
    if (moved.by != 0) moveRows(targetOrder_, moved.top, moved.bottom, moved.by);
  }
  for (int r = 1; r <= rows_; ++r) {
    const bool changed = !marked || grid.rowMarked(r);
    compare_[static_cast<size_t>(r - 1)] = changed;
    if (changed) buildRow(grid, r);
  }
  // A block the terminal does not move shows other rows where it moved.
  if (marked && grid.scroll().by != 0 && !windowMoves(grid.scroll()))
    compareRows(grid.scroll().top, grid.scroll().bottom);
  if (lastCellKept_) {
    Shown& last = targetRow(rows_)[columns_ - 1];
    if (last.ch == 0) {
      // A wide character that ends there would fill it: it shows as blanks.
      Shown& left = targetRow(rows_)[columns_ - 2];
      left.ch = U' ';
      left.marks = {};
      if (plainBlank(U' ', left.sgr)) left.sgr = Sgr{.bg = left.sgr.bg};
      last = left;
    }
    shownRow(rows_)[columns_ - 1] = last;
  }
}

void Renderer::buildRow(const ScreenGrid& grid, int r) {
  Shown* row = targetRow(r);
  const GridCell* cells = &grid.at(r, 1);
  bool halves = false;
  for (int c = 1; c <= columns_; ++c) {
    // Printable ASCII without marks, most of any screen, is itself on every terminal.
    const GridCell& cell = cells[c - 1];
    if (cell.ch < 0x20 || cell.ch >= 0x7f || !cell.marks.empty()) {
      row[c - 1] = shownOf(grid, r, c);
      halves = halves || row[c - 1].ch == 0;
      continue;
    }
    Shown& t = row[c - 1];
    t = Shown{cell.ch, {0, 0}, sgrFor(cell.style), true};
    if (plainBlank(t.ch, t.sgr)) t.sgr = Sgr{.bg = t.sgr.bg};
  }
  // The right half of a wide character shows in the looks of its left half.
  for (int c = 2; halves && c <= columns_; ++c)
    if (row[c - 1].ch == 0) row[c - 1].sgr = row[c - 2].sgr;
}

void Renderer::moveRows(std::vector<int>& order, int top, int bottom, int by) {
  // Rows top..bottom up by `by` (down where negative); those uncovered are the rows moved
  // out, holding what they held.
  const auto first = order.begin() + (top - 1), end = order.begin() + bottom;
  std::rotate(first, by > 0 ? first + by : end + by, end);
}

void Renderer::compareRows(int top, int bottom) {
  for (int r = std::max(top, 1); r <= std::min(bottom, rows_); ++r)
    compare_[static_cast<size_t>(r - 1)] = 1;
}

void Renderer::drawFrame(std::string& out, const ScreenGrid::Scroll& moved) {
  sameFrom_.assign(static_cast<size_t>(rows_), 0);
  // The text window and the rows outside it go one after the other, the window first when
  // the current attributes fit it: a key then changes the attributes once, not twice.
  const int bottom = std::min(windowBottom(), rows_);
  const bool windowFirst = fitsFirstChange(SCROLL_TOP, bottom);
  auto outside = [&] {
    if (rows_ >= 1) drawRow(1, out);
    for (int r = std::max(bottom + 1, 2); r <= rows_; ++r) drawRow(r, out);
  };
  if (!windowFirst) outside();
  bool scrolled = false;
  if (moved.by == 0) {
    scrolled = scrollIfMoved(out);
  } else if (windowMoves(moved)) {
    scrollWindow(moved.by, out);
    scrolled = true;
  }
  if (!scrolled && sending_ == Sending::Fewest) eraseWindowIfCheaper(out);
  for (int r = SCROLL_TOP; r <= bottom; ++r) drawRow(r, out);
  if (windowFirst) outside();
}

bool Renderer::windowMoves(const ScreenGrid::Scroll& moved) const {
  // The text window moved as a whole, on a terminal that can move it.
  const bool steps = moved.by > 0 ? !caps_.ind.empty() || !caps_.indn.empty()
                                  : !caps_.ri.empty() || !caps_.rin.empty();
  return moved.by != 0 && moved.top == SCROLL_TOP && moved.bottom == windowBottom() &&
         windowScrolls() && steps;
}

void Renderer::drawRow(int row, std::string& out) {
  Shown* shown = shownRow(row);
  const Shown* want = targetRow(row);
  if (!compare_[static_cast<size_t>(row - 1)] || sameCells(shown, want, columns_)) return;
  int last = columns_;  // the last cell that differs
  while (shown[last - 1] == want[last - 1]) --last;
  const int tail = erasableTail(row);
  const bool keptRow = lastCellKept_ && row == rows_;
  for (int c = 1; c <= last; ++c) {
    const Shown& t = want[c - 1];
    // A wide character is written whole, over both its cells: a row and its copy each hold
    // whole ones, so a half that differs never stands alone.
    if (t.ch == 0) continue;
    const int width = c < columns_ && want[c].ch == 0 ? 2 : 1;
    // A cell that shows right under the cursor, with a change just after it, is cheaper
    // written again than moved over.
    const int after = c + width;  // the cell just after it
    const bool onTheWay = after <= last && cursorRow_ == row && cursorColumn_ == c &&
                          !(shown[after - 1] == want[after - 1]);
    if (shown[c - 1] == t && (width == 1 || shown[c] == want[c]) && !(onTheWay && fits(t)))
      continue;
    if (keptRow && c == columns_) {
      shown[c - 1] = t;
      continue;
    }
    if (sending_ == Sending::Fewest) reachCheapest(row, c, want, out);
    moveTo(row, c, out);
    setSgr(t.sgr, isPlainBlank(t), out);
    // An erase costs the same wherever it starts; written blanks one byte each.
    if (c >= tail && static_cast<size_t>(last - c) >= caps_.el.size()) {
      out += caps_.el;  // the cursor stays where it is
      std::copy(want + c - 1, want + columns_, shown + c - 1);
      return;
    }
    appendGlyph(t, out);
    shown[c - 1] = t;
    if (width == 2) shown[c] = want[c];
    // At the terminal's last column the cursor waits to wrap, or has wrapped.
    cursorColumn_ += width;
    if (cursorColumn_ > size_.columns) cursorRow_ = cursorColumn_ = 0;
  }
}

bool Renderer::isPlainBlank(const Shown& cell) {
  return plainBlank(cell.ch, cell.sgr) && cell.marks.empty();
}

void Renderer::appendGlyph(const Shown& cell, std::string& out) const {
  if (!utf8_) {
    out += static_cast<char>(sentCharacter(cell.ch, false));
    return;
  }
  if (cell.ch < 0x80)
    out += static_cast<char>(cell.ch);
  else
    text::appendUtf8(out, cell.ch);
  for (const char32_t mark : cell.marks) text::appendUtf8(out, mark);
}

int Renderer::erasableTail(int row) {
  // The first column of the blanks that end the row, where one erase shows them: in the
  // default background, or in the current one on a terminal that erases with it and is
  // no wider than the grid (no colour spills past its edge). Past the row where none.
  const Shown& end = targetRow(row)[columns_ - 1];
  const bool keepsColour = end.sgr.bg == -1 || (caps_.backColorErase && size_.columns == columns_);
  if (caps_.el.empty() || !keepsColour || !isPlainBlank(end)) return columns_ + 1;
  return sameToTheEnd(row);
}

int Renderer::sameToTheEnd(int row) {
  int& known = sameFrom_[static_cast<size_t>(row - 1)];
  if (known == 0) {
    const Shown* want = targetRow(row);
    int c = columns_;
    while (c > 1 && want[c - 2] == want[columns_ - 1]) --c;
    known = c;
  }
  return known;
}

bool Renderer::windowScrolls() const {
  // A terminal that wraps as soon as the last column is written would scroll the region
  // when its bottom row is drawn: it is not scrolled.
  return !textRegion_.empty() && rows_ >= windowBottom() &&
         !(caps_.autoMargins && !caps_.eatNewline && size_.columns == columns_);
}

bool Renderer::scrollIfMoved(std::string& out) {
  // A frame that says nothing of what moved: the window scrolls where it shows the rows of
  // the frame before, one row up or down. Unmarked rows are unchanged: none of the window's
  // marked, nothing moved.
  if (!windowScrolls()) return false;
  const int bottom = windowBottom();
  if (std::none_of(compare_.begin() + (SCROLL_TOP - 1), compare_.begin() + bottom,
                   [](uint8_t c) { return c != 0; }))
    return false;
  for (int shift : {1, -1}) {
    if ((shift > 0 ? caps_.ind : caps_.ri).empty() || !movedBy(shift)) continue;
    scrollWindow(shift, out);
    compareRows(SCROLL_TOP, bottom);
    return true;
  }
  return false;
}

void Renderer::scrollWindow(int by, std::string& out) {
  // The text window moved up by `by` rows (down where negative), by single steps or one
  // step of many, whichever is shorter. The copy moves with it.
  const int bottom = windowBottom();
  const int count = std::abs(by);
  const std::string& step = by > 0 ? caps_.ind : caps_.ri;
  const std::string& many = by > 0 ? caps_.indn : caps_.rin;
  const std::string manyBytes = many.empty() ? std::string() : formatCap(many, count);
  const bool byMany = !manyBytes.empty() &&
                      (step.empty() || manyBytes.size() < step.size() * static_cast<size_t>(count));
  // Beside the grid a wider terminal keeps its own colours, also in the erased rows. Else
  // the rows come in the background that ends the first of them, so that its blanks need
  // no erase.
  const int uncovered = by > 0 ? bottom - count + 1 : SCROLL_TOP;
  if (size_.columns > columns_) {
    setSgr(Sgr{}, false, out);
  } else if (caps_.backColorErase) {
    setSgr(targetRow(uncovered)[columns_ - 1].sgr, true, out);
  }
  if (regionTop_ != SCROLL_TOP || regionBottom_ != bottom) {
    out += textRegion_;
    regionTop_ = SCROLL_TOP;
    regionBottom_ = bottom;
    cursorRow_ = cursorColumn_ = 0;  // setting the region homes the cursor on most terminals
  }
  // Single steps scroll only at the margin they meet; the cursor is there for them too.
  moveTo(by > 0 ? bottom : SCROLL_TOP, 1, out);
  if (byMany) {
    out += manyBytes;
  } else {
    for (int i = 0; i < count; ++i) out += step;
  }
  // Line feed, ESC D and ESC M leave the cursor where it is; another step may not.
  if (byMany || (step != "\n" && step != "\033D" && step != "\033M"))
    cursorRow_ = cursorColumn_ = 0;
  moveRows(shownOrder_, SCROLL_TOP, bottom, by);
  // The uncovered rows hold blanks in the current background where the terminal erases
  // that way, or in its default colours; else nothing is known of them.
  Shown erased;
  if (sgrKnown_ && blankFits(sgr_, sgr_.bg) && (sgr_.bg == -1 || caps_.backColorErase))
    erased = Shown{U' ', {0, 0}, Sgr{.bg = sgr_.bg}, true};
  for (int r = uncovered; r < uncovered + count; ++r) std::fill_n(shownRow(r), columns_, erased);
}

void Renderer::eraseWindowIfCheaper(std::string& out) {
  // The window is erased by scrolling all of its rows away, which leaves blanks in the
  // current background: those that end its first row.
  const int bottom = windowBottom();
  if (caps_.indn.empty() || columns_ == 0 || !windowScrolls()) return;
  const Shown blank = targetRow(SCROLL_TOP)[columns_ - 1];
  if (!isPlainBlank(blank) ||
      (blank.sgr.bg != -1 && !(caps_.backColorErase && size_.columns == columns_)))
    return;
  // Erasing rewrites every row: worth weighing only where most rows change.
  int changed = 0;
  for (int r = SCROLL_TOP; r <= bottom; ++r)
    changed +=
        compare_[static_cast<size_t>(r - 1)] && !sameCells(shownRow(r), targetRow(r), columns_);
  if (2 * changed < bottom - SCROLL_TOP + 1) return;
  // Both ways in cells a row, each row one move: rewriting from the first cell that
  // differs to the last (the blanks that end the row at most one erase), or writing all
  // but the blanks that end it.
  const auto erase = static_cast<int>(caps_.el.size());
  long rewrite = 0, afterErase = 0;
  for (int r = SCROLL_TOP; r <= bottom; ++r) {
    const Shown* shown = shownRow(r);
    const Shown* want = targetRow(r);
    // The cells before the blanks that end the row.
    const int text = want[columns_ - 1] == blank ? sameToTheEnd(r) - 1 : columns_;
    if (text > 0) afterErase += text + 2;
    if (sameCells(shown, want, columns_)) continue;
    int first = 0;
    while (shown[first] == want[first]) ++first;
    int last = columns_;
    while (shown[last - 1] == want[last - 1]) --last;
    rewrite += std::max(std::min(last, text + erase) - first, 1) + 2;
  }
  const std::string scroll = formatCap(caps_.indn, bottom - SCROLL_TOP + 1);
  const bool regionSet = regionTop_ == SCROLL_TOP && regionBottom_ == bottom;
  afterErase += static_cast<long>(scroll.size() + (regionSet ? 0 : textRegion_.size()));
  if (afterErase >= rewrite) return;
  setSgr(blank.sgr, true, out);
  if (!regionSet) {
    out += textRegion_;
    regionTop_ = SCROLL_TOP;
    regionBottom_ = bottom;
  }
  out += scroll;
  cursorRow_ = cursorColumn_ = 0;  // not every terminal leaves the cursor where it was
  // One row of blanks, copied to the rest: filling cell by cell is many times slower.
  Shown* top = shownRow(SCROLL_TOP);
  std::fill_n(top, columns_, Shown{U' ', {0, 0}, Sgr{.bg = sgr_.bg}, true});
  for (int r = SCROLL_TOP + 1; r <= bottom; ++r) std::copy_n(top, columns_, shownRow(r));
  compareRows(SCROLL_TOP, bottom);
}

void Renderer::reachCheapest(int row, int column, const Shown* want, std::string& out) {
  // The unchanged cells before column written again, from the cursor where it is on the row
  // before them or else from the row's start, where that costs fewer bytes than the move:
  // plain ASCII that shows right under the current attributes, one byte a cell.
  if (cursorRow_ == row && cursorColumn_ == column) return;
  const bool onRow = cursorRow_ == row && cursorColumn_ >= 1 && cursorColumn_ < column;
  const int from = onRow ? cursorColumn_ : 1;
  if (from >= column) return;
  const size_t cost = static_cast<size_t>(column - from) + (onRow ? 0 : moveBytes(row, 1).size());
  if (cost >= moveBytes(row, column).size()) return;
  for (int k = from; k < column; ++k) {
    const Shown& cell = want[k - 1];
    if (cell.ch < 0x20 || cell.ch >= 0x7f || !cell.marks.empty() || !fits(cell)) return;
  }
  moveTo(row, from, out);
  for (int k = from; k < column; ++k) out += static_cast<char>(want[k - 1].ch);
  cursorColumn_ = column;
}

bool Renderer::movedBy(int shift) const {
  // shift 1: each row of the window is to show what the row below it shows (the text moved
  // up); the row the scroll uncovers is not compared. Rows that all stay need no scroll.
  auto same = [this](int row, int shownAt) {
    return sameCells(targetRow(row), shownRow(shownAt), columns_);
  };
  const int bottom = windowBottom();
  bool stays = true;
  for (int r = SCROLL_TOP; r <= bottom; ++r) {
    const int from = r + shift;
    if (from >= SCROLL_TOP && from <= bottom && !same(r, from)) return false;
    stays = stays && same(r, r);
  }
  return !stays;
}

bool Renderer::fits(const Shown& cell) const {
  if (!sgrKnown_) return false;
  return isPlainBlank(cell) ? blankFits(sgr_, cell.sgr.bg) : cell.sgr == sgr_;
}

bool Renderer::fitsFirstChange(int firstRow, int lastRow) const {
  for (int r = firstRow; r <= lastRow; ++r) {
    if (!compare_[static_cast<size_t>(r - 1)]) continue;
    const Shown* shown = shownRow(r);
    const Shown* want = targetRow(r);
    for (int c = 0; c < columns_; ++c)
      if (!(shown[c] == want[c])) return fits(want[c]);
  }
  return false;
}

void Renderer::setSgr(Sgr want, bool blankOnly, std::string& out) {
  // A plain blank shows no foreground: whatever is set stays.
  if (blankOnly && sgrKnown_) {
    if (blankFits(sgr_, want.bg)) return;
    want.fg = sgr_.fg;
    want.bold = sgr_.bold;
  }
  if (sgrKnown_ && want == sgr_) return;
  // What cannot be switched off on its own is switched off by resetting everything.
  if (!sgrKnown_ || (sgr_.bold && !want.bold) || (sgr_.blink && !want.blink) ||
      (sgr_.reverse && !want.reverse) || (sgr_.underline && !want.underline) ||
      (want.fg < 0 && sgr_.fg >= 0) || (want.bg < 0 && sgr_.bg >= 0)) {
    out += caps_.sgr0;
    sgr_ = Sgr{};
    sgrKnown_ = true;
    if (blankOnly) want = Sgr{.bg = want.bg};
  }
  bool joinable = false;
  auto add = [&](bool on, const std::string& part) {
    if (on && !part.empty()) appendSgr(out, part, joinable);
  };
  add(want.bold && !sgr_.bold, caps_.bold);
  add(want.blink && !sgr_.blink, caps_.blink);
  add(want.reverse && !sgr_.reverse, caps_.rev);
  add(want.underline && !sgr_.underline, caps_.smul);
  if (want.fg != sgr_.fg) addColour(want.fg, true, joinable, out);
  if (want.bg != sgr_.bg) addColour(want.bg, false, joinable, out);
  sgr_ = want;
}

void Renderer::addColour(int32_t colour, bool foreground, bool& joinable, std::string& out) const {
  if (colour < 0) return;  // the default comes back with the reset
  if (colour >= RGB_COLOUR) {
    const std::string rgb = std::string("\x1b[") + (foreground ? "38" : "48") + ";2;" +
                            std::to_string((colour >> 16) & 255) + ";" +
                            std::to_string((colour >> 8) & 255) + ";" +
                            std::to_string(colour & 255) + "m";
    appendSgr(out, rgb, joinable);
    return;
  }
  const auto& table = foreground ? foregrounds_ : backgrounds_;
  const auto n = static_cast<size_t>(colour);
  if (n < table.size() && !table[n].empty()) appendSgr(out, table[n], joinable);
}

void Renderer::moveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += moveBytes(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

std::string Renderer::moveBytes(int row, int column) const {
  // The first of a fixed ladder that applies: along the row a carriage return, a few
  // steps, a parameterised step or hpa; along the column one step or vpa; to the start of
  // the row above or below a carriage return and one step; from anywhere cup.
  if (row == cursorRow_ && column == cursorColumn_) return {};
  std::string move;
  const int n = std::abs(column - cursorColumn_);
  if (row == cursorRow_) {
    const bool forward = column > cursorColumn_;
    const std::string& step = forward ? caps_.cuf1 : caps_.cub1;
    const std::string& jump = forward ? caps_.cuf : caps_.cub;
    if (column == 1 && !caps_.cr.empty()) {
      move = caps_.cr;
    } else if (!step.empty() && step.size() * static_cast<size_t>(n) <= MAX_STEPS) {
      for (int i = 0; i < n; ++i) move += step;
    } else {
      move = formatCap(jump.empty() ? caps_.hpa : jump, jump.empty() ? column - 1 : n);
    }
  } else if (cursorRow_ > 0 && (column == cursorColumn_ || (column == 1 && !caps_.cr.empty()))) {
    const std::string& step = row > cursorRow_ ? caps_.cud1 : caps_.cuu1;
    if (std::abs(row - cursorRow_) == 1 && !step.empty() && verticalMoveSafe(cursorRow_, row))
      move = step;
    else if (column == cursorColumn_)
      move = formatCap(caps_.vpa, row - 1);
    if (!move.empty() && column != cursorColumn_) move = caps_.cr + move;
  }
  return move.empty() ? formatCap(caps_.cup, row - 1, column - 1) : move;
}

bool Renderer::verticalMoveSafe(int from, int to) const {
  // Relative moves stop at (line feed and reverse index scroll at) the margin they meet
  // from inside the scroll region; from outside it they go on to the screen's edge.
  if (regionTop_ == 0) return false;
  if (regionTop_ == 1 && regionBottom_ == size_.rows) return true;
  if (to > from) return from > regionBottom_ || to <= regionBottom_;
  return from < regionTop_ || to >= regionTop_;
}

void Renderer::placeCursor(const ScreenGrid& grid, std::string& out) {
  const bool visible = grid.cursorVisible && grid.cursorRow >= 1 && grid.cursorRow <= rows_ &&
                       grid.cursorColumn >= 1 && grid.cursorColumn <= columns_;
  if (visible) moveTo(grid.cursorRow, grid.cursorColumn, out);
  if (cursorShown_ != static_cast<int>(visible)) out += visible ? caps_.cnorm : caps_.civis;
  cursorShown_ = visible;
}

void Renderer::makeLeaveBytes(const ScreenGrid& grid) {
  // Beside the notice the bytes depend only on the region and the cursor: made again when
  // one of them changed, since formatting the move is the dearest part of a quiet frame.
  const LeaveKey key{grid.cursorRow, grid.cursorColumn, regionTop_,  regionBottom_,
                     size_,          grid.rows,         grid.columns};
  if (!notice_ && leaveKey_ == key) return;
  leaveKey_ = notice_ ? LeaveKey{} : key;
  leave_ = caps_.sgr0;
  if (!caps_.csr.empty() && !(regionTop_ == 1 && regionBottom_ == size_.rows))
    leave_ += fullRegion_;
  const int rows = std::max(0, std::min(size_.rows, grid.rows));
  const int columns = std::max(0, std::min(size_.columns, grid.columns));
  if (notice_) {
    // The grid's text in place of the notice, as far as the terminal holds it; never the
    // terminal's last cell, whose writing could scroll the screen.
    leave_ += caps_.clear;
    for (int r = 1; r <= rows; ++r) {
      std::string text;
      size_t end = 0;
      const int width = std::min(size_.columns - (r == size_.rows), grid.columns);
      for (int c = 1; c <= width; ++c) {
        Shown cell = shownOf(grid, r, c);
        if (cell.ch == 0) continue;
        const bool wide = c < grid.columns && shownOf(grid, r, c + 1).ch == 0;
        if (wide && c == width) cell = Shown{};
        appendGlyph(cell, text);
        end = cell.ch == U' ' && cell.marks.empty() ? end : text.size();
      }
      text.resize(end);
      if (!text.empty()) leave_ += formatCap(caps_.cup, r - 1, 0) + text;
    }
  }
  const int row = std::clamp(grid.cursorRow, 1, std::max(1, rows));
  const int column = std::clamp(grid.cursorColumn, 1, std::max(1, columns));
  leave_ += formatCap(caps_.cup, row - 1, column - 1) + caps_.cnorm;
}

}  // namespace orlimba::host
