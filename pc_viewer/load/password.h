#pragma once
// The password field of a private file, on the console. Touches the screen and the keys
// only.

namespace orlimba {

struct ViewerState;

// The password field under the private-file prompt: row 1, columns 39 to 42. Sets
// state.password to what was typed (four blanks on Esc) and leaves the screen cleared in
// the text colours. The typed characters are never shown: each puts a blank over its "x".
void readPassword(ViewerState& state);

}  // namespace orlimba
