#pragma once
// How the PC's cells look on a terminal: the attributes of each PC attribute, in colour or
// in the monochrome looks, and the glyph of each byte.

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/term_caps.h"

namespace orlimba::host {

// Terminal attributes, as the renderer sends and tracks them.
struct Sgr {
  int8_t fg = -1;  // terminal colour number 0 to 15; -1 the terminal's default
  int8_t bg = -1;
  bool bold = false, blink = false, reverse = false, underline = false;
  bool operator==(const Sgr&) const = default;
};

// PC colour order (1 blue, 4 red) to ANSI order (1 red, 4 blue): the red and blue bits
// trade places. The mapping is its own inverse.
constexpr int ansiColor(int pc) { return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// How a PC attribute shows on a terminal with these capabilities.
struct CellLook {
  Sgr sgr;
  bool invisible = false;  // a monochrome attribute that shows nothing
};
CellLook lookOf(uint8_t attribute, const TermCaps& caps);

// The BIOS video mode byte for a terminal: 7 (monochrome) without colours, else 3.
uint8_t videoModeFor(const TermCaps& caps);

// The glyph for each PC byte: code page 437 in UTF-8, or its ASCII stand-in. Never holds a
// control byte, whatever the table gives.
std::array<std::string, 256> glyphTable(bool utf8);

}  // namespace orlimba::host
