#pragma once
// The emulated PC screen onto a real terminal, in the shape of tmux's tty layer. The
// renderer keeps a copy of what the terminal shows, its cells and its state (cursor,
// attributes, scroll region), each "unknown" after anything it cannot follow. A frame is
// first made into the cells the terminal is to show, and when the text rows 2 to 24 moved
// by one row the scroll region moves them on the terminal and in the copy. Then each cell
// that differs from the copy is written, row by row: the cursor goes there by the first
// move of a fixed ladder that applies, attributes only when they change, and one erase for
// the blanks that end a row where erasing keeps their colour. The cursor goes where the
// console has it, queued bells follow, and the caller sends it all in one write.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/terminal/cell_looks.h"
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

// The one-line notice shown instead of the screen on a terminal that is too small.
std::string sizeNotice(TermSize size);

class Renderer {
 public:
  Renderer(TermCaps caps, bool utf8);

  // Appends to out the bytes that bring the terminal from what it shows to this frame,
  // queued bells included. A change of size redraws the whole screen.
  void render(const ScreenImage& image, TermSize size, std::string& out);
  // The next frame is drawn whole (after a resize, or when the terminal may have been
  // written by someone else).
  void invalidate() { valid_ = false; }
  void queueBell() { ++bells_; }
  // What leaving the terminal sends: attributes reset, scroll region reset, the cursor
  // visible at the console cursor of the last frame. The screen keeps what it shows. Made
  // with each frame, so that a signal handler only has to copy it.
  const std::string& leaveBytes() const { return leave_; }
  uint8_t videoMode() const { return videoModeFor(caps_); }
  const TermCaps& caps() const { return caps_; }

 private:
  // A cell as the terminal shows it: the glyph's byte (every blank as ' ') and its looks.
  struct Shown {
    uint8_t glyph = ' ';
    bool known = false;  // false: the terminal may show anything there
    Sgr sgr;
    // Eight bytes without padding: equal bytes are equal cells, compared as one word.
    bool operator==(const Shown& o) const {
      return std::bit_cast<uint64_t>(*this) == std::bit_cast<uint64_t>(o);
    }
  };
  static bool sameCells(const Shown* a, const Shown* b, int count) {
    return std::memcmp(a, b, static_cast<size_t>(count) * sizeof(Shown)) == 0;
  }
  using Screen = std::array<Shown, SCREEN_ROWS * SCREEN_COLUMNS>;
  static size_t at(int row, int column) {
    return static_cast<size_t>((row - 1) * SCREEN_COLUMNS + (column - 1));
  }

  // The terminal cleared and every state known, or the notice shown instead.
  void reset(std::string& out, bool notice);
  void buildTarget(const ScreenImage& image);
  void drawFrame(std::string& out);
  void drawRow(int row, std::string& out);
  int erasableTail(int row) const;
  void scrollIfMoved(std::string& out);
  bool movedBy(int shift) const;
  bool fits(const Shown& cell) const;  // shows right under the current attributes
  bool fitsFirstChange(int firstRow, int lastRow) const;
  void setSgr(Sgr want, bool blankOnly, std::string& out);
  void moveTo(int row, int column, std::string& out);
  bool verticalMoveSafe(int from, int to) const;
  void placeCursor(const ScreenImage& image, std::string& out);
  void makeLeaveBytes(const ScreenImage& image);

  // Made once from the capabilities.
  TermCaps caps_;
  std::array<std::string, 256> glyphs_;
  std::array<std::string, 16> foregrounds_, backgrounds_;
  std::string textRegion_;  // the scroll region of rows 2 to 24
  // By attribute, the cell a glyph of it shows as (its glyph to be filled in) and the cell
  // a blank shows as (any foreground will do); invisible, that every cell shows as a blank.
  struct Looks {
    std::array<Shown, 2> asGlyphOrBlank;
    bool invisible = false;
  };
  std::array<Looks, 256> looks_{};
  std::array<uint8_t, 256> canonical_{};  // each byte, or ' ' for one whose glyph is a blank

  // What the terminal shows, and what this frame is to show.
  Screen shown_{}, target_{};
  TermSize size_{};
  int rows_ = 0;  // rows of the screen in sight
  bool valid_ = false;
  bool notice_ = false;
  Sgr sgr_;
  bool sgrKnown_ = false;
  int cursorRow_ = 0, cursorColumn_ = 0;  // 0: not known
  int cursorShown_ = -1;                  // -1: not known
  int regionTop_ = 0, regionBottom_ = 0;  // 0: not known
  std::string fullRegion_;                // the scroll region of the whole terminal
  int bells_ = 0;
  std::string leave_;
  struct LeaveKey {
    int cursorRow = 0, cursorColumn = 0, regionTop = -1, regionBottom = -1;
    TermSize size;
    bool operator==(const LeaveKey&) const = default;
  };
  LeaveKey leaveKey_;  // what leave_ was made for, beside the notice
};

}  // namespace orlimba::host
