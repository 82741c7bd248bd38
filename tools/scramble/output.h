#pragma once
// OUTPUT written only where it should be. A new or a regular file is written whole beside it
// under a temporary name and renamed into place, so that it is either what it was or the
// whole new file; a character device or a fifo is written in place and stays what it is.
// Without force, anything that exists is kept. A terminal, a block device, a socket or a
// folder is never written: refused, by its kind.

#include <string>

namespace orlimba::scramble {

void writeOutput(const std::string& output, const std::string& bytes, bool force);

}  // namespace orlimba::scramble
