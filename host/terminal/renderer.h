#pragma once
// The emulated PC screen onto a real terminal: each frame is diffed against what the
// terminal was last sent and only the difference is encoded, with the terminal's own
// capabilities. Pure: frame and terminal size in, bytes out.

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/term_caps.h"
#include "platform/screen_image.h"

namespace orlimba::host {

struct TermSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const TermSize&) const = default;
};

// The smallest terminal the screen fits in: row 25 (the key-help bar) may be out of sight.
constexpr int MIN_TERMINAL_ROWS = 24;
constexpr int MIN_TERMINAL_COLUMNS = SCREEN_COLUMNS;

// Rows 2 to 24 are the text window, the part that moves by whole rows.
constexpr int SCROLL_TOP = 2;
constexpr int SCROLL_BOTTOM = 24;

// Terminal attributes as the renderer tracks them, in two bytes: the renderer keeps two
// screens of them and reads both on every key, so they are kept small.
struct Sgr {
  int16_t fg : 5 = -1;  // terminal colour number 0 to 15; -1 the terminal's default
  int16_t bg : 5 = -1;
  uint16_t bold : 1 = 0;
  uint16_t blink : 1 = 0;
  uint16_t reverse : 1 = 0;
  uint16_t underline : 1 = 0;
  uint16_t spare : 2 = 0;  // every bit set, so that equal values have equal bytes
  bool operator==(const Sgr& other) const { return bits() == other.bits(); }
  uint16_t bits() const {
    uint16_t b;
    std::memcpy(&b, this, sizeof b);
    return b;
  }
};
static_assert(sizeof(Sgr) == 2);

// PC colour order (1 blue, 4 red) to ANSI order (1 red, 4 blue): the red and blue bits
// trade places. The mapping is its own inverse.
constexpr int ansiColor(int pc) { return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// How a PC attribute shows on a terminal with these capabilities.
struct CellLook {
  Sgr sgr;
  bool invisible = false;  // a monochrome attribute that shows nothing
};
CellLook lookOf(uint8_t attribute, const TermCaps& caps);

// The BIOS video mode byte for a terminal: 7 (monochrome) without colours, else 3.
uint8_t videoModeFor(const TermCaps& caps);

// The glyph for each PC byte: code page 437 in UTF-8, or its ASCII stand-in. Never holds a
// control byte, whatever the table gives.
std::array<std::string, 256> glyphTable(bool utf8);

// The one-line notice shown instead of the screen on a terminal that is too small.
std::string sizeNotice(TermSize size);

// A parameterised capability formatted once for each value of its parameters: formatting
// through terminfo costs far more than a look-up, and one frame asks for dozens of moves.
class FormattedCap {
 public:
  FormattedCap() = default;
  // Values 0 <= p1 < first and 0 <= p2 < second are kept; others are formatted each time.
  FormattedCap(std::string cap, int first, int second = 1);
  // Values kept stay valid as long as this lives; any other is valid only until the next
  // call with values outside those kept (the renderer asks only for screen positions).
  const std::string& operator()(int p1, int p2 = 0) const;
  bool empty() const { return cap_.empty(); }

 private:
  std::string cap_;
  int first_ = 0, second_ = 0;
  // Per pair of values, 1 + the index of its string in formatted_, or 0 until first asked
  // for: small, since the start-up touches every byte of it.
  mutable std::vector<uint16_t> slots_;
  mutable std::vector<std::string> formatted_;  // room for every slot: it never moves
  mutable std::string other_;
};

class Renderer {
 public:
  Renderer(TermCaps caps, bool utf8);
  // Moves it keeps point into its own capability strings.
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Appends to out the bytes that bring the terminal from what it shows to this frame,
  // queued bells included. A change of size redraws the whole screen.
  void render(const ScreenImage& image, TermSize size, std::string& out);
  // The next frame is drawn whole (after a resize, or when the terminal may have been
  // written by someone else).
  void invalidate() { valid_ = false; }
  void queueBell() { ++bells_; }
  // What leaving the terminal sends: attributes reset, scroll region reset, the cursor
  // visible at the console cursor of the last frame. The screen keeps what it shows.
  const std::string& leaveBytes() const;
  uint8_t videoMode() const { return videoModeFor(caps_); }
  const TermCaps& caps() const { return caps_; }

 private:
  struct Shown {
    uint8_t glyph = ' ';
    bool known = false;
    Sgr sgr;
    bool operator==(const Shown& other) const { return bits() == other.bits(); }
    uint32_t bits() const {
      uint32_t b;
      std::memcpy(&b, this, sizeof b);
      return b;
    }
  };
  struct Segment {
    int row, first, last;
    Sgr sgr;
    bool blank;         // only blanks: any foreground will do
    bool sent = false;  // in this frame's bytes already
  };
  static constexpr int CELLS = SCREEN_ROWS * SCREEN_COLUMNS;
  static bool sameCells(const Shown* a, const Shown* b, int count = SCREEN_COLUMNS);
  static int differentCells(const Shown* a, const Shown* b);  // of one row
  static int index(int row, int column) { return (row - 1) * SCREEN_COLUMNS + (column - 1); }

  void resetTerminal(std::string& out);
  void showNotice(TermSize size, std::string& out);
  void keepClippedText(const ScreenImage& image);
  void buildTarget(const ScreenImage& image);
  // Rows are kept behind row maps: moving rows up or down, as a scroll does, moves 25
  // numbers rather than the rows' cells.
  using Row = std::array<Shown, SCREEN_COLUMNS>;
  const Shown* targetRow(int row) const { return targetRows_[targetAt_[row]].data(); }
  const Shown* shownRow(int row) const { return shownRows_[shownAt_[row]].data(); }
  Shown* shownRow(int row) { return shownRows_[shownAt_[row]].data(); }
  const Shown& target(int row, int column) const { return targetRow(row)[column - 1]; }
  Shown& shown(int row, int column) { return shownRow(row)[column - 1]; }
  bool changed(int row, int column) const {
    const Shown& s = shownRow(row)[column - 1];
    return !(s.known && s == target(row, column));
  }
  bool fits(const Sgr& current, int row, int column) const;
  void scrollIfShifted(std::string& out);
  int knownShift() const;
  int changedCells(int row, int terminalRow, int shift) const;
  void shiftShownRows(int shift);
  void buildSegments();
  void buildRowSegments(int row);
  void emitFittingOutsideWindow(std::string& out);
  void emitSegments(std::string& out);
  void emitSegment(const Segment& segment, std::string& out);
  void setSgr(const Sgr& want, bool blankOnly, std::string& out);
  void moveTo(int row, int column, std::string& out);
  // A cursor move as up to four pieces, each a capability string sent some times: sizes
  // are compared before any byte is copied.
  struct Move {
    struct Piece {
      const std::string* text;
      int times;
    };
    std::array<Piece, 4> pieces{};  // the first count of them are the move
    int count = 0;
    size_t size = 0;
    bool valid = false;  // false: no such move on this terminal

    Move() = default;
    Move(const Move& other) { *this = other; }
    Move& operator=(const Move& other) {
      count = other.count;
      size = other.size;
      valid = other.valid;
      for (int p = 0; p < count; ++p) pieces[p] = other.pieces[p];
      return *this;
    }

    static Move none() {
      Move m;
      m.valid = true;
      return m;
    }
    static Move of(const std::string& text, int times = 1) {
      Move m;
      m.valid = !text.empty();
      m.pieces[0] = {&text, times};
      m.count = m.valid ? 1 : 0;
      m.size = text.size() * static_cast<size_t>(times);
      return m;
    }
    // Takes b where it is strictly shorter, or best is no move at all.
    static void keepShorter(Move& best, const Move& b) {
      if (!best.valid || (b.valid && b.size < best.size)) best = b;
    }
    Move& then(const Move& next);
    void appendTo(std::string& out) const;
  };
  Move motion(int row, int column) const;
  Move workOutMotion(int row, int column) const;
  Move horizontal(int from, int to) const;
  Move vertical(int from, int to) const;
  bool verticalMoveSafe(int from, int to) const;
  std::string colour(const std::string& ansiCap, const std::string& pcCap, int number) const;
  void placeCursor(const ScreenImage& image, std::string& out);
  // The scroll region of the whole terminal, formatted once for each height.
  const std::string& fullRegion() const;

  TermCaps caps_;
  FormattedCap cup_, vpa_, hpa_, cuf_, cub_, cud_, cuu_, ech_, indn_, rin_;
  std::array<std::string, 16> foregrounds_, backgrounds_;
  std::string textRegion_;                               // the scroll region of rows 2 to 24
  bool indKeepsColumn_ = false, riKeepsColumn_ = false;  // a scroll step leaves the cursor put
  std::array<std::string, 256> glyphs_;
  // The same, packed for the loop that writes cells: up to three bytes and their count.
  struct PackedGlyph {
    char bytes[3];
    uint8_t size;
  };
  std::array<PackedGlyph, 256> packed_{};
  void appendGlyph(uint8_t glyph, std::string& out) const {
    const PackedGlyph& g = packed_[glyph];
    out.append(g.bytes, g.size);
  }
  std::array<uint8_t, 256> canonical_{};  // blank glyphs as ' '
  // By attribute, what a cell of it shows as: a glyph's look and a blank's, or that it
  // shows nothing; together, so that a row of one attribute reads one entry.
  struct AttributeLooks {
    Shown text, blank;
    bool invisible = false;
  };
  std::array<AttributeLooks, 256> attributeLooks_{};
  // What the terminal shows, and what it is to show with the PC cells it was made from;
  // per screen row 1 to 25, the row of each that holds it (target and source share theirs).
  std::array<Row, SCREEN_ROWS> shownRows_{};
  std::array<Row, SCREEN_ROWS> targetRows_{};
  std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> sourceRows_{};
  std::array<uint8_t, SCREEN_ROWS + 1> shownAt_{};
  std::array<uint8_t, SCREEN_ROWS + 1> targetAt_{};
  // Per row, 1 to 25: the terminal's row shows the target's row cell for cell; and the
  // row the terminal shows the target's row on, known from rows that moved by one (0 when
  // not known). They spare comparing rows whose state is known.
  std::array<bool, SCREEN_ROWS + 1> synced_{};
  std::array<int, SCREEN_ROWS + 1> shownAs_{};
  bool targetBuilt_ = false;
  std::vector<Segment> segments_;
  // Moves already worked out, by where the cursor is, where it goes and the scroll region:
  // the same few come back on every key, and working one out looks at every way to move.
  struct KnownMove {
    uint64_t key = 0;  // 0: none yet
    Move move;
  };
  mutable std::array<KnownMove, 64> knownMoves_{};

  TermSize size_{};
  int rows_ = 0;  // rows of the screen in sight
  bool valid_ = false;
  bool notice_ = false;
  bool rendered_ = false;
  Sgr sgr_;
  bool sgrKnown_ = false;
  int cursorRow_ = 0, cursorColumn_ = 0;  // 0: not known
  int cursorShown_ = -1;                  // -1: not known
  int regionTop_ = 0, regionBottom_ = 0;  // 0: not known
  int bells_ = 0;
  int leaveRow_ = 1, leaveColumn_ = 1;
  // While the notice stands: the screen's text as far as the terminal holds it, which
  // leaving writes in its place, so the terminal keeps what the console shows.
  std::string clippedText_;
  int clippedVersion_ = 0;
  mutable std::string fullRegion_;
  mutable int fullRegionRows_ = 0;
  // The leave bytes as last made, and what they were made from.
  mutable std::string leave_;
  mutable std::array<int, 9> leaveMadeFrom_{};
};

}  // namespace orlimba::host
