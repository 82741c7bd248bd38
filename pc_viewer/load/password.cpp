#include "pc_viewer/load/password.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "pc_viewer/state/viewer_state.h"
#include "seam/pc_keys.h"

namespace orlimba {

namespace {

constexpr int FIELD_COLUMN = 38;  // position p stands in column 38 + p

// Both bytes of an extended key too: Alt+F4 (NUL "k") becomes NUL "K", the Left arrow.
std::string upperCased(std::string key) {
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

bool accepted(const std::string& key) {
  if (key.size() != 1) return false;  // extended keys begin with NUL, below every range
  const char c = key[0];
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ';
}

const std::string BACKSPACE{"\b"};
const std::string LEFT_ARROW = keyString(NamedKey::Left);
const std::string ESC{"\x1b"};

}  // namespace

Text readPassword(Console& console, TextPool& pool, ColourPair colours) {
  Text typed(pool, std::string(PASSWORD_LENGTH, ' '));
  char* const password = typed.data();
  int16_t position = 1;
  for (;;) {
    console.locate(1, FIELD_COLUMN + position, 1);
    const std::string key = upperCased(console.waitKey());
    if (accepted(key)) {
      console.writeText(" ");
      password[position - 1] = key[0];
      if (++position > PASSWORD_LENGTH) break;
    } else if (key == BACKSPACE || key == LEFT_ARROW) {
      // Stepping back keeps what is stored there; the next accepted key overwrites it.
      if (position > 1) {
        --position;
      } else {
        console.beep();
      }
    } else if (key == ESC) {
      std::fill(password, password + PASSWORD_LENGTH, ' ');
      break;
    } else {
      console.beep();
    }
  }
  console.setColor(colours.textColor, colours.backColor);
  console.clearScreen();
  return typed;
}

}  // namespace orlimba
