/*
 * Rewrites outside text so that control characters and broken UTF-8 appear as hex escapes. The
 * text is eaten from the front, one valid character or one bad byte at a time.
 */
#include "shared/text/visible_text.h"

#include <cstdint>

#include "shared/text/controls.h"
#include "shared/text/utf8.h"

namespace orlimba::host {

namespace {

void appendEscaped(std::string& shown, uint8_t byte) {
  constexpr char DIGITS[] = "0123456789abcdef";
  shown += "\\x";
  shown += DIGITS[byte >> 4];
  shown += DIGITS[byte & 0x0F];
}

}  // namespace

std::string visibleText(std::string_view outside) {
  std::string shown;
  shown.reserve(outside.size());
  while (!outside.empty()) {
    const text::Decoded d = text::decodeUtf8(outside);
    const size_t length = d.length;
    // Bad and cut-short sequences both end here. Dropping a single byte lets decoding start again
    // at the very next one.
    if (length == 0) {
      appendEscaped(shown, static_cast<uint8_t>(outside[0]));
      outside.remove_prefix(1);
      continue;
    }
    const std::string_view character = outside.substr(0, length);
    // The test is on the code point, the escape on its bytes: U+0085 shows as \xc2\x85.
    if (text::isControl(d.ch)) {
      for (char byte : character) appendEscaped(shown, static_cast<uint8_t>(byte));
    } else {
      shown += character;
    }
    outside.remove_prefix(length);
  }
  return shown;
}

std::string quotedText(std::string_view outside) {
  // Appended, not joined with +, which GCC 12 warns of (-Wrestrict) where it inlines it.
  std::string quoted(1, '\'');
  quoted.append(visibleText(outside)).push_back('\'');
  return quoted;
}

}  // namespace orlimba::host
