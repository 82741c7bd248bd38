#pragma once
// The arguments of the Linux command line as the DOS command tail. Pure.

#include <string>
#include <vector>

namespace orlimba::host {

// The command tail the DOS shell would have handed over: the arguments joined by single
// blanks behind a leading blank, cut to 126 characters. No argument is an option.
std::string dosCommandTail(const std::vector<std::string>& arguments);

}  // namespace orlimba::host
