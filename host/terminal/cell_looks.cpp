#include "host/terminal/cell_looks.h"

#include <algorithm>
#include <vector>

#include "host/terminal/cp437.h"
#include "shared/text/cell_widths.h"
#include "shared/text/clusters.h"
#include "shared/text/code_page_437.h"
#include "shared/text/controls.h"

namespace orlimba::host {

namespace {

// The colours of xterm's 256-colour palette: the 16 ANSI ones, then cubeOrGrey.
constexpr Rgb ANSI_RGB[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                              {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                              {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

Rgb paletteRgb(int n) { return n < 16 ? ANSI_RGB[n] : cubeOrGrey(n); }

int distance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

int nearest16(Rgb c) { return nearestOfSixteen(ANSI_RGB, c); }

// The nearest of the cube and of the grey ramp (the 16 ANSI colours are left out: their
// looks differ between terminals).
int nearest256(Rgb c) {
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int cube = 16 + 36 * level(c.r) + 6 * level(c.g) + level(c.b);
  const int average = (c.r + c.g + c.b) / 3;
  const int grey = 232 + std::clamp((average - 3) / 10, 0, 23);
  return distance(c, paletteRgb(grey)) < distance(c, paletteRgb(cube)) ? grey : cube;
}

// A colour brought down to the depth; on 8 colours bright tells that it was a bright one.
int32_t reduced(const Colour& c, ColourDepth depth, bool& bright) {
  bright = false;
  if (c.kind == Colour::Kind::Default) return -1;
  const Rgb rgb{c.r, c.g, c.b};
  int n = c.r;
  if (c.kind == Colour::Kind::Rgb) {
    if (depth == ColourDepth::Rgb) return rgbColour(c.r, c.g, c.b);
    n = depth == ColourDepth::Indexed ? nearest256(rgb) : nearest16(rgb);
  }
  if (depth == ColourDepth::Rgb || depth == ColourDepth::Indexed) return n;
  if (n >= 16) n = nearest16(paletteRgb(n));
  if (depth == ColourDepth::Sixteen) return n;
  bright = n >= 8;
  return n & 7;
}

// Every code page 437 character above ASCII with the stand-in of its byte, by character.
struct StandIn {
  char32_t ch;
  char ascii;
};
const std::vector<StandIn>& standIns() {
  static const std::vector<StandIn> table = [] {
    std::vector<StandIn> t;
    for (int b = 1; b < 256; ++b) {
      const char32_t ch = cp437CodePoint(static_cast<uint8_t>(b));
      if (ch >= 0x80) t.push_back({ch, cp437Ascii(static_cast<uint8_t>(b))});
    }
    std::sort(t.begin(), t.end(), [](StandIn a, StandIn b) { return a.ch < b.ch; });
    return t;
  }();
  return table;
}

}  // namespace

CellLook lookOf(uint8_t attribute, const TermCaps& caps) {
  CellLook look;
  const int fg = foregroundOf(attribute);
  const int bg = backgroundOf(attribute);
  Sgr& s = look.sgr;
  if (!caps.hasColours()) {
    // The monochrome adapter: a background gives reverse video, foreground 1 on black
    // underlines, the intensity bit is bold; black on black shows nothing.
    s.reverse = bg != 0 && !caps.rev.empty();
    s.underline = bg == 0 && (fg & 7) == 1 && !caps.smul.empty();
    s.bold = (fg & 8) != 0 && !caps.bold.empty();
    look.invisible = bg == 0 && (fg & 7) == 0;
  } else if (fg != 7 || bg != 0) {
    // Light grey on black, the PC's normal colour, stays the terminal's own colours.
    s.bg = ansiColour(bg);
    const bool bright = fg >= 8 && caps.colors >= 16;
    s.fg = ansiColour(bright ? fg : fg & 7);
    s.bold = fg >= 8 && !bright && !caps.bold.empty();
  }
  s.blink = blinks(attribute) && !caps.blink.empty();
  return look;
}

uint8_t videoModeFor(const TermCaps& caps) { return caps.hasColours() ? 3 : 7; }

ColourDepth colourDepthOf(const TermCaps& caps) {
  if (!caps.hasColours()) return ColourDepth::None;
  if (caps.rgb) return ColourDepth::Rgb;
  // Numbered colours past 16 go by setaf, not by the PC-ordered setf.
  if (caps.colors >= 256 && !caps.setaf.empty()) return ColourDepth::Indexed;
  return caps.colors >= 16 ? ColourDepth::Sixteen : ColourDepth::Eight;
}

Sgr sgrOf(const Style& style, ColourDepth depth, const TermCaps& caps) {
  Sgr s;
  if (depth != ColourDepth::None) {
    bool bright = false;
    s.fg = reduced(style.fg, depth, bright);
    s.bold = bright && !caps.bold.empty();
    s.bg = reduced(style.bg, depth, bright);
  }
  s.bold = s.bold || (style.bold && !caps.bold.empty());
  s.blink = style.blink && !caps.blink.empty();
  s.reverse = style.reverse && !caps.rev.empty();
  s.underline = style.underline && !caps.smul.empty();
  return s;
}

char32_t sentCharacter(char32_t ch, bool utf8) {
  if (text::isC0Control(ch))
    return utf8 ? cp437CodePoint(static_cast<uint8_t>(ch))
                : static_cast<char32_t>(cp437Ascii(static_cast<uint8_t>(ch)));
  if (ch < 0x7f) return ch;
  if (utf8) {
    const bool surrogate = ch >= 0xd800 && ch < 0xe000;
    return text::isC1Control(ch) || surrogate || ch > 0x10ffff ? U'\uFFFD' : ch;
  }
  const auto& table = standIns();
  const auto it = std::lower_bound(table.begin(), table.end(), ch,
                                   [](StandIn s, char32_t c) { return s.ch < c; });
  if (it != table.end() && it->ch == ch) return static_cast<char32_t>(it->ascii);
  // Other spellings of a PC glyph (Greek beta for the sharp s) take its stand-in too.
  if (const auto byte = cp437FromUnicode(ch)) return static_cast<char32_t>(cp437Ascii(*byte));
  return U'?';
}

CellForm cellForm(char32_t ch, bool nextIsRightHalf, bool utf8, bool clusters) {
  const char32_t sent = sentCharacter(ch, utf8);
  // A keycap's digit with its selector is the one ASCII that a cluster widens.
  if (!utf8 || (sent < 0x7f && !(clusters && nextIsRightHalf))) return {sent, false};
  if (text::widthDisputed(sent)) return {text::DISPUTED_STAND_IN, false};
  int cells = clusters ? text::clusterCellsOf(sent) : text::cellsOf(sent);
  if (clusters && cells == 1 && nextIsRightHalf) cells = 2;  // a cluster of two columns
  switch (cells) {
    case 1:
      return {sent, false};
    case 2:
      return nextIsRightHalf ? CellForm{sent, true} : CellForm{U' ', false};
    default:
      return {U'\uFFFD', false};
  }
}

bool sentAsMark(char32_t mark, bool clusters) {
  return clusters ? text::clusterCellsOf(mark) >= 0 : combiningMark(mark);
}

bool combiningMark(char32_t mark) {
  return text::cellsOf(mark) == 0;  // never a control or a surrogate
}

PcLooks::PcLooks(const TermCaps& caps) {
  auto colour = [](int32_t n) { return n < 0 ? Colour{} : Colour::indexed(n); };
  for (size_t a = 0; a < styles_.size(); ++a) {
    const CellLook look = lookOf(static_cast<uint8_t>(a), caps);
    styles_[a] = Style{colour(look.sgr.fg), colour(look.sgr.bg), look.sgr.bold,
                       look.sgr.underline,  look.sgr.reverse,    look.sgr.blink};
    invisible_[a] = look.invisible;
  }
}

void PcLooks::toGrid(const ScreenImage& image, ScreenGrid& grid) const {
  if (grid.rows != SCREEN_ROWS || grid.columns != SCREEN_COLUMNS)
    grid.resize(SCREEN_ROWS, SCREEN_COLUMNS);
  for (size_t i = 0; i < image.cells.size(); ++i) {
    const Cell& cell = image.cells[i];
    GridCell& g =
        grid.at(static_cast<int>(i / SCREEN_COLUMNS) + 1, static_cast<int>(i % SCREEN_COLUMNS) + 1);
    g.ch = invisible_[cell.attribute] ? U' ' : cp437CodePoint(cell.byte);
    g.marks = {};
    g.style = styles_[cell.attribute];
  }
  grid.cursorRow = image.cursorRow;
  grid.cursorColumn = image.cursorColumn;
  grid.cursorVisible = image.cursorVisible;
}

}  // namespace orlimba::host
