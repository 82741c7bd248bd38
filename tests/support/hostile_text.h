#pragma once
// Outside text that could act on a terminal, and how every message of the programs shows
// it: the one table the unit and end-to-end tests put through each message. No row holds a
// blank or a tab (ORLIMBA splits there) or a slash (a TERM value with one names a file).

#include <string>
#include <vector>

namespace orlimba::testing_text {

struct HostileText {
  const char* what;
  std::string raw;
  std::string shown;
};

inline const std::vector<HostileText>& hostileTexts() {
  static const std::vector<HostileText> rows = {
      {"a title and a clear", "\x1b]0;PWNED\a\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
      {"8-bit CSI and its UTF-8 form",
       "nope\x9b"
       "1m\xc2\x9b"
       "2J",
       "nope\\x9b1m\\xc2\\x9b2J"},
      {"the rest of C0, DEL and C1",
       "a\x01\r\n\x7f\x80\x9f"
       "b",
       "a\\x01\\x0d\\x0a\\x7f\\x80\\x9fb"},
      {"U+0080, NEL and U+009F", "\xc2\x80\xc2\x85\xc2\x9f", "\\xc2\\x80\\xc2\\x85\\xc2\\x9f"},
      {"invalid UTF-8: stray, cut short, overlong, a surrogate, past U+10FFFF",
       "\xff\xe2\x82"
       "x\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
       "\\xff\\xe2\\x82x\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
      {"printable text passes, from U+00A0 up",
       "caf\xc3\xa9\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80\\x1b",
       "caf\xc3\xa9\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80\\x1b"},
  };
  return rows;
}

}  // namespace orlimba::testing_text
