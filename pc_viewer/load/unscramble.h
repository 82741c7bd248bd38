#pragma once
// The scrambling rule of private files. It is its own inverse: the tool that writes a
// private file and the viewer that reads one apply the same rule. The rule itself is
// inline so that the tool needs nothing else of the viewer.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orlimba {

struct LoadedFile;
class Console;

// The key byte: 1 x c(1) + 2 x c(2) + 3 x c(3) + 4 x c(4) of the password's character
// codes, modulo 256. Four bytes give at most 2550, so the sum fits 16 bits.
constexpr uint8_t keyByte(std::string_view password) {
  int16_t sum = 0;
  for (size_t i = 0; i < password.size(); ++i)
    sum =
        static_cast<int16_t>(sum + static_cast<int16_t>(i + 1) * static_cast<uint8_t>(password[i]));
  return static_cast<uint8_t>(sum % 256);
}

// One line in place: positions count from 1 in every line, odd ones are combined with
// the key, even ones with its eight-bit complement.
constexpr void applyScrambleRule(uint8_t key, char* bytes, size_t length) {
  const uint8_t odd = key;
  const uint8_t even = static_cast<uint8_t>(255 - key);
  for (size_t j = 0; j < length; ++j)
    bytes[j] = static_cast<char>(static_cast<uint8_t>(bytes[j]) ^ (j % 2 == 0 ? odd : even));
}

// Shows its two notices, then turns slots 0 to lineCount (inclusive: that slot is empty
// except when a private file's header came up short) back into text in place.
void unscramble(Console& console, LoadedFile& file, std::string_view password);

}  // namespace orlimba
