#include "shared/text/cell_widths.h"

#include <wchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "shared/text/controls.h"
#include "shared/text/utf8.h"

namespace orlimba::text {

namespace {

struct Range {
  char32_t first, last;
};

// The prepended concatenation marks (U+0600 and its kind), which some terminals draw in no
// column and others in one. Sorted.
constexpr Range DISPUTED[] = {
    {0x0600, 0x0605}, {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
};

// wcwidth in the UTF-8 locale; the thread's own locale is back as it was on return.
int localeWidth(char32_t ch) {
  const locale_t utf8 = utf8Locale();
  if (utf8 == static_cast<locale_t>(0)) return -1;
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(ch));
  uselocale(previous);
  return width;
}

int widthOf(char32_t ch) {
  const int width = localeWidth(ch);
  return width >= 0 && widthDisputed(ch) ? 1 : std::clamp(width, -1, 2);
}

}  // namespace

bool widthDisputed(char32_t ch) {
  const auto it = std::upper_bound(std::begin(DISPUTED), std::end(DISPUTED), ch,
                                   [](char32_t c, const Range& r) { return c < r.first; });
  return it != std::begin(DISPUTED) && ch <= std::prev(it)->last;
}

int cellsOf(char32_t ch) {
  if (ch < 0x7F) return ch < 0x20 ? -1 : 1;
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000) || isC1Control(ch)) return -1;
  // The first 64K characters' widths are kept once found, each plus 2 (0: not found yet):
  // most text is among them, and a table of zeros costs no memory until it is written.
  static std::array<int8_t, 0x10000> known{};
  if (ch >= known.size()) return widthOf(ch);
  if (known[ch] == 0) known[ch] = static_cast<int8_t>(widthOf(ch) + 2);
  return known[ch] - 2;
}

}  // namespace orlimba::text
