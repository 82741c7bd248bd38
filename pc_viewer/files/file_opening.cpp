#include "pc_viewer/files/file_opening.h"

#include <string>

#include "pc_viewer/files/file_names.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {
// The path the platform is asked for: the DOS full path, or the name as it stands.
std::string pathOf(ViewerState& state, const Text& name) {
  if (!state.mode.namesAsGiven) return resolveFileName(state.machine.files, name.bytes());
  if (name.empty()) raiseError(52);
  return name.bytes();
}
}  // namespace

void openTextFile(ViewerState& state, const Text& name) {
  state.file1.openText(pathOf(state, name));
}

void openBinaryFile(ViewerState& state, const Text& name) {
  state.file1.openBinary(pathOf(state, name));
}

void closeFile(ViewerState& state) { state.file1.close(); }

}  // namespace orlimba
