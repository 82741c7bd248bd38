#pragma once
// What a terminal-sized screen holds: rows of cells, each a character with its marks and
// looks, and the cursor. The Linux viewer paints it; the host draws it. Looks are the
// terminal's own (colours by number or RGB, bold, underline, reverse, blink), brought down
// by the host to what the terminal can show.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlimba {

// A colour as text asks for it: the terminal's default, one of the 256 indexed colours
// (0-15 in ANSI order: 1 red, 4 blue), or 24-bit.
struct Colour {
  enum class Kind : uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  uint8_t r = 0, g = 0, b = 0;  // Indexed: the index in r

  static constexpr Colour indexed(int n) { return {Kind::Indexed, static_cast<uint8_t>(n), 0, 0}; }
  static constexpr Colour rgb(int red, int green, int blue) {
    return {Kind::Rgb, static_cast<uint8_t>(red), static_cast<uint8_t>(green),
            static_cast<uint8_t>(blue)};
  }
  bool operator==(const Colour&) const = default;
};

struct Style {
  Colour fg, bg;
  bool bold = false, underline = false, reverse = false, blink = false;
  bool operator==(const Style&) const = default;
};

// PC colour order (1 blue, 4 red) to ANSI order (1 red, 4 blue): the red and blue bits
// trade places. The mapping is its own inverse.
constexpr int ansiColour(int pc) { return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// A PC attribute's colours as a colour terminal shows them (blink aside).
constexpr Style pcColours(uint8_t attribute) {
  Style s;
  s.fg = Colour::indexed(ansiColour(attribute & 15));
  s.bg = Colour::indexed(ansiColour((attribute >> 4) & 7));
  s.blink = (attribute & 0x80) != 0;
  return s;
}

struct GridCell {
  char32_t ch = U' ';               // 0: the right half of the wide character to its left
  std::array<char32_t, 2> marks{};  // combining marks that go with ch, 0 where none
  Style style;
  bool operator==(const GridCell&) const = default;
};

struct ScreenGrid {
  int rows = 0;
  int columns = 0;
  std::vector<GridCell> cells;  // rows of columns cells, from the top
  // The cursor, 1-based.
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;

  // The size changes only once the cells are there: a failed allocation leaves the grid as
  // it was.
  void resize(int newRows, int newColumns, GridCell fill = {}) {
    cells.assign(static_cast<size_t>(newRows) * static_cast<size_t>(newColumns), fill);
    rows = newRows;
    columns = newColumns;
  }
  GridCell& at(int row, int column) { return cells[indexOf(row, column)]; }
  const GridCell& at(int row, int column) const { return cells[indexOf(row, column)]; }
  bool operator==(const ScreenGrid&) const = default;

 private:
  size_t indexOf(int row, int column) const {
    return static_cast<size_t>(row - 1) * static_cast<size_t>(columns) +
           static_cast<size_t>(column - 1);
  }
};

}  // namespace orlimba
