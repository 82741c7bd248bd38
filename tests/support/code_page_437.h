#pragma once
// Code page 437 as a person reads it on the PC screen, for every test that compares what a
// screen shows with the bytes behind it. The pictures of the control codes are written out
// here; the upper half comes from the C library's IBM437 converter, a source of its own.

#include <iconv.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlimba::support {

// The character of one byte. Byte 0 is a blank cell, as on the PC.
inline char32_t pcCharacter(unsigned char byte) {
  static const std::array<char32_t, 256> TABLE = [] {
    std::array<char32_t, 256> t{};
    static constexpr char32_t LOW[32] = {
        U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
        U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
        U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
        U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
    for (size_t b = 0; b < 32; ++b) t[b] = LOW[b];
    for (size_t b = 32; b < 127; ++b) t[b] = static_cast<char32_t>(b);
    t[127] = U'\u2302';
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no IBM437 converter");
    for (size_t b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4];
      char* inp = &in;
      char* outp = reinterpret_cast<char*>(out);
      size_t inLeft = 1, outLeft = sizeof out;
      if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outLeft != 0)
        throw std::runtime_error("IBM437 byte " + std::to_string(b));
      t[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    iconv_close(cd);
    return t;
  }();
  return TABLE[byte];
}

// The UTF-8 glyph of one byte.
inline const std::string& pcGlyph(unsigned char byte) {
  static const std::array<std::string, 256> TABLE = [] {
    std::array<std::string, 256> t;
    for (size_t b = 0; b < 256; ++b) {
      const char32_t c = pcCharacter(static_cast<unsigned char>(b));
      std::string& s = t[b];
      if (c < 0x80) {
        s += static_cast<char>(c);
      } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
      } else {  // the PC's characters all lie below U+10000
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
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

}  // namespace orlimba::support
