#pragma once
// A real terminal emulator (libvterm) to read the renderer's bytes back, and the checks that
// it shows the PC screen or the grid it should: the glyph, colours and attributes of every
// cell, and for grids the wide characters and combining marks.

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "host/terminal/cp437.h"
#include "host/terminal/renderer.h"
#include "shared/text/utf8.h"

namespace orlimba::host {

class VtScreen {
 public:
  // alternateScreen: the terminal has one (smcup and rmcup switch to it and back).
  VtScreen(int rows, int columns, bool alternateScreen = false) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    if (alternateScreen) vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<VtScreen*>(user)->cursorVisible = value->boolean;
      return 1;
    };
    callbacks_.bell = [](void* user) {
      ++static_cast<VtScreen*>(user)->bells;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VtScreen() { vterm_free(vt_); }
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
  }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  char32_t glyph(int row, int column) const { return glyphOf(cell(row, column)); }
  static char32_t glyphOf(const VTermScreenCell& c) {
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  }
  // The right half of a wide character, as libvterm marks it.
  static constexpr char32_t RIGHT_HALF = 0xffffffff;
  std::string text(int row) const {
    std::string s;
    for (int c = 1; c <= columns_; ++c) {
      const char32_t g = glyph(row, c);
      s += g < 128 ? static_cast<char>(g) : '?';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::pair<int, int> cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  int bells = 0;
  bool cursorVisible = true;

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

// A colour as the renderer names it: -1 the default, 0 to 255 an index, -2 anything else.
inline int colourNumber(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}
// A colour as the renderer tracks it: -1 the default, 0 to 255 an index, or an RGB value.
inline int32_t colourValue(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return rgbColour(c.rgb.red, c.rgb.green, c.rgb.blue);
}
inline std::string describeColour(const VTermColor& c) {
  const int n = colourNumber(c);
  return n == -1 ? "default" : n == -2 ? "rgb" : std::to_string(n);
}

// What a terminal cell is to show for a grid cell.
struct ShownCell {
  char32_t ch = U' ';  // VtScreen::RIGHT_HALF: the right half of a wide character
  Marks marks;
  bool wide = false;
  Sgr sgr;
};

// What is wrong with a terminal cell that is to show want, or "".
inline std::string shownCellMismatch(const VTermScreenCell& got, const ShownCell& want) {
  if (want.ch == VtScreen::RIGHT_HALF)
    return got.chars[0] == 0xffffffff ? "" : "not the right half of a wide character";
  const char32_t shown = VtScreen::glyphOf(got);
  if (shown != want.ch)
    return "glyph " + std::to_string(shown) + " instead of " + std::to_string(want.ch);
  for (size_t i = 0; i < Marks::CAPACITY; ++i)
    if (static_cast<char32_t>(got.chars[i + 1]) != want.marks[i])
      return "mark " + std::to_string(got.chars[i + 1]) + " instead of " +
             std::to_string(want.marks[i]);
  if ((got.width == 2) != want.wide) return "width " + std::to_string(got.width);
  const bool blank =
      want.ch == U' ' && want.marks.empty() && !want.sgr.reverse && !want.sgr.underline;
  if (colourValue(got.bg) != want.sgr.bg) return "background " + describeColour(got.bg);
  if (bool(got.attrs.reverse) != want.sgr.reverse) return "reverse";
  if (bool(got.attrs.underline) != want.sgr.underline) return "underline";
  if (blank) return "";  // a blank shows no foreground
  if (colourValue(got.fg) != want.sgr.fg) return "foreground " + describeColour(got.fg);
  if (bool(got.attrs.bold) != want.sgr.bold) return "bold";
  if (bool(got.attrs.blink) != want.sgr.blink) return "blink";
  return "";
}

// What is wrong with a terminal cell that is to show the PC cell pc, or "".
inline std::string cellMismatch(const VTermScreenCell& got, const Cell& pc, const TermCaps& caps,
                                bool utf8) {
  const CellLook look = lookOf(pc.attribute, caps);
  ShownCell want;
  want.ch = look.invisible ? U' '
            : utf8         ? text::decodeUtf8(cp437Utf8(pc.byte)).ch
                           : static_cast<char32_t>(cp437Ascii(pc.byte));
  want.sgr = look.sgr;
  return shownCellMismatch(got, want);
}

// The first cell of rows 1 to rows where the terminal does not show the PC screen, or "".
// skipLastCell: the bottom right cell, which a terminal that wraps at once never gets.
inline std::string firstMismatch(const VtScreen& vt, const ScreenImage& image, const TermCaps& caps,
                                 bool utf8, int rows, bool skipLastCell = false) {
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      if (skipLastCell && r == rows && c == SCREEN_COLUMNS) continue;
      const Cell& pc = image.at(r, c);
      const std::string problem = cellMismatch(vt.cell(r, c), pc, caps, utf8);
      if (!problem.empty())
        return "row " + std::to_string(r) + " column " + std::to_string(c) + " byte " +
               std::to_string(pc.byte) + " attribute " + std::to_string(pc.attribute) + ": " +
               problem;
    }
  }
  return "";
}

// Debian 12's libvterm has a third trap: once ESC ( B has been seen (xterm's sgr0 sends it),
// the combining marks of a character in the last column land on the next row. Grids for
// these checks keep marks out of the last column.

// What cell (row, column) of grid is to show when the terminal holds columns of it: a
// control as its stand-in, a wide character in two cells (a blank where it would cross the
// edge), its combining marks after it, its looks brought down to the terminal's.
inline ShownCell expectedCell(const ScreenGrid& grid, int row, int column, int columns,
                              const TermCaps& caps, bool utf8) {
  ShownCell want;
  const GridCell& cell = grid.at(row, column);
  want.sgr = sgrOf(cell.style, colourDepthOf(caps), caps);
  auto formAt = [&](int c) {
    const bool nextIsRightHalf = c < grid.columns && grid.at(row, c + 1).ch == 0;
    return cellForm(grid.at(row, c).ch, nextIsRightHalf, utf8);
  };
  if (cell.ch == 0) {
    if (column > 1 && grid.at(row, column - 1).ch != 0 && formAt(column - 1).wide) {
      want.ch = VtScreen::RIGHT_HALF;
      want.sgr = sgrOf(grid.at(row, column - 1).style, colourDepthOf(caps), caps);
    }
    return want;
  }
  const CellForm form = formAt(column);
  want.ch = form.ch;
  want.wide = form.wide && column < columns;
  if (form.wide && column == columns) want.ch = U' ';
  if (form.ch == cell.ch && utf8) {
    for (const char32_t mark : cell.marks)
      if (combiningMark(mark)) want.marks.push(mark);
  }
  return want;
}

// The first cell of the grid's part in sight where the terminal does not show it, or "".
// skipLastCell: the bottom right cell, which a terminal that wraps at once never gets.
inline std::string firstGridMismatch(const VtScreen& vt, const ScreenGrid& grid,
                                     const TermCaps& caps, bool utf8, bool skipLastCell = false) {
  const int rows = std::min(vt.rows(), grid.rows);
  const int columns = std::min(vt.columns(), grid.columns);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      if (skipLastCell && r == rows && c >= columns - 1) continue;
      const std::string problem =
          shownCellMismatch(vt.cell(r, c), expectedCell(grid, r, c, columns, caps, utf8));
      if (!problem.empty())
        return "row " + std::to_string(r) + " column " + std::to_string(c) + " character " +
               std::to_string(grid.at(r, c).ch) + ": " + problem;
    }
  }
  return "";
}

}  // namespace orlimba::host
