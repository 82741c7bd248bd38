#pragma once
// The file both benches work on: the same lines for the terminal and in process.

#include <random>
#include <string>
#include <vector>

namespace orlimba::bench {

constexpr int BENCH_LINES = 3000;

// Lines of 8 to 10 random small letters, CR LF ended in the file: short, and unlike each
// other, so that a page holds new cells almost everywhere its text stands.
inline std::vector<std::string> benchLines() {
  std::mt19937 random(1987);
  std::uniform_int_distribution<int> length(8, 10), letter('a', 'z');
  std::vector<std::string> lines;
  for (int i = 0; i < BENCH_LINES; ++i) {
    std::string line(static_cast<size_t>(length(random)), ' ');
    for (char& c : line) c = static_cast<char>(letter(random));
    lines.push_back(line);
  }
  return lines;
}

// The file's bytes.
inline std::string benchFileBytes() {
  std::string bytes;
  for (const std::string& line : benchLines()) bytes.append(line).append("\r\n");
  return bytes;
}

}  // namespace orlimba::bench
