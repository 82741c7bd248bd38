#pragma once
// The password: from the first line of a file, or asked on the controlling terminal without
// echo. Either way four characters of digits, letters (made capitals) and blanks; a message
// never repeats what was given.

#include <string>

namespace orlimba::scramble {

// A file longer than 4096 bytes is refused without reading on (a device that never ends, a
// file named by mistake).
std::string passwordFromFile(const std::string& path);
// Asked on /dev/tty, whatever standard input is; the terminal is put back as it was on
// every way out, signals included.
std::string passwordFromTerminal();
// Zeroes the secret's bytes, then empties it.
void wipe(std::string& secret);

}  // namespace orlimba::scramble
