/*
 * Decodes one UTF-8 character at a time and measures its width in terminal cells. The width comes
 * from wcwidth, which follows the calling thread's locale, so a Utf8Widths must be alive around
 * calls to cellsOf. Decoding needs no locale.
 */
#include "linux_viewer/utf8.h"

#include <langinfo.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace orlimba::pager {

Decoded decodeUtf8(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1};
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
  // Checked before any later byte is read, so a sequence cut off by the end of s gives length 0.
  if (i + length > s.size()) return {};
  // Keeps the lead's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
  char32_t ch = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte(i + k);
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return {};
    ch = (ch << 6) | (next & 0x3F);
  }
  return {ch, length};
}

locale_t utf8Locale() {
  // Made once and shared by every caller, so no caller may free it.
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

Utf8Widths::Utf8Widths() {
  if (const locale_t utf8 = utf8Locale()) previous_ = uselocale(utf8);
}

Utf8Widths::~Utf8Widths() {
  // Still 0 when no UTF-8 locale was found; the thread's locale was then never changed.
  if (previous_) uselocale(previous_);
}

int cellsOf(char32_t ch, bool wideCells) {
  if (ch < 0x7F) return ch < 0x20 ? -1 : 1;
  const int width = wcwidth(static_cast<wchar_t>(ch));
  return !wideCells && width > 1 ? 1 : width;
}

}  // namespace orlimba::pager
