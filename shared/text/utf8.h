#pragma once
// UTF-8, the one decoder and encoder of both wings and the host: strict, as the terminal and
// the files are read; and the UTF-8 locale that widths and case are taken in, whatever the
// process's own.

#include <locale.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orlimba::text {

// What the bytes at i begin. A valid character: its code point, its length and complete. A
// sequence cut short by the end of the bytes: the bytes so far as length, not complete. Not
// UTF-8 there (a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a bad byte inside): length is the bytes before the one that breaks it, 0 for a
// bad lead byte, and not complete.
struct Utf8Start {
  char32_t ch = 0;
  size_t length = 0;
  bool complete = false;
};
Utf8Start scanUtf8(std::string_view s, size_t i = 0);

// The valid character at i, or length 0 when the bytes there are not one (also when cut
// short).
struct Decoded {
  char32_t ch = 0;
  size_t length = 0;
};
inline Decoded decodeUtf8(std::string_view s, size_t i = 0) {
  const Utf8Start start = scanUtf8(s, i);
  return start.complete ? Decoded{start.ch, start.length} : Decoded{};
}

// A character's UTF-8 bytes appended to out; ch must be a code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t ch);

// C.UTF-8, or the user's own locale where that is UTF-8 and C.UTF-8 is missing; 0 when
// neither. Read through the _l functions, so the thread's locale stays as it is.
locale_t utf8Locale();

}  // namespace orlimba::text
