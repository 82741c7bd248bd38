#pragma once
// OUTPUT written only where it should be. A new name or a file is written whole beside it
// under a temporary name and renamed into place, so that it is either what it was or the
// whole new file; a character device, a fifo, or what a symbolic link points to is written
// in place, so that it stays what it is. Without force, anything that exists is kept. A
// terminal, a block device, a socket, a folder or a link to nothing is never written.

#include <string>

namespace orlimba::scramble {

void writeOutput(const std::string& output, const std::string& bytes, bool force);

}  // namespace orlimba::scramble
