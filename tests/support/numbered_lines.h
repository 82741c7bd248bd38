#pragma once
// The text most tests page through: "line 1\n", "line 2\n", ... one numbered line a row.

#include <string>
#include <string_view>

namespace orlimba::support {

// count lines, numbered from `from`, each "word N\n".
inline std::string numberedLines(int count, std::string_view word = "line", int from = 1) {
  std::string text;
  for (int i = from; i < from + count; ++i) {
    text += word;
    text += ' ';
    text += std::to_string(i);
    text += '\n';
  }
  return text;
}

}  // namespace orlimba::support
