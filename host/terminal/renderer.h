#pragma once
// A screen grid onto a real terminal, in the shape of tmux's tty layer: the PC's 80 by 25
// screen and the Linux viewer's window alike. The renderer keeps a copy of what the
// terminal shows, its cells and its state (cursor, attributes, scroll region), each
// "unknown" after anything it cannot follow. A frame is first made into the cells the
// terminal is to show (looks brought down to the terminal's, stand-ins for what it cannot
// show, never a control), and when the text rows (2 to the row above the last) moved by one
// row the scroll region moves them on the terminal and in the copy. Then each cell that
// differs from the copy is written, row by row: the cursor goes there by the first move of a
// fixed ladder that applies, attributes only when they change, and one erase for the blanks
// that end a row where erasing keeps their colour. Where the grid's marks tell what changed
// since the frame drawn last, only the marked rows are made again and compared, and a block
// the grid notes as moved is moved in both copies (the text window on the terminal too, by
// as many rows as it moved). The cursor goes where the grid has it, queued bells follow, and
// the caller sends it all in one write. Of the host it uses term_caps and cell_looks only,
// besides the seam's grid and image and the shared UTF-8 encoder; it touches no terminal.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "host/terminal/cell_looks.h"
#include "host/terminal/term_caps.h"
#include "seam/screen_grid.h"
#include "seam/screen_image.h"

namespace orlimba::host {

struct TermSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const TermSize&) const = default;
};

// The smallest terminal the PC's screen fits in: row 25 (the key-help bar) may be out of
// sight.
constexpr int MIN_TERMINAL_ROWS = 24;
constexpr int MIN_TERMINAL_COLUMNS = SCREEN_COLUMNS;
constexpr TermSize PC_MINIMUM{MIN_TERMINAL_ROWS, MIN_TERMINAL_COLUMNS};

// The text window, the part that moves by whole rows: rows 2 to the row above the grid's
// last (the PC's rows 2 to 24).
constexpr int SCROLL_TOP = 2;
constexpr int SCROLL_BOTTOM = SCREEN_ROWS - 1;

// How a frame's bytes are chosen. The PC's screen is sent as it always has been; the Linux
// viewer's window weighs its choices by their bytes: a run of unchanged cells is written
// again where that is cheaper than moving over it, and the text window is erased first
// where writing what it is to show then costs less than rewriting what differs.
enum class Sending : uint8_t { AsThePc, Fewest };

// The one-line notice shown instead of the screen on a terminal smaller than minimum.
std::string sizeNotice(TermSize size, TermSize minimum = PC_MINIMUM);

class Renderer {
 public:
  // minimum: below it the notice stands instead of the grid.
  Renderer(TermCaps caps, bool utf8, TermSize minimum = PC_MINIMUM,
           Sending sending = Sending::AsThePc);

  // Appends to out the bytes that bring the terminal from what it shows to this frame,
  // queued bells included. The grid is drawn from the top left as far as the terminal
  // holds it; a change of size, of the terminal's or the grid's, redraws it whole.
  void render(const ScreenGrid& grid, TermSize size, std::string& out);
  // The next frame is drawn whole (after a resize, or when the terminal may have been
  // written by someone else).
  void invalidate() { valid_ = false; }
  // A line of text written under the grid after each clear, where the terminal has a row
  // there (what shows only part of a window says so); empty for none.
  void setNote(const std::string& note) {
    if (note == note_) return;
    note_ = note;
    valid_ = false;
  }
  void queueBell() { ++bells_; }
  // The terminal joins grapheme clusters (it set mode 2027): a cell's marks are the rest of
  // its cluster, sent whole after its character, in the columns the grid gives it.
  void joinClusters(bool on) {
    clusters_ = on;
    valid_ = false;
  }
  // What leaving the terminal sends: attributes reset, scroll region reset, the cursor
  // visible at the grid's cursor of the last frame. The screen keeps what it shows. Made
  // with each frame, so that a signal handler only has to copy it.
  const std::string& leaveBytes() const { return leave_; }
  uint8_t videoMode() const { return videoModeFor(caps_); }
  const TermCaps& caps() const { return caps_; }

 private:
  // A cell as the terminal shows it: the character (every blank as ' ', 0 the right half
  // of a wide one; on a UTF-8 terminal the one sent), its marks and its looks.
  struct Shown {
    char32_t ch = U' ';
    Marks marks;
    Sgr sgr;
    bool known = false;  // false: the terminal may show anything there
    uint8_t spare[3] = {0, 0, 0};
    // No padding: equal bytes are equal cells.
    bool operator==(const Shown& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
  };
  static_assert(std::has_unique_object_representations_v<Shown>);
  static_assert(std::has_unique_object_representations_v<Style>);
  static bool sameCells(const Shown* a, const Shown* b, int count) {
    return std::memcmp(a, b, static_cast<size_t>(count) * sizeof(Shown)) == 0;
  }
  // A row of a copy. Each copy keeps its rows in an order of its own, so that moving a
  // block of rows moves only their numbers, not their cells.
  Shown* shownRow(int row) { return &shown_[start(shownOrder_, row)]; }
  const Shown* shownRow(int row) const { return &shown_[start(shownOrder_, row)]; }
  Shown* targetRow(int row) { return &target_[start(targetOrder_, row)]; }
  const Shown* targetRow(int row) const { return &target_[start(targetOrder_, row)]; }
  size_t start(const std::vector<int>& order, int row) const {
    return static_cast<size_t>(order[static_cast<size_t>(row - 1)]) * static_cast<size_t>(columns_);
  }
  int windowBottom() const { return gridRows_ - 1; }

  void resize(const ScreenGrid& grid, TermSize size);
  // The terminal cleared and every state known, or the notice shown instead.
  void reset(std::string& out, bool notice);
  Shown shownOf(const ScreenGrid& grid, int row, int column);
  const Sgr& sgrFor(const Style& style) {
    // Styles have no padding: equal bytes are equal styles.
    if (std::memcmp(&style, &lastStyle_, sizeof style) != 0) {
      lastStyle_ = style;
      lastSgr_ = sgrOf(style, depth_, caps_);
    }
    return lastSgr_;
  }
  bool marksApply(const ScreenGrid& grid) const;
  void buildTarget(const ScreenGrid& grid, bool marked);
  void buildRow(const ScreenGrid& grid, int row);
  static void moveRows(std::vector<int>& order, int top, int bottom, int by);
  void compareRows(int top, int bottom);
  void drawFrame(std::string& out, const ScreenGrid::Scroll& moved);
  bool windowMoves(const ScreenGrid::Scroll& moved) const;
  void drawRow(int row, std::string& out);
  int erasableTail(int row);
  // The first column of the cells that end the target's row all alike (its last cell's).
  int sameToTheEnd(int row);
  bool windowScrolls() const;
  bool scrollIfMoved(std::string& out);
  void scrollWindow(int by, std::string& out);
  bool movedBy(int shift) const;
  void eraseWindowIfCheaper(std::string& out);
  void reachCheapest(int row, int column, const Shown* want, std::string& out);
  bool fits(const Shown& cell) const;  // shows right under the current attributes
  bool fitsFirstChange(int firstRow, int lastRow) const;
  void setSgr(Sgr want, bool blankOnly, std::string& out);
  void addColour(int32_t colour, bool foreground, bool& joinable, std::string& out) const;
  void moveTo(int row, int column, std::string& out);
  std::string moveBytes(int row, int column) const;
  bool verticalMoveSafe(int from, int to) const;
  void placeCursor(const ScreenGrid& grid, std::string& out);
  void makeLeaveBytes(const ScreenGrid& grid);
  void appendGlyph(const Shown& cell, std::string& out) const;
  static bool isPlainBlank(const Shown& cell);

  // Made once from the capabilities.
  TermCaps caps_;
  bool utf8_;
  bool clusters_ = false;
  TermSize minimum_;
  Sending sending_;
  ColourDepth depth_;
  std::vector<std::string> foregrounds_, backgrounds_;  // by colour number
  // The looks of the last style met: a row is mostly one style.
  Style lastStyle_;
  Sgr lastSgr_;

  // What the terminal shows, and what this frame is to show: rows_ by columns_ cells.
  std::vector<Shown> shown_, target_;
  std::vector<int> shownOrder_, targetOrder_;  // by row in sight: its row in the copy
  // By row in sight: whether this frame compares it with the copy (else it is unchanged).
  std::vector<uint8_t> compare_;
  std::vector<int> sameFrom_;  // by row, sameToTheEnd as found this frame (0: not yet)
  // The grid and frame drawn last, whose marks the next frame's follow.
  const ScreenGrid* drawnGrid_ = nullptr;
  uint64_t drawnFrame_ = 0;
  TermSize size_{};
  int gridRows_ = -1, gridColumns_ = -1;
  int rows_ = 0, columns_ = 0;  // the part of the grid in sight
  bool lastCellKept_ = false;   // the bottom right cell, whose writing would scroll
  bool valid_ = false;
  bool notice_ = false;
  Sgr sgr_;
  bool sgrKnown_ = false;
  int cursorRow_ = 0, cursorColumn_ = 0;  // 0: not known
  int cursorShown_ = -1;                  // -1: not known
  int regionTop_ = 0, regionBottom_ = 0;  // 0: not known
  std::string fullRegion_;                // the scroll region of the whole terminal
  std::string textRegion_;                // the scroll region of the text window
  int bells_ = 0;
  std::string leave_;
  std::string note_;
  struct LeaveKey {
    int cursorRow = 0, cursorColumn = 0, regionTop = -1, regionBottom = -1;
    TermSize size;
    int gridRows = 0, gridColumns = 0;
    bool operator==(const LeaveKey&) const = default;
  };
  LeaveKey leaveKey_;  // what leave_ was made for, beside the notice
};

}  // namespace orlimba::host
