/*
 * Packs ascending line starts into bytes and answers lookups by a binary search for one block,
 * then decoding that block from its first start. Adding a start either lengthens the open run,
 * held in run_ until a gap or a new block ends it, or writes a gap code. A block's codes stop
 * where the next block's begin, so codes_ grows and is cut back only at its end, in step with
 * blocks_.
 */
#include "linux_viewer/match_list.h"

#include <algorithm>

namespace orlimba::pager {

namespace {
// A code's value: a run of n next lines (odd), or a gap of g bytes to the next start (even).
constexpr uint64_t runOf(size_t n) { return (uint64_t{n} << 1) | 1; }
constexpr uint64_t gapOf(size_t g) { return uint64_t{g} << 1; }
}  // namespace

// A gap of 100 bytes has the value 200 and goes out as 0xC8, 0x01, low bits first; a run of 3
// lines has the value 7, one byte.
void MatchList::code(uint64_t value) {
  // Seven bits a byte, the high bit set on all but the last.
  while (value >= 0x80) {
    codes_.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  codes_.push_back(static_cast<uint8_t>(value));
}

void MatchList::closeRun() {
  if (run_ > 0) code(runOf(run_));
  run_ = 0;
}

void MatchList::add(size_t line, size_t next) {
  ++count_;
  const bool follows = !blocks_.empty() && line == lastNext_;
  lastNext_ = next;
  if (blocks_.empty() || blocks_.back().count >= BLOCK) {
    // The old block's run must be coded before codes_.size() is taken as the new block's
    // beginning, or walk would read it as part of the new block.
    closeRun();
    blocks_.push_back({line, line, count_ - 1, 1, codes_.size()});
    return;
  }
  Block& block = blocks_.back();
  if (follows) {
    ++run_;
  } else {
    closeRun();
    code(gapOf(line - block.last));
  }
  block.last = line;
  ++block.count;
}

template <class Visit>
void MatchList::walk(size_t b, Visit visit) const {
  const Block& block = blocks_[b];
  size_t at = block.first;
  if (!visit(at)) return;
  const size_t end = b + 1 < blocks_.size() ? blocks_[b + 1].codes : codes_.size();
  // The lines of a run, one after another; one that is no longer there ends the walk.
  auto lines = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const std::optional<size_t> next = document_.nextLineStart(at);
      if (!next) return false;
      at = *next;
      if (!visit(at)) return false;
    }
    return true;
  };
  for (size_t i = block.codes; i < end;) {
    uint64_t value = 0;
    for (int shift = 0; i < end; shift += 7) {
      const uint8_t byte = codes_[i++];
      value |= uint64_t{byte & 0x7fu} << shift;
      if (!(byte & 0x80)) break;
    }
    if (value & 1) {
      if (!lines(static_cast<size_t>(value >> 1))) return;
    } else {
      at += static_cast<size_t>(value >> 1);
      if (!visit(at)) return;
    }
  }
  // Only the last block can have a run still open; earlier ones had theirs coded when the next
  // block began.
  if (b + 1 == blocks_.size()) lines(run_);
}

std::optional<size_t> MatchList::blockAt(size_t offset) const {
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                             [](size_t at, const Block& block) { return at < block.first; });
  if (it == blocks_.begin()) return std::nullopt;
  return static_cast<size_t>(it - blocks_.begin()) - 1;
}

void MatchList::truncate(size_t offset) {
  while (!blocks_.empty() && blocks_.back().first >= offset) {
    count_ = blocks_.back().before;
    codes_.resize(blocks_.back().codes);
    blocks_.pop_back();
    // The open run went with the dropped block. The block now last, if there is one, is full, so
    // the next add opens a new block whatever lastNext_ holds.
    run_ = 0;
  }
  if (blocks_.empty() || blocks_.back().last < offset) return;
  // The last block keeps its starts before offset, coded again.
  std::vector<size_t> kept;
  walk(blocks_.size() - 1, [&](size_t at) {
    if (at >= offset) return false;
    kept.push_back(at);
    return true;
  });
  // Only now may the codes and run_ go, since the walk above reads both; add then rebuilds the
  // block and lastNext_.
  count_ = blocks_.back().before;
  codes_.resize(blocks_.back().codes);
  blocks_.pop_back();
  run_ = 0;
  for (size_t at : kept) add(at, document_.nextLineStart(at).value_or(document_.size()));
}

bool MatchList::contains(size_t line) const {
  const std::optional<size_t> b = blockAt(line);
  if (!b || blocks_[*b].last < line) return false;
  bool found = false;
  walk(*b, [&](size_t at) {
    found = at == line;
    return at < line;
  });
  return found;
}

std::optional<size_t> MatchList::atOrAfter(size_t offset) const {
  const std::optional<size_t> b = blockAt(offset);
  if (!b) {
    if (blocks_.empty()) return std::nullopt;
    return blocks_.front().first;
  }
  // No start lies between a block's last and the next block's first, so this needs no decoding.
  if (blocks_[*b].last < offset) {
    if (*b + 1 == blocks_.size()) return std::nullopt;
    return blocks_[*b + 1].first;
  }
  std::optional<size_t> found;
  walk(*b, [&](size_t at) {
    if (at >= offset) found = at;
    return !found;
  });
  return found;
}

std::optional<size_t> MatchList::before(size_t offset) const {
  if (offset == 0) return std::nullopt;
  // With blocks beginning at 0 and 500, before(500) must look in the first one, hence offset - 1.
  const std::optional<size_t> b = blockAt(offset - 1);
  if (!b) return std::nullopt;
  if (blocks_[*b].last < offset) return blocks_[*b].last;
  std::optional<size_t> found;
  walk(*b, [&](size_t at) {
    if (at >= offset) return false;
    found = at;
    return true;
  });
  return found;
}

std::optional<size_t> MatchList::last() const {
  if (blocks_.empty()) return std::nullopt;
  return blocks_.back().last;
}

std::optional<uint64_t> MatchList::ordinalOf(size_t line) const {
  const std::optional<size_t> b = blockAt(line);
  if (!b || blocks_[*b].last < line) return std::nullopt;
  uint64_t number = blocks_[*b].before;
  bool found = false;
  walk(*b, [&](size_t at) {
    found = at == line;
    // Starts below line are counted on top of those in earlier blocks: the third start of the
    // second block gets 256 + 2 = 258.
    if (at < line) ++number;
    return at < line;
  });
  if (!found) return std::nullopt;
  return number;
}

}  // namespace orlimba::pager
