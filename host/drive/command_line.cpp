/*
 * Builds the tail from the arguments: "a.txt" and "b" give " a.txt b", and no arguments give an
 * empty tail.
 */
#include "host/drive/command_line.h"

namespace orlimba::host {

namespace {
constexpr size_t MAX_TAIL_LENGTH = 126;
}

std::string dosCommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) tail += " " + argument;
  if (tail.size() > MAX_TAIL_LENGTH) tail.resize(MAX_TAIL_LENGTH);
  return tail;
}

}  // namespace orlimba::host
