/*
 * Opens and closes file1 in the viewer's state, as text or binary; resolveFileName first makes the
 * name a full path, raising error 52 if it is empty.
 */
#include "files/file_opening.h"

#include "files/file_names.h"
#include "state/viewer_state.h"

namespace orlimba {

void openTextFile(ViewerState& state, const Text& name) {
  state.file1.openText(resolveFileName(state.machine.files, name.bytes()));
}

void openBinaryFile(ViewerState& state, const Text& name) {
  state.file1.openBinary(resolveFileName(state.machine.files, name.bytes()));
}

void closeFile(ViewerState& state) { state.file1.close(); }

}  // namespace orlimba
