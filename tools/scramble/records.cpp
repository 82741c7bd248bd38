#include "records.h"

#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "failure.h"
#include "file_io.h"
#include "password.h"
#include "shared/private_file/private_format.h"

namespace orlimba::scramble {

namespace {

// The lines of one input as they come, a piece at a time, into records.
class RecordMaker {
 public:
  RecordMaker(std::string input, int fd) : input_(std::move(input)), fd_(fd) {}

  void take(std::string_view piece) {
    while (!piece.empty()) {
      if (!inLine_ && ++lines_ > MAX_PRIVATE_RECORDS) tooMany();
      inLine_ = true;
      const size_t end = piece.find('\n');
      line_.append(piece.substr(0, end));
      // One byte over is still a line if it is the carriage return before a line feed.
      if (line_.size() > MAX_RECORD_BYTES + 1 ||
          (line_.size() == MAX_RECORD_BYTES + 1 && line_.back() != '\r'))
        tooLong();
      if (end == std::string_view::npos) break;
      endLine(true);
      piece.remove_prefix(end + 1);
    }
  }
  // The records, a last line without its line feed included.
  std::string finish() {
    if (inLine_) endLine(false);
    return std::move(records_);
  }

 private:
  void endLine(bool byLineFeed) {
    if (byLineFeed && !line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > MAX_RECORD_BYTES) tooLong();
    char length[RECORD_LENGTH_SIZE];
    putRecordLength(line_.size(), length);
    records_.append(length, sizeof length);
    records_ += line_;
    line_.clear();
    inLine_ = false;
  }
  [[noreturn]] void tooLong() {
    close(fd_);
    fail(shown(input_) + ": line " + std::to_string(lines_) + " has more than " +
         std::to_string(MAX_RECORD_BYTES) + " bytes; a private file holds at most " +
         std::to_string(MAX_RECORD_BYTES) + " a line");
  }
  [[noreturn]] void tooMany() {
    close(fd_);
    fail(shown(input_) + ": " + std::to_string(lines_) +
         " lines or more; a private file holds at most " + std::to_string(MAX_PRIVATE_RECORDS));
  }

  std::string input_;
  int fd_;
  std::string records_;
  std::string line_;  // of the line being read, its line feed not yet seen
  size_t lines_ = 0;
  bool inLine_ = false;  // bytes have come since the last line feed
};

}  // namespace

std::string recordsOf(const std::string& input) {
  const int fd = openForReading(input, "input");
  RecordMaker maker(input, fd);
  std::vector<char> buffer(65536);
  while (const size_t got = readSome(fd, buffer.data(), buffer.size(), "input " + shown(input)))
    maker.take(std::string_view(buffer.data(), got));
  close(fd);
  return maker.finish();
}

std::string privateFileOf(std::string records, std::string& password) {
  const uint8_t key = keyByte(password);
  wipe(password);
  for (size_t at = 0; at < records.size();) {
    uint8_t length[RECORD_LENGTH_SIZE];
    for (size_t i = 0; i < RECORD_LENGTH_SIZE; ++i)
      length[i] = static_cast<uint8_t>(records[at + i]);
    const auto bytes = static_cast<size_t>(recordLength(length));
    applyScrambleRule(key, records.data() + at + RECORD_LENGTH_SIZE, bytes);
    at += RECORD_LENGTH_SIZE + bytes;
  }
  std::string file(PRIVATE_MAGIC);
  file += PRIVATE_LINE_END;
  file += records;
  return file;
}

}  // namespace orlimba::scramble
