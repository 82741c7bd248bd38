#include "host/terminal/terminfo_keys.h"

#include <curses.h>
#include <term.h>

namespace orlimba::host {

std::vector<std::pair<std::string, std::string>> terminfoKeys() {
  struct Capability {
    const char* name;
    int scanCode;
  };
  static constexpr Capability CAPABILITIES[] = {
      {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71}, {"kend", 79},
      {"kpp", 73},   {"knp", 81},   {"kich1", 82}, {"kdch1", 83}, {"kcbt", 15},  {"kf1", 59},
      {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},   {"kf6", 64},   {"kf7", 65},
      {"kf8", 66},   {"kf9", 67},   {"kf10", 68},  {"kf11", 133}, {"kf12", 134},
  };
  std::vector<std::pair<std::string, std::string>> keys;
  if (!cur_term) return keys;
  for (const Capability& c : CAPABILITIES) {
    const char* value = tigetstr(c.name);
    if (!value || value == reinterpret_cast<const char*>(-1)) continue;
    const std::string sequence(value);
    // Single bytes (Backspace, Delete as DEL on some terminals) keep their own meaning.
    if (sequence.size() < 2 || sequence[0] != '\x1b') continue;
    keys.emplace_back(sequence, std::string{'\0', static_cast<char>(c.scanCode)});
  }
  return keys;
}

}  // namespace orlimba::host
