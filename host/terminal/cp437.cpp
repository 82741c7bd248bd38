#include "host/terminal/cp437.h"

#include <array>
#include <string>

#include "shared/text/code_page_437.h"
#include "shared/text/utf8.h"

namespace orlimba::host {
namespace {

// Stand-ins for terminals that cannot show the glyphs: the nearest printable ASCII.
constexpr char ASCII_LOW[33] = " oo*****#o#oo***><|!PS-|^v><L-^v";
constexpr char ASCII_HIGH[129] =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--%%!<>"   // 0xA0
    "###|++++++|+++++"   // 0xB0
    "++++-++++++++-++"   // 0xC0
    "+++++++++++#####"   // 0xD0
    "aBGpSsutFOOd8fen"   // 0xE0
    "=+><||/~o..vn2# ";  // 0xF0

// Characters typed in other spellings of the same glyph.
struct Alias {
  char32_t codePoint;
  uint8_t byte;
};
constexpr Alias ALIASES[] = {
    {0x03B2, 0xE1},  // Greek beta, shown by the PC's sharp s
    {0x03BC, 0xE6},  // Greek mu, the micro sign's twin
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary summation
};

const std::array<std::string, 256>& utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (size_t b = 0; b < 256; ++b) text::appendUtf8(t[b], CP437_UNICODE[b]);
    return t;
  }();
  return table;
}

}  // namespace

std::string_view cp437Utf8(uint8_t byte) { return utf8Table()[byte]; }

char cp437Ascii(uint8_t byte) {
  if (byte < 32) return ASCII_LOW[byte];
  if (byte < 127) return static_cast<char>(byte);
  if (byte == 127) return '^';
  return ASCII_HIGH[byte - 128];
}

std::optional<uint8_t> cp437FromUnicode(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
  for (size_t b = 128; b < 256; ++b)
    if (CP437_UNICODE[b] == codePoint) return static_cast<uint8_t>(b);
  for (const Alias& a : ALIASES)
    if (a.codePoint == codePoint) return a.byte;
  return std::nullopt;
}

}  // namespace orlimba::host
