#pragma once
// The filter (&pattern): the lines of the document that a pattern matches, found a slice at
// a time from the top, and the moves among them. Sees seam/ and the rest of linux_viewer/.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux_viewer/document.h"
#include "linux_viewer/line_cells.h"
#include "linux_viewer/match_list.h"
#include "linux_viewer/search.h"

namespace orlimba::pager {

// A line matches as it does for a search: on its shown text (SGR and overstrike taken out),
// or, for a line too long for a slice, on its bytes in windows (see Search).
//
// The scan goes from the top to the end of the bytes there are, a slice between keys
// (scanSome). What it has passed is known: the matching lines there, their count, and the
// number of each among them. The moves (firstFrom, after, before, last) answer only from
// what is known; nothing from them means "none known yet" while scanned() is false, and
// "none" once it is true.
//
// A document that grows is followed: the line that was last when the scan reached the end
// is looked at again, as it may have gone on. One cut short is scanned again from the line
// that holds its new end.
//
// The lines kept are packed (MatchList): a filter that keeps every line costs a few bytes a
// block of them, one that keeps every other line about two bytes a line.
class Filter {
 public:
  // Both must outlive the filter.
  Filter(const Document& document, const Pattern& pattern);
  ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // Looks about budget bytes further; true while some of the bytes there are is left.
  bool scanSome(size_t budget);
  bool scanned() const;
  // How far the scan has come: every matching line that starts before is known.
  size_t scannedTo() const { return position_; }
  // Matching lines found so far; once scanned(), all there are in the bytes there are.
  uint64_t count() const { return kept_.count(); }
  // Why a line could not be matched (PCRE2 gave up on it), or empty.
  const std::string& problem() const { return problem_; }

  bool matches(size_t line) const { return kept_.contains(line); }
  // Whether the line is kept, also past where the scan has come (matched on its own there).
  bool keeps(size_t line);
  // The first matching line that starts at or after the line holding offset.
  std::optional<size_t> firstFrom(size_t offset) const;
  // The matching line after, or before, the line at line (a line start, matching or not).
  std::optional<size_t> after(size_t line) const;
  std::optional<size_t> before(size_t line) const;
  std::optional<size_t> last() const;
  // The number of a matching line among the matches, from 0.
  std::optional<uint64_t> ordinalOf(size_t line) const;

 private:
  void add(size_t line, std::optional<size_t> next);
  // Forgets what was found from offset (a line start) on, and scans again from there.
  void rewindTo(size_t offset);
  void followDocument();
  size_t plainSlice(size_t end);
  size_t mixedSlice(size_t end);
  size_t searchSlice(size_t budget);
  bool lineMatches(size_t line);

  const Document& document_;
  const Pattern& pattern_;
  MatchList kept_;                  // the lines kept, as far as the scan has come
  size_t position_ = 0;             // the next line start to look at
  size_t seenSize_ = 0;             // the document's size at the last scan
  size_t tail_ = 0;                 // the last line when the scan last reached the end
  std::unique_ptr<Search> search_;  // for a line longer than a slice
  ShownText shown_;
  std::string problem_;
};

// The lines the window walks: every line of the document, or, under a filter, those it keeps
// (as far as it knows them).
class ShownLines {
 public:
  ShownLines(const Document& document, const Filter* filter)
      : document_(document), filter_(filter) {}
  bool shows(size_t line) const { return !filter_ || filter_->matches(line); }
  std::optional<size_t> next(size_t line) const {
    return filter_ ? filter_->after(line) : document_.nextLineStart(line);
  }
  std::optional<size_t> previous(size_t line) const {
    return filter_ ? filter_->before(line) : document_.previousLineStart(line);
  }
  // The last line shown; nothing while the filter has kept none.
  std::optional<size_t> last() const {
    return filter_ ? filter_->last() : document_.lastLineStart();
  }
  // The first line shown at or after the line that holds offset, else the last shown.
  std::optional<size_t> from(size_t offset) const {
    if (!filter_) return document_.lineStartBefore(offset);
    const std::optional<size_t> line = filter_->firstFrom(offset);
    return line ? line : filter_->last();
  }

 private:
  const Document& document_;
  const Filter* filter_;
};

}  // namespace orlimba::pager
