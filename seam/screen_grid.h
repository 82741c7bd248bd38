#pragma once
// What a terminal-sized screen holds: rows of cells, each a character with its marks and
// looks, and the cursor. The Linux viewer paints it; the host draws it. Looks are the
// terminal's own (colours by number or RGB, bold, underline, reverse, blink), brought down
// by the host to what the terminal can show.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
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

// A colour's red, green and blue, 0 to 255 each.
struct Rgb {
  int r, g, b;
};

// An indexed colour past the sixteen as xterm's palette has it: a 6x6x6 cube from 16, 24
// greys from 232. (The sixteen themselves differ from terminal to terminal.)
constexpr Rgb cubeOrGrey(int n) {
  constexpr int LEVELS[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) {
    const int grey = 8 + 10 * (n - 232);
    return {grey, grey, grey};
  }
  const int i = n - 16;
  return {LEVELS[i / 36], LEVELS[(i / 6) % 6], LEVELS[i % 6]};
}

// The one of sixteen colours nearest to c (by the sum of squares).
constexpr int nearestOfSixteen(const Rgb (&sixteen)[16], Rgb c) {
  const auto distance = [](Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
  };
  int best = 0;
  for (int n = 1; n < 16; ++n)
    if (distance(c, sixteen[n]) < distance(c, sixteen[best])) best = n;
  return best;
}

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

// The code points that go with a cell's character, in order: its combining marks, or on a
// terminal that joins grapheme clusters the rest of its cluster (joiners, variation
// selectors, modifiers). Up to five, three bytes each (a code point needs 21 bits), so that
// a big grid stays small; one more is dropped.
class Marks {
 public:
  static constexpr size_t CAPACITY = 5;

  constexpr Marks() = default;
  constexpr Marks(std::initializer_list<char32_t> marks) {
    for (const char32_t m : marks) push(m);
  }
  // Adds a mark; false when it is 0, past Unicode, or there is no room.
  constexpr bool push(char32_t mark) {
    if (mark == 0 || mark > 0x10FFFF || count_ == CAPACITY) return false;
    const size_t at = 3 * static_cast<size_t>(count_++);
    bytes_[at] = static_cast<uint8_t>(mark & 0xFF);
    bytes_[at + 1] = static_cast<uint8_t>((mark >> 8) & 0xFF);
    bytes_[at + 2] = static_cast<uint8_t>(mark >> 16);
    return true;
  }
  constexpr size_t size() const { return count_; }
  constexpr bool empty() const { return count_ == 0; }
  // The mark at i, 0 past the last.
  constexpr char32_t operator[](size_t i) const {
    if (i >= count_) return 0;
    return static_cast<char32_t>(bytes_[3 * i] | bytes_[3 * i + 1] << 8 | bytes_[3 * i + 2] << 16);
  }
  bool operator==(const Marks&) const = default;

  struct Iterator {
    const Marks* marks;
    size_t i;
    constexpr char32_t operator*() const { return (*marks)[i]; }
    constexpr Iterator& operator++() {
      ++i;
      return *this;
    }
    bool operator==(const Iterator&) const = default;
  };
  constexpr Iterator begin() const { return {this, 0}; }
  constexpr Iterator end() const { return {this, count_}; }

 private:
  std::array<uint8_t, 3 * CAPACITY> bytes_{};  // unused bytes stay 0: equal marks, equal bytes
  uint8_t count_ = 0;
};

struct GridCell {
  char32_t ch = U' ';  // 0: the right half of the wide character to its left
  Marks marks;         // what goes with ch
  Style style;
  bool operator==(const GridCell&) const = default;
};

// A grid keeps, beside its cells, what changed since the frame last presented, so that a
// renderer can redraw only that. The painter calls beginFrame() before it paints a frame's
// changes, then marks each row it changes and notes a scroll where rows moved whole. A grid
// that nobody marks, a fresh one and a resized one, is all marked: every row is compared.
// Its rows are kept in an order of their own, so that moving a block of rows moves only
// their numbers, not their cells.
struct ScreenGrid {
  int rows = 0;
  int columns = 0;
  // The cursor, 1-based.
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;

  // Rows top to bottom (1-based) moved up by `by` rows (down where negative), as one block.
  struct Scroll {
    int top = 0, bottom = 0, by = 0;  // by 0: nothing moved
    bool operator==(const Scroll&) const = default;
  };

  // The size changes only once the cells are there: a failed allocation leaves the grid as
  // it was.
  void resize(int newRows, int newColumns, GridCell fill = {}) {
    const auto count = static_cast<size_t>(std::max(newRows, 0));
    cells_.assign(count * static_cast<size_t>(std::max(newColumns, 0)), fill);
    order_.resize(count);
    for (size_t r = 0; r < count; ++r) order_[r] = static_cast<int>(r);
    rows = newRows;
    columns = newColumns;
    markAll();
  }
  GridCell& at(int row, int column) { return cells_[indexOf(row, column)]; }
  const GridCell& at(int row, int column) const { return cells_[indexOf(row, column)]; }
  bool empty() const { return cells_.empty(); }
  // The cells and the cursor; not the marks.
  bool operator==(const ScreenGrid& o) const {
    if (rows != o.rows || columns != o.columns || cursorRow != o.cursorRow ||
        cursorColumn != o.cursorColumn || cursorVisible != o.cursorVisible)
      return false;
    for (int r = 1; r <= rows && columns > 0; ++r)
      if (!std::equal(&at(r, 1), &at(r, 1) + columns, &o.at(r, 1))) return false;
    return true;
  }

  // Rows top..bottom moved up by `by` (down where negative), their cells with them, and the
  // move noted; the rows it uncovers hold what was moved out, to be painted anew.
  void moveRows(int top, int bottom, int by) {
    if (by == 0 || top < 1 || bottom > rows || top > bottom || std::abs(by) > bottom - top)
      return noteScroll(top, bottom, by);
    const auto first = order_.begin() + (top - 1), end = order_.begin() + bottom;
    std::rotate(first, by > 0 ? first + by : end + by, end);
    noteScroll(top, bottom, by);
  }

  // A new frame: nothing marked, nothing moved.
  void beginFrame() {
    ++frame_;
    all_ = false;
    marked_.assign(static_cast<size_t>(std::max(rows, 0)), 0);
    scroll_ = {};
  }
  void markRow(int row) {
    if (row < 1 || row > rows) return;
    if (marked_.size() < static_cast<size_t>(rows)) marked_.resize(static_cast<size_t>(rows));
    marked_[static_cast<size_t>(row - 1)] = 1;
  }
  void markAll() {
    all_ = true;
    scroll_ = {};
  }
  // Rows top..bottom moved up by `by` (down where negative) before the changes marked in
  // this frame. The rows the move uncovers are marked; so are rows marked before it, where
  // the move takes them. A move of another block in the same frame marks both blocks.
  void noteScroll(int top, int bottom, int by) {
    if (all_ || by == 0) return;
    if (top < 1 || bottom > rows || top > bottom) return markAll();
    if (scroll_.by != 0 && (scroll_.top != top || scroll_.bottom != bottom)) {
      markRows(scroll_.top, scroll_.bottom);
      markRows(top, bottom);
      scroll_ = {};
      return;
    }
    const int height = bottom - top + 1;
    if (std::abs(by) >= height || std::abs(scroll_.by + by) >= height) {
      markRows(top, bottom);
      scroll_ = {};
      return;
    }
    if (marked_.size() < static_cast<size_t>(rows)) marked_.resize(static_cast<size_t>(rows));
    const auto first = marked_.begin() + (top - 1), end = marked_.begin() + bottom;
    if (by > 0) {
      std::copy(first + by, end, first);
      markRows(bottom - by + 1, bottom);
    } else {
      std::copy_backward(first, end + by, end);
      markRows(top, top - by - 1);
    }
    scroll_ = {top, bottom, scroll_.by + by};
    if (scroll_.by == 0) scroll_ = {};
  }

  bool allMarked() const { return all_; }
  bool rowMarked(int row) const {
    const auto index = static_cast<size_t>(row - 1);
    return all_ || row < 1 || index >= marked_.size() || marked_[index] != 0;
  }
  const Scroll& scroll() const { return scroll_; }
  // Counts beginFrame(): marks are news only to whoever presented the frame before.
  uint64_t frameNumber() const { return frame_; }

 private:
  size_t indexOf(int row, int column) const {
    return static_cast<size_t>(order_[static_cast<size_t>(row - 1)]) *
               static_cast<size_t>(columns) +
           static_cast<size_t>(column - 1);
  }
  void markRows(int first, int last) {
    for (int r = first; r <= last; ++r) markRow(r);
  }

  std::vector<GridCell> cells_;  // rows of columns cells, in the order below
  std::vector<int> order_;       // by row in sight, from the top: its row in cells_
  bool all_ = true;
  std::vector<uint8_t> marked_;  // by row, from the top
  Scroll scroll_;
  uint64_t frame_ = 0;
};

}  // namespace orlimba
