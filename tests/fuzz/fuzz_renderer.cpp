// The host renderer on random runs of frames (pages, single cells, the text window moved by
// a row, resizes, bells, the cursor, a screen written by someone else) for several real
// terminal descriptions: its bytes are replayed through libvterm, and the emulated terminal
// must show every frame, cell for cell, with its colours, cursor and bells. Both screens
// are drawn: the PC's 80 by 25, and grids of any size (the Linux viewer's) holding any
// character (wide ones, marks, controls, surrogates) in any style (16, 256 or RGB colours).
//
// The first input byte picks the screen (below 128 the PC's), the terminal and the locale,
// and for a grid how its bytes are chosen (the PC's way, or the Linux viewer's) and, by the
// next byte, whether it marks the rows each frame changes and notes the blocks it moves (as
// the Linux viewer does), now and then painting a frame that is never drawn; the rest is a
// list of steps.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/renderer.h"
#include "host/terminal/term_caps.h"
#include "shared/text/cell_widths.h"
#include "tests/support/libvterm_widths.h"
#include "tests/support/vt_replay.h"

using namespace orlimba;
using namespace orlimba::host;

namespace {

void releaseTerminfo();

struct Described {
  const char* name;
  TermCaps caps;
};

// Terminals of every kind the renderer meets: 256 colours and bce, the Linux console,
// monochrome ones, 8 colours without bce, and one that wraps as soon as it writes the last
// column and has no scroll region. All come with ncurses-base.
const std::vector<Described>& terminals() {
  static const std::vector<Described> all = [] {
    std::vector<Described> list;
    for (const char* name : {"xterm-256color", "linux", "vt100", "xterm-mono", "tmux", "ansi"}) {
      setenv("TERM", name, 1);
      if (!setupTerminfo(-1)) {
        std::fprintf(stderr, "no terminfo entry for %s\n", name);
        std::abort();
      }
      list.push_back({name, loadTermCaps()});
      releaseTerminfo();
    }
    return list;
  }();
  return all;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  int next(int bound) {  // 0 to bound - 1; 0 once the input is used up
    if (size_ == 0) return 0;
    --size_;
    return *data_++ % bound;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Attributes the viewer uses, the PC's normal one, the monochrome extremes, blink.
constexpr uint8_t PALETTE[] = {0x1B, 0x31, 0x07, 0x00, 0x70, 0x01, 0x0F, 0x8F, 0x9E, 0x4E};

uint8_t attribute(Input& in) {
  const int pick = in.next(12);
  return pick < 10 ? PALETTE[pick] : static_cast<uint8_t>(in.next(256));
}

// A row as the viewer draws them: text of one attribute from the first column, then blanks.
void fillRow(ScreenImage& image, int row, Input& in) {
  const uint8_t colour = attribute(in);
  const int length = in.next(SCREEN_COLUMNS + 1);
  const int letters = 1 + in.next(26);
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
    const int letter = (c * 7 + row * 3) % letters;
    image.at(row, c) = Cell{static_cast<uint8_t>(c <= length ? 'a' + letter : ' '), colour};
  }
}

void moveWindow(ScreenImage& image, int shift, Input& in) {
  ScreenImage was = image;
  for (int r = SCROLL_TOP; r <= SCROLL_BOTTOM; ++r) {
    const int from = r + shift;
    if (from >= SCROLL_TOP && from <= SCROLL_BOTTOM)
      for (int c = 1; c <= SCREEN_COLUMNS; ++c) image.at(r, c) = was.at(from, c);
  }
  fillRow(image, shift > 0 ? SCROLL_BOTTOM : SCROLL_TOP, in);
}

void fail(const Described& t, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", t.name, what.c_str());
  std::abort();
}

// The terminal shows the frame: the screen's cells (or the notice), its own default blanks
// beside and below it, the cursor where the console has it, every bell.
void check(const VtScreen& vt, const ScreenImage& image, const Described& t, bool utf8,
           TermSize size, int bells) {
  if (vt.bells != bells) fail(t, std::to_string(vt.bells) + " bells of " + std::to_string(bells));
  if (size.rows < MIN_TERMINAL_ROWS || size.columns < MIN_TERMINAL_COLUMNS) {
    if (vt.text(1) != sizeNotice(size)) fail(t, "notice " + vt.text(1));
    return;
  }
  const int rows = std::min(size.rows, SCREEN_ROWS);
  const bool wrapsAtOnce = t.caps.autoMargins && !t.caps.eatNewline;
  const bool skipLast = wrapsAtOnce && size.rows == rows && size.columns == SCREEN_COLUMNS;
  const std::string wrong = firstMismatch(vt, image, t.caps, utf8, rows, skipLast);
  if (!wrong.empty()) fail(t, wrong);
  for (int r = 1; r <= size.rows; ++r)
    for (int c = r > SCREEN_ROWS ? 1 : SCREEN_COLUMNS + 1; c <= size.columns; ++c) {
      const VTermScreenCell cell = vt.cell(r, c);
      if (VtScreen::glyphOf(cell) != U' ' || colourNumber(cell.bg) != -1)
        fail(t, "beside the screen at " + std::to_string(r) + "," + std::to_string(c));
    }
  const bool cursorShown = image.cursorVisible && image.cursorRow <= rows;
  if (cursorShown && vt.cursor() != std::make_pair(image.cursorRow, image.cursorColumn))
    fail(t, "cursor at " + std::to_string(vt.cursor().first) + "," +
                std::to_string(vt.cursor().second));
  if (!t.caps.civis.empty() && vt.cursorVisible != cursorShown) fail(t, "cursor visibility");
}

// --- Grids ---------------------------------------------------------------------------

// Characters of every kind a grid may hold; a wide one is given the cell after it. Among
// them those whose width terminals disagree on (the prepended marks, such as an Arabic
// number sign).
constexpr char32_t CHARACTERS[] = {U'a',   U'Z',     U' ',   U'~',    0x00e9, 0x2500,
                                   0x20ac, 0x3042,   0x6f22, 0x1f600, 0x0301, 0x200b,
                                   0x001b, 0x0007,   0x009b, 0x007f,  0xd800, 0xfffd,
                                   0x0378, 0x110000, 0x0600, 0x06dd,  0x110bd};
constexpr int KINDS = sizeof CHARACTERS / sizeof CHARACTERS[0];

// Any code point, of any plane, or a little past the last. Those that libvterm's older tables
// draw otherwise than the locale (newer emoji and marks, a quirk of the emulator, not of the
// terminals people use) are left out: the replay would read them back in other columns.
char32_t anyCodePoint(Input& in) {
  const auto ch = static_cast<char32_t>(in.next(18) << 16 | in.next(256) << 8 | in.next(256));
  return libvtermDrawsOtherwise(ch) && !prependedConcatenationMark(ch) ? U'?' : ch;
}

bool takesTwo(char32_t ch) { return text::cellsOf(ch) == 2; }

Colour colour(Input& in) {
  switch (in.next(4)) {
    case 0:
      return Colour{};
    case 1:
      return Colour::indexed(in.next(16));
    case 2:
      return Colour::indexed(in.next(256));
    default:
      return Colour::rgb(in.next(256), in.next(256), in.next(256));
  }
}

Style style(Input& in) {
  Style s{colour(in), colour(in)};
  const int flags = in.next(16);
  s.bold = flags & 1;
  s.underline = flags & 2;
  s.reverse = flags & 4;
  s.blink = flags & 8;
  return s;
}

GridCell gridCell(Input& in, int column, int columns) {
  GridCell cell;
  const int pick = in.next(KINDS + 4);
  cell.ch = pick < KINDS ? CHARACTERS[pick] : anyCodePoint(in);
  // Marks stay out of the last column: libvterm's trap (vt_replay.h). A mark may be any
  // code point: what is no combining mark on every terminal is not sent.
  if (in.next(4) == 0 && column < columns) {
    for (int n = 1 + in.next(static_cast<int>(Marks::CAPACITY)); n > 0; --n) {
      const int kind = in.next(4);
      cell.marks.push(kind == 0   ? 0x0301
                      : kind == 1 ? 0x0323
                      : kind == 2 ? U'x'
                                  : anyCodePoint(in));
    }
  }
  return cell;
}

// After a resize that keeps the grid made for a wider terminal, the last column the two
// share is the terminal's: its marks go too.
void keepMarksOffTheEdge(ScreenGrid& grid, TermSize size) {
  const int last = std::min(grid.columns, size.columns);
  if (last < 1) return;
  for (int r = 1; r <= grid.rows; ++r) grid.at(r, last).marks = {};
}

// A row of runs of one style, wide characters with their right halves.
void fillGridRow(ScreenGrid& grid, int row, Input& in) {
  Style s = style(in);
  for (int c = 1; c <= grid.columns; ++c) {
    if (in.next(8) == 0) s = style(in);
    GridCell cell = gridCell(in, c, grid.columns);
    cell.style = s;
    grid.at(row, c) = cell;
    if (takesTwo(cell.ch) && c < grid.columns && in.next(8) != 0)
      grid.at(row, ++c) = GridCell{0, {}, s};
  }
}

// A row as the Linux viewer lays text: characters from the first column, then blanks, all
// in one look.
void fillTextRow(ScreenGrid& grid, int row, const Style& s, Input& in) {
  const int length = in.next(grid.columns + 1);
  for (int c = 1; c <= grid.columns; ++c) {
    GridCell cell = c <= length ? gridCell(in, c, grid.columns) : GridCell{};
    if (takesTwo(cell.ch)) cell.ch = U'w';
    cell.style = s;
    grid.at(row, c) = cell;
  }
}

// Rows top..bottom moved up by shift (down where negative), the rows it uncovers new.
void moveGridBlock(ScreenGrid& grid, int top, int bottom, int shift, Input& in) {
  const ScreenGrid was = grid;
  for (int r = top; r <= bottom; ++r) {
    const int from = r + shift;
    if (from >= top && from <= bottom)
      for (int c = 1; c <= grid.columns; ++c) grid.at(r, c) = was.at(from, c);
    else
      fillGridRow(grid, r, in);
  }
  grid.noteScroll(top, bottom, shift);
}

// The text window moved by a few rows, or now and then any block by any number of rows.
void moveGrid(ScreenGrid& grid, bool anyBlock, Input& in) {
  int top = SCROLL_TOP, bottom = grid.rows - 1;
  if (anyBlock) {
    top = 1 + in.next(std::max(grid.rows, 1));
    bottom = top + in.next(std::max(grid.rows - top + 1, 1));
  }
  if (bottom < top) return;
  const int rows = 1 + in.next(anyBlock ? bottom - top + 1 : 4);
  moveGridBlock(grid, top, bottom, in.next(2) == 0 ? rows : -rows, in);
}

constexpr TermSize GRID_MINIMUM{3, 20};

void checkGrid(const VtScreen& vt, const ScreenGrid& grid, const Described& t, const TermCaps& caps,
               bool utf8, TermSize size, int bells) {
  if (vt.bells != bells) fail(t, std::to_string(vt.bells) + " bells of " + std::to_string(bells));
  if (size.rows < GRID_MINIMUM.rows || size.columns < GRID_MINIMUM.columns) {
    std::string notice = sizeNotice(size, GRID_MINIMUM);
    const bool wrapsAtOnce = caps.autoMargins && !caps.eatNewline;
    if (size.rows == 1 && wrapsAtOnce && notice.size() >= static_cast<size_t>(size.columns))
      notice.resize(static_cast<size_t>(size.columns - 1));
    while (!notice.empty() && notice.back() == ' ') notice.pop_back();
    if (vt.text(1) != notice) fail(t, "notice " + vt.text(1));
    return;
  }
  const bool wrapsAtOnce = caps.autoMargins && !caps.eatNewline;
  const bool skipLast = wrapsAtOnce && grid.rows >= size.rows && grid.columns >= size.columns;
  const std::string wrong = firstGridMismatch(vt, grid, caps, utf8, skipLast);
  if (!wrong.empty()) fail(t, wrong);
  for (int r = 1; r <= size.rows; ++r)
    for (int c = r > grid.rows ? 1 : grid.columns + 1; c <= size.columns; ++c) {
      const VTermScreenCell cell = vt.cell(r, c);
      if (VtScreen::glyphOf(cell) != U' ' || colourNumber(cell.bg) != -1)
        fail(t, "beside the grid at " + std::to_string(r) + "," + std::to_string(c));
    }
  const bool cursorShown = grid.cursorVisible && grid.cursorRow <= std::min(size.rows, grid.rows) &&
                           grid.cursorColumn <= std::min(size.columns, grid.columns);
  if (cursorShown && vt.cursor() != std::make_pair(grid.cursorRow, grid.cursorColumn))
    fail(t, "cursor at " + std::to_string(vt.cursor().first) + "," +
                std::to_string(vt.cursor().second));
  if (!caps.civis.empty() && vt.cursorVisible != cursorShown) fail(t, "cursor visibility");
}

void fuzzGrid(Input& in, const Described& t, bool utf8, bool rgb, Sending sending) {
  // Marked: each step is a frame of its own, whose changes are marked; else the grid says
  // nothing and every row is compared.
  const bool marked = in.next(2) == 1;
  TermCaps caps = t.caps;
  caps.rgb = rgb;
  TermSize termSize{1 + in.next(40), 1 + in.next(120)};
  Renderer renderer(caps, utf8, GRID_MINIMUM, sending);
  VtScreen vt(termSize.rows, termSize.columns);
  ScreenGrid grid;
  grid.resize(termSize.rows, termSize.columns);
  int bells = 0;
  for (int step = 0; step < 48 && !in.empty(); ++step) {
    if (marked) grid.beginFrame();
    switch (in.next(10)) {
      case 0:
        for (int r = 1; r <= grid.rows; ++r) fillGridRow(grid, r, in);
        if (marked) grid.markAll();
        break;
      case 8: {
        // A new page of text in the window.
        const Style s = style(in);
        for (int r = SCROLL_TOP; r < grid.rows; ++r) {
          fillTextRow(grid, r, s, in);
          grid.markRow(r);
        }
        break;
      }
      case 1:
        for (int n = 1 + in.next(8); n > 0 && grid.rows > 0; --n) {
          const int r = 1 + in.next(grid.rows), c = 1 + in.next(grid.columns);
          GridCell cell = gridCell(in, c, grid.columns);
          cell.style = style(in);
          grid.at(r, c) = cell;
          grid.markRow(r);
        }
        break;
      case 2:
      case 3:
        moveGrid(grid, marked && in.next(4) == 0, in);
        break;
      case 4:
        // A resize; now and then the grid is one made for the size before.
        termSize = TermSize{1 + in.next(40), 1 + in.next(120)};
        vt.resize(termSize.rows, termSize.columns);
        if (in.next(4) != 0) {
          grid.resize(termSize.rows, termSize.columns);
          for (int r = 1; r <= grid.rows; ++r) fillGridRow(grid, r, in);
        }
        break;
      case 5:
        for (int n = 1 + in.next(3); n > 0; --n, ++bells) renderer.queueBell();
        break;
      case 6:
        grid.cursorRow = 1 + in.next(std::max(grid.rows, 1));
        grid.cursorColumn = 1 + in.next(std::max(grid.columns, 1));
        grid.cursorVisible = in.next(2) == 1;
        break;
      case 7:
        vt.feed("\x1b[m\x1b[2J\x1b[2;2Hsomeone else");
        renderer.invalidate();
        break;
      case 9:
        // A frame painted and never drawn: the next one draws its changes too.
        if (marked && grid.rows > 0 && in.next(2) == 0) {
          const int r = 1 + in.next(grid.rows);
          fillGridRow(grid, r, in);
          grid.markRow(r);
          continue;
        }
        break;
      default:
        break;  // the same frame again
    }
    keepMarksOffTheEdge(grid, termSize);
    std::string out;
    renderer.render(grid, termSize, out);
    vt.feed(out);
    checkGrid(vt, grid, t, caps, utf8, termSize, bells);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const int pick = in.next(256);
  if (pick >= 128) {
    const int p = pick - 128;
    fuzzGrid(in, terminals()[static_cast<size_t>(p / 4) % terminals().size()], p % 2 == 0,
             p / 2 % 2 == 1, p >= 64 ? Sending::Fewest : Sending::AsThePc);
    return 0;
  }
  const Described& t = terminals()[static_cast<size_t>(pick / 2) % terminals().size()];
  const bool utf8 = pick % 2 == 0;
  TermSize termSize{SCREEN_ROWS, SCREEN_COLUMNS};
  Renderer renderer(t.caps, utf8);
  const PcLooks looks(t.caps);
  ScreenGrid grid;
  VtScreen vt(termSize.rows, termSize.columns);
  ScreenImage image;
  int bells = 0;
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    switch (in.next(8)) {
      case 0:
        for (int r = 1; r <= SCREEN_ROWS; ++r) fillRow(image, r, in);
        break;
      case 1:
        for (int n = 1 + in.next(8); n > 0; --n) {
          const int at = in.next(SCREEN_ROWS) * SCREEN_COLUMNS + in.next(SCREEN_COLUMNS);
          image.cells[static_cast<size_t>(at)] =
              Cell{static_cast<uint8_t>(in.next(256)), attribute(in)};
        }
        break;
      case 2:
      case 3:
        moveWindow(image, in.next(2) == 0 ? 1 : -1, in);
        break;
      case 4:
        termSize = TermSize{20 + in.next(12), 76 + in.next(30)};
        vt.resize(termSize.rows, termSize.columns);
        break;
      case 5:
        for (int n = 1 + in.next(3); n > 0; --n, ++bells) renderer.queueBell();
        break;
      case 6:
        image.cursorRow = 1 + in.next(SCREEN_ROWS);
        image.cursorColumn = 1 + in.next(SCREEN_COLUMNS);
        image.cursorVisible = in.next(2) == 1;
        break;
      default:
        vt.feed("\x1b[m\x1b[2J\x1b[5;5Hsomeone else");
        renderer.invalidate();
        break;
    }
    std::string out;
    looks.toGrid(image, grid);
    renderer.render(grid, termSize, out);
    vt.feed(out);
    check(vt, image, t, utf8, termSize, bells);
  }
  // Leaving puts the cursor back at the console cursor, visible, and keeps the screen.
  vt.feed(renderer.leaveBytes());
  const int rows = std::min(termSize.rows, SCREEN_ROWS);
  const int row = std::clamp(image.cursorRow, 1, rows);
  const int column = std::clamp(image.cursorColumn, 1, std::min(termSize.columns, SCREEN_COLUMNS));
  if (vt.cursor() != std::make_pair(row, column) || !vt.cursorVisible) fail(t, "cursor on leaving");
  return 0;
}

// Last: term.h defines a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace {
void releaseTerminfo() { del_curterm(cur_term); }
}  // namespace
