#include "host/terminal/cell_looks.h"

#include <string_view>
#include <utility>

#include "host/terminal/cp437.h"
#include "platform/screen_image.h"

namespace orlimba::host {

namespace {

// A glyph is never allowed to carry a control byte (C0, DEL, or C1 as UTF-8).
bool safeGlyph(std::string_view glyph) {
  for (size_t i = 0; i < glyph.size(); ++i) {
    const auto b = static_cast<uint8_t>(glyph[i]);
    const auto next = i + 1 < glyph.size() ? static_cast<uint8_t>(glyph[i + 1]) : 0;
    if (b < 0x20 || b == 0x7f || (b == 0xc2 && next >= 0x80 && next <= 0x9f)) return false;
  }
  return !glyph.empty();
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
    s.bg = static_cast<int8_t>(ansiColor(bg));
    const bool bright = fg >= 8 && caps.colors >= 16;
    s.fg = static_cast<int8_t>(ansiColor(bright ? fg : fg & 7));
    s.bold = fg >= 8 && !bright && !caps.bold.empty();
  }
  s.blink = blinks(attribute) && !caps.blink.empty();
  return look;
}

uint8_t videoModeFor(const TermCaps& caps) { return caps.hasColours() ? 3 : 7; }

std::array<std::string, 256> glyphTable(bool utf8) {
  std::array<std::string, 256> table;
  for (size_t b = 0; b < table.size(); ++b) {
    const auto byte = static_cast<uint8_t>(b);
    std::string glyph = utf8 ? std::string(cp437Utf8(byte)) : std::string(1, cp437Ascii(byte));
    if (!safeGlyph(glyph)) glyph.assign(1, utf8 ? cp437Ascii(byte) : '?');
    if (!safeGlyph(glyph)) glyph.assign(1, '?');
    table[b] = std::move(glyph);
  }
  return table;
}

}  // namespace orlimba::host
