#pragma once
// INPUT's lines as a private file's records, and the private file they make.

#include <string>

namespace orlimba::scramble {

// The records of INPUT, still unscrambled: one per line, a line ending at a line feed (a
// carriage return before it dropped), and a last line without one counting too. Read a
// piece at a time and refused as soon as it cannot become a private file, so that an input
// that never ends (a pipe, a device) is never read whole.
std::string recordsOf(const std::string& input);

// The private file: the magic and its line end, then the records scrambled with the key
// made from password, which is wiped once the key is made.
std::string privateFileOf(std::string records, std::string& password);

}  // namespace orlimba::scramble
