#pragma once
// The starts of the lines a filter keeps, in order and packed, with the moves among them.
// Sees the rest of linux_viewer/.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "linux_viewer/document.h"

namespace orlimba::pager {

// Kept in blocks of up to BLOCK starts: each block has its first and last start and the
// number of starts before it, and a code for each step from one start to the next, in a few
// bytes: "the next n lines", or "a start g bytes further on". A filter that keeps every line
// costs a few bytes a block; one that keeps every other line about two bytes a line. Going
// through a block walks at most BLOCK starts (and the lines of its runs).
//
// Starts are added in order. A run of lines is walked with the document's line ends, so the
// bytes before the last start must not change while it is kept (the filter cuts the list
// back, truncate, where the document has changed).
class MatchList {
 public:
  static constexpr size_t BLOCK = 256;

  explicit MatchList(const Document& document) : document_(document) {}

  // A start after every one kept, and the start of the line after it (or the end of the
  // bytes), which the caller has at hand.
  void add(size_t line, size_t next);
  // Forgets the starts at offset and after.
  void truncate(size_t offset);

  uint64_t count() const { return count_; }
  bool contains(size_t line) const;
  // The first start at or after offset; the last one before it.
  std::optional<size_t> atOrAfter(size_t offset) const;
  std::optional<size_t> before(size_t offset) const;
  std::optional<size_t> last() const;
  // The number of the start among those kept, from 0.
  std::optional<uint64_t> ordinalOf(size_t line) const;

 private:
  struct Block {
    size_t first;     // its first start
    size_t last;      // its last start
    uint64_t before;  // starts in the blocks before it
    uint32_t count;   // starts in it
    size_t codes;     // where its codes begin in codes_
  };
  // The block that holds offset's place: the last whose first start is at or before it.
  std::optional<size_t> blockAt(size_t offset) const;
  // Each start of block b in order, to visit, until it returns false.
  template <class Visit>
  void walk(size_t b, Visit visit) const;
  void code(uint64_t value);
  // The run of lines at the end of the last block goes into its codes.
  void closeRun();

  const Document& document_;
  std::vector<Block> blocks_;
  std::vector<uint8_t> codes_;
  size_t run_ = 0;       // lines that follow the last block's codes, each the next line
  size_t lastNext_ = 0;  // the start of the line after the last start
  uint64_t count_ = 0;
};

}  // namespace orlimba::pager
