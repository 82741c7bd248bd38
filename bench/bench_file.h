#pragma once
// The files the benches work on: for the PC, the same lines for the terminal and in
// process; for the Linux viewer, ordinary text of any size.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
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

// Lines of ordinary Linux text: words of a small English vocabulary, 0 to 75 characters, a
// few blank, about 35 bytes a line with its LF. Quick to make (a xorshift, no
// distributions), so that a file of a GiB takes seconds.
class TextLines {
 public:
  // The next line, without its end.
  void next(std::string& line) {
    static constexpr std::string_view WORDS[] = {
        "the",   "of",    "and",    "to",    "a",     "in",     "is",     "it",
        "file",  "line",  "that",   "for",   "on",    "with",   "as",     "was",
        "read",  "shown", "window", "page",  "text",  "screen", "each",   "by",
        "from",  "or",    "be",     "this",  "which", "at",     "not",    "are",
        "every", "all",   "when",   "one",   "first", "last",   "bytes",  "keys",
        "down",  "up",    "search", "found", "user",  "view",   "length", "number",
        "since", "after", "before", "then",  "there", "where",  "while",  "until",
        "pager", "copy",  "memory", "time",  "mark",  "end",    "start",  "again",
    };
    line.clear();
    const auto wanted = static_cast<size_t>(random() % 76);
    while (true) {
      const std::string_view word = WORDS[random() % std::size(WORDS)];
      if (line.size() + 1 + word.size() > wanted) break;
      if (!line.empty()) line += ' ';
      line += word;
    }
  }

 private:
  uint64_t random() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  uint64_t state_ = 1987;
};

// The first `count` lines of every TextLines file.
inline std::vector<std::string> textLines(int count) {
  TextLines text;
  std::vector<std::string> lines(static_cast<size_t>(count));
  for (std::string& line : lines) text.next(line);
  return lines;
}

// Two lines that end every TextLines file made by makeTextFile, so that the end is known
// without reading it. No word of the vocabulary holds ABSENT_WORD.
inline const std::string SECOND_LAST_LINE = "the line before the last of the bench text";
inline const std::string LAST_LINE = "the last line of the bench text";
inline const std::string ABSENT_WORD = "quixotry";

// A file of TextLines of about `bytes` bytes at `path`, LF-ended, closed by the two lines
// above. Made under another name and renamed, so that a file cut short by an interrupted
// run is never taken for a whole one. False if it was there already.
inline bool makeTextFile(const std::string& path, uint64_t bytes) {
  if (std::filesystem::exists(path)) return false;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string part = path + ".part";
  std::FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + part);
  const uint64_t closing = SECOND_LAST_LINE.size() + LAST_LINE.size() + 2;
  TextLines text;
  std::string line, block;
  uint64_t written = 0;
  while (written + closing + 80 < bytes) {
    text.next(line);
    block.append(line).push_back('\n');
    written += line.size() + 1;
    if (block.size() >= (1 << 20)) {
      std::fwrite(block.data(), 1, block.size(), out);
      block.clear();
    }
  }
  block.append(SECOND_LAST_LINE).append("\n").append(LAST_LINE).append("\n");
  std::fwrite(block.data(), 1, block.size(), out);
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + part);
  std::filesystem::rename(part, path);
  return true;
}

}  // namespace orlimba::bench
