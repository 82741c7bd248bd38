#pragma once
// How cells look on a terminal: a grid cell's looks brought down to what the terminal can
// show, the character sent for each (stand-ins, never a control), and the PC's screen as a
// grid (each attribute's colour or monochrome looks, each byte's glyph). Pure: it reads
// the capabilities it is given and touches no terminal.

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/term_caps.h"
#include "seam/screen_grid.h"
#include "seam/screen_image.h"

namespace orlimba::host {

// A terminal colour as the renderer sends and tracks it: -1 the terminal's default, 0 to
// 255 an indexed colour (ANSI order), or RGB_COLOUR with the red, green and blue bytes.
constexpr int32_t RGB_COLOUR = 1 << 24;
constexpr int32_t rgbColour(int r, int g, int b) { return RGB_COLOUR | (r << 16) | (g << 8) | b; }

// Terminal attributes, as the renderer sends and tracks them.
struct Sgr {
  int32_t fg = -1;
  int32_t bg = -1;
  bool bold = false, blink = false, reverse = false, underline = false;
  bool operator==(const Sgr&) const = default;
};

// How a PC attribute shows on a terminal with these capabilities.
struct CellLook {
  Sgr sgr;
  bool invisible = false;  // a monochrome attribute that shows nothing
};
CellLook lookOf(uint8_t attribute, const TermCaps& caps);

// The BIOS video mode byte for a terminal: 7 (monochrome) without colours, else 3.
uint8_t videoModeFor(const TermCaps& caps);

// The colours a terminal shows: none (bold, underline and reverse still), 8, 16, 256, or
// any RGB colour.
enum class ColourDepth : uint8_t { None, Eight, Sixteen, Indexed, Rgb };
ColourDepth colourDepthOf(const TermCaps& caps);

// A style as the terminal shows it: each colour brought down to the nearest it has (on 8
// colours a bright foreground is bold on its base colour), each attribute it lacks dropped.
Sgr sgrOf(const Style& style, ColourDepth depth, const TermCaps& caps);

// The character a terminal is sent for ch, never a control: on a UTF-8 terminal ch itself,
// a C0 control or DEL as its PC picture, a C1 control, a surrogate or a value past Unicode
// as U+FFFD; elsewhere a code page 437 character's ASCII stand-in, any other one '?'.
char32_t sentCharacter(char32_t ch, bool utf8);
// How a grid character is sent: the character, and whether it takes two columns, as
// text::cellsOf counts them. On a UTF-8 terminal a wide character takes two where the grid
// gives it the cell after it (holding 0) and shows as a blank where it does not; a narrow one
// the grid gives two leaves the second blank; one that takes no column, that the terminal
// does not know, or whose width terminals disagree on as U+FFFD. Elsewhere every character
// is its stand-in, in one column. On a terminal that joins grapheme clusters (clusters) the
// widths are text::clusterCellsOf's, and a character the grid gives two cells (a cluster's
// first, a flag, an emoji with its selector) takes two.
struct CellForm {
  char32_t ch;
  bool wide;
};
CellForm cellForm(char32_t ch, bool nextIsRightHalf, bool utf8, bool clusters = false);

// Whether mark may follow its base on a UTF-8 terminal: a combining character that takes
// no column.
bool combiningMark(char32_t mark);
// Whether a cell's mark is sent after its character: a combining mark, or on a terminal
// that joins grapheme clusters any part of a cluster that is no control.
bool sentAsMark(char32_t mark, bool clusters);

// The PC's screen as a grid for this terminal: each byte as its code page 437 character,
// each attribute in the looks lookOf gives it, an invisible one as blanks.
class PcLooks {
 public:
  explicit PcLooks(const TermCaps& caps);
  void toGrid(const ScreenImage& image, ScreenGrid& grid) const;

 private:
  std::array<Style, 256> styles_{};
  std::array<bool, 256> invisible_{};
};

}  // namespace orlimba::host
