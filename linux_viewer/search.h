#pragma once
// Searching the Linux viewer's document with PCRE2, a slice at a time, and the matches in a
// line for highlighting. Sees seam/, the rest of linux_viewer/, and PCRE2.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux_viewer/document.h"
#include "linux_viewer/line_cells.h"

namespace orlimba::pager {

// A compiled pattern: UTF mode that takes invalid UTF-8 as it is (PCRE2_MATCH_INVALID_UTF),
// JIT-compiled where the system allows it. Smart case: a pattern with no capital letter
// matches without regard to case.
class Pattern {
 public:
  // Compiles; on failure, nothing and the message for the bar in error ("missing closing
  // parenthesis at 3"). ignoreCase (less's -I): case is ignored whatever the pattern holds.
  static std::unique_ptr<Pattern> compile(std::string_view pattern, std::string& error,
                                          bool ignoreCase = false);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  bool caseless() const { return caseless_; }
  // Matches the empty string (every line then matches, and no cell is highlighted for it).
  bool matchesEmpty() const { return matchesEmpty_; }

  // A match within subject, starting at or after from; [begin, end) in bytes of subject.
  struct Match {
    size_t begin, end;
  };
  std::optional<Match> find(std::string_view subject, size_t from) const;
  // Every match within one line's shown text, left to right, not overlapping; empty matches
  // are left out. At most limit of them.
  std::vector<Match> findAll(std::string_view text, size_t limit = 4096) const;

  struct Code;  // PCRE2's compiled pattern, known only to search.cpp

 private:
  Pattern() = default;
  std::unique_ptr<Code> code_;
  bool caseless_ = false;
  bool matchesEmpty_ = false;
  friend class Search;
};

// The columns a line's matches cover, for highlighting: each [begin, end) from the line's
// start, as showText gives them, over at most maxBytes of the line (bound it for a long
// line: the shown text is a copy). shown is scratch room.
struct ColumnSpan {
  size_t begin, end;
  bool operator==(const ColumnSpan&) const = default;
};
std::vector<ColumnSpan> matchColumns(std::string_view line, const Pattern& pattern,
                                     ShownText& shown, size_t maxBytes,
                                     const CellLooks& looks = {});

// One search from a line: forward looks at the line at from and every line after it,
// backward at every line before it (the pager passes the line after or before its top; an
// offset inside a line stands for that line).
// step() searches about budget bytes, then gives Running; the pager calls it between keys
// until Found (foundLine() the start of the first matching line met) or NotFound (the end
// of a text that has ended, or the start, was reached). Forward at the end of a text still
// coming, it gives Running and waitsForMore() until more has come. The search keeps offsets, not
// views of the bytes, so the document may take() between steps; a cut-short file ends it at
// the new end.
//
// Lines with no ESC and no BS are matched where they lie, many at once, with no copy; a line
// that holds either is matched on its shown text. A line longer than MAX_SLICE is matched on
// its bytes as they are, in windows that start where a partial match began, so that a match
// inside a 1 GiB line is found without a copy and without one long call.
class Search {
 public:
  enum class Direction { Forward, Backward };
  enum class Step { Running, Found, NotFound };
  // The bytes a slice looks at, whatever the budget: at least a few lines, at most a
  // window of a long line.
  static constexpr size_t MIN_SLICE = 4096;
  static constexpr size_t MAX_SLICE = 1024 * 1024;

  Search(const Document& document, const Pattern& pattern, size_t from, Direction direction);
  ~Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  Step step(size_t budget);
  struct State;  // where it stands inside a long line, known only to search.cpp
  size_t foundLine() const { return found_; }
  // The last step reached the end of what has come, and more may come.
  bool waitsForMore() const { return waiting_; }
  // Why a NotFound was not a plain "not found" (the pattern was too costly for a line), or
  // empty.
  const std::string& problem() const { return problem_; }
  Direction direction() const { return direction_; }
  // How far it has come, as a byte offset: for a progress note.
  size_t position() const { return position_; }

 private:
  class Matcher;  // one step's matching, known only to search.cpp
  // One slice of a step: its answer once it has one, or nothing to go on.
  std::optional<Step> longLineSlice(Matcher& matcher, size_t slice);
  std::optional<Step> forwardSlice(Matcher& matcher, size_t slice);
  std::optional<Step> backwardSlice(Matcher& matcher, size_t slice);
  // A slice looked at: an error PCRE2 gave, a line found, or the end reached.
  std::optional<Step> afterSlice(const Matcher& matcher, std::optional<size_t> line);
  // Forward at the end of what has come: NotFound, or Running while more may come.
  std::optional<Step> atTheEnd();

  const Document& document_;
  const Pattern& pattern_;
  Direction direction_;
  // Forward: the next line start to look at; backward: the end still to look before.
  size_t position_;
  size_t found_ = 0;
  bool waiting_ = false;
  std::string problem_;
  std::unique_ptr<State> state_;
};

}  // namespace orlimba::pager
