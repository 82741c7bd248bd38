#include "host/terminal/renderer.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace orlimba::host {

namespace {

// Bytes of single cursor steps worth sending rather than one parameterised move.
constexpr size_t MAX_STEPS = 4;

// A blank shows only its background (unless reversed or underlined): any foreground will
// do. Blink is never kept on blanks: terminals that cannot blink (the Linux console) show
// it as a bright background.
bool plainBlank(uint8_t glyph, const Sgr& s) { return glyph == ' ' && !s.reverse && !s.underline; }
// Whether a plain blank of background bg shows right under the attributes s.
bool blankFits(const Sgr& s, int8_t bg) {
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
  return formatCap(pcCap, ansiColor(number));  // setf and setb count in PC order
}

}  // namespace

std::string sizeNotice(TermSize size) {
  const std::string have = std::to_string(size.columns) + "x" + std::to_string(size.rows);
  std::string text = "Orlimbascope needs a terminal of at least 80x24; this one is " + have + ".";
  const auto width = static_cast<size_t>(std::max(size.columns, 0));
  if (text.size() > width) text = "Needs 80x24, not " + have;
  if (text.size() > width) text.resize(width);
  return text;
}

Renderer::Renderer(TermCaps caps, bool utf8) : caps_(std::move(caps)), glyphs_(glyphTable(utf8)) {
  if (!caps_.csr.empty()) textRegion_ = formatCap(caps_.csr, SCROLL_TOP - 1, SCROLL_BOTTOM - 1);
  for (int n = 0; n < 16; ++n) {
    foregrounds_[static_cast<size_t>(n)] = colour(caps_.setaf, caps_.setf, n);
    backgrounds_[static_cast<size_t>(n)] = colour(caps_.setab, caps_.setb, n);
  }
  for (size_t b = 0; b < looks_.size(); ++b) {
    const CellLook look = lookOf(static_cast<uint8_t>(b), caps_);
    const Sgr blank = plainBlank(' ', look.sgr) ? Sgr{.bg = look.sgr.bg} : look.sgr;
    looks_[b] = {{Shown{' ', true, look.sgr}, Shown{' ', true, blank}}, look.invisible};
    canonical_[b] = glyphs_[b] == " " ? ' ' : static_cast<uint8_t>(b);
  }
  leave_ = caps_.sgr0 + caps_.cnorm;
}

void Renderer::render(const ScreenImage& image, TermSize size, std::string& out) {
  if (!(size == size_)) {
    size_ = size;
    valid_ = false;
    if (!caps_.csr.empty()) fullRegion_ = formatCap(caps_.csr, 0, size_.rows - 1);
  }
  if (size.rows < MIN_TERMINAL_ROWS || size.columns < MIN_TERMINAL_COLUMNS) {
    if (!notice_ || !valid_) reset(out, true);
  } else {
    if (notice_ || !valid_) reset(out, false);
    rows_ = std::min(size.rows, SCREEN_ROWS);
    buildTarget(image);
    drawFrame(out);
    placeCursor(image, out);
  }
  for (; bells_ > 0; --bells_) out += caps_.bel;
  makeLeaveBytes(image);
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
  shown_.fill(notice ? Shown{} : Shown{' ', true, Sgr{}});
  cursorRow_ = cursorColumn_ = notice ? 0 : 1;
  cursorShown_ = notice ? 0 : -1;
  if (notice) out += sizeNotice(size_) + caps_.civis;
  notice_ = notice;
  valid_ = true;  // until the size changes or someone else writes
}

void Renderer::buildTarget(const ScreenImage& image) {
  for (size_t i = 0; i < image.cells.size(); ++i) {
    const Cell& cell = image.cells[i];
    const Looks& looks = looks_[cell.attribute];
    // The blank or glyph look by index: a branch would mispredict on every other cell.
    const uint8_t glyph = looks.invisible ? ' ' : canonical_[cell.byte];
    Shown t = looks.asGlyphOrBlank[glyph == ' '];
    t.glyph = glyph;
    target_[i] = t;
  }
  // Where writing the bottom right cell would scroll the terminal, it is left as it is.
  if (caps_.autoMargins && !caps_.eatNewline && size_.rows == rows_ &&
      size_.columns == SCREEN_COLUMNS)
    shown_[at(rows_, SCREEN_COLUMNS)] = target_[at(rows_, SCREEN_COLUMNS)];
}

void Renderer::drawFrame(std::string& out) {
  // The text window and the rows outside it go one after the other, the window first when
  // the current attributes fit it: a key then changes the attributes once, not twice.
  const bool windowFirst = fitsFirstChange(SCROLL_TOP, SCROLL_BOTTOM);
  auto outside = [&] {
    drawRow(1, out);
    for (int r = SCROLL_BOTTOM + 1; r <= rows_; ++r) drawRow(r, out);
  };
  if (!windowFirst) outside();
  scrollIfMoved(out);
  for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r) drawRow(r, out);
  if (windowFirst) outside();
}

void Renderer::drawRow(int row, std::string& out) {
  Shown* shown = &shown_[at(row, 1)];
  const Shown* want = &target_[at(row, 1)];
  if (sameCells(shown, want, SCREEN_COLUMNS)) return;
  int last = SCREEN_COLUMNS;  // the last cell that differs
  while (shown[last - 1] == want[last - 1]) --last;
  const int tail = erasableTail(row);
  for (int c = 1; c <= last; ++c) {
    const Shown& t = want[c - 1];
    // A cell that shows right under the cursor, with a change just after it, is cheaper
    // written again than moved over.
    const bool onTheWay =
        c < last && cursorRow_ == row && cursorColumn_ == c && !(shown[c] == want[c]);
    if (shown[c - 1] == t && !(onTheWay && fits(t))) continue;
    moveTo(row, c, out);
    setSgr(t.sgr, plainBlank(t.glyph, t.sgr), out);
    // An erase costs the same wherever it starts; written blanks one byte each.
    if (c >= tail && static_cast<size_t>(last - c) >= caps_.el.size()) {
      out += caps_.el;  // the cursor stays where it is
      std::copy(want + c - 1, want + SCREEN_COLUMNS, shown + c - 1);
      return;
    }
    out += glyphs_[t.glyph];
    shown[c - 1] = t;
    // At the terminal's last column the cursor waits to wrap, or has wrapped.
    if (++cursorColumn_ > size_.columns) cursorRow_ = cursorColumn_ = 0;
  }
}

int Renderer::erasableTail(int row) const {
  // The first column of the blanks that end the row, where one erase shows them: in the
  // default background, or in the current one on a terminal that erases with it and is
  // no wider than the screen (no colour spills past column 80). Past the row where none.
  const Shown* want = &target_[at(row, 1)];
  const Shown& end = want[SCREEN_COLUMNS - 1];
  const bool keepsColour =
      end.sgr.bg == -1 || (caps_.backColorErase && size_.columns == SCREEN_COLUMNS);
  if (caps_.el.empty() || !keepsColour || !plainBlank(end.glyph, end.sgr))
    return SCREEN_COLUMNS + 1;
  int c = SCREEN_COLUMNS;
  while (c > 1 && want[c - 2] == end) --c;
  return c;
}

void Renderer::scrollIfMoved(std::string& out) {
  // A terminal that wraps as soon as the last column is written would scroll the region
  // when its bottom row is drawn: it is not scrolled.
  if (textRegion_.empty() || rows_ < SCROLL_BOTTOM ||
      (caps_.autoMargins && !caps_.eatNewline && size_.columns == SCREEN_COLUMNS))
    return;
  for (int shift : {1, -1}) {
    const std::string& step = shift > 0 ? caps_.ind : caps_.ri;
    if (step.empty() || !movedBy(shift)) continue;
    // Beside the screen a wider terminal keeps its own colours, also in the erased row.
    if (size_.columns > SCREEN_COLUMNS) setSgr(Sgr{}, false, out);
    if (regionTop_ != SCROLL_TOP || regionBottom_ != SCROLL_BOTTOM) {
      out += textRegion_;
      regionTop_ = SCROLL_TOP;
      regionBottom_ = SCROLL_BOTTOM;
      cursorRow_ = cursorColumn_ = 0;  // setting the region homes the cursor on most terminals
    }
    const int uncovered = shift > 0 ? SCROLL_BOTTOM : SCROLL_TOP;
    moveTo(uncovered, 1, out);
    out += step;
    // Line feed, ESC D and ESC M leave the cursor where it is; another step may not.
    if (step != "\n" && step != "\033D" && step != "\033M") cursorRow_ = cursorColumn_ = 0;
    Shown* top = &shown_[at(SCROLL_TOP, 1)];
    Shown* bottom = &shown_[at(SCROLL_BOTTOM, 1)];
    if (shift > 0)
      std::copy(top + SCREEN_COLUMNS, bottom + SCREEN_COLUMNS, top);
    else
      std::copy_backward(top, bottom, bottom + SCREEN_COLUMNS);
    // The uncovered row holds blanks in the current background where the terminal erases
    // that way, or in its default colours; else nothing is known of it.
    Shown erased;
    if (sgrKnown_ && blankFits(sgr_, sgr_.bg) && (sgr_.bg == -1 || caps_.backColorErase))
      erased = Shown{' ', true, Sgr{.bg = sgr_.bg}};
    std::fill_n(&shown_[at(uncovered, 1)], SCREEN_COLUMNS, erased);
    return;
  }
}

bool Renderer::movedBy(int shift) const {
  // shift 1: each row of the window is to show what the row below it shows (the text moved
  // up); the row the scroll uncovers is not compared. Rows that all stay need no scroll.
  auto same = [this](int row, int shownRow) {
    return sameCells(&target_[at(row, 1)], &shown_[at(shownRow, 1)], SCREEN_COLUMNS);
  };
  bool stays = true;
  for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r) {
    const int from = r + shift;
    if (from >= SCROLL_TOP && from <= SCROLL_BOTTOM && !same(r, from)) return false;
    stays = stays && same(r, r);
  }
  return !stays;
}

bool Renderer::fits(const Shown& cell) const {
  if (!sgrKnown_) return false;
  return plainBlank(cell.glyph, cell.sgr) ? blankFits(sgr_, cell.sgr.bg) : cell.sgr == sgr_;
}

bool Renderer::fitsFirstChange(int firstRow, int lastRow) const {
  for (size_t i = at(firstRow, 1); i < at(lastRow, 1) + SCREEN_COLUMNS; ++i)
    if (!(shown_[i] == target_[i])) return fits(target_[i]);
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
  add(want.fg != sgr_.fg, foregrounds_[static_cast<size_t>(want.fg & 15)]);
  add(want.bg != sgr_.bg, backgrounds_[static_cast<size_t>(want.bg & 15)]);
  sgr_ = want;
}

void Renderer::moveTo(int row, int column, std::string& out) {
  // The first of a fixed ladder that applies: along the row a carriage return, a few
  // steps, a parameterised step or hpa; along the column one step or vpa; to the start of
  // the row above or below a carriage return and one step; from anywhere cup.
  if (row == cursorRow_ && column == cursorColumn_) return;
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
  out += move.empty() ? formatCap(caps_.cup, row - 1, column - 1) : move;
  cursorRow_ = row;
  cursorColumn_ = column;
}

bool Renderer::verticalMoveSafe(int from, int to) const {
  // Relative moves stop at (line feed and reverse index scroll at) the margin they meet
  // from inside the scroll region; from outside it they go on to the screen's edge.
  if (regionTop_ == 0) return false;
  if (regionTop_ == 1 && regionBottom_ == size_.rows) return true;
  if (to > from) return from > regionBottom_ || to <= regionBottom_;
  return from < regionTop_ || to >= regionTop_;
}

void Renderer::placeCursor(const ScreenImage& image, std::string& out) {
  const bool visible = image.cursorVisible && image.cursorRow <= rows_;
  if (visible) moveTo(image.cursorRow, image.cursorColumn, out);
  if (cursorShown_ != static_cast<int>(visible)) out += visible ? caps_.cnorm : caps_.civis;
  cursorShown_ = visible;
}

void Renderer::makeLeaveBytes(const ScreenImage& image) {
  // Beside the notice the bytes depend only on the region and the cursor: made again when
  // one of them changed, since formatting the move is the dearest part of a quiet frame.
  const LeaveKey key{image.cursorRow, image.cursorColumn, regionTop_, regionBottom_, size_};
  if (!notice_ && leaveKey_ == key) return;
  leaveKey_ = notice_ ? LeaveKey{} : key;
  leave_ = caps_.sgr0;
  if (!caps_.csr.empty() && !(regionTop_ == 1 && regionBottom_ == size_.rows))
    leave_ += fullRegion_;
  const int rows = std::min(size_.rows, SCREEN_ROWS);
  if (notice_) {
    // The screen's text in place of the notice, as far as the terminal holds it; never the
    // terminal's last cell, whose writing could scroll the screen.
    leave_ += caps_.clear;
    for (int r = 1; r <= rows; ++r) {
      std::string text;
      size_t end = 0;
      for (int c = 1; c <= std::min(size_.columns - (r == size_.rows), SCREEN_COLUMNS); ++c) {
        const Cell& cell = image.at(r, c);
        const bool blank = looks_[cell.attribute].invisible || canonical_[cell.byte] == ' ';
        text += glyphs_[blank ? ' ' : cell.byte];
        end = blank ? end : text.size();
      }
      text.resize(end);
      if (!text.empty()) leave_ += formatCap(caps_.cup, r - 1, 0) + text;
    }
  }
  const int row = std::clamp(image.cursorRow, 1, std::max(1, rows));
  const int column =
      std::clamp(image.cursorColumn, 1, std::max(1, std::min(size_.columns, SCREEN_COLUMNS)));
  leave_ += formatCap(caps_.cup, row - 1, column - 1) + caps_.cnorm;
}

}  // namespace orlimba::host
