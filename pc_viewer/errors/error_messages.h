#pragma once
// The table of error messages, by error number. Pure data.

#include <string_view>

namespace orlimba {

// The text of an error number; a number without a row of its own gets row 255's.
std::string_view errorMessage(int number);

}  // namespace orlimba
