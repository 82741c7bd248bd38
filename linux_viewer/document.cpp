#include "linux_viewer/document.h"

#include <algorithm>
#include <cstring>

namespace orlimba::pager {

namespace {

// An empty source's bytes may have no address at all: nothing is looked at then.
const char* findByte(const char* from, char byte, size_t length) {
  if (length == 0) return nullptr;
  return static_cast<const char*>(std::memchr(from, byte, length));
}

const char* findByteBack(const char* from, char byte, size_t length) {
  if (length == 0) return nullptr;
  return static_cast<const char*>(memrchr(from, byte, length));
}

}  // namespace

Document::Document(TextSource& source)
    : source_(source), checkpoints_{{0, 0}}, lastSize_(source.bytes().size()) {}

TextSource::Take Document::take(size_t budget) {
  shrank_ = false;
  const TextSource::Take took = source_.take(budget);
  if (took != TextSource::Take::Nothing) ended_ = took != TextSource::Take::More;
  const std::string_view now = bytes();
  if (now.size() < lastSize_) {
    shrank_ = true;
    rewindIndexTo(now.size());
  } else if (now.size() > lastSize_ && lastSize_ > 0 && now[lastSize_ - 1] == '\r' &&
             now[lastSize_] == '\n') {
    // A CR that was the last byte, taken for a line end, turned out to be half of a CR LF.
    rewindIndexTo(lastSize_);
  }
  if (now.size() != lastSize_) {
    countedAll_ = false;
    longLine_ = {};
  }
  lastSize_ = now.size();
  return took;
}

size_t Document::lineEnd(size_t start) const {
  const std::string_view b = bytes();
  if (start >= b.size()) return b.size();
  if (longLine_.end > 0 && start == longLine_.start) return longLine_.end;
  const char* from = b.data() + start;
  const size_t length = b.size() - start;
  const char* lf = findByte(from, '\n', length);
  const size_t before = lf ? static_cast<size_t>(lf - from) : length;
  const char* cr = findByte(from, '\r', before);
  const size_t end = start + (cr ? static_cast<size_t>(cr - from) : before);
  if (end - start >= LONG_LINE) longLine_ = {start, end};
  return end;
}

std::optional<size_t> Document::pastLineEnd(size_t end) const {
  const std::string_view b = bytes();
  if (end >= b.size()) return std::nullopt;
  size_t next = end + 1;
  if (b[end] == '\r') {
    if (next < b.size()) {
      if (b[next] == '\n') ++next;
    } else if (!ended_) {
      return std::nullopt;  // an LF may still come
    }
  }
  if (next >= b.size()) return std::nullopt;  // a line end at the very end starts no line
  return next;
}

size_t Document::lineStartBefore(size_t offset) const {
  const std::string_view b = bytes();
  if (b.empty()) return 0;
  offset = std::min(offset, b.size() - 1);
  // The LF of a CR LF is in the same line as its CR.
  if (offset > 0 && b[offset] == '\n' && b[offset - 1] == '\r') --offset;
  if (longLine_.end > 0 && offset >= longLine_.start && offset <= longLine_.end) {
    return longLine_.start;
  }
  const char* lf = findByteBack(b.data(), '\n', offset);
  const size_t afterLf = lf ? static_cast<size_t>(lf - b.data()) + 1 : 0;
  const char* cr = findByteBack(b.data() + afterLf, '\r', offset - afterLf);
  const size_t start = cr ? static_cast<size_t>(cr - b.data()) + 1 : afterLf;
  // Its end is where the scan began when offset was that line's end.
  if (offset - start >= LONG_LINE) {
    if (b[offset] == '\n' || b[offset] == '\r') {
      longLine_ = {start, offset};
    } else if (offset + 1 == b.size()) {
      longLine_ = {start, b.size()};
    }
  }
  return start;
}

std::optional<size_t> Document::nextLineStart(size_t start) const {
  return pastLineEnd(lineEnd(start));
}

std::optional<size_t> Document::previousLineStart(size_t start) const {
  if (start == 0 || bytes().empty()) return std::nullopt;
  return lineStartBefore(std::min(start, size()) - 1);
}

size_t Document::lastLineStart() const { return bytes().empty() ? 0 : lineStartBefore(size() - 1); }

std::string_view Document::lineAt(size_t start) const {
  start = std::min(start, size());
  return bytes().substr(start, lineEnd(start) - start);
}

std::string_view Document::linePrefix(size_t start, size_t maxBytes, bool* cut) const {
  const std::string_view b = bytes();
  start = std::min(start, b.size());
  const size_t length = std::min(maxBytes, b.size() - start);
  const char* from = b.data() + start;
  const char* lf = findByte(from, '\n', length);
  size_t shown = lf ? static_cast<size_t>(lf - from) : length;
  const char* cr = findByte(from, '\r', shown);
  if (cr) shown = static_cast<size_t>(cr - from);
  if (cut)
    *cut = !lf && !cr && start + length < b.size() && b[start + length] != '\n' &&
           b[start + length] != '\r';
  return b.substr(start, shown);
}

// The index

bool Document::countSome(size_t budget) {
  const std::string_view b = bytes();
  const char* data = b.data();
  size_t spent = 0;
  while (!countedAll_ && spent < budget) {
    const size_t from = std::max(scanned_, searchedTo_);
    const size_t to = std::min(b.size(), from + std::max<size_t>(budget - spent, 1));
    if (from >= b.size()) {
      countedAll_ = true;
      break;
    }
    // The next line end in [from, to): an LF, or a CR before it. Whether a CR can be there
    // at all is asked of a large block once, so that text without CR is scanned once.
    const char* lf = findByte(data + from, '\n', to - from);
    size_t end = lf ? static_cast<size_t>(lf - data) : to;
    if (crFreeUntil_ < end) {
      const size_t look = std::max(end, std::min(b.size(), from + CHECKPOINT_BYTES * 4));
      const char* cr = findByte(data + from, '\r', look - from);
      crFreeUntil_ = cr ? static_cast<size_t>(cr - data) : look;
      if (cr && crFreeUntil_ < end) end = crFreeUntil_;
    }
    spent += end - from + 1;
    if (end >= to) {  // no line end yet in this stretch
      searchedTo_ = to;
      if (to >= b.size()) countedAll_ = true;
      continue;
    }
    const std::optional<size_t> next = pastLineEnd(end);
    if (!next) {  // the line at scanned_ is the last one for now
      searchedTo_ = end;
      countedAll_ = true;
      break;
    }
    scanned_ = searchedTo_ = *next;
    ++scannedLine_;
    if (crFreeUntil_ < scanned_) crFreeUntil_ = 0;
    const Checkpoint& last = checkpoints_.back();
    if (scannedLine_ - last.number >= CHECKPOINT_LINES ||
        scanned_ - last.offset >= CHECKPOINT_BYTES) {
      checkpoints_.push_back({scanned_, scannedLine_});
    }
  }
  return !countedAll_;
}

uint64_t Document::linesCounted() const { return scannedLine_ + 1; }

bool Document::counted() const { return countedAll_; }

void Document::rewindIndexTo(size_t limit) {
  // Line starts before limit are still line starts; the one at limit may not be.
  while (checkpoints_.size() > 1 && checkpoints_.back().offset >= limit) checkpoints_.pop_back();
  scanned_ = searchedTo_ = checkpoints_.back().offset;
  scannedLine_ = checkpoints_.back().number;
  crFreeUntil_ = 0;
  countedAll_ = false;
}

std::optional<uint64_t> Document::lineNumberOf(size_t start) const {
  if (start > scanned_) return std::nullopt;
  auto after =
      std::upper_bound(checkpoints_.begin(), checkpoints_.end(), start,
                       [](size_t offset, const Checkpoint& c) { return offset < c.offset; });
  const Checkpoint& from = *std::prev(after);
  size_t at = from.offset;
  uint64_t number = from.number;
  while (at < start) {
    const std::optional<size_t> next = nextLineStart(at);
    if (!next || *next > start) break;
    at = *next;
    ++number;
  }
  return number;
}

std::optional<size_t> Document::lineStartOf(uint64_t number) const {
  if (number > scannedLine_) return std::nullopt;
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), number,
                                [](uint64_t n, const Checkpoint& c) { return n < c.number; });
  const Checkpoint& from = *std::prev(after);
  size_t at = from.offset;
  for (uint64_t n = from.number; n < number; ++n) {
    const std::optional<size_t> next = nextLineStart(at);
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

}  // namespace orlimba::pager
