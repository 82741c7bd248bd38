#pragma once
// UTF-8 as the Linux viewer reads it: one character decoded strictly, and a UTF-8 locale for
// widths and case whatever the process's own. Sees the standard library only.

#include <locale.h>

#include <cstddef>
#include <string_view>

namespace orlimba::pager {

// The code point of the valid UTF-8 sequence at i and its length, or length 0 when the bytes
// there are not one: a stray continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF, or a sequence cut short.
struct Decoded {
  char32_t ch = 0;
  size_t length = 0;
};
Decoded decodeUtf8(std::string_view s, size_t i);

// C.UTF-8, or the user's locale where that is UTF-8 and C.UTF-8 is missing; 0 when neither.
locale_t utf8Locale();

// Widths in that locale, whatever the process's own, for as long as this lives.
class Utf8Widths {
 public:
  Utf8Widths();
  ~Utf8Widths();
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// The cells a character takes, while a Utf8Widths lives: wcwidth's 2 for a wide one (1 when
// wideCells is off, a terminal that is not UTF-8), 0 for a combining mark, -1 for one with no
// width (a control, a code point not assigned).
int cellsOf(char32_t ch, bool wideCells);

}  // namespace orlimba::pager
