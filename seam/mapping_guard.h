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
  // last. Asked again at each look at the file, so that the guard stays above any fault
  // handler put in since.
  virtual void guard(const void* begin, size_t length) = 0;
};

}  // namespace orlimba
