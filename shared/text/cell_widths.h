#pragma once
// The columns a character takes on a terminal, the one width of both wings and the host: the
// cells the Linux viewer lays a character in and the cells the renderer sends it for are one
// number. Widths are a UTF-8 locale's (utf8Locale), except where terminals are known to draw
// a character differently.

namespace orlimba::text {

// 1 or 2 columns; 0 for a combining mark, which goes with the character before it; -1 for a
// control, a surrogate, a code point past U+10FFFF or one the locale does not know. A
// character whose width terminals disagree on takes 1, and is shown by its stand-in.
int cellsOf(char32_t ch);

// The same for a terminal that is not UTF-8, where every character is one stand-in: a wide
// one takes 1 too.
inline int cellsOf(char32_t ch, bool wideCells) {
  const int cells = cellsOf(ch);
  return !wideCells && cells > 1 ? 1 : cells;
}

// Whether terminals draw ch in different widths: the prepended concatenation marks (U+0600
// and its kind), which some terminals draw in no column and others in one.
bool widthDisputed(char32_t ch);

// What is sent for a disputed character: one column on every terminal.
inline constexpr char32_t DISPUTED_STAND_IN = U'\uFFFD';

}  // namespace orlimba::text
