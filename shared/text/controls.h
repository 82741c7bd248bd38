#pragma once
// The control bytes by name, and which characters are controls: what no part ever sends to a
// terminal as it is.

namespace orlimba::text {

inline constexpr char NUL = 0x00;
inline constexpr char CTRL_C = 0x03;
inline constexpr char BEL = 0x07;
inline constexpr char BS = 0x08;
inline constexpr char TAB = 0x09;
inline constexpr char LF = 0x0A;
inline constexpr char CR = 0x0D;
inline constexpr char ESC = 0x1B;
inline constexpr char DEL = 0x7F;

// C0 and DEL: the controls of 7-bit text.
constexpr bool isC0Control(char32_t ch) { return ch < 0x20 || ch == 0x7F; }
// U+0080 to U+009F, which a terminal may take as 8-bit controls.
constexpr bool isC1Control(char32_t ch) { return ch >= 0x80 && ch < 0xA0; }
constexpr bool isControl(char32_t ch) { return isC0Control(ch) || isC1Control(ch); }

}  // namespace orlimba::text
