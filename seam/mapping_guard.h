#pragma once
// The guard of a mapped file's pages: a file cut short while it is mapped takes pages away
// under the reader, and a read there would end the program (SIGBUS). Under the guard such a
// page reads as zeros instead, and every other fault ends the program as before.

#include <cstddef>

namespace orlimba {

class MappingGuard {
 public:
  virtual ~MappingGuard() = default;
  // The one mapped range whose lost pages read as zeros (length 0: none), in place of the
  // last, given each time the mapping changes. The guard stands above the fault handlers
  // there are, and the terminal's, put in later, put it back on top.
  virtual void guard(const void* begin, size_t length) = 0;
};

}  // namespace orlimba
