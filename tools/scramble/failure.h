#pragma once
// How orlimba-scramble fails: a message and an exit status, thrown up to main, which says it
// on standard error after the program's name.

#include <string>

namespace orlimba::scramble {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Failure {
  int status;
  std::string message;
};

[[noreturn]] void fail(std::string message);
// A name or an option as a message may hold it: nothing in it acts on the terminal.
std::string shown(const std::string& outside);
// "what: " and the text of errno.
std::string systemError(const std::string& what);

}  // namespace orlimba::scramble
