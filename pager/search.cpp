#include "pager/search.h"

#include <locale.h>
#include <pcre2.h>
#include <wctype.h>

#include <algorithm>

#include "pager/line_cells.h"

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
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       options, match, context);
  }
  Match found() const {
    const PCRE2_SIZE* pair = pcre2_get_ovector_pointer(match);
    return {pair[0], pair[1]};
  }
};

namespace {

// The length of the UTF-8 character at i, or 1 where the bytes are not one.
size_t characterLength(std::string_view s, size_t i) {
  const auto lead = static_cast<uint8_t>(s[i]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  if (i + length > s.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Smart case: any capital letter, in any script, makes the pattern match case as written.
bool hasCapital(std::string_view pattern) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  for (size_t i = 0; i < pattern.size();) {
    const size_t length = characterLength(pattern, i);
    const auto lead = static_cast<uint8_t>(pattern[i]);
    if (lead >= 'A' && lead <= 'Z') return true;
    if (length > 1 && utf8) {
      char32_t ch = lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) ch = (ch << 6) | (pattern[i + k] & 0x3F);
      if (iswupper_l(static_cast<wint_t>(ch), utf8)) return true;
    }
    i += length;
  }
  return false;
}

bool holdsLineEnd(std::string_view bytes) {
  return bytes.find_first_of("\r\n") != std::string_view::npos;
}

constexpr size_t MIN_SLICE = 4096;

}  // namespace

Pattern::~Pattern() = default;

std::unique_ptr<Pattern> Pattern::compile(std::string_view text, std::string& error) {
  std::unique_ptr<Pattern> pattern(new Pattern);
  pattern->caseless_ = !hasCapital(text);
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
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(code_error, message, sizeof message) < 0) message[0] = 0;
    error = reinterpret_cast<const char*>(message);
    error += " at " + std::to_string(at);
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

// Where a search stands inside one line too long for a slice: matched in windows of the
// line, each from where the last one's partial match began.
struct Search::State {
  bool inLongLine = false;
  size_t lineStart = 0;
  size_t windowFrom = 0;  // offsets from lineStart
  size_t windowEnd = 0;
  bool sawMatch = false;  // backward: a match in a stretch, the last in lastMatchLine
  size_t lastMatchLine = 0;
  ShownText shown;
};

Search::Search(const Document& document, const Pattern& pattern, size_t from, Direction direction)
    : document_(document),
      pattern_(pattern),
      direction_(direction),
      position_(from),
      state_(std::make_unique<State>()) {}

Search::~Search() = default;

namespace {

enum class LineResult { Match, NoMatch, Error };

}  // namespace

Search::Step Search::step(size_t budget) {
  const Pattern::Code& code = *pattern_.code_;
  State& state = *state_;
  const std::string_view bytes = document_.bytes();
  size_t spent = 0;
  const size_t slice = std::clamp(budget, MIN_SLICE, MAX_SLICE);
  const auto failed = [&](int result) {
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(result, message, sizeof message) < 0) message[0] = 0;
    problem_ = "search stopped: ";
    problem_ += reinterpret_cast<const char*>(message);
    return Step::NotFound;
  };

  // One line on its own: matched where it lies when it has no ESC and no BS (or is too
  // long to copy), else on its shown text.
  const auto matchLine = [&](size_t start, int& error) {
    bool cut = false;
    const std::string_view line = document_.linePrefix(start, MAX_SLICE, &cut);
    std::string_view subject = line;
    if (!cut && !plainText(line)) {
      showText(line, state.shown, false);
      subject = state.shown.text;
    } else if (cut) {
      subject = document_.lineAt(start);
    }
    spent += line.size() + 1;
    const int result = code.run(subject, 0, 0);
    if (result >= 0) return true;
    if (result != PCRE2_ERROR_NOMATCH) error = result;
    return false;
  };

  // The first line in [a, b) (whole lines) with a match, at or after a.
  const auto firstIn = [&](size_t a, size_t b, int& error) -> std::optional<size_t> {
    const std::string_view region = bytes.substr(a, b - a);
    if (!plainText(region)) {
      for (std::optional<size_t> at = a; at && *at < b; at = document_.nextLineStart(*at)) {
        if (matchLine(*at, error)) return *at;
        if (error) return std::nullopt;
      }
      return std::nullopt;
    }
    spent += region.size();
    size_t from = 0;
    while (from <= region.size()) {
      const int result = code.run(region, from, 0);
      if (result < 0) {
        if (result != PCRE2_ERROR_NOMATCH) error = result;
        return std::nullopt;
      }
      const Pattern::Match m = code.found();
      const size_t line = document_.lineStartBefore(a + m.begin);
      if (line < a || (line >= b && b < bytes.size())) return std::nullopt;
      // A match across a line end is not one; the line alone may still hold one.
      if (!holdsLineEnd(region.substr(m.begin, m.end - m.begin))) return line;
      if (matchLine(line, error)) return line;
      if (error) return std::nullopt;
      const std::optional<size_t> next = document_.nextLineStart(line);
      if (!next || *next >= b) return std::nullopt;
      from = *next - a;
    }
    return std::nullopt;
  };

  // The long line at state.lineStart, a window at a time: Match, NoMatch (all of it seen),
  // or nothing yet.
  const auto longLineStep = [&](int& error) -> std::optional<bool> {
    const size_t start = state.lineStart;
    if (start >= bytes.size()) return false;
    const size_t windowEnd = std::min(bytes.size() - start, state.windowEnd);
    // Whether the line ends within the window.
    const std::string_view window =
        bytes.substr(start + state.windowFrom, windowEnd - state.windowFrom);
    const size_t endAt = window.find_first_of("\r\n");
    const bool last = endAt != std::string_view::npos || start + windowEnd >= bytes.size();
    const size_t length = endAt != std::string_view::npos ? state.windowFrom + endAt : windowEnd;
    spent += length - state.windowFrom;
    const int result =
        code.run(bytes.substr(start, length), state.windowFrom, last ? 0 : PCRE2_PARTIAL_HARD);
    if (result >= 0) return true;
    if (last && result == PCRE2_ERROR_NOMATCH) return false;
    if (result == PCRE2_ERROR_PARTIAL) {
      state.windowFrom = code.found().begin;
    } else if (result == PCRE2_ERROR_NOMATCH) {
      state.windowFrom = length;
    } else {
      error = result;
      return false;
    }
    state.windowEnd = windowEnd + slice;
    return std::nullopt;
  };
  const auto enterLongLine = [&](size_t start) {
    state.inLongLine = true;
    state.lineStart = start;
    state.windowFrom = 0;
    state.windowEnd = slice;
  };

  while (spent < budget) {
    int error = 0;
    const size_t size = bytes.size();
    if (state.inLongLine) {
      const std::optional<bool> seen = longLineStep(error);
      if (error) return failed(error);
      if (!seen) continue;
      state.inLongLine = false;
      if (*seen) {
        found_ = state.lineStart;
        return Step::Found;
      }
      if (direction_ == Direction::Forward) {
        const std::optional<size_t> next = document_.nextLineStart(state.lineStart);
        if (!next) return Step::NotFound;
        position_ = *next;
      } else {
        position_ = state.lineStart;
      }
      continue;
    }

    if (direction_ == Direction::Forward) {
      if (position_ > 0 && position_ >= size) return Step::NotFound;
      size_t end = size;
      if (position_ + slice < size) {
        end = document_.lineStartBefore(position_ + slice);
        if (end <= position_) {
          enterLongLine(position_);
          continue;
        }
      }
      const std::optional<size_t> line = firstIn(position_, end, error);
      if (error) return failed(error);
      if (line) {
        found_ = *line;
        return Step::Found;
      }
      if (end >= size) return Step::NotFound;
      position_ = end;
    } else {
      position_ = std::min(position_, size);
      if (position_ == 0) return Step::NotFound;
      const size_t last = document_.lineStartBefore(position_ - 1);
      size_t begin = 0;
      if (position_ > slice) {
        begin = document_.lineStartBefore(position_ - slice);
        if (begin < position_ - slice) begin = document_.nextLineStart(begin).value_or(position_);
      }
      if (begin > last) {  // the line before position_ is longer than a slice
        enterLongLine(last);
        continue;
      }
      // The last line in [begin, position_) with a match.
      std::optional<size_t> lastFound;
      for (size_t from = begin; from < position_;) {
        const std::optional<size_t> line = firstIn(from, position_, error);
        if (error) return failed(error);
        if (!line) break;
        lastFound = line;
        const std::optional<size_t> next = document_.nextLineStart(*line);
        if (!next) break;
        from = *next;
      }
      if (lastFound) {
        found_ = *lastFound;
        return Step::Found;
      }
      position_ = begin;
    }
  }
  return Step::Running;
}

}  // namespace orlimba::pager
