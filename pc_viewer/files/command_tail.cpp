/*
 * Builds the file name anew on each call, as loading a private file opens it a second time.
 */
#include "pc_viewer/files/command_tail.h"

#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

std::string fileNameOfTail(std::string_view tail) {
  size_t i = 0;
  while (i < tail.size() && tail[i] == ' ') ++i;
  std::string name;
  // Only leading blanks go: "  a b.txt \r" gives "A B.TXT " with its last blank.
  for (; i < tail.size() && tail[i] != '\r' && tail[i] != '\0'; ++i) {
    const char c = tail[i];
    name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return name;
}

Text commandTail(const NamedFile& named) {
  if (named.mode.namesAsGiven) return Text::unpooled(named.system.fileArgument());
  return Text(named.pool, fileNameOfTail(named.system.commandTail()));
}

}  // namespace orlimba
