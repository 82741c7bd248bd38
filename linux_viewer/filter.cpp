#include "linux_viewer/filter.h"

#include <algorithm>

namespace orlimba::pager {

namespace {
constexpr size_t MIN_SLICE = 4096;
}  // namespace

Filter::Filter(const Document& document, const Pattern& pattern)
    : document_(document), pattern_(pattern) {}

Filter::~Filter() = default;

bool Filter::scanned() const {
  return position_ >= document_.size() && seenSize_ == document_.size() && !search_;
}

bool Filter::scanSome(size_t budget) {
  followDocument();
  const size_t slice = std::clamp(budget, MIN_SLICE, Search::MAX_SLICE);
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
  while (!runs_.empty() && runs_.back().begin >= offset) {
    count_ -= runs_.back().lines;
    runs_.pop_back();
  }
  if (!runs_.empty() && runs_.back().end > offset) {
    Run& run = runs_.back();
    size_t kept = 0;
    for (std::optional<size_t> at = run.begin; at && *at < offset;
         at = document_.nextLineStart(*at)) {
      ++kept;
    }
    count_ -= run.lines - kept;
    run.lines = kept;
    run.end = offset;
  }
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
    if (lineMatches(line)) add(line);
    const std::optional<size_t> next = document_.nextLineStart(line);
    if (!next || *next >= end) break;
    from = *next - base;
  }
  return region.size() + 1;
}

// A stretch with ESC or BS in it: each line on its own shown text.
size_t Filter::mixedSlice(size_t end) {
  for (std::optional<size_t> at = position_; at && *at < end; at = document_.nextLineStart(*at)) {
    if (lineMatches(*at)) add(*at);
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
      add(line);
      position_ = document_.nextLineStart(line).value_or(document_.size());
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

void Filter::add(size_t line) {
  const size_t next = document_.nextLineStart(line).value_or(document_.size());
  if (!runs_.empty() && runs_.back().end == line && runs_.back().lines < RUN_LINES) {
    runs_.back().end = next;
    ++runs_.back().lines;
  } else {
    runs_.push_back({line, next, 1, count_});
  }
  ++count_;
}

const Filter::Run* Filter::runOf(size_t line) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                             [](size_t offset, const Run& run) { return offset < run.begin; });
  if (it == runs_.begin()) return nullptr;
  --it;
  return line < it->end ? &*it : nullptr;
}

const Filter::Run* Filter::runAfter(size_t offset) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), offset,
                             [](size_t at, const Run& run) { return at < run.begin; });
  return it == runs_.end() ? nullptr : &*it;
}

size_t Filter::lastLineOf(const Run& run) const { return document_.lineStartBefore(run.end - 1); }

std::optional<size_t> Filter::firstFrom(size_t offset) const {
  const size_t line = document_.lineStartBefore(std::min(offset, document_.size()));
  if (runOf(line)) return line;
  const Run* next = runAfter(line);
  if (!next) return std::nullopt;
  return next->begin;
}

std::optional<size_t> Filter::after(size_t line) const {
  if (const Run* run = runOf(line)) {
    const std::optional<size_t> next = document_.nextLineStart(line);
    if (next && *next < run->end) return next;
  }
  const Run* next = runAfter(line);
  if (!next) return std::nullopt;
  return next->begin;
}

std::optional<size_t> Filter::before(size_t line) const {
  auto it = std::lower_bound(runs_.begin(), runs_.end(), line,
                             [](const Run& run, size_t offset) { return run.begin < offset; });
  if (it == runs_.begin()) return std::nullopt;
  --it;
  if (line < it->end) return document_.previousLineStart(line);
  return lastLineOf(*it);
}

std::optional<size_t> Filter::last() const {
  if (runs_.empty()) return std::nullopt;
  return lastLineOf(runs_.back());
}

std::optional<uint64_t> Filter::ordinalOf(size_t line) const {
  const Run* run = runOf(line);
  if (!run) return std::nullopt;
  uint64_t number = run->before;
  for (size_t at = run->begin; at < line;) {
    const std::optional<size_t> next = document_.nextLineStart(at);
    if (!next) break;
    at = *next;
    ++number;
  }
  return number;
}

}  // namespace orlimba::pager
