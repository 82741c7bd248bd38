#pragma once
// Code page 437 as a person reads it on the PC screen, to compare the cells a terminal shows
// with the bytes of a file. The glyphs of the control codes are written out here; the upper
// half comes from the C library's IBM437 converter, a source of its own.

#include <iconv.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlimba::e2e {

// The UTF-8 glyph of one byte. Byte 0 is a blank cell, as on the PC.
inline const std::string& pcGlyph(unsigned char byte) {
  static const std::array<std::string, 256> TABLE = [] {
    std::array<std::string, 256> t;
    static const char* const LOW[32] = {
        " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
        "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
        "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
        "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
    for (size_t b = 0; b < 32; ++b) t[b] = LOW[b];
    for (size_t b = 32; b < 127; ++b) t[b] = std::string(1, static_cast<char>(b));
    t[127] = "\u2302";
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no IBM437 converter");
    for (size_t b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      char out[8];
      char* inp = &in;
      char* outp = out;
      size_t inLeft = 1, outLeft = sizeof out;
      if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
        throw std::runtime_error("IBM437 byte " + std::to_string(b));
      t[b].assign(out, outp);
    }
    iconv_close(cd);
    return t;
  }();
  return TABLE[byte];
}

// The glyphs of `bytes`, one a column.
inline std::string pcGlyphs(std::string_view bytes) {
  std::string out;
  for (char b : bytes) out += pcGlyph(static_cast<unsigned char>(b));
  return out;
}

// The 80 columns a text row shows for a line: its first 80 bytes, blanks after them.
inline std::string pcRow(std::string_view line) {
  std::string row(line.substr(0, 80));
  row.resize(80, ' ');
  return pcGlyphs(row);
}

}  // namespace orlimba::e2e
