#include "linux_viewer/filter.h"

#include <algorithm>

namespace orlimba::pager {

Filter::Filter(const Document& document, const Pattern& pattern)
    : document_(document), pattern_(pattern), kept_(document) {}

Filter::~Filter() = default;

bool Filter::scanned() const {
  return position_ >= document_.size() && seenSize_ == document_.size() && !search_;
}

bool Filter::scanSome(size_t budget) {
  followDocument();
  const size_t slice = std::clamp(budget, Search::MIN_SLICE, Search::MAX_SLICE);
  size_t spent = 0;
  while (!scanned() && spent < budget) {
    if (search_) {
      spent += searchSlice(budget - spent);
      continue;
    }
    const size_t size = document_.size();
    size_t end = size;
    if (position_ + slice < size) {
      end = document_.lineStartBefore(position_ + slice);
      if (end <= position_) {  // one line longer than a slice: the search's windows
        search_ =
            std::make_unique<Search>(document_, pattern_, position_, Search::Direction::Forward);
        continue;
      }
    }
    spent += plainText(document_.bytes().substr(position_, end - position_)) ? plainSlice(end)
                                                                             : mixedSlice(end);
    position_ = end;
    if (position_ >= size) tail_ = document_.lastLineStart();
  }
  return !scanned();
}

void Filter::followDocument() {
  const size_t size = document_.size();
  if (size < seenSize_) {
    rewindTo(document_.lineStartBefore(size));
  } else if (size > seenSize_ && position_ >= seenSize_) {
    rewindTo(tail_);  // the line that was last may have gone on
  }
  seenSize_ = size;
}

void Filter::rewindTo(size_t offset) {
  offset = std::min(offset, position_);
  search_.reset();
  kept_.truncate(offset);
  position_ = offset;
}

// Many lines in one call. A match found so is matched again on its line alone: one across a
// line end, or one that looked back into the line before, is not one, though the line may
// still hold another.
size_t Filter::plainSlice(size_t end) {
  const size_t base = position_;
  const std::string_view region = document_.bytes().substr(base, end - base);
  for (size_t from = 0; from <= region.size();) {
    const std::optional<Pattern::Match> match = pattern_.find(region, from);
    if (!match) break;
    const size_t line = document_.lineStartBefore(base + match->begin);
    if (line >= end) break;  // an empty match at the slice's end: the next slice's line
    const std::optional<size_t> next = document_.nextLineStart(line);
    if (lineMatches(line)) add(line, next);
    if (!next || *next >= end) break;
    from = *next - base;
  }
  return region.size() + 1;
}

// A stretch with ESC or BS in it: each line on its own shown text.
size_t Filter::mixedSlice(size_t end) {
  for (std::optional<size_t> at = position_; at && *at < end;) {
    const std::optional<size_t> next = document_.nextLineStart(*at);
    if (lineMatches(*at)) add(*at, next);
    at = next;
  }
  return end - position_ + 1;
}

size_t Filter::searchSlice(size_t budget) {
  const size_t from = position_;
  switch (search_->step(budget)) {
    case Search::Step::Running:
      return budget;
    case Search::Step::Found: {
      const size_t line = search_->foundLine();
      const std::optional<size_t> next = document_.nextLineStart(line);
      add(line, next);
      position_ = next.value_or(document_.size());
      break;
    }
    case Search::Step::NotFound:
      if (problem_.empty()) problem_ = search_->problem();
      position_ = document_.size();
      break;
  }
  search_.reset();
  if (position_ >= document_.size()) tail_ = document_.lastLineStart();
  return std::min(budget, position_ - from + 1);
}

bool Filter::keeps(size_t line) {
  // Past the scan, the line on its own (of a very long one, its first slice).
  return line < position_ ? matches(line) : lineMatches(line);
}

bool Filter::lineMatches(size_t line) {
  // Lines here are shorter than a slice: longer ones go to the search.
  std::string_view subject = document_.linePrefix(line, Search::MAX_SLICE);
  if (!plainText(subject)) {
    showText(subject, shown_, false);
    subject = shown_.text;
  }
  return pattern_.find(subject, 0).has_value();
}

void Filter::add(size_t line, std::optional<size_t> next) {
  kept_.add(line, next.value_or(document_.size()));
}

std::optional<size_t> Filter::firstFrom(size_t offset) const {
  return kept_.atOrAfter(document_.lineStartBefore(std::min(offset, document_.size())));
}

std::optional<size_t> Filter::after(size_t line) const { return kept_.atOrAfter(line + 1); }

std::optional<size_t> Filter::before(size_t line) const { return kept_.before(line); }

std::optional<size_t> Filter::last() const { return kept_.last(); }

std::optional<uint64_t> Filter::ordinalOf(size_t line) const { return kept_.ordinalOf(line); }

}  // namespace orlimba::pager
