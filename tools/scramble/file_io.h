#pragma once
// The reads and writes every part of orlimba-scramble makes, their failures said in its words.

#include <cstddef>
#include <string>
#include <string_view>

namespace orlimba::scramble {

// Opens path for reading; fails with "what NAME: reason" (what: "input", "password file").
int openForReading(const std::string& path, const std::string& what);
// Reads what comes next into buffer; 0 at the end. A failure closes fd and is said for what.
size_t readSome(int fd, char* buffer, size_t size, const std::string& what);
// The error of the first write that fails, else 0.
int writeAll(int fd, std::string_view bytes);

}  // namespace orlimba::scramble
