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

}  // namespace orlimba::pager
