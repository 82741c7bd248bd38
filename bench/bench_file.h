#pragma once
// The file both benches work on: the same lines for the terminal and in process.

#include <random>
#include <string>
#include <vector>

namespace orlimba::bench {

// Short lines of random small letters, unlike each other, so that a page holds new cells
// almost everywhere its text stands; as many as the text pool holds with room to spare.
struct BenchFile {
  int lines = 2500;
  int shortest = 10;
  int longest = 14;
};

inline std::vector<std::string> benchLines(const BenchFile& shape = {}) {
  std::mt19937 random(1987);
  std::uniform_int_distribution<int> length(shape.shortest, shape.longest), letter('a', 'z');
  std::vector<std::string> lines;
  for (int i = 0; i < shape.lines; ++i) {
    std::string line(static_cast<size_t>(length(random)), ' ');
    for (char& c : line) c = static_cast<char>(letter(random));
    lines.push_back(line);
  }
  return lines;
}

// The file's bytes: each line ended by CR LF.
inline std::string benchFileBytes(const BenchFile& shape = {}) {
  std::string bytes;
  for (const std::string& line : benchLines(shape)) bytes.append(line).append("\r\n");
  return bytes;
}

}  // namespace orlimba::bench
