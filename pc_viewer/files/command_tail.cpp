#include "pc_viewer/files/command_tail.h"

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

std::string fileNameOfTail(std::string_view tail) {
  size_t i = 0;
  while (i < tail.size() && tail[i] == ' ') ++i;
  std::string name;
  for (; i < tail.size() && tail[i] != '\r' && tail[i] != '\0'; ++i) {
    const char c = tail[i];
    name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return name;
}

Text commandTail(ViewerState& state) {
  DosSystem& system = state.machine.system;
  if (state.mode.namesAsGiven) return Text::unpooled(system.fileArgument());
  return Text(state.pool, fileNameOfTail(system.commandTail()));
}

}  // namespace orlimba
