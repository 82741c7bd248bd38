#pragma once

#include <string_view>

namespace orlimba {

struct ViewerState;

constexpr std::string_view PRIVATE_MAGIC = "{xQzNuF}";
constexpr int PRIVATE_HEADER_SIZE = 10;

// The private branch of loadFile: password, binary reopen, records, unscrambling.
void loadPrivateFile(ViewerState& state);

}  // namespace orlimba
