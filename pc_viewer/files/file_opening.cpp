#include "pc_viewer/files/file_opening.h"

#include <string>

#include "pc_viewer/files/file_names.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {
// The path the platform is asked for: the DOS full path, or the name as it stands.
std::string pathOf(NamedFile& named, const Text& name) {
  if (!named.mode.namesAsGiven) return resolveFileName(named.dos, name.bytes());
  if (name.empty()) raiseError(52);
  return name.bytes();
}
}  // namespace

void openTextFile(NamedFile& named, const Text& name) { named.file1.openText(pathOf(named, name)); }

void openBinaryFile(NamedFile& named, const Text& name) {
  named.file1.openBinary(pathOf(named, name));
}

void closeFile(FileOne& file1) { file1.close(); }

}  // namespace orlimba
