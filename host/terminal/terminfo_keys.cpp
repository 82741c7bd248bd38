/*
 * Looks up a fixed table of capability names in the terminal entry that cur_term points to and
 * returns the escape sequences it finds, paired with their keys, in table order.
 */
#include "host/terminal/terminfo_keys.h"

#include <curses.h>
#include <term.h>

namespace orlimba::host {

std::vector<TerminfoKey> terminfoKeys() {
  struct Capability {
    const char* name;
    NamedKey key;
  };
  static constexpr Capability CAPABILITIES[] = {
      {"kcuu1", NamedKey::Up},     {"kcud1", NamedKey::Down},   {"kcub1", NamedKey::Left},
      {"kcuf1", NamedKey::Right},  {"khome", NamedKey::Home},   {"kend", NamedKey::End},
      {"kpp", NamedKey::PgUp},     {"knp", NamedKey::PgDn},     {"kich1", NamedKey::Insert},
      {"kdch1", NamedKey::Delete}, {"kcbt", NamedKey::BackTab}, {"kf1", NamedKey::F1},
      {"kf2", NamedKey::F2},       {"kf3", NamedKey::F3},       {"kf4", NamedKey::F4},
      {"kf5", NamedKey::F5},       {"kf6", NamedKey::F6},       {"kf7", NamedKey::F7},
      {"kf8", NamedKey::F8},       {"kf9", NamedKey::F9},       {"kf10", NamedKey::F10},
      {"kf11", NamedKey::F11},     {"kf12", NamedKey::F12},
  };
  std::vector<TerminfoKey> keys;
  // cur_term is null until setupterm has loaded an entry; the result is then an empty list and
  // tigetstr is not called.
  if (!cur_term) return keys;
  for (const Capability& c : CAPABILITIES) {
    const char* value = tigetstr(c.name);
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
    // capability; neither may reach the string constructor below.
    if (!value || value == reinterpret_cast<const char*>(-1)) continue;
    const std::string sequence(value);
    // Single bytes (Backspace, Delete as DEL on some terminals) keep their own meaning.
    if (sequence.size() < 2 || sequence[0] != '\x1b') continue;
    keys.push_back({sequence, c.key});
  }
  return keys;
}

}  // namespace orlimba::host
