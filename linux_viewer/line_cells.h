#pragma once
// One line as the Linux viewer shows it (UTF-8, SGR looks, overstrike) laid into grid cells,
// and its shown text for search. Sees seam/ and shared/text/ only; pure but for the thread's
// locale, which the shared width of a character switches for the moment it reads it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seam/screen_grid.h"

namespace orlimba::pager {

// How cells are laid.
struct CellLooks {
  Style base;             // the text rows' looks; SGR looks go on top, and a reset returns here
  bool colours = true;    // false (NO_COLOR): SGR colours are dropped, bold and the rest kept
  bool wideCells = true;  // a UTF-8 terminal: wide characters take two cells
  // The terminal joins grapheme clusters (mode 2027): a character and what joins it share a
  // cell (its marks), in the columns of the cluster (text/clusters.h).
  bool clusters = false;
  size_t tabWidth = 8;  // tab stops every so many columns (less's -x)
};

// The reading of a line, byte by byte:
// - UTF-8 is decoded; a character takes the cells text::cellsOf gives it (the renderer sends
//   it for as many), a wide one two (the second cell's ch 0), and a combining
//   mark goes into the marks of the cell before it (up to Marks::CAPACITY, five; more are dropped).
// - A byte that is not part of valid UTF-8 (a stray continuation byte, an overlong form, a
//   surrogate, a code point past U+10FFFF, a sequence cut short, also at the end) is one
//   cell: its PC glyph (cp437CodePoint).
// - A tab moves to the next column that is a multiple of 8 (blanks in the base looks'
//   SGR-given looks).
// - ESC [ params m (SGR) changes the looks and takes no cell: 0 reset, 1 bold, 4 underline,
//   5 blink, 7 reverse, 22 24 25 27 their ends, 30-37 90-97 38;5;n 38;2;r;g;b 39 foreground,
//   40-47 100-107 48;5;n 48;2;r;g;b 49 background (also with ':' between). Unknown numbers
//   are ignored; a sequence of any length is read in one pass. ESC [ K and ESC [ 0 K (erase
//   to the line's end, which grep sends after each match) take no cell and do nothing. An
//   ESC that starts neither, and every other control byte (NUL, BEL, BS unless overstriking,
//   FF, 0x1A, DEL, C1 as bytes), is one cell: its PC glyph. Nothing is acted on.
// - A foreground too close to the background it stands on (blue text on the window's blue)
//   is shown in a readable stand-in (readable_colours.h); the background stays.
// - Overstrike: c BS c shows c bold, _ BS c and c BS _ show c underlined (c any character;
//   repeated overstrikes of one cell add up).
struct LaidLine {
  bool goesOn = false;  // the line has cells past the last one laid
  size_t columns = 0;   // columns the line takes, as far as it was read (up to the window's end)
};

// Lays the line's cells from column firstColumn (0-based) into cells, one a column; the
// cells past the line's end are blanks in base. A wide character cut by either edge shows
// as a blank in the half that is in. The line is read only up to the first cell past the
// window, so a whole long line may be given (Document::lineAt).
LaidLine layLine(std::string_view line, size_t firstColumn, std::span<GridCell> cells,
                 const CellLooks& looks);

// The line as shown: UTF-8 and every other byte kept as it is (so a line with no ESC and no
// BS is its own shown text), without its SGR sequences, and an overstruck cell once.
struct ShownText {
  std::string text;
  // With columns: for each byte of text, the column of the cell it is shown in; one entry
  // more, the column just past the text. Bytes of one character share a column.
  std::vector<size_t> columns;
};
// Reads at most maxBytes of the line. The result replaces what out held. The columns are
// those layLine gives with the same looks (wide cells, clusters, tab stops).
void showText(std::string_view line, ShownText& out, bool withColumns,
              size_t maxBytes = static_cast<size_t>(-1), const CellLooks& looks = {});

// True when the bytes hold no ESC and no BS: their shown text is themselves.
bool plainText(std::string_view bytes);

}  // namespace orlimba::pager
