#pragma once
// What the PC's text screen holds: 25 rows of 80 cells, each a byte and an attribute,
// and the hardware cursor. This is all a display is ever given.

#include <array>
#include <cstddef>
#include <cstdint>

namespace orlimba {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

// The PC text attribute: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
constexpr uint8_t attributeOf(int foreground, int background, bool blink) {
  return static_cast<uint8_t>((foreground & 15) | ((background & 7) << 4) | (blink ? 0x80 : 0));
}
constexpr int foregroundOf(uint8_t attribute) { return attribute & 15; }
constexpr int backgroundOf(uint8_t attribute) { return (attribute >> 4) & 7; }
constexpr bool blinks(uint8_t attribute) { return (attribute & 0x80) != 0; }

struct Cell {
  uint8_t byte = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

struct ScreenImage {
  std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> cells{};
  // The hardware cursor, 1-based; the column is never past 80.
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;

  Cell& at(int row, int column) { return cells[indexOf(row, column)]; }
  const Cell& at(int row, int column) const { return cells[indexOf(row, column)]; }
  bool operator==(const ScreenImage&) const = default;

 private:
  // Rows of SCREEN_COLUMNS cells, from the top.
  static size_t indexOf(int row, int column) {
    return static_cast<size_t>((row - 1) * SCREEN_COLUMNS + (column - 1));
  }
};

}  // namespace orlimba
