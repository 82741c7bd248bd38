#include "linux_viewer/document.h"

#include <algorithm>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace orlimba::pager {

namespace {

// A scan this near is made in the bytes themselves; a farther one reads blocks of this size.
constexpr size_t NEAR = 64 * 1024;
constexpr size_t BLOCK = 256 * 1024;
// The index counts a block in stretches of this size, each ending at a line start it passed.
constexpr size_t STRETCH = 16 * 1024;

// An empty source's bytes may have no address at all: nothing is looked at then.
const char* findByte(const char* from, char byte, size_t length) {
  if (length == 0) return nullptr;
  return static_cast<const char*>(std::memchr(from, byte, length));
}

const char* findByteBack(const char* from, char byte, size_t length) {
  if (length == 0) return nullptr;
  return static_cast<const char*>(memrchr(from, byte, length));
}

// The first LF or CR in [from, from + length), or length.
size_t firstEndIn(const char* from, size_t length) {
  const char* lf = findByte(from, '\n', length);
  const size_t before = lf ? static_cast<size_t>(lf - from) : length;
  const char* cr = findByte(from, '\r', before);
  return cr ? static_cast<size_t>(cr - from) : before;
}

// The last LF or CR in [from, from + length), or nothing.
std::optional<size_t> lastEndIn(const char* from, size_t length) {
  const char* lf = findByteBack(from, '\n', length);
  const size_t afterLf = lf ? static_cast<size_t>(lf - from) + 1 : 0;
  const char* cr = findByteBack(from + afterLf, '\r', length - afterLf);
  if (cr) return static_cast<size_t>(cr - from);
  if (lf) return afterLf - 1;
  return std::nullopt;
}

// The LFs in [data, data + length), and whether a CR is among the bytes.
struct Tally {
  uint64_t lineFeeds = 0;
  bool carriageReturn = false;
};

void tallyTail(const char* data, size_t from, size_t length, Tally& t) {
  for (size_t i = from; i < length; ++i) {
    t.lineFeeds += data[i] == '\n';
    t.carriageReturn = t.carriageReturn || data[i] == '\r';
  }
}

#ifdef __x86_64__
// 32 bytes a step, where the processor has AVX2 (else a byte a step). Each byte of sums
// counts up to 255 matches before they are added up.
__attribute__((target("avx2"))) Tally tallyWide(const char* data, size_t length) {
  Tally t;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i zero = _mm256_setzero_si256();
  __m256i sawCr = zero;
  size_t i = 0;
  while (length - i >= 32) {
    __m256i sums = zero;
    const size_t rounds = std::min<size_t>((length - i) / 32, 255);
    for (size_t r = 0; r < rounds; ++r, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
      sums = _mm256_sub_epi8(sums, _mm256_cmpeq_epi8(v, lf));
      sawCr = _mm256_or_si256(sawCr, _mm256_cmpeq_epi8(v, cr));
    }
    const __m256i quarters = _mm256_sad_epu8(sums, zero);
    t.lineFeeds += static_cast<uint64_t>(_mm256_extract_epi64(quarters, 0)) +
                   static_cast<uint64_t>(_mm256_extract_epi64(quarters, 1)) +
                   static_cast<uint64_t>(_mm256_extract_epi64(quarters, 2)) +
                   static_cast<uint64_t>(_mm256_extract_epi64(quarters, 3));
  }
  t.carriageReturn = _mm256_movemask_epi8(sawCr) != 0;
  tallyTail(data, i, length, t);
  return t;
}

#endif

Tally tally(const char* data, size_t length) {
#ifdef __x86_64__
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return tallyWide(data, length);
#endif
  Tally t;
  tallyTail(data, 0, length, t);
  return t;
}

// The offset whose line start is looked for: within the bytes, and an LF of a CR LF taken
// as its CR, which holds the line end.
size_t lineEndHeld(std::string_view b, size_t offset) {
  offset = std::min(offset, b.size() - 1);
  if (offset > 0 && b[offset] == '\n' && b[offset - 1] == '\r') --offset;
  return offset;
}

}  // namespace

Document::Document(TextSource& source)
    : source_(source), taken_(source.bytes().size()), checkpoints_{{0, 0}} {}

TextSource::Take Document::take(size_t budget) {
  shrank_ = false;
  TextSource::Take took = source_.take(budget);
  const size_t before = taken_;
  const size_t there = source_.bytes().size();
  if (there > taken_ + GROWTH_STEP && took != TextSource::Take::Failed) {
    taken_ += GROWTH_STEP;  // the rest in the takes that follow
    took = TextSource::Take::More;
  } else {
    if (there != taken_ && took != TextSource::Take::Failed) took = TextSource::Take::More;
    taken_ = there;
  }
  if (took != TextSource::Take::Nothing) ended_ = took != TextSource::Take::More;
  const std::string_view now = bytes();
  if (now.size() < before) {
    shrank_ = true;
    lastLine_ = knownStart_ = {};
    finding_ = {};
    rewindIndexTo(now.size());
  } else if (now.size() > before && before > 0 && now[before - 1] == '\r' && now[before] == '\n') {
    // A CR that was the last byte, taken for a line end, turned out to be half of a CR LF.
    rewindIndexTo(before);
  }
  if (now.size() != before) {
    countedAll_ = false;
    longLine_ = {};
    // The last line looked at again, over what came only.
    if (lastLine_.end > 0) lastLineStart();
  }
  return took;
}

size_t Document::firstLineEndByte(size_t from, size_t to) const {
  const std::string_view b = bytes();
  to = std::min(to, b.size());
  if (from >= to) return to;
  const size_t near = std::min(to - from, NEAR);
  const size_t found = firstEndIn(b.data() + from, near);
  if (found < near) return from + found;
  block_.resize(BLOCK);
  for (size_t at = from + near; at < to; at += BLOCK) {
    const size_t length = source_.copy(at, block_.data(), std::min(BLOCK, to - at));
    readFar(length);
    const size_t end = firstEndIn(block_.data(), length);
    if (end < length) return at + end;
    if (length == 0) break;
  }
  return to;
}

std::optional<size_t> Document::lastLineEndByte(size_t from, size_t to) const {
  const std::string_view b = bytes();
  to = std::min(to, b.size());
  if (from >= to) return std::nullopt;
  const size_t near = std::min(to - from, NEAR);
  if (const auto found = lastEndIn(b.data() + to - near, near)) return to - near + *found;
  block_.resize(BLOCK);
  for (size_t end = to - near; end > from;) {
    const size_t length = std::min(BLOCK, end - from);
    const size_t at = end - length;
    if (source_.copy(at, block_.data(), length) != length) break;
    readFar(length);
    if (const auto found = lastEndIn(block_.data(), length)) return at + *found;
    end = at;
  }
  return std::nullopt;
}

void Document::readFar(size_t read) const {
  sinceStopCheck_ += read;
  if (sinceStopCheck_ < STOP_CHECK_BYTES) return;
  sinceStopCheck_ = 0;
  if (stopCheck_ && stopCheck_()) throw ScanStopped{};
}

size_t Document::lineEnd(size_t start) const {
  const std::string_view b = bytes();
  if (start >= b.size()) return b.size();
  if (longLine_.end > 0 && start == longLine_.start) return longLine_.end;
  // The last line holds no line end before what it is known to be clear of.
  const bool last = lastLine_.end > 0 && start == lastLine_.start;
  const size_t end = firstLineEndByte(last ? lastLine_.end : start, b.size());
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
  offset = lineEndHeld(b, offset);
  if (longLine_.end > 0 && offset >= longLine_.start && offset <= longLine_.end) {
    return longLine_.start;
  }
  // A stretch known to hold no line end is not looked at again: the last line's, or one
  // before a line start found far back.
  Span clear;
  if (lastLine_.end > 0 && offset >= lastLine_.start) {
    clear = lastLine_;
  } else if (knownStart_.end > 0 && offset >= knownStart_.start) {
    clear = knownStart_;
  }
  const size_t from = clear.end > 0 ? std::min(clear.end, offset) : 0;
  const std::optional<size_t> end = lastLineEndByte(from, offset);
  const size_t start = end ? *end + 1 : clear.start;
  if (offset - start >= LONG_LINE) {
    knownStart_ = {start, offset};
    // Its end is where the scan began when offset was that line's end.
    if (b[offset] == '\n' || b[offset] == '\r') {
      longLine_ = {start, offset};
    } else if (offset + 1 == b.size()) {
      longLine_ = {start, b.size()};
    }
  }
  return start;
}

bool Document::findLineStartSome(size_t offset, size_t budget) {
  const std::string_view b = bytes();
  if (b.empty()) return false;
  offset = lineEndHeld(b, offset);
  if (finding_.offset != offset) finding_ = {offset, offset};
  // Known already: the scan below then looks at nothing.
  if (knownStart_.end > 0 && offset >= knownStart_.start && offset <= knownStart_.end) {
    return false;
  }
  const size_t from =
      finding_.clearFrom - std::min(finding_.clearFrom, std::max<size_t>(budget, 1));
  const std::optional<size_t> end = lastLineEndByte(from, finding_.clearFrom);
  if (!end && from > 0) {
    finding_.clearFrom = from;
    return true;
  }
  knownStart_ = {end ? *end + 1 : 0, offset};
  return false;
}

std::optional<size_t> Document::nextLineStart(size_t start) const {
  return pastLineEnd(lineEnd(start));
}

std::optional<size_t> Document::previousLineStart(size_t start) const {
  if (start == 0 || bytes().empty()) return std::nullopt;
  return lineStartBefore(std::min(start, size()) - 1);
}

size_t Document::lastLineStart() const {
  const std::string_view b = bytes();
  if (b.empty()) return 0;
  const size_t start = lineStartBefore(b.size() - 1);
  size_t clearTo = b.size() - 1;
  if (clearTo > 0 && b[clearTo] == '\n' && b[clearTo - 1] == '\r') --clearTo;
  lastLine_ = {start, std::max(clearTo, start)};
  return start;
}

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
  size_t spent = 0;
  while (!countedAll_ && spent < budget) {
    const size_t from = std::max(scanned_, searchedTo_);
    if (from >= size()) {
      countedAll_ = true;
      break;
    }
    spent += countBlock(from, budget - spent);
  }
  return !countedAll_;
}

size_t Document::countBlock(size_t from, size_t most) {
  // The last bytes are left to the careful count (a line end there may start no line), and so
  // is a small slice.
  const size_t tail = size() - std::min<size_t>(size(), 2);
  const size_t to = std::min(tail, from + std::clamp<size_t>(most, 1, BLOCK));
  if (to < from + STRETCH) {
    const size_t end = std::min(size(), from + std::clamp<size_t>(most, 1, STRETCH));
    countLines(from, end);
    return end - from;
  }
  block_.resize(BLOCK);
  const size_t length = source_.copy(from, block_.data(), to - from);
  for (size_t at = 0; at < length; at += STRETCH) {
    // Past what a CR LF across the last stretch's end took already.
    const size_t begin = std::max(at, std::min(searchedTo_ - from, length));
    const size_t end = std::min(at + STRETCH, length);
    if (begin >= end) continue;
    const Tally t = tally(block_.data() + begin, end - begin);
    if (t.carriageReturn) {
      countLines(from + begin, from + end);
    } else if (t.lineFeeds > 0) {
      // Every LF ends a line and starts the next: the stretch ends past its last one.
      const char* last = findByteBack(block_.data() + begin, '\n', end - begin);
      passLineStart(from + static_cast<size_t>(last - block_.data()) + 1, t.lineFeeds);
    } else {
      searchedTo_ = from + end;
    }
  }
  searchedTo_ = std::max(searchedTo_, from + length);
  return std::max<size_t>(length, 1);
}

void Document::countLines(size_t from, size_t to) {
  for (size_t at = std::max(from, std::max(scanned_, searchedTo_)); at < to;) {
    const size_t end = firstLineEndByte(at, to);
    if (end >= to) {
      searchedTo_ = to;
      if (to >= size()) countedAll_ = true;
      return;
    }
    const std::optional<size_t> next = pastLineEnd(end);
    if (!next) {  // the line at scanned_ is the last one for now
      searchedTo_ = end;
      countedAll_ = true;
      return;
    }
    passLineStart(*next, 1);
    at = *next;
  }
}

void Document::passLineStart(size_t start, uint64_t lines) {
  scanned_ = searchedTo_ = start;
  scannedLine_ += lines;
  const Checkpoint& last = checkpoints_.back();
  if (scannedLine_ - last.number >= CHECKPOINT_LINES ||
      scanned_ - last.offset >= CHECKPOINT_BYTES) {
    checkpoints_.push_back({scanned_, scannedLine_});
  }
}

uint64_t Document::linesCounted() const { return scannedLine_ + 1; }

bool Document::counted() const { return countedAll_; }

void Document::rewindIndexTo(size_t limit) {
  // Line starts before limit are still line starts; the one at limit may not be.
  while (checkpoints_.size() > 1 && checkpoints_.back().offset >= limit) checkpoints_.pop_back();
  scanned_ = searchedTo_ = checkpoints_.back().offset;
  scannedLine_ = checkpoints_.back().number;
  if (numbered_.offset >= limit) numbered_ = checkpoints_.back();
  countedAll_ = false;
}

std::optional<uint64_t> Document::lineNumberOf(size_t start) const {
  if (start > scanned_) return std::nullopt;
  auto after =
      std::upper_bound(checkpoints_.begin(), checkpoints_.end(), start,
                       [](size_t offset, const Checkpoint& c) { return offset < c.offset; });
  Checkpoint from = *std::prev(after);
  if (numbered_.offset >= from.offset && numbered_.offset <= start) from = numbered_;
  // A line start a little above the last numbered: the lines from it down to that one.
  if (numbered_.offset > start && numbered_.offset - start < start - from.offset &&
      lineStartBefore(start) == start) {
    const Checkpoint down = walkTo({start, 0}, numbered_.offset);
    if (down.offset == numbered_.offset) {
      numbered_ = {start, numbered_.number - down.number};
      return numbered_.number;
    }
  }
  numbered_ = walkTo(from, start);
  return numbered_.number;
}

Document::Checkpoint Document::walkTo(Checkpoint from, size_t to) const {
  while (from.offset < to) {
    const std::optional<size_t> next = nextLineStart(from.offset);
    if (!next || *next > to) break;
    from = {*next, from.number + 1};
  }
  return from;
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
