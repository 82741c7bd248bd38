/*
 * Emulates a PC text screen as an image of cells that reaches the display only when it is flushed.
 * Ordinary writes move row_ and column_, use the current attribute and scroll rows 1 to 24, and
 * the shown cursor follows while it is visible. Raw writes instead move the shown cursor itself,
 * scroll all 25 rows and can go to a redirected standard output. Waiting for a key, pausing and
 * finishing flush first, so the user sees what was written before the program stops.
 */
#include "pc_viewer/console/console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "pc_viewer/runtime/raise.h"

namespace orlimba {

namespace {
constexpr int TEXT_ROWS_LAST = 24;  // rows 1 to 24 scroll; row 25 lies outside

// The bytes that act rather than show.
constexpr uint8_t BELL = 7;
constexpr uint8_t TAB = 9;
constexpr uint8_t LINE_FEED = 10;
constexpr uint8_t HOME = 11;       // the cursor to row 1, column 1
constexpr uint8_t FORM_FEED = 12;  // the screen cleared
constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint8_t CURSOR_RIGHT = 28;
constexpr uint8_t CURSOR_LEFT = 29;
constexpr uint8_t CURSOR_UP = 30;
constexpr uint8_t CURSOR_DOWN = 31;

// Each byte marked here needs its own case in act, whose default would draw it. Other bytes below
// 32, such as 1, are glyphs.
constexpr auto IS_CONTROL = [] {
  std::array<bool, 256> control{};
  for (uint8_t byte : {BELL, TAB, LINE_FEED, HOME, FORM_FEED, CARRIAGE_RETURN, CURSOR_RIGHT,
                       CURSOR_LEFT, CURSOR_UP, CURSOR_DOWN})
    control[byte] = true;
  return control;
}();

// How many of the first limit bytes of text are glyphs. Eight are looked at together while
// none of them is below 32, which every control byte is.
size_t glyphRun(const char* text, size_t limit) {
  // Subtracting 32 sets the high bit of a byte below 32: 0x1F becomes 0xFF, while 0x20 becomes 0.
  // Masking with ~word keeps bytes from 0x80 up from counting. A low byte only ends the fast loop;
  // the table then decides byte by byte.
  constexpr uint64_t ONES = 0x0101010101010101, HIGHS = 0x8080808080808080;
  size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    uint64_t word;
    std::memcpy(&word, text + n, sizeof word);
    // Not zero exactly when some byte of the word is below 32.
    if (((word - 32 * ONES) & ~word & HIGHS) != 0) break;
  }
  while (n < limit && !IS_CONTROL[static_cast<uint8_t>(text[n])]) ++n;
  return n;
}

void putGlyphs(Cell* __restrict cells, const char* __restrict text, size_t n, uint8_t attribute) {
  for (size_t i = 0; i < n; ++i) cells[i] = Cell{static_cast<uint8_t>(text[i]), attribute};
}

// Right-aligns the number, its sign counted in the width: 7 in width 3 gives two spaces and 7. A
// number too wide is kept whole behind a percent sign, so 1234 gives %1234 and the field outgrows
// its width.
std::string pictureField(int16_t value, int width) {
  char digits[8];
  const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  const int count = static_cast<int>(end - digits);
  std::string field;
  if (count > width)
    field += '%';
  else
    field.append(static_cast<size_t>(width - count), ' ');
  field.append(digits, static_cast<size_t>(count));
  return field;
}
}  // namespace

Console::Console(Display& display, KeySource& keys, DosSystem& system)
    : display_(display), keys_(keys), system_(system) {
  bios_.videoMode = display.videoMode();
  for (Cell& cell : image_.cells) cell = Cell{' ', attribute_};
}

void Console::clearScreen() {
  for (Cell& cell : image_.cells) cell = Cell{' ', attribute_};
  row_ = 1;
  column_ = 1;
  image_.cursorRow = 1;
  image_.cursorColumn = 1;
}

void Console::setColor(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) raiseError(5);
  attribute_ = attributeOf(foreground, background, foreground >= 16);
}

// Moves the shown cursor even while it is hidden, unlike followCursor. Without a cursor argument
// the visibility stays as it was.
void Console::locate(int row, int column, std::optional<int> cursor) {
  if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS) raiseError(5);
  if (cursor && *cursor != 0 && *cursor != 1) raiseError(5);
  row_ = row;
  column_ = column;
  if (cursor) image_.cursorVisible = *cursor == 1;
  image_.cursorRow = row;
  image_.cursorColumn = column;
}

// column_ is 81 after a full row, which is no cell, so the shown cursor waits on column 80.
void Console::followCursor() {
  if (!image_.cursorVisible) return;
  image_.cursorRow = row_;
  image_.cursorColumn = std::min(column_, SCREEN_COLUMNS);
}

void Console::scrollTextRows() {
  auto& cells = image_.cells;
  std::copy(cells.begin() + SCREEN_COLUMNS, cells.begin() + TEXT_ROWS_LAST * SCREEN_COLUMNS,
            cells.begin());
  std::fill(cells.begin() + (TEXT_ROWS_LAST - 1) * SCREEN_COLUMNS,
            cells.begin() + TEXT_ROWS_LAST * SCREEN_COLUMNS, Cell{' ', attribute_});
}

// From row 25 this also scrolls and lands on row 24, so text written there never runs on below the
// screen.
void Console::lineEnd() {
  column_ = 1;
  if (row_ >= TEXT_ROWS_LAST) {
    scrollTextRows();
    row_ = TEXT_ROWS_LAST;
  } else {
    ++row_;
  }
}

void Console::putGlyph(uint8_t byte) {
  // The wrap waits for the next glyph. A line of exactly 80 glyphs written by writeLine from
  // column 1 therefore moves down one row, not two.
  if (column_ > SCREEN_COLUMNS) lineEnd();
  image_.at(row_, column_) = Cell{byte, attribute_};
  ++column_;
}

void Console::act(uint8_t byte) {
  switch (byte) {
    case BELL:
      beep();
      break;
    case TAB:
      // At least one space is written, then more up to the next stop: column 5 goes to 9, and 9
      // goes to 17.
      do {
        putGlyph(' ');
      } while ((column_ - 1) % 8 != 0);
      break;
    // Either byte ends the line by itself, so a CR LF pair moves down two rows here; rawPut treats
    // the two separately.
    case LINE_FEED:
    case CARRIAGE_RETURN:
      lineEnd();
      break;
    case HOME:
      row_ = 1;
      column_ = 1;
      break;
    case FORM_FEED:
      clearScreen();
      break;
    // Right from row 3, column 80 goes to row 4, column 1; on rows 24 and 25 the cursor stays at
    // the edge.
    case CURSOR_RIGHT:
      if (column_ < SCREEN_COLUMNS) {
        ++column_;
      } else if (row_ < TEXT_ROWS_LAST) {
        ++row_;
        column_ = 1;
      }
      break;
    case CURSOR_LEFT:
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1 && row_ <= TEXT_ROWS_LAST) {
        --row_;
        column_ = SCREEN_COLUMNS;
      }
      break;
    case CURSOR_UP:
      if (row_ > 1) row_ = std::min(row_ - 1, TEXT_ROWS_LAST);
      break;
    case CURSOR_DOWN:
      if (row_ < TEXT_ROWS_LAST) ++row_;
      break;
    default:
      putGlyph(byte);
      break;
  }
}

void Console::writeText(std::string_view text) {
  // A text too long for the rest of the row starts on a new one. At column 70 there is room for 11
  // bytes, so 12 move down. Control bytes count in the length as well.
  if (static_cast<int>(text.size()) > SCREEN_COLUMNS + 1 - column_ && column_ != 1) lineEnd();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (!IS_CONTROL[byte]) {
      // A run of glyphs goes onto the row in one piece, up to the row's end.
      if (column_ > SCREEN_COLUMNS) lineEnd();
      const size_t room = static_cast<size_t>(SCREEN_COLUMNS + 1 - column_);
      // The byte at i is already known to be a glyph, so run is at least 1, and room keeps it
      // within the row: 85 glyphs from column 1 go out as 80 and then 5.
      const size_t run = 1 + glyphRun(text.data() + i + 1, std::min(text.size() - i, room) - 1);
      putGlyphs(&image_.at(row_, column_), text.data() + i, run, attribute_);
      column_ += static_cast<int>(run);
      i += run - 1;
      continue;
    }
    act(byte);
  }
  followCursor();
}

void Console::writeLine(std::string_view text) {
  writeText(text);
  lineEnd();
  followCursor();
}

void Console::writeCounter(std::string_view picture, int16_t first, int16_t second) {
  const int16_t values[] = {first, second};
  int next = 0;
  size_t i = 0;
  while (i < picture.size()) {
    size_t j = i;
    if (picture[i] == '#') {
      while (j < picture.size() && picture[j] == '#') ++j;
      // Only two values exist, so a third group of # raises the error, after the earlier pieces
      // have been written.
      if (next > 1) raiseError(5);
      writeText(pictureField(values[next++], static_cast<int>(j - i)));
    } else {
      while (j < picture.size() && picture[j] != '#') ++j;
      writeText(picture.substr(i, j - i));
    }
    i = j;
  }
}

void Console::beep() { display_.bell(); }

std::string Console::pollKey() {
  std::string key;
  switch (keys_.poll(key)) {
    case KeySource::Poll::Key:
      return key;
    case KeySource::Poll::Nothing:
      return {};
    case KeySource::Poll::End:
      break;
  }
  // The handler must leave by an exception, as there is no key to return; a handler that returns,
  // or none at all, ends in the logic_error.
  if (inputEnd_) inputEnd_();
  throw std::logic_error("the end of standard input did not end the program");
}

std::string Console::waitKey() {
  for (;;) {
    std::string key = pollKey();
    if (!key.empty()) return key;
    // Flushed only when no key is ready, so typed-ahead keys are taken without redrawing.
    flush();
    keys_.wait();
  }
}

void Console::setPrintScreenLock(int value) {
  if (value < 0 || value > 255) raiseError(5);
  bios_.printScreenStatus = static_cast<uint8_t>(value);
}

void Console::rawPut(uint8_t byte) {
  auto advanceRow = [this] {
    if (image_.cursorRow < SCREEN_ROWS) {
      ++image_.cursorRow;
      return;
    }
    auto& cells = image_.cells;
    // The new bottom row takes its colours from row 25's first cell, not from attribute_.
    const uint8_t fill = image_.at(SCREEN_ROWS, 1).attribute;
    std::copy(cells.begin() + SCREEN_COLUMNS, cells.end(), cells.begin());
    std::fill(cells.end() - SCREEN_COLUMNS, cells.end(), Cell{' ', fill});
  };
  switch (byte) {
    case BELL:
      beep();
      return;
    case CARRIAGE_RETURN:
      image_.cursorColumn = 1;
      return;
    case LINE_FEED:
      advanceRow();
      return;
    default:
      // Only the byte changes; the cell keeps its colours. The wrap comes at once after column 80,
      // unlike in putGlyph.
      image_.at(image_.cursorRow, image_.cursorColumn).byte = byte;
      if (++image_.cursorColumn > SCREEN_COLUMNS) {
        image_.cursorColumn = 1;
        advanceRow();
      }
  }
}

void Console::rawWrite(std::string_view text) {
  // Redirected output bypasses the image, so neither the cells nor the shown cursor change.
  if (!system_.standardOutputIsConsole()) {
    system_.writeStandardOutput(text);
    return;
  }
  for (char c : text) rawPut(static_cast<uint8_t>(c));
}

void Console::rawLineEnd() {
  rawWrite("\r\n");
  // row_ and column_ are kept in step by hand, since rawPut does not move them and finish places
  // the cursor from them.
  column_ = 1;
  row_ = std::min(row_ + 1, TEXT_ROWS_LAST);
}

void Console::waitForAnyKey() {
  keys_.discardTypedAhead();
  for (;;) {
    std::string key;
    // The end of input also counts as a key here, and the handler for it is not called.
    if (keys_.poll(key) != KeySource::Poll::Nothing) return;
    flush();
    keys_.wait();
  }
}

void Console::pause(std::chrono::milliseconds length) {
  flush();
  system_.pause(length);
}

void Console::finish() {
  image_.cursorVisible = true;
  image_.cursorRow = row_;
  image_.cursorColumn = std::min(column_, SCREEN_COLUMNS);
  flush();
}

void Console::flush() { display_.present(image_); }

void Console::flushSoon() { display_.presentSoon(image_); }

}  // namespace orlimba
