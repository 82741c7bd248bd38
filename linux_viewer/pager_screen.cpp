#include "linux_viewer/pager_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "linux_viewer/pager_keys.h"
#include "seam/screen_image.h"
#include "shared/look/pc_look.h"
#include "shared/text/cell_widths.h"
#include "shared/text/clusters.h"
#include "shared/text/code_page_437.h"
#include "shared/text/controls.h"
#include "shared/text/utf8.h"

namespace orlimba::pager {

namespace {

// The long-line mark: the PC's right pointer, in the bars' colours, so that it never reads
// as the line's own text.
constexpr char32_t LONG_LINE_MARK = U'\u00BB';

// The key-help bar: the PC's keys and the search key on the left, each byte as its PC glyph
// (the arrows are 24 and 25), the pager's own on the right. Made when compiled, so that a
// start short of memory has nothing to make.
constexpr std::string_view SEARCH_KEY = "  /=Search";
constexpr std::array<std::string_view, 6> KEYS_LEFT_PIECES = {
    look::KEYS_OPEN,        {&look::UP_ARROW, 1}, look::KEYS_BETWEEN_ARROWS,
    {&look::DOWN_ARROW, 1}, look::KEYS_MOVES,     SEARCH_KEY};
constexpr size_t KEYS_LEFT_LENGTH = [] {
  size_t length = 0;
  for (std::string_view piece : KEYS_LEFT_PIECES) length += piece.size();
  return length;
}();
constexpr std::array<char32_t, KEYS_LEFT_LENGTH> KEYS_LEFT_GLYPHS = [] {
  std::array<char32_t, KEYS_LEFT_LENGTH> glyphs{};
  size_t n = 0;
  for (std::string_view piece : KEYS_LEFT_PIECES)
    for (char c : piece) glyphs[n++] = cp437CodePoint(static_cast<uint8_t>(c));
  return glyphs;
}();
constexpr std::u32string_view KEYS_LEFT(KEYS_LEFT_GLYPHS.data(), KEYS_LEFT_GLYPHS.size());
constexpr std::u32string_view KEYS_RIGHT = U" h=Help  q=Quit  ";

std::u32string widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// UTF-8 to characters; a byte that is no part of a valid character, and every control
// character, is its PC glyph, so that nothing typed reaches the terminal as a control.
std::u32string decode(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const text::Decoded d = text::decodeUtf8(utf8, i);
    if (d.length == 0) {
      out += cp437CodePoint(static_cast<uint8_t>(utf8[i++]));
      continue;
    }
    out += text::isC0Control(d.ch)   ? cp437CodePoint(static_cast<uint8_t>(d.ch))
           : text::isC1Control(d.ch) ? U'?'
                                     : d.ch;
    i += d.length;
  }
  return out;
}

// The cells a character of the bars takes, as the text's own take them; a mark or a character
// with no width still takes one, so that it shows.
int cellsIn(char32_t c, const Looks& looks) {
  return std::max(1, looks.clusters ? text::clusterCellsOf(c) : text::cellsOf(c, looks.wideCells));
}

// Writes text from a column (1-based) in a style, as far as the row goes; a wide character
// takes two cells. The column after the text.
int put(ScreenGrid& grid, int row, int column, std::u32string_view text, const Style& style,
        const Looks& looks) {
  for (char32_t c : text) {
    const int width = cellsIn(c, looks);
    if (column + width - 1 > grid.columns) break;
    grid.at(row, column) = GridCell{c, {}, style};
    if (width == 2) grid.at(row, column + 1) = GridCell{0, {}, style};
    column += width;
  }
  return column;
}

// A prompt that fits the row with the cursor after it: its first character and as much of
// its end as fits in the columns left.
std::u32string promptTail(std::u32string text, int columns, const Looks& looks) {
  if (text.empty()) return text;
  int room = columns - cellsIn(text[0], looks) - 1;
  size_t from = text.size();
  while (from > 1 && (room -= cellsIn(text[from - 1], looks)) >= 0) --from;
  text.erase(1, from - 1);
  return text;
}

void fillRow(ScreenGrid& grid, int row, const Style& style) {
  for (int c = 1; c <= grid.columns; ++c) grid.at(row, c) = GridCell{U' ', {}, style};
}

std::string field(std::optional<long long> value) {
  std::string digits = value ? std::to_string(*value) : "?";
  if (digits.size() < look::COUNTER_FIELD_WIDTH)
    digits.insert(0, look::COUNTER_FIELD_WIDTH - digits.size(), ' ');
  return digits;
}

// The file's name in the columns from..end of the title bar, where it fits; else its last
// part, where that fits. False when neither does.
bool paintFileName(std::string_view name, int from, int end, const Looks& looks, ScreenGrid& grid) {
  const size_t slash = name.find_last_of('/');
  for (std::string_view shown :
       {name, name.substr(slash == std::string_view::npos ? 0 : slash + 1)}) {
    const std::u32string text = decode(shown);
    int width = 0;
    for (char32_t c : text) width += cellsIn(c, looks);
    if (!text.empty() && from + width - 1 <= end) {
      put(grid, 1, from, text, looks.bar, looks);
      return true;
    }
  }
  return false;
}

void paintTitleBar(const std::string& counter, std::string_view name, const Looks& looks,
                   ScreenGrid& grid) {
  const Style& bar = looks.bar;
  fillRow(grid, 1, bar);
  const int counterEnd = put(grid, 1, 2, widen(counter), bar, looks);
  // In the middle, or as near it as the counter leaves room for; not at all when it does
  // not fit.
  const int titleLength = static_cast<int>(look::TITLE.size());
  const int title = std::max((grid.columns - titleLength) / 2 + 1, counterEnd + 1);
  if (title + titleLength - 1 > grid.columns) return;
  put(grid, 1, title, widen(look::TITLE), bar, looks);
  const int credit = grid.columns - static_cast<int>(look::CREDIT.size()) + 1;
  const bool withCredit = credit >= title + titleLength + 5;
  if (withCredit) put(grid, 1, credit, widen(look::CREDIT), bar, looks);
  // The name between the counter and the title, or between the title and the credit.
  if (!name.empty() && !paintFileName(name, counterEnd + 2, title - 3, looks, grid))
    paintFileName(name, title + titleLength + 2, withCredit ? credit - 3 : grid.columns, looks,
                  grid);
}

void paintKeyBar(const Bar& shown, const Looks& looks, ScreenGrid& grid) {
  const Style& bar = looks.bar;
  const int row = grid.rows;
  fillRow(grid, row, bar);
  grid.cursorVisible = false;
  grid.cursorRow = 1;
  grid.cursorColumn = 1;
  if (shown.kind != Bar::Kind::Keys) {
    const bool prompt = shown.kind == Bar::Kind::Prompt;
    std::u32string text = decode(shown.text);
    if (prompt) text = promptTail(std::move(text), grid.columns, looks);
    const int end = put(grid, row, 1, text, bar, looks);
    if (prompt) {
      grid.cursorVisible = true;
      grid.cursorRow = row;
      grid.cursorColumn = std::min(end, grid.columns);
    }
    return;
  }
  const int right = grid.columns - static_cast<int>(KEYS_RIGHT.size()) + 1;
  if (right > static_cast<int>(KEYS_LEFT.size())) {
    put(grid, row, 1, KEYS_LEFT, bar, looks);
    put(grid, row, right, KEYS_RIGHT, bar, looks);
  } else {
    // Too narrow for both: the pager's own keys, as much of their end as fits.
    const auto cut = static_cast<size_t>(std::max(1 - right, 0));
    put(grid, row, std::max(1, right), KEYS_RIGHT.substr(std::min(cut, KEYS_RIGHT.size())), bar,
        looks);
  }
}

// The line's number, right-aligned in the bars' looks, and a blank before the text; a row
// with no number (a line's rows after its first, past the text's end) has only blanks.
void paintNumber(uint64_t number, int width, const Looks& looks, int row, ScreenGrid& grid) {
  std::string digits = number ? std::to_string(number) : "";
  const int start = width - static_cast<int>(digits.size());
  for (int c = 1; c <= width && c <= grid.columns; ++c) {
    const char ch = c > start ? digits[static_cast<size_t>(c - start - 1)] : ' ';
    grid.at(row, c) = GridCell{static_cast<char32_t>(ch), {}, number ? looks.bar : looks.text};
  }
}

void paintTextRow(const TextRow& line, const Looks& looks, int row, int gutter, ScreenGrid& grid) {
  const int width = grid.columns - gutter;
  if (!line.hasLine || width < 1) {
    fillRow(grid, row, looks.text);
    return;
  }
  // Blanks only where the line's cells do not reach: they are most of a wide window's row.
  const int shown = std::min(width, static_cast<int>(line.cells.size()));
  for (int c = 1; c <= gutter; ++c) grid.at(row, c) = GridCell{U' ', {}, looks.text};
  for (int c = gutter + shown + 1; c <= grid.columns; ++c)
    grid.at(row, c) = GridCell{U' ', {}, looks.text};
  for (int c = 0; c < shown; ++c) grid.at(row, gutter + c + 1) = line.cells[static_cast<size_t>(c)];
  // Half of a wide character cut off by either edge is a blank.
  if (shown > 0 && grid.at(row, gutter + 1).ch == 0) grid.at(row, gutter + 1).ch = U' ';
  if (static_cast<int>(line.cells.size()) > width && line.cells[static_cast<size_t>(width)].ch == 0)
    grid.at(row, grid.columns) = GridCell{U' ', {}, grid.at(row, grid.columns).style};
  for (const Highlight& match : line.matches) {
    for (int c = std::max(match.first, 0); c < std::min(match.last, width); ++c) {
      Style& style = grid.at(row, gutter + c + 1).style;
      style.reverse = !style.reverse;
    }
  }
  if (line.goesOn) grid.at(row, grid.columns) = GridCell{LONG_LINE_MARK, {}, looks.mark};
}

}  // namespace

Looks pcLooks(bool monochrome, bool terminalText) {
  Looks looks;
  if (monochrome) {
    looks.bar.reverse = true;
    looks.mark.reverse = true;
  } else {
    // The PC's colour pair, and swapped for the bars.
    const look::ColourPair pair = look::COLOUR_PAIR;
    looks.text = pcColours(attributeOf(pair.textColor, pair.backColor, false));
    looks.bar = pcColours(attributeOf(pair.backColor, pair.textColor, false));
    looks.mark = looks.bar;
    if (terminalText) looks.text = Style{};
  }
  return looks;
}

int textRowsOf(int rows) { return std::max(0, rows - 2); }

std::string counterText(const Counter& counter) {
  return std::string(look::COUNTER_LEAD) + field(counter.top) + std::string(look::COUNTER_BETWEEN) +
         field(counter.lines) + (counter.more ? "+" : "") + (counter.following ? " Following" : "");
}

std::vector<std::string> helpLines() {
  std::vector<std::string> lines = {"  Keys of the viewer", ""};
  const auto table = keyTable();
  for (size_t i = 0; i < table.size();) {
    const Action action = table[i].action;
    std::string keys;
    for (; i < table.size() && table[i].action == action; ++i) {
      if (!keys.empty()) keys += ' ';
      keys += table[i].name;
    }
    keys.resize(std::max<size_t>(keys.size() + 2, 28), ' ');
    lines.push_back("  " + keys + std::string(describe(action)));
  }
  lines.push_back("");
  lines.push_back("  A number N typed before a key is its count.");
  lines.push_back("  Patterns are regular expressions; without a capital letter, case is ignored.");
  lines.push_back("  q, Esc or h leaves this help.");
  return lines;
}

namespace {

// The title bar's left: the counter, and the first column shown when there is one.
std::string titleLeft(const ScreenView& view) {
  std::string text = counterText(view.counter);
  if (view.column) text += "  Col:" + std::to_string(*view.column);
  return text;
}

void paintHelp(int top, const Looks& looks, ScreenGrid& grid) {
  const std::vector<std::string> lines = helpLines();
  for (int r = 0; r < textRowsOf(grid.rows); ++r) {
    fillRow(grid, r + 2, looks.text);
    const size_t index = static_cast<size_t>(top) + static_cast<size_t>(r);
    if (index < lines.size()) put(grid, r + 2, 1, widen(lines[index]), looks.text, looks);
  }
}

void paintText(const ScreenView& view, int r, const Looks& looks, ScreenGrid& grid) {
  static const TextRow NONE;
  const auto index = static_cast<size_t>(r);
  const int gutter = view.numberWidth > 0 ? view.numberWidth + 1 : 0;
  paintTextRow(index < view.rows.size() ? view.rows[index] : NONE, looks, r + 2, gutter, grid);
  if (gutter == 0) return;
  paintNumber(index < view.numbers.size() ? view.numbers[index] : 0, view.numberWidth, looks, r + 2,
              grid);
}

}  // namespace

void paintScreen(const ScreenView& view, const Looks& looks, ScreenGrid& grid) {
  grid.beginFrame();
  grid.markAll();
  grid.cursorVisible = false;
  grid.cursorRow = 1;
  grid.cursorColumn = 1;
  if (grid.rows < 1 || grid.columns < 1) return;
  paintTitleBar(titleLeft(view), view.fileName, looks, grid);
  if (view.help) {
    paintHelp(view.helpTop, looks, grid);
  } else {
    for (int r = 0; r < textRowsOf(grid.rows); ++r) paintText(view, r, looks, grid);
  }
  if (grid.rows >= 2) paintKeyBar(view.bar, looks, grid);
}

void Painter::paint(const ScreenView& view, const RowChanges& changes, const Looks& looks,
                    ScreenGrid& grid) {
  const bool whole = !painted_ || grid.rows != rows_ || grid.columns != columns_ ||
                     view.help != help_ || (view.help && view.helpTop != helpTop_) ||
                     view.numberWidth != numberWidth_;
  std::string counter = titleLeft(view);
  if (whole) {
    paintScreen(view, looks, grid);
  } else {
    grid.beginFrame();
    if (counter != counter_) {
      paintTitleBar(counter, view.fileName, looks, grid);
      grid.markRow(1);
    }
    const int textRows = textRowsOf(grid.rows);
    if (!view.help) {
      if (changes.moved != 0 && std::abs(changes.moved) < textRows) {
        // As the terminal will move them; the rows it uncovers are painted below.
        grid.moveRows(2, textRows + 1, changes.moved);
        moveNumbers(changes.moved);
      }
      for (int r = 0; r < textRows; ++r) {
        const auto index = static_cast<size_t>(r);
        const bool fresh = index >= changes.fresh.size() || changes.fresh[index];
        if (!fresh && numberOf(view, index) == numberShown(index)) continue;
        paintText(view, r, looks, grid);
        grid.markRow(r + 2);
      }
    }
    if (grid.rows >= 2 && view.bar != bar_) {
      paintKeyBar(view.bar, looks, grid);
      grid.markRow(grid.rows);
    }
  }
  painted_ = grid.rows >= 1 && grid.columns >= 1;
  rows_ = grid.rows;
  columns_ = grid.columns;
  help_ = view.help;
  helpTop_ = view.helpTop;
  counter_ = std::move(counter);
  bar_ = view.bar;
  numberWidth_ = view.numberWidth;
  numbers_.assign(view.numbers.begin(), view.numbers.end());
}

uint64_t Painter::numberOf(const ScreenView& view, size_t row) {
  return view.numberWidth > 0 && row < view.numbers.size() ? view.numbers[row] : 0;
}

uint64_t Painter::numberShown(size_t row) const {
  return numberWidth_ > 0 && row < numbers_.size() ? numbers_[row] : 0;
}

void Painter::moveNumbers(int moved) {
  const auto n = static_cast<long>(numbers_.size());
  if (std::abs(moved) >= n) return;
  const long by = moved > 0 ? moved : n + moved;
  std::rotate(numbers_.begin(), numbers_.begin() + by, numbers_.end());
}

}  // namespace orlimba::pager
