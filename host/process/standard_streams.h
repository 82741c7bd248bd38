#pragma once
// Descriptors 0, 1 and 2 are standard input, output and error, whatever the program opens
// later: a program started with one of them closed would otherwise be given it for its own
// terminal, pipe or file, and then read its keys from, or write its frames to, the wrong one.

namespace orlimba::host {

// Opens /dev/null on each of the three that is closed, so that none of the program's own
// descriptors can be given one of them. False when one is closed and stays so (no /dev/null).
bool openClosedStandardStreams();

}  // namespace orlimba::host
