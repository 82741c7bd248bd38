#pragma once
// Code page 437, the PC's character set, against Unicode.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orlimba::host {

// The glyph of a PC byte as UTF-8; bytes 1 to 31 and 127 have their PC pictures too.
std::string_view cp437Utf8(uint8_t byte);
// A plain ASCII stand-in for terminals that are not UTF-8: one printable character.
char cp437Ascii(uint8_t byte);
// The PC byte for a typed character, when code page 437 has it.
std::optional<uint8_t> cp437FromUnicode(char32_t codePoint);

}  // namespace orlimba::host
