#include "host/terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "host/terminal/cp437.h"

namespace orlimba::host {

namespace {

// Unchanged cells a run of changed ones may take in, rather than a cursor move over them.
constexpr int MAX_GAP = 4;

// A blank shows only its background (unless reversed or underlined): its foreground and
// brightness are invisible, so any will do. Blink is not: terminals that cannot blink (the
// Linux console) show it as a bright background, on blanks too.
bool plainBlank(uint8_t glyph, const Sgr& sgr) {
  return glyph == ' ' && !sgr.reverse && !sgr.underline;
}
Sgr blankSgr(const Sgr& sgr) {
  Sgr s;
  s.bg = sgr.bg;
  return s;
}
// Whether a blank of background bg shows right under the current attributes.
bool blankFits(const Sgr& current, int8_t bg) {
  return current.bg == bg && !current.reverse && !current.underline && !current.blink;
}

// Whether two runs of cells show the same. Shown is four bytes without padding, so equal
// bytes are equal cells.
template <typename T>
bool sameCellsOf(const T* a, const T* b, size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) == 4);
  return std::memcmp(a, b, count * sizeof(T)) == 0;
}

// A glyph is never allowed to carry a control byte (C0, DEL, or C1 as UTF-8).
bool safeGlyph(std::string_view glyph) {
  if (glyph.empty()) return false;
  for (size_t i = 0; i < glyph.size(); ++i) {
    const auto b = static_cast<uint8_t>(glyph[i]);
    if (b < 0x20 || b == 0x7f) return false;
    if (b == 0xc2 && i + 1 < glyph.size()) {
      const auto next = static_cast<uint8_t>(glyph[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return false;
    }
  }
  return true;
}

// Attribute changes in one sequence where each is a plain CSI SGR ("\x1b[34m" and
// "\x1b[46m" as "\x1b[34;46m"); anything else is sent as it stands. Written straight to out.
class SgrParts {
 public:
  explicit SgrParts(std::string& out) : out_(out) {}
  void add(std::string_view part) {
    if (part.empty()) return;
    const std::string_view params = csiParams(part);
    if (params.empty()) {
      finish();
      out_ += part;
      return;
    }
    out_ += open_ ? ";" : "\x1b[";
    out_ += params;
    open_ = true;
  }
  void finish() {
    if (open_) out_ += 'm';
    open_ = false;
  }

 private:
  // The parameters of "ESC [ digits;digits m", or "" for any other form.
  static std::string_view csiParams(std::string_view s) {
    if (s.size() < 4 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return {};
    const std::string_view params = s.substr(2, s.size() - 3);
    for (char c : params) {
      if (!((c >= '0' && c <= '9') || c == ';')) return {};
    }
    return params;
  }
  std::string& out_;
  bool open_ = false;
};

// The motion capabilities that scroll at a margin; everything else only moves.
bool keepsColumn(const std::string& cap) {
  return cap == "\n" ||
         cap ==
             "\x1b"
             "D" ||
         cap ==
             "\x1b"
             "M";
}

}  // namespace

bool Renderer::sameCells(const Shown* a, const Shown* b, int count) {
  return sameCellsOf(a, b, static_cast<size_t>(count));
}

int Renderer::differentCells(const Shown* a, const Shown* b) {
  int count = 0;
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    uint32_t x, y;
    std::memcpy(&x, a + c, sizeof x);
    std::memcpy(&y, b + c, sizeof y);
    count += x != y;
  }
  return count;
}

CellLook lookOf(uint8_t attribute, const TermCaps& caps) {
  CellLook look;
  const int fg = foregroundOf(attribute);
  const int bg = backgroundOf(attribute);
  Sgr& s = look.sgr;
  if (caps.hasColours()) {
    s.bg = static_cast<int8_t>(ansiColor(bg));
    if (fg >= 8 && caps.colors >= 16) {
      s.fg = static_cast<int8_t>(ansiColor(fg));
    } else {
      s.fg = static_cast<int8_t>(ansiColor(fg & 7));
      s.bold = fg >= 8 && !caps.bold.empty();
    }
  } else {
    // The monochrome adapter: a background gives reverse video, foreground 1 on black
    // underlines, the intensity bit is bold; black on black shows nothing.
    s.reverse = bg != 0 && !caps.rev.empty();
    s.underline = bg == 0 && (fg & 7) == 1 && !caps.smul.empty();
    s.bold = (fg & 8) != 0 && !caps.bold.empty();
    look.invisible = bg == 0 && (fg & 7) == 0;
  }
  s.blink = blinks(attribute) && !caps.blink.empty();
  return look;
}

uint8_t videoModeFor(const TermCaps& caps) { return caps.hasColours() ? 3 : 7; }

std::array<std::string, 256> glyphTable(bool utf8) {
  std::array<std::string, 256> table;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    std::string glyph;
    if (utf8)
      glyph.assign(cp437Utf8(byte));
    else
      glyph.assign(1, cp437Ascii(byte));
    if (!safeGlyph(glyph)) glyph.assign(1, utf8 ? cp437Ascii(byte) : '?');
    if (!safeGlyph(glyph)) glyph.assign(1, '?');
    table[b] = std::move(glyph);
  }
  return table;
}

std::string sizeNotice(TermSize size) {
  const std::string have = std::to_string(size.columns) + "x" + std::to_string(size.rows);
  std::string text = "Orlimbascope needs a terminal of at least 80x24; this one is " + have + ".";
  if (static_cast<int>(text.size()) > size.columns) text = "Needs 80x24, not " + have;
  if (static_cast<int>(text.size()) > size.columns) text.resize(std::max(size.columns, 0));
  return text;
}

FormattedCap::FormattedCap(std::string cap, int first, int second)
    : cap_(std::move(cap)), first_(first), second_(second) {
  if (cap_.empty()) return;
  const size_t count = static_cast<size_t>(first_) * static_cast<size_t>(second_);
  slots_.resize(count);
  formatted_.reserve(count);  // reserved, not touched: no page of it is used until needed
}

const std::string& FormattedCap::operator()(int p1, int p2) const {
  if (cap_.empty() || p1 < 0 || p1 >= first_ || p2 < 0 || p2 >= second_) {
    other_ = formatCap(cap_, p1, p2);
    return other_;
  }
  uint16_t& slot = slots_[static_cast<size_t>(p1 * second_ + p2)];
  if (slot == 0) {
    formatted_.push_back(formatCap(cap_, p1, p2));
    slot = static_cast<uint16_t>(formatted_.size());
  }
  return formatted_[slot - 1];
}

Renderer::Renderer(TermCaps caps, bool utf8)
    : caps_(std::move(caps)),
      cup_(caps_.cup, SCREEN_ROWS, SCREEN_COLUMNS),
      vpa_(caps_.vpa, SCREEN_ROWS),
      hpa_(caps_.hpa, SCREEN_COLUMNS),
      cuf_(caps_.cuf, SCREEN_COLUMNS),
      cub_(caps_.cub, SCREEN_COLUMNS),
      cud_(caps_.cud, SCREEN_ROWS),
      cuu_(caps_.cuu, SCREEN_ROWS),
      ech_(caps_.ech, SCREEN_COLUMNS + 1),
      indn_(caps_.indn, SCREEN_ROWS),
      rin_(caps_.rin, SCREEN_ROWS),
      glyphs_(glyphTable(utf8)) {
  if (!caps_.csr.empty()) textRegion_ = formatCap(caps_.csr, SCROLL_TOP - 1, SCROLL_BOTTOM - 1);
  indKeepsColumn_ = keepsColumn(caps_.ind);
  riKeepsColumn_ = keepsColumn(caps_.ri);
  for (int n = 0; n < 16; ++n) {
    foregrounds_[n] = colour(caps_.setaf, caps_.setf, n);
    backgrounds_[n] = colour(caps_.setab, caps_.setb, n);
  }
  for (int b = 0; b < 256; ++b) {
    canonical_[b] = glyphs_[b] == " " ? ' ' : static_cast<uint8_t>(b);
    PackedGlyph& g = packed_[b];
    g.size = static_cast<uint8_t>(std::min<size_t>(glyphs_[b].size(), sizeof g.bytes));
    std::memcpy(g.bytes, glyphs_[b].data(), g.size);
    const CellLook look = lookOf(static_cast<uint8_t>(b), caps_);
    const Sgr& sgr = look.sgr;
    attributeLooks_[b] = {Shown{' ', true, sgr},
                          Shown{' ', true, plainBlank(' ', sgr) ? blankSgr(sgr) : sgr},
                          look.invisible};
  }
  for (int r = 1; r <= SCREEN_ROWS; ++r) shownAt_[r] = targetAt_[r] = static_cast<uint8_t>(r - 1);
  segments_.reserve(CELLS);
}

void Renderer::render(const ScreenImage& image, TermSize size, std::string& out) {
  if (!(size == size_)) {
    size_ = size;
    valid_ = false;
  }
  rendered_ = true;
  leaveRow_ = image.cursorRow;
  leaveColumn_ = image.cursorColumn;
  if (size.rows < MIN_TERMINAL_ROWS || size.columns < MIN_TERMINAL_COLUMNS) {
    if (!notice_ || !valid_) showNotice(size, out);
    keepClippedText(image);
  } else {
    if (notice_) valid_ = false;
    notice_ = false;
    rows_ = std::min(size.rows, SCREEN_ROWS);
    if (!valid_) resetTerminal(out);
    buildTarget(image);
    if (std::find(synced_.begin() + 1, synced_.end(), false) != synced_.end()) {
      scrollIfShifted(out);
      buildSegments();
      emitSegments(out);
      for (int r = 1; r <= SCREEN_ROWS; ++r)
        synced_[r] = synced_[r] || sameCells(targetRow(r), shownRow(r));
    }
    placeCursor(image, out);
  }
  for (; bells_ > 0; --bells_) out += caps_.bel;
}

void Renderer::resetTerminal(std::string& out) {
  out += caps_.sgr0;
  sgr_ = Sgr{};
  sgrKnown_ = true;
  if (!caps_.csr.empty()) {
    out += fullRegion();
    regionTop_ = 1;
    regionBottom_ = size_.rows;
  } else {
    regionTop_ = regionBottom_ = 0;
  }
  out += caps_.clear;
  cursorRow_ = cursorColumn_ = 1;
  // Cleared cells are default blanks: a plain blank in the terminal's own colours.
  for (Row& row : shownRows_) row.fill(Shown{' ', true, Sgr{}});
  synced_.fill(false);
  valid_ = true;
}

void Renderer::showNotice(TermSize size, std::string& out) {
  out += caps_.sgr0;
  out += caps_.clear;
  out += sizeNotice(size);
  if (!caps_.civis.empty()) out += caps_.civis;
  notice_ = true;
  valid_ = true;  // the notice is up; any change of size draws again
  sgr_ = Sgr{};
  sgrKnown_ = true;
  cursorRow_ = cursorColumn_ = 0;
  cursorShown_ = 0;
  regionTop_ = regionBottom_ = 0;
  for (Row& row : shownRows_)
    for (Shown& s : row) s.known = false;
  synced_.fill(false);
}

void Renderer::keepClippedText(const ScreenImage& image) {
  ++clippedVersion_;
  clippedText_.clear();
  const int rows = std::min(size_.rows, SCREEN_ROWS);
  for (int r = 1; r <= rows; ++r) {
    // Never the terminal's last cell: writing it could scroll the screen.
    int columns = std::min(size_.columns - (r == size_.rows ? 1 : 0), SCREEN_COLUMNS);
    std::string row;
    int end = 0;
    for (int c = 1; c <= columns; ++c) {
      const uint8_t byte = image.at(r, c).byte;
      const bool blank =
          attributeLooks_[image.at(r, c).attribute].invisible || canonical_[byte] == ' ';
      row += glyphs_[blank ? ' ' : byte];
      if (!blank) end = static_cast<int>(row.size());
    }
    row.resize(end);
    if (row.empty()) continue;
    clippedText_ += formatCap(caps_.cup, r - 1, 0);
    clippedText_ += row;
  }
}

void Renderer::buildTarget(const ScreenImage& image) {
  // Only rows whose PC cells changed since the last frame are looked at again, and a row
  // that moved up or down by one (a scroll) keeps the looks already worked out for it.
  static_assert(sizeof(Cell) == 2, "cells compare as bytes");
  auto sameSource = [&](int r, int q) {
    return std::memcmp(&image.cells[index(r, 1)], sourceRows_[targetAt_[q]].data(),
                       SCREEN_COLUMNS * sizeof(Cell)) == 0;
  };
  std::array<int, SCREEN_ROWS + 1> from{};  // per row: the old row it equals, or 0
  for (int r = 1; r <= SCREEN_ROWS && targetBuilt_; ++r) {
    for (int q : {r, r + 1, r - 1}) {
      if (q >= 1 && q <= SCREEN_ROWS && sameSource(r, q)) {
        from[r] = q;
        break;
      }
    }
  }
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    const int q = from[r];
    shownAs_[r] = q != 0 && q != r && synced_[q] ? q : 0;
  }
  for (int r = 1; r <= SCREEN_ROWS; ++r) synced_[r] = synced_[r] && from[r] == r;
  // A row equal to an old one takes its storage, which two equal rows may share; a row
  // built anew goes to one that no row holds. A storage is only written while none does.
  std::array<uint8_t, SCREEN_ROWS + 1> at{};
  std::array<bool, SCREEN_ROWS> held{};
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    if (from[r] == 0) continue;
    at[r] = targetAt_[from[r]];
    held[at[r]] = true;
  }
  int unused = 0;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    if (from[r] != 0) continue;
    while (held[unused]) ++unused;
    at[r] = static_cast<uint8_t>(unused);
    held[unused] = true;
    const Cell* cells = &image.cells[index(r, 1)];
    std::copy_n(cells, SCREEN_COLUMNS, sourceRows_[unused].begin());
    Row& row = targetRows_[unused];
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
      const Cell& cell = cells[c];
      const AttributeLooks& looks = attributeLooks_[cell.attribute];
      const uint8_t glyph = looks.invisible ? ' ' : canonical_[cell.byte];
      Shown t = glyph == ' ' ? looks.blank : looks.text;
      t.glyph = glyph;
      row[c] = t;
    }
  }
  targetAt_ = at;
  targetBuilt_ = true;
  // Rows out of sight are left alone.
  for (int r = rows_ + 1; r <= SCREEN_ROWS; ++r) {
    std::copy_n(targetRow(r), SCREEN_COLUMNS, shownRow(r));
    synced_[r] = true;
  }
  // Where writing the bottom right cell would scroll the terminal, it is left as it is.
  if (caps_.autoMargins && !caps_.eatNewline && size_.rows == rows_ &&
      size_.columns == SCREEN_COLUMNS)
    shown(rows_, SCREEN_COLUMNS) = target(rows_, SCREEN_COLUMNS);
}

bool Renderer::fits(const Sgr& current, int row, int column) const {
  const Shown& t = target(row, column);
  if (plainBlank(t.glyph, t.sgr)) return blankFits(current, t.sgr.bg);
  return current == t.sgr;
}

// --- Moving the text window by whole rows -------------------------------------------

int Renderer::changedCells(int row, int terminalRow, int shift) const {
  // shift: the rows' content moved up by shift; rows uncovered count as unknown.
  const int from = terminalRow + shift;
  if (from < SCROLL_TOP || from > SCROLL_BOTTOM) return SCREEN_COLUMNS;
  // Target cells are always known, so a shown cell that is not differs in its bytes.
  return differentCells(targetRow(row), shownRow(from));
}

void Renderer::shiftShownRows(int shift) {
  // Uncovered rows hold what erasing leaves: blanks in the current background where the
  // terminal erases that way, or in its default colours; else nothing is known of them.
  Shown erased{' ', false, Sgr{}};
  if (sgrKnown_ && !sgr_.reverse && !sgr_.underline && !sgr_.blink &&
      (sgr_.bg == -1 || (caps_.backColorErase && size_.columns == SCREEN_COLUMNS)))
    erased = Shown{' ', true, blankSgr(sgr_)};
  constexpr int WINDOW = SCROLL_BOTTOM - SCROLL_TOP + 1;
  const int n = std::min(std::abs(shift), WINDOW);
  // The rows go round: those scrolled out come back as the uncovered ones.
  const std::array<uint8_t, SCREEN_ROWS + 1> was = shownAt_;
  for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r)
    shownAt_[r] = was[SCROLL_TOP + ((r - SCROLL_TOP + shift) % WINDOW + WINDOW) % WINDOW];
  const int uncovered = shift > 0 ? SCROLL_BOTTOM - n + 1 : SCROLL_TOP;
  for (int r = uncovered; r < uncovered + n; ++r) std::fill_n(shownRow(r), SCREEN_COLUMNS, erased);
}

void Renderer::scrollIfShifted(std::string& out) {
  constexpr int WINDOW = SCROLL_BOTTOM - SCROLL_TOP + 1;
  if (caps_.csr.empty() || rows_ < SCROLL_BOTTOM) return;
  // Rows of the window that changed, and where their new content already shows.
  auto rowsEqual = [this](int row, int terminalRow) {
    const Shown* t = targetRow(row);
    const Shown* s = shownRow(terminalRow);
    // Most rows differ in their first cells: a look at those saves a call.
    return t[0] == s[0] && t[SCREEN_COLUMNS - 1] == s[SCREEN_COLUMNS - 1] && sameCells(t, s);
  };
  // Rows that all moved by one, from rows the terminal showed as they were: the shift is
  // known without a look at the rows.
  const int known = knownShift();
  int shift = known;
  int before = 0;
  if (known == 0) {
    std::array<int, WINDOW> changes{};
    for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r) {
      changes[r - SCROLL_TOP] = changedCells(r, r, 0);
      before += changes[r - SCROLL_TOP];
    }
    if (before == 0) return;
    // The shift that finds the most changed rows already on the terminal, nearest first.
    std::array<int, 2 * WINDOW> votes{};
    for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r) {
      if (changes[r - SCROLL_TOP] == 0) continue;
      for (int from = SCROLL_TOP; from <= SCROLL_BOTTOM; ++from) {
        if (from != r && rowsEqual(r, from)) ++votes[from - r + WINDOW];
      }
    }
    for (int k = 1; k < WINDOW; ++k) {
      for (int sign : {1, -1}) {
        const int v = votes[sign * k + WINDOW];
        if (v > 0 && (shift == 0 || v > votes[shift + WINDOW])) shift = sign * k;
      }
    }
    if (shift == 0) return;
  }

  // One parameterised scroll, or n single steps.
  const int n = std::abs(shift);
  const bool parameterised = n > 1 && !(shift > 0 ? caps_.indn : caps_.rin).empty();
  const std::string& step = shift > 0 ? caps_.ind : caps_.ri;
  std::string steps;
  std::string_view ops;
  if (parameterised) {
    ops = shift > 0 ? indn_(n) : rin_(n);
  } else if (n == 1) {
    ops = step;
  } else {
    for (int i = 0; i < n; ++i) steps += step;
    ops = steps;
  }
  if (ops.empty()) return;
  const bool regionSet = regionTop_ == SCROLL_TOP && regionBottom_ == SCROLL_BOTTOM;
  const std::string_view region = regionSet ? std::string_view() : textRegion_;
  const int edge = shift > 0 ? SCROLL_BOTTOM : SCROLL_TOP;
  // What the scroll costs to send, against what it saves.
  const int overhead = static_cast<int>(region.size() + ops.size() + cup_(0, 0).size());
  int after = 0;
  if (known != 0) {
    // Only the uncovered row is left to draw; the rows without the scroll are counted only
    // until they show that it saves bytes.
    after = SCREEN_COLUMNS;
    for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM && before <= after + overhead; ++r)
      before += changedCells(r, r, 0);
  } else {
    for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r) after += changedCells(r, r, shift);
  }
  if (after + overhead >= before) return;

  // The uncovered rows are erased in the current background where the terminal does so;
  // pick the background their new content wants. A terminal wider than the screen must
  // erase in its default colours, or the colour would spill past column 80.
  if (caps_.backColorErase) {
    if (size_.columns == SCREEN_COLUMNS) {
      // The attributes of the new row's text, when its blanks share their background:
      // the row is then drawn straight after the scroll, with no further change.
      const int uncovered = shift > 0 ? SCROLL_BOTTOM : SCROLL_TOP;
      const Shown& end = target(uncovered, SCREEN_COLUMNS);
      if (plainBlank(end.glyph, end.sgr)) {
        Sgr want = end.sgr;
        bool blankOnly = true;
        for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
          const Shown& t = target(uncovered, c);
          if (plainBlank(t.glyph, t.sgr)) continue;
          if (blankFits(t.sgr, end.sgr.bg)) {
            want = t.sgr;
            blankOnly = false;
          }
          break;
        }
        // What the current attributes fit outside the window goes first, so that they
        // change once in this frame rather than twice.
        const bool fitsNow = sgrKnown_ && (blankOnly ? blankFits(sgr_, want.bg) : sgr_ == want);
        if (!fitsNow) emitFittingOutsideWindow(out);
        setSgr(want, blankOnly, out);
      }
    } else if (!(sgrKnown_ && sgr_ == Sgr{})) {
      out += caps_.sgr0;
      sgr_ = Sgr{};
      sgrKnown_ = true;
    }
  }
  if (!regionSet) {
    out += region;
    regionTop_ = SCROLL_TOP;
    regionBottom_ = SCROLL_BOTTOM;
    cursorRow_ = cursorColumn_ = 0;  // setting the region homes the cursor on most terminals
  }
  moveTo(edge, cursorRow_ == edge && cursorColumn_ > 0 ? cursorColumn_ : 1, out);
  out += ops;
  // The cursor stays where it was under the forms known to keep it (line feed, ESC D,
  // ESC M, CSI S and T); under any other it is no longer known.
  const bool cursorStays = parameterised ? (ops.size() > 2 && ops[0] == '\x1b' && ops[1] == '[')
                                         : (shift > 0 ? indKeepsColumn_ : riKeepsColumn_);
  if (!cursorStays) cursorRow_ = cursorColumn_ = 0;
  shiftShownRows(shift);
  // The rows the scroll brought where their new content belongs show it; the uncovered
  // row and every row of a shift found by looking are left to be compared.
  for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r) {
    const int from = r + shift;
    synced_[r] = known != 0 && from >= SCROLL_TOP && from <= SCROLL_BOTTOM && shownAs_[r] == from;
  }
}

int Renderer::knownShift() const {
  for (int shift : {1, -1}) {
    bool all = true;
    for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM && all; ++r) {
      const int from = r + shift;
      if (from >= SCROLL_TOP && from <= SCROLL_BOTTOM) all = shownAs_[r] == from;
    }
    if (all) return shift;
  }
  return 0;
}

// --- Cells ---------------------------------------------------------------------------

void Renderer::buildSegments() {
  segments_.clear();
  for (int r = 1; r <= rows_; ++r) {
    if (!synced_[r]) buildRowSegments(r);
  }
}

void Renderer::emitFittingOutsideWindow(std::string& out) {
  segments_.clear();
  for (int r = 1; r <= rows_; ++r) {
    if (r < SCROLL_TOP || r > SCROLL_BOTTOM) buildRowSegments(r);
  }
  for (const Segment& s : segments_) {
    if (sgrKnown_ && (s.blank ? blankFits(sgr_, s.sgr.bg) : s.sgr == sgr_)) emitSegment(s, out);
  }
}

void Renderer::buildRowSegments(int r) {
  // Whether cell c can go out in the same run: it shows right under the run's attributes
  // (which a blank-only run takes over from its first non-blank cell).
  const Shown* row = targetRow(r);
  auto joins = [row](Segment& seg, int c, bool commit) {
    const Shown& t = row[c - 1];
    const bool blank = plainBlank(t.glyph, t.sgr);
    if (seg.blank) {
      if (blank) return t.sgr.bg == seg.sgr.bg;
      if (!blankFits(t.sgr, seg.sgr.bg)) return false;
      if (commit) {
        seg.sgr = t.sgr;
        seg.blank = false;
      }
      return true;
    }
    return blank ? blankFits(seg.sgr, t.sgr.bg) : t.sgr == seg.sgr;
  };
  if (sameCells(row, shownRow(r))) return;
  int c = 1;
  while (c <= SCREEN_COLUMNS) {
    if (!changed(r, c)) {
      ++c;
      continue;
    }
    const Shown& first = row[c - 1];
    Segment seg{r, c, c, first.sgr, plainBlank(first.glyph, first.sgr)};
    for (++c; c <= SCREEN_COLUMNS; ++c) {
      if (changed(r, c)) {
        if (!joins(seg, c, true)) break;
        continue;
      }
      // A few unchanged cells are cheaper to write again than to move over, when the
      // run goes on after them.
      int after = c;
      while (after <= SCREEN_COLUMNS && after - c < MAX_GAP && !changed(r, after) &&
             joins(seg, after, false))
        ++after;
      if (after > SCREEN_COLUMNS || !changed(r, after) || !joins(seg, after, false)) break;
      c = after - 1;
    }
    seg.last = c - 1;
    // Blanks to the end of the row are one erase where erasing keeps their colour.
    const Shown& last = target(r, seg.last);
    if (plainBlank(last.glyph, last.sgr) && !seg.sgr.blink && !caps_.el.empty() &&
        size_.columns == SCREEN_COLUMNS && (last.sgr.bg == -1 || caps_.backColorErase)) {
      int end = seg.last + 1;
      while (end <= SCREEN_COLUMNS) {
        const Shown& t = target(r, end);
        if (!plainBlank(t.glyph, t.sgr) || t.sgr.bg != last.sgr.bg) break;
        ++end;
      }
      if (end > SCREEN_COLUMNS) {
        seg.last = SCREEN_COLUMNS;
        c = SCREEN_COLUMNS + 1;
      }
    }
    segments_.push_back(seg);
  }
}

void Renderer::emitSegments(std::string& out) {
  // Segments go out in screen order, except that those the current attributes already
  // fit go first: each change of attributes costs more than a cursor move.
  const size_t count = segments_.size();
  size_t first = 0;
  for (size_t emitted = 0; emitted < count; ++emitted) {
    while (segments_[first].sent) ++first;
    size_t pick = first;
    if (sgrKnown_) {
      for (size_t j = first; j < count; ++j) {
        const Segment& s = segments_[j];
        if (s.sent) continue;
        if (s.blank ? blankFits(sgr_, s.sgr.bg) : s.sgr == sgr_) {
          pick = j;
          break;
        }
      }
    }
    segments_[pick].sent = true;
    emitSegment(segments_[pick], out);
  }
}

void Renderer::emitSegment(const Segment& seg, std::string& out) {
  moveTo(seg.row, seg.first, out);
  setSgr(seg.sgr, seg.blank, out);
  // Blanks at the end of the run are erased rather than written, where erasing leaves the
  // same cells: in the default background, or in the current one on a terminal that
  // erases with it (and is no wider than the screen, so no colour spills past it).
  int tail = 0;
  for (int c = seg.last; c >= seg.first; --c) {
    const Shown& t = target(seg.row, c);
    if (!plainBlank(t.glyph, t.sgr)) break;
    ++tail;
  }
  // Of the blanks, only those up to the last changed cell need to go out; the run may go
  // on past it, to the end of the row, so that one erase can cover them.
  const int textEnd = seg.last - tail;
  int lastChanged = seg.last;
  while (lastChanged > textEnd && !changed(seg.row, lastChanged)) --lastChanged;
  const int blanksNeeded = lastChanged - textEnd;
  std::string erase;
  bool erasesRow = false;
  const bool erasingKeepsColour =
      !sgr_.blink && (sgr_.bg == -1 || (caps_.backColorErase && size_.columns == SCREEN_COLUMNS));
  if (blanksNeeded > 0 && erasingKeepsColour) {
    erasesRow = seg.last == SCREEN_COLUMNS && size_.columns == SCREEN_COLUMNS && !caps_.el.empty();
    if (erasesRow)
      erase = caps_.el;
    else if (!caps_.ech.empty())
      erase = ech_(blanksNeeded);
    // Written blanks also move the cursor on; an erase must be cheaper to be worth it.
    if (static_cast<int>(erase.size()) >= blanksNeeded) erase.clear();
  }
  const int written = erase.empty() ? lastChanged : textEnd;
  const Shown* target = targetRow(seg.row);
  Shown* shown = shownRow(seg.row);
  for (int c = seg.first; c <= written; ++c) {
    appendGlyph(target[c - 1].glyph, out);
    shown[c - 1] = target[c - 1];
  }
  if (written >= seg.first) {
    cursorColumn_ = written + 1;
    // At the last column of the terminal the cursor waits to wrap, or has wrapped.
    if (cursorColumn_ > size_.columns) cursorRow_ = cursorColumn_ = 0;
  }
  if (erase.empty()) return;
  out += erase;  // the cursor stays where it is
  const int erased = erasesRow ? seg.last : lastChanged;
  for (int c = written + 1; c <= erased; ++c) shown[c - 1] = target[c - 1];
}

void Renderer::setSgr(const Sgr& want, bool blankOnly, std::string& out) {
  if (blankOnly && sgrKnown_ && blankFits(sgr_, want.bg)) return;
  Sgr t = want;
  if (blankOnly && sgrKnown_) {
    t.fg = sgr_.fg;
    t.bold = sgr_.bold;
  }
  if (sgrKnown_ && t == sgr_) return;
  const bool reset = !sgrKnown_ || (sgr_.bold && !t.bold) || (sgr_.blink && !t.blink) ||
                     (sgr_.reverse && !t.reverse) || (sgr_.underline && !t.underline) ||
                     (t.fg < 0 && sgr_.fg >= 0) || (t.bg < 0 && sgr_.bg >= 0);
  if (reset) {
    out += caps_.sgr0;
    sgr_ = Sgr{};
    sgrKnown_ = true;
    if (blankOnly) t = blankSgr(want);
  }
  SgrParts parts(out);
  if (t.bold && !sgr_.bold) parts.add(caps_.bold);
  if (t.blink && !sgr_.blink) parts.add(caps_.blink);
  if (t.reverse && !sgr_.reverse) parts.add(caps_.rev);
  if (t.underline && !sgr_.underline) parts.add(caps_.smul);
  if (t.fg != sgr_.fg) parts.add(foregrounds_[t.fg & 15]);
  if (t.bg != sgr_.bg) parts.add(backgrounds_[t.bg & 15]);
  parts.finish();
  sgr_ = t;
}

std::string Renderer::colour(const std::string& ansiCap, const std::string& pcCap,
                             int number) const {
  if (!ansiCap.empty()) return formatCap(ansiCap, number);
  return formatCap(pcCap, ansiColor(number));  // setf and setb count in PC order
}

// --- The cursor ----------------------------------------------------------------------

bool Renderer::verticalMoveSafe(int from, int to) const {
  // Relative moves stop at (line feed and reverse index scroll at) the margin they meet
  // from inside the scroll region; from outside it they go on to the screen's edge.
  if (regionTop_ == 0) return false;
  if (regionTop_ == 1 && regionBottom_ == size_.rows) return true;
  if (to > from) return from > regionBottom_ || to <= regionBottom_;
  return from < regionTop_ || to >= regionTop_;
}

void Renderer::Move::appendTo(std::string& out) const {
  for (int p = 0; p < count; ++p)
    for (int t = 0; t < pieces[p].times; ++t) out += *pieces[p].text;
}

Renderer::Move& Renderer::Move::then(const Move& next) {
  valid = valid && next.valid && count + next.count <= static_cast<int>(pieces.size());
  if (!valid) return *this;
  for (int p = 0; p < next.count; ++p) pieces[count++] = next.pieces[p];
  size += next.size;
  return *this;
}

namespace {
constexpr size_t MAX_REPEATED_STEPS = 8;  // bytes of single steps worth trying
}  // namespace

Renderer::Move Renderer::horizontal(int from, int to) const {
  if (from == to) return Move::none();
  Move best;
  const int n = std::abs(to - from);
  const std::string& step = to > from ? caps_.cuf1 : caps_.cub1;
  const FormattedCap& jump = to > from ? cuf_ : cub_;
  if (!jump.empty()) Move::keepShorter(best, Move::of(jump(n)));
  if (!step.empty() && step.size() * n <= MAX_REPEATED_STEPS)
    Move::keepShorter(best, Move::of(step, n));
  if (!hpa_.empty()) Move::keepShorter(best, Move::of(hpa_(to - 1)));
  if (!caps_.cr.empty()) {
    if (to == 1) Move::keepShorter(best, Move::of(caps_.cr));
    if (to < from && to > 1 && !cuf_.empty())
      Move::keepShorter(best, Move::of(caps_.cr).then(Move::of(cuf_(to - 1))));
  }
  return best;
}

Renderer::Move Renderer::vertical(int from, int to) const {
  if (from == to) return Move::none();
  Move best;
  if (!vpa_.empty()) best = Move::of(vpa_(to - 1));
  if (verticalMoveSafe(from, to)) {
    const int n = std::abs(to - from);
    const std::string& step = to > from ? caps_.cud1 : caps_.cuu1;
    const FormattedCap& jump = to > from ? cud_ : cuu_;
    if (!jump.empty()) Move::keepShorter(best, Move::of(jump(n)));
    if (!step.empty() && step.size() * n <= MAX_REPEATED_STEPS)
      Move::keepShorter(best, Move::of(step, n));
  }
  return best;
}

Renderer::Move Renderer::motion(int row, int column) const {
  // Everything a move depends on besides the terminal's capabilities. A region bottom
  // below the screen's rows acts the same wherever it is.
  const bool fullRegion = regionTop_ == 1 && regionBottom_ == size_.rows;
  const uint64_t key = 1 | static_cast<uint64_t>(cursorRow_) << 1 |
                       static_cast<uint64_t>(cursorColumn_) << 9 |
                       static_cast<uint64_t>(row) << 17 | static_cast<uint64_t>(column) << 25 |
                       static_cast<uint64_t>(regionTop_) << 33 |
                       static_cast<uint64_t>(std::min(regionBottom_, SCREEN_ROWS + 1)) << 41 |
                       static_cast<uint64_t>(fullRegion) << 49;
  KnownMove& known = knownMoves_[(key * 0x9E3779B97F4A7C15u) >> 58];
  if (known.key != key) {
    known.move = workOutMotion(row, column);
    known.key = key;
  }
  return known.move;
}

Renderer::Move Renderer::workOutMotion(int row, int column) const {
  Move best = Move::of(cup_(row - 1, column - 1));
  if (!caps_.home.empty() && caps_.home.size() < best.size) {
    // Home, then down and across: the top rows are often cheaper reached from there.
    if (row == 1 && column == 1) {
      best = Move::of(caps_.home);
    } else if (regionTop_ > 0) {
      Move::keepShorter(best,
                        Move::of(caps_.home).then(vertical(1, row)).then(horizontal(1, column)));
    }
  }
  if (cursorRow_ > 0)
    Move::keepShorter(best, vertical(cursorRow_, row).then(horizontal(cursorColumn_, column)));
  return best;
}

void Renderer::moveTo(int row, int column, std::string& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  const Move move = motion(row, column);
  std::string through;  // the cheaper way, where writing cells is one
  bool writesThrough = false;
  size_t best = move.size;
  // Writing the cells in between may be cheaper than moving over them.
  if (cursorRow_ == row && cursorColumn_ > 0 && cursorColumn_ < column && sgrKnown_) {
    std::string cells;
    bool cheaper = true;
    for (int c = cursorColumn_; c < column && cheaper; ++c) {
      cheaper = !changed(row, c) && fits(sgr_, row, c);
      appendGlyph(target(row, c).glyph, cells);
      cheaper = cheaper && cells.size() <= best;
    }
    if (cheaper) {
      best = cells.size();
      through = std::move(cells);
      writesThrough = true;
    }
  }
  // Or to the start of the row and across the first cells again, when they show right.
  if (column > 1 && cursorRow_ > 0 && !caps_.cr.empty() && sgrKnown_ &&
      static_cast<size_t>(column) <= best) {
    const Move down = vertical(cursorRow_, row);
    if (down.valid) {
      std::string cells;
      down.appendTo(cells);
      cells += caps_.cr;
      bool cheaper = true;
      for (int c = 1; c < column && cheaper; ++c) {
        cheaper = !changed(row, c) && fits(sgr_, row, c);
        appendGlyph(target(row, c).glyph, cells);
        cheaper = cheaper && cells.size() < best;
      }
      if (cheaper) {
        best = cells.size();
        through = std::move(cells);
        writesThrough = true;
      }
    }
  }
  if (writesThrough)
    out += through;
  else
    move.appendTo(out);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Renderer::placeCursor(const ScreenImage& image, std::string& out) {
  if (image.cursorVisible && image.cursorRow <= rows_) {
    moveTo(image.cursorRow, image.cursorColumn, out);
    if (cursorShown_ != 1) out += caps_.cnorm;
    cursorShown_ = 1;
  } else {
    if (cursorShown_ != 0) out += caps_.civis;
    cursorShown_ = 0;
  }
}

const std::string& Renderer::fullRegion() const {
  if (fullRegionRows_ != size_.rows) {
    fullRegion_ = formatCap(caps_.csr, 0, size_.rows - 1);
    fullRegionRows_ = size_.rows;
  }
  return fullRegion_;
}

const std::string& Renderer::leaveBytes() const {
  // Asked for after every frame, and the same nearly every time.
  const std::array<int, 9> from{rendered_,    size_.rows,    size_.columns,
                                regionTop_,   regionBottom_, leaveRow_,
                                leaveColumn_, notice_,       clippedVersion_};
  if (!leave_.empty() && from == leaveMadeFrom_) return leave_;
  leaveMadeFrom_ = from;
  std::string& out = leave_;
  out = caps_.sgr0;
  if (rendered_ && size_.rows > 0) {
    if (!caps_.csr.empty() && !(regionTop_ == 1 && regionBottom_ == size_.rows))
      out += fullRegion();
    int row = leaveRow_, column = leaveColumn_;
    if (notice_) {
      out += caps_.clear;
      out += clippedText_;
    }
    row = std::clamp(row, 1, std::max(1, std::min(size_.rows, SCREEN_ROWS)));
    column = std::clamp(column, 1, std::max(1, std::min(size_.columns, SCREEN_COLUMNS)));
    out += cup_(row - 1, column - 1);
  }
  out += caps_.cnorm;
  return out;
}

}  // namespace orlimba::host
