/*
 * Turns UTF-8 bytes into code points and back, and finds the UTF-8 locale. The decoder takes the
 * length from the lead byte, narrows the second byte's range where the lead calls for it, and
 * gathers six bits from each following byte. The encoder does not check its input.
 */
#include "shared/text/utf8.h"

#include <langinfo.h>

#include <cstdint>
#include <cstring>

namespace orlimba::text {

// The lead byte is read unchecked, so i must be below s.size().
Utf8Start scanUtf8(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return {};
  }
  // For length 3 the mask is 0x7F >> 3 = 0x0F: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t ch = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return {0, k, false};
    const uint8_t next = byte(i + k);
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return {0, k, false};
    ch = (ch << 6) | (next & 0x3F);
  }
  return {ch, length, true};
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

locale_t utf8Locale() {
  // Made once, at the first call, and shared by every caller after it, so no caller may free it. A
  // failure is kept too: later calls return 0 without another try.
  static const locale_t utf8 = [] {
    if (locale_t c = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) return c;
    // A system without C.UTF-8: the user's own locale, when it is a UTF-8 one.
    locale_t own = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (own && std::strcmp(nl_langinfo_l(CODESET, own), "UTF-8") == 0) return own;
    if (own) freelocale(own);
    return static_cast<locale_t>(0);
  }();
  return utf8;
}

}  // namespace orlimba::text
