#include "linux_viewer/search.h"

#include <pcre2.h>
#include <wctype.h>

#include <algorithm>

#include "shared/text/utf8.h"

namespace orlimba::pager {

struct Pattern::Code {
  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;

  ~Code() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(match);
    pcre2_code_free(code);
  }
  // PCRE2's result: >= 0 a match, PCRE2_ERROR_NOMATCH, PCRE2_ERROR_PARTIAL or an error.
  int run(std::string_view subject, size_t from, uint32_t options) const {
    // An empty source's bytes may have no address, which PCRE2 refuses.
    if (subject.data() == nullptr) subject = "";
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       options, match, context);
  }
  Match found() const {
    const PCRE2_SIZE* pair = pcre2_get_ovector_pointer(match);
    return {pair[0], pair[1]};
  }
};

namespace {

std::string pcre2Message(int code) {
  PCRE2_UCHAR message[256];
  if (pcre2_get_error_message(code, message, sizeof message) < 0)
    return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(message);
}

// The length of the character at i, 1 where the bytes are not UTF-8.
size_t characterLength(std::string_view s, size_t i) {
  const size_t length = text::decodeUtf8(s, i).length;
  return length > 0 ? length : 1;
}

// Smart case: any capital letter, in any script, makes the pattern match case as written.
bool hasCapital(std::string_view pattern) {
  const locale_t utf8 = text::utf8Locale();
  for (size_t i = 0; i < pattern.size(); i += characterLength(pattern, i)) {
    const text::Decoded d = text::decodeUtf8(pattern, i);
    if (d.ch >= U'A' && d.ch <= U'Z') return true;
    if (d.length > 1 && utf8 && iswupper_l(static_cast<wint_t>(d.ch), utf8)) return true;
  }
  return false;
}

}  // namespace

Pattern::~Pattern() = default;

std::unique_ptr<Pattern> Pattern::compile(std::string_view text, std::string& error,
                                          bool ignoreCase) {
  std::unique_ptr<Pattern> pattern(new Pattern);
  pattern->caseless_ = ignoreCase || !hasCapital(text);
  auto code = std::make_unique<Code>();
  pcre2_compile_context* compiling = pcre2_compile_context_create(nullptr);
  if (!compiling) {
    error = "out of memory";
    return nullptr;
  }
  // Lines end as the document's do, so that ^ and $ keep to one line in a stretch of many.
  pcre2_set_newline(compiling, PCRE2_NEWLINE_ANYCRLF);
  int code_error = 0;
  PCRE2_SIZE at = 0;
  const uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_MULTILINE |
                           (pattern->caseless_ ? PCRE2_CASELESS : 0);
  code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options,
                             &code_error, &at, compiling);
  pcre2_compile_context_free(compiling);
  if (!code->code) {
    error = pcre2Message(code_error) + " at " + std::to_string(at);
    return nullptr;
  }
  // Without JIT (a system that forbids it) the interpreter matches the same, slower.
  pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
  code->match = pcre2_match_data_create(1, nullptr);
  code->context = pcre2_match_context_create(nullptr);
  code->stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
  if (!code->match || !code->context) {
    error = "out of memory";
    return nullptr;
  }
  if (code->stack) pcre2_jit_stack_assign(code->context, nullptr, code->stack);
  pattern->code_ = std::move(code);
  pattern->matchesEmpty_ = pattern->code_->run({}, 0, 0) >= 0;
  return pattern;
}

std::optional<Pattern::Match> Pattern::find(std::string_view subject, size_t from) const {
  if (from > subject.size()) return std::nullopt;
  if (code_->run(subject, from, 0) < 0) return std::nullopt;
  return code_->found();
}

std::vector<Pattern::Match> Pattern::findAll(std::string_view text, size_t limit) const {
  std::vector<Match> all;
  size_t from = 0;
  while (from <= text.size() && all.size() < limit) {
    const std::optional<Match> m = find(text, from);
    if (!m) break;
    if (m->end > m->begin) {
      all.push_back(*m);
      from = m->end;
    } else {  // an empty match: on past one character
      if (m->begin >= text.size()) break;
      from = m->begin + characterLength(text, m->begin);
    }
  }
  return all;
}

// One step's matching: what it has cost so far in bytes, and the first error PCRE2 gave.
class Search::Matcher {
 public:
  Matcher(const Document& document, const Pattern::Code& code, ShownText& shown)
      : document_(document), code_(code), shown_(shown), bytes_(document.bytes()) {}

  size_t spent = 0;
  int error = 0;

  // One line on its own: where it lies when it has no ESC and no BS, else its shown text.
  bool matchLine(size_t start) {
    bool cut = false;
    const std::string_view line = document_.linePrefix(start, Search::MAX_SLICE, &cut);
    std::string_view subject = line;
    if (cut) {
      subject = document_.lineAt(start);
    } else if (!plainText(line)) {
      showText(line, shown_, false);
      subject = shown_.text;
    }
    spent += line.size() + 1;
    return matched(code_.run(subject, 0, 0));
  }

  // The first line in [a, b), whole lines, that holds a match.
  std::optional<size_t> firstIn(size_t a, size_t b) {
    const std::string_view region = bytes_.substr(a, b - a);
    if (!plainText(region)) {
      for (std::optional<size_t> at = a; at && *at < b && !error;
           at = document_.nextLineStart(*at)) {
        if (matchLine(*at)) return at;
      }
      return std::nullopt;
    }
    // Many lines in one call. A match found so is matched again on its line alone: one
    // across a line end, or one that looked back into the line before, is not one, though
    // the line may still hold another.
    spent += region.size();
    for (size_t from = 0; from <= region.size();) {
      if (!matched(code_.run(region, from, 0))) return std::nullopt;
      const size_t line = document_.lineStartBefore(a + code_.found().begin);
      if (line < a || (line >= b && b < bytes_.size())) return std::nullopt;
      if (matchLine(line)) return line;
      const std::optional<size_t> next = document_.nextLineStart(line);
      if (error || !next || *next >= b) return std::nullopt;
      from = *next - a;
    }
    return std::nullopt;
  }

  // The last line in [a, b), whole lines, that holds a match.
  std::optional<size_t> lastIn(size_t a, size_t b) {
    std::optional<size_t> last;
    for (std::optional<size_t> from = a; from && *from < b;) {
      const std::optional<size_t> line = firstIn(*from, b);
      if (!line) break;
      last = line;
      from = document_.nextLineStart(*line);
    }
    return last;
  }

  // The next window of a line too long for one slice (see Search::State): true or false
  // once the line is decided, nothing while it is not.
  std::optional<bool> longLineWindow(State& state, size_t slice);

 private:
  bool matched(int result) {
    if (result >= 0) return true;
    if (result != PCRE2_ERROR_NOMATCH && result != PCRE2_ERROR_PARTIAL && error == 0) {
      error = result;
    }
    return false;
  }

  const Document& document_;
  const Pattern::Code& code_;
  ShownText& shown_;
  std::string_view bytes_;
};

std::vector<ColumnSpan> matchColumns(std::string_view line, const Pattern& pattern,
                                     ShownText& shown, size_t maxBytes, const CellLooks& looks) {
  showText(line, shown, true, maxBytes, looks);
  std::vector<ColumnSpan> spans;
  for (const Pattern::Match& m : pattern.findAll(shown.text)) {
    spans.push_back({shown.columns[m.begin], shown.columns[m.end]});
  }
  return spans;
}

// Where a search stands inside one line too long for a slice: matched in windows of the
// line, each from where the last one's partial match began.
struct Search::State {
  bool inLongLine = false;
  size_t lineStart = 0;
  size_t windowFrom = 0;  // offsets from lineStart
  size_t windowEnd = 0;
  ShownText shown;

  void enterLongLine(size_t start, size_t slice) {
    inLongLine = true;
    lineStart = start;
    windowFrom = 0;
    windowEnd = slice;
  }
};

std::optional<bool> Search::Matcher::longLineWindow(State& state, size_t slice) {
  const size_t start = state.lineStart;
  if (start >= bytes_.size()) return false;
  const size_t windowEnd = std::min(bytes_.size() - start, state.windowEnd);
  const std::string_view window =
      bytes_.substr(start + state.windowFrom, windowEnd - state.windowFrom);
  // The line's end, if it is in this window, makes this window the last.
  const size_t endAt = std::min(window.find('\n'), window.find('\r'));
  const bool last = endAt != std::string_view::npos || start + windowEnd >= bytes_.size();
  const size_t length = endAt != std::string_view::npos ? state.windowFrom + endAt : windowEnd;
  spent += length - state.windowFrom;
  // The subject starts at the line's start, so that ^ and a look back see what they would.
  const int result =
      code_.run(bytes_.substr(start, length), state.windowFrom, last ? 0 : PCRE2_PARTIAL_HARD);
  if (matched(result)) return true;
  if (last || error) return false;
  state.windowFrom = result == PCRE2_ERROR_PARTIAL ? code_.found().begin : length;
  state.windowEnd = windowEnd + slice;
  return std::nullopt;
}

Search::Search(const Document& document, const Pattern& pattern, size_t from, Direction direction)
    : document_(document),
      pattern_(pattern),
      direction_(direction),
      position_(from < document.size() ? document.lineStartBefore(from) : from),
      state_(std::make_unique<State>()) {}

Search::~Search() = default;

Search::Step Search::step(size_t budget) {
  State& state = *state_;
  waiting_ = false;
  Matcher matcher(document_, *pattern_.code_, state.shown);
  const size_t slice = std::clamp(budget, MIN_SLICE, MAX_SLICE);
  while (matcher.spent < budget) {
    const std::optional<Step> answer = state.inLongLine ? longLineSlice(matcher, slice)
                                       : direction_ == Direction::Forward
                                           ? forwardSlice(matcher, slice)
                                           : backwardSlice(matcher, slice);
    if (answer) return *answer;
  }
  return Step::Running;
}

std::optional<Search::Step> Search::longLineSlice(Matcher& matcher, size_t slice) {
  State& state = *state_;
  const std::optional<bool> seen = matcher.longLineWindow(state, slice);
  if (!seen && !matcher.error) return std::nullopt;
  state.inLongLine = false;
  if (seen && *seen) {
    found_ = state.lineStart;
    return Step::Found;
  }
  if (direction_ == Direction::Forward) {
    position_ = document_.nextLineStart(state.lineStart).value_or(document_.size());
  } else {
    position_ = state.lineStart;
  }
  return afterSlice(matcher, std::nullopt);
}

std::optional<Search::Step> Search::forwardSlice(Matcher& matcher, size_t slice) {
  // The lines from position_ that end within a slice, or the one long line there.
  const size_t size = document_.size();
  if (position_ > 0 && position_ >= size) return atTheEnd();
  size_t end = size;
  if (position_ + slice < size) {
    end = document_.lineStartBefore(position_ + slice);
    if (end <= position_) {
      state_->enterLongLine(position_, slice);
      return std::nullopt;
    }
  }
  const std::optional<size_t> line = matcher.firstIn(position_, end);
  position_ = end;
  return afterSlice(matcher, line);
}

std::optional<Search::Step> Search::backwardSlice(Matcher& matcher, size_t slice) {
  // The lines before position_ that start within a slice of it, or the one long line.
  position_ = std::min(position_, document_.size());
  if (position_ == 0) return Step::NotFound;
  const size_t last = document_.lineStartBefore(position_ - 1);
  size_t begin = 0;
  if (position_ > slice) {
    begin = document_.lineStartBefore(position_ - slice);
    if (begin < position_ - slice) begin = document_.nextLineStart(begin).value_or(position_);
  }
  if (begin > last) {
    state_->enterLongLine(last, slice);
    return std::nullopt;
  }
  const std::optional<size_t> line = matcher.lastIn(begin, position_);
  position_ = begin;
  return afterSlice(matcher, line);
}

std::optional<Search::Step> Search::afterSlice(const Matcher& matcher, std::optional<size_t> line) {
  if (matcher.error) {
    problem_ = "search stopped: " + pcre2Message(matcher.error);
    return Step::NotFound;
  }
  if (line) {
    found_ = *line;
    return Step::Found;
  }
  if (direction_ == Direction::Backward) {
    if (position_ == 0) return Step::NotFound;
  } else if (position_ >= document_.size()) {
    return atTheEnd();
  }
  return std::nullopt;
}

std::optional<Search::Step> Search::atTheEnd() {
  if (document_.ended()) return Step::NotFound;
  // The last line may still grow: it is looked at again, whole, once more has come.
  position_ = document_.lastLineStart();
  waiting_ = true;
  return Step::Running;
}

}  // namespace orlimba::pager
