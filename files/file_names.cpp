#include "files/file_names.h"

#include "errors/raise.h"

namespace orlimba {

// Stand-in until the full rules land: drive, current directory and the name as given.
std::string resolveFileName(DosFiles& dos, std::string_view name) {
  if (name.empty()) raiseError(52);
  std::string path(1, dos.currentDrive());
  path += ":\\";
  path += dos.currentDirectory(dos.currentDrive()).value_or("");
  if (path.back() != '\\') path += '\\';
  path += name;
  return path;
}

}  // namespace orlimba
