#pragma once
// The PC keyboard as a key source gives it: a key is one character, or NUL and the key's
// scan code. Every scan code the viewer and the terminal's keys use stands here. Pure data.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace orlimba {

// The keys that give a scan code rather than a character, as a terminal names them before
// any shift key.
enum class NamedKey : uint8_t {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Insert,
  Delete,
  BackTab,  // Shift+Tab
  Begin,    // the keypad's centre key, which gives no code
  F1,       // F1 to F12 follow in order
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// The shift key that picks a key's code. With several held, Alt wins over Ctrl, and Ctrl
// over Shift, as on the PC.
enum class ShiftKey : uint8_t { None, Shift, Ctrl, Alt };

// A named key's scan code alone and with each shift key; 0 where the PC has none.
struct ScanCodes {
  NamedKey key;
  uint8_t plain, shift, ctrl, alt;
};

// Shift with the cursor block gives the plain key.
inline constexpr ScanCodes SCAN_CODES[] = {
    {NamedKey::Up, 72, 72, 141, 152},     {NamedKey::Down, 80, 80, 145, 160},
    {NamedKey::Left, 75, 75, 115, 155},   {NamedKey::Right, 77, 77, 116, 157},
    {NamedKey::Home, 71, 71, 119, 151},   {NamedKey::End, 79, 79, 117, 159},
    {NamedKey::PgUp, 73, 73, 132, 153},   {NamedKey::PgDn, 81, 81, 118, 161},
    {NamedKey::Insert, 82, 82, 146, 162}, {NamedKey::Delete, 83, 83, 147, 163},
    {NamedKey::BackTab, 15, 15, 0, 0},    {NamedKey::Begin, 0, 0, 0, 0},
    {NamedKey::F1, 59, 84, 94, 104},      {NamedKey::F2, 60, 85, 95, 105},
    {NamedKey::F3, 61, 86, 96, 106},      {NamedKey::F4, 62, 87, 97, 107},
    {NamedKey::F5, 63, 88, 98, 108},      {NamedKey::F6, 64, 89, 99, 109},
    {NamedKey::F7, 65, 90, 100, 110},     {NamedKey::F8, 66, 91, 101, 111},
    {NamedKey::F9, 67, 92, 102, 112},     {NamedKey::F10, 68, 93, 103, 113},
    {NamedKey::F11, 133, 135, 137, 139},  {NamedKey::F12, 134, 136, 138, 140},
};
static_assert(std::size(SCAN_CODES) == static_cast<size_t>(NamedKey::F12) + 1,
              "a row for every named key");

// The code of Ctrl+2, the key that types NUL.
inline constexpr uint8_t CTRL_2_SCAN_CODE = 3;

constexpr uint8_t scanCode(NamedKey key, ShiftKey shift = ShiftKey::None) {
  for (const ScanCodes& c : SCAN_CODES) {
    if (c.key != key) continue;
    switch (shift) {
      case ShiftKey::None:
        return c.plain;
      case ShiftKey::Shift:
        return c.shift;
      case ShiftKey::Ctrl:
        return c.ctrl;
      case ShiftKey::Alt:
        return c.alt;
    }
  }
  return 0;
}

// Alt with a typed character: the scan code of the key that types it, 0 where none.
constexpr uint8_t altScanCode(char c) {
  constexpr char TOP_ROW[] = "qwertyuiop";      // 16 on
  constexpr char HOME_ROW[] = "asdfghjkl";      // 30 on
  constexpr char BOTTOM_ROW[] = "zxcvbnm";      // 44 on
  constexpr char DIGIT_ROW[] = "1234567890-=";  // 120 on
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  struct Row {
    const char* keys;
    uint8_t first;
  };
  for (const Row row :
       {Row{TOP_ROW, 16}, Row{HOME_ROW, 30}, Row{BOTTOM_ROW, 44}, Row{DIGIT_ROW, 120}}) {
    for (uint8_t i = 0; row.keys[i]; ++i)
      if (row.keys[i] == c) return static_cast<uint8_t>(row.first + i);
  }
  return 0;
}

// The key string of a scan code: NUL, then the code.
inline std::string extendedKey(uint8_t code) { return {'\0', static_cast<char>(code)}; }

// A named key's string with a shift key held; empty where the PC has no code for it.
inline std::string keyString(NamedKey key, ShiftKey shift = ShiftKey::None) {
  const uint8_t code = scanCode(key, shift);
  return code == 0 ? std::string() : extendedKey(code);
}

}  // namespace orlimba
