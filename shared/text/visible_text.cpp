#include "shared/text/visible_text.h"

#include <cstdint>

namespace orlimba::host {

namespace {

// The length of the valid UTF-8 character that starts bytes, 0 when none does: no
// overlong form, no surrogate, nothing above U+10FFFF.
size_t characterLength(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const auto follows = [&](size_t i) { return i < bytes.size() && (at(i) & 0xC0) == 0x80; };
  const uint8_t lead = at(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!follows(1) || !follows(2)) return 0;
    if (lead == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && at(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!follows(1) || !follows(2) || !follows(3)) return 0;
    if (lead == 0xF0 && at(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && at(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool isControl(std::string_view character) {
  const auto lead = static_cast<uint8_t>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080 to U+009F: C2 80 to C2 9F.
  return character.size() == 2 && lead == 0xC2 && static_cast<uint8_t>(character[1]) < 0xA0;
}

void appendEscaped(std::string& text, uint8_t byte) {
  constexpr char DIGITS[] = "0123456789abcdef";
  text += "\\x";
  text += DIGITS[byte >> 4];
  text += DIGITS[byte & 0x0F];
}

}  // namespace

std::string visibleText(std::string_view outside) {
  std::string text;
  text.reserve(outside.size());
  while (!outside.empty()) {
    const size_t length = characterLength(outside);
    if (length == 0) {
      appendEscaped(text, static_cast<uint8_t>(outside[0]));
      outside.remove_prefix(1);
      continue;
    }
    const std::string_view character = outside.substr(0, length);
    if (isControl(character)) {
      for (char byte : character) appendEscaped(text, static_cast<uint8_t>(byte));
    } else {
      text += character;
    }
    outside.remove_prefix(length);
  }
  return text;
}

}  // namespace orlimba::host
