#pragma once
// -F (--quit-if-one-screen): a text that fits the window, found and written out to the
// terminal as it stands, in the terminal's own colours and the text's SGR ones.

#include <string>
#include <string_view>

#include "host/input/text_sources.h"

namespace orlimba::host {

// Whether the text takes at most rows - 1 rows of the window (one stays for the shell's
// prompt, as with less): each line one row when chopped, else as many as it wraps to.
bool fitsOneScreen(std::string_view text, int rows, int columns, bool chop);

// Reads the source until it ends, or until it holds more lines than the window has rows:
// a pipe is waited for in the kernel, and Ctrl-C ends the wait as it ends the program.
// False when it no longer fits, or reading failed.
bool readWhileItFits(InputSource& source, int rows, int columns, bool chop);

// The text as the terminal is to be sent it: SGR sequences kept, grep's erase to the line's
// end left out; CR LF and a CR alone as a line feed; an overstruck character as the last
// one struck; every other control byte, and a byte that is not UTF-8, as its PC glyph (in
// UTF-8 on a UTF-8 terminal, else '?'), so that nothing but colours reaches the terminal.
std::string asItStands(std::string_view text, bool utf8);

}  // namespace orlimba::host
