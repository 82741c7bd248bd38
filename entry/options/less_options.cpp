#include "entry/options/less_options.h"

#include <algorithm>
#include <array>

#include "shared/text/visible_text.h"

namespace orlimba::host {

namespace {

using AtEnd = PagerOptions::AtEnd;

// A letter with no value: on sets what it means, off (-+) gives the default back.
struct Flag {
  char letter;
  std::string_view name;
  void (*set)(PagerOptions&, bool on);
};

// -R and -r: the text's SGR colours are read whatever is asked.
constexpr std::array FLAGS = {
    Flag{'F', "quit-if-one-screen", [](PagerOptions& o, bool on) { o.quitIfOneScreen = on; }},
    Flag{'X', "no-init", [](PagerOptions& o, bool on) { o.noInit = on; }},
    Flag{'R', "RAW-CONTROL-CHARS", [](PagerOptions&, bool) {}},
    Flag{'r', "raw-control-chars", [](PagerOptions&, bool) {}},
    Flag{'S', "chop-long-lines", [](PagerOptions& o, bool on) { o.chopLongLines = on; }},
    Flag{'N', "LINE-NUMBERS", [](PagerOptions& o, bool on) { o.lineNumbers = on; }},
    Flag{'i', "ignore-case", [](PagerOptions& o, bool) { o.ignoreCase = false; }},
    Flag{'I', "IGNORE-CASE", [](PagerOptions& o, bool on) { o.ignoreCase = on; }},
    Flag{'K', "quit-on-intr", [](PagerOptions& o, bool on) { o.quitOnInterrupt = on; }},
    Flag{'e', "quit-at-eof",
         [](PagerOptions& o, bool on) { o.atEnd = on ? AtEnd::QuitSecondTime : AtEnd::Stay; }},
    Flag{'E', "QUIT-AT-EOF",
         [](PagerOptions& o, bool on) { o.atEnd = on ? AtEnd::QuitFirstTime : AtEnd::Stay; }},
};

constexpr char TABS_LETTER = 'x';
constexpr std::string_view TABS_NAME = "tabs";
// less's letters that this viewer does not know but that take a value, passed over with it
// in LESS: a number, or a string.
constexpr std::string_view NUMBER_LETTERS = "bhjyz#";
constexpr std::string_view STRING_LETTERS = "DkoOpPtT\"";

const Flag* flagOf(char letter) {
  const auto* found = std::find_if(FLAGS.begin(), FLAGS.end(),
                                   [letter](const Flag& f) { return f.letter == letter; });
  return found == FLAGS.end() ? nullptr : found;
}

const Flag* flagNamed(std::string_view name) {
  const auto* found =
      std::find_if(FLAGS.begin(), FLAGS.end(), [name](const Flag& f) { return f.name == name; });
  return found == FLAGS.end() ? nullptr : found;
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool tabWidthOf(std::string_view text, int& width) {
  if (!allDigits(text) || text.size() > 4) return false;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  if (value < 1 || value > MAX_TAB_WIDTH) return false;
  width = value;
  return true;
}

// +CMD's keys: +120 is line 120, and a search ends as Enter ends it at the prompt.
std::string keysOfCommand(std::string_view text) {
  std::string keys(text);
  if (allDigits(text)) keys += 'g';
  if (text.front() == '/' || text.front() == '?') keys += '\r';
  return keys;
}

std::string unknown(std::string_view option) { return "unknown option " + quotedText(option); }

// The reading of one word, with what it may take from the next.
struct WordReader {
  const std::string* next;
  PagerOptions& options;
  bool& usedNext;
  std::string& error;

  // The value of an option that takes one: what is left of the word, else the next word.
  std::string_view valueAfter(std::string_view rest) {
    if (!rest.empty() || !next) return rest;
    usedNext = true;
    return *next;
  }
  bool refuse(std::string message) {
    error = std::move(message);
    return false;
  }
  bool tabs(std::string_view value, std::string_view option) {
    if (tabWidthOf(value, options.tabWidth)) return true;
    return refuse(quotedText(option) + " takes a tab width of 1 to " +
                  std::to_string(MAX_TAB_WIDTH));
  }
  bool letters(std::string_view word, bool reset);
  bool longName(std::string_view word);
  // The command of +CMD, never empty.
  bool command(std::string_view command);
};

bool WordReader::letters(std::string_view word, bool reset) {
  for (size_t i = 0; i < word.size(); ++i) {
    const char letter = word[i];
    if (const Flag* flag = flagOf(letter)) {
      flag->set(options, !reset);
    } else if (letter == TABS_LETTER && reset) {
      options.tabWidth = PagerOptions{}.tabWidth;
    } else if (letter == TABS_LETTER) {
      return tabs(valueAfter(word.substr(i + 1)), std::string("-") + TABS_LETTER);
    } else {
      return refuse(unknown(std::string("-") + letter));
    }
  }
  return true;
}

bool WordReader::longName(std::string_view word) {
  const size_t equals = word.find('=');
  const std::string_view name =
      word.substr(2, equals == std::string_view::npos ? equals : equals - 2);
  if (name == TABS_NAME) {
    const std::string_view value =
        equals == std::string_view::npos ? valueAfter({}) : word.substr(equals + 1);
    return tabs(value, word.substr(0, equals));
  }
  const Flag* flag = flagNamed(name);
  if (!flag || equals != std::string_view::npos) return refuse(unknown(word));
  flag->set(options, true);
  return true;
}

bool WordReader::command(std::string_view text) {
  options.startKeys = keysOfCommand(text);
  return true;
}

// LESS read as less reads it: one string of letters, each word's dash optional, a string
// value running to the next '$', a number to the first character that is no digit.
class LessReader {
 public:
  LessReader(std::string_view text, PagerOptions& options, bool& mouse)
      : text_(text), options_(options), mouse_(mouse) {}
  void read();

 private:
  bool blank(size_t i) const { return text_[i] == ' ' || text_[i] == '\t'; }
  void skipBlanks() {
    while (at_ < text_.size() && blank(at_)) ++at_;
  }
  // A string value: to the next '$' (passed over) or the end.
  std::string_view stringValue() {
    const size_t end = std::min(text_.find('$', at_), text_.size());
    const std::string_view value = text_.substr(at_, end - at_);
    at_ = std::min(end + 1, text_.size());
    return value;
  }
  // A number value: blanks first, then digits, dots and commas (a list of tab stops).
  std::string_view numberValue() {
    skipBlanks();
    const size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view("0123456789.,").find(text_[at_]) != std::string_view::npos)
      ++at_;
    return text_.substr(start, at_ - start);
  }
  void longOption();
  void letter(char c, bool reset);

  std::string_view text_;
  PagerOptions& options_;
  bool& mouse_;
  size_t at_ = 0;
};

void LessReader::read() {
  while (at_ < text_.size()) {
    if (blank(at_)) {
      ++at_;
    } else if (text_.substr(at_, 2) == "--") {
      at_ += 2;
      longOption();
    } else if (text_.substr(at_, 2) == "-+") {
      at_ += 2;
      while (at_ < text_.size() && !blank(at_)) letter(text_[at_++], true);
    } else if (text_[at_] == '-') {
      ++at_;
    } else {
      letter(text_[at_++], false);
    }
  }
}

void LessReader::longOption() {
  size_t end = at_;
  while (end < text_.size() && !blank(end)) ++end;
  const std::string_view word = text_.substr(at_, end - at_);
  at_ = end;
  const size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  if (name == "mouse") mouse_ = true;
  if (name == TABS_NAME && equals != std::string_view::npos) {
    int width = 0;
    if (tabWidthOf(word.substr(equals + 1), width)) options_.tabWidth = width;
  }
  if (const Flag* flag = flagNamed(name); flag && equals == std::string_view::npos)
    flag->set(options_, true);
}

void LessReader::letter(char c, bool reset) {
  if (const Flag* flag = flagOf(c)) {
    flag->set(options_, !reset);
  } else if (c == TABS_LETTER) {
    // A list of stops: its first is the width.
    const std::string_view value = numberValue();
    int width = 0;
    if (reset) {
      options_.tabWidth = PagerOptions{}.tabWidth;
    } else if (tabWidthOf(value.substr(0, value.find(',')), width)) {
      options_.tabWidth = width;
    }
  } else if (c == '+') {
    const std::string_view command = stringValue();
    if (!command.empty()) options_.startKeys = keysOfCommand(command);
  } else if (NUMBER_LETTERS.find(c) != std::string_view::npos) {
    numberValue();
  } else if (STRING_LETTERS.find(c) != std::string_view::npos) {
    stringValue();
  }
}

}  // namespace

void readLessVariable(std::string_view text, PagerOptions& options, bool& mouse) {
  LessReader(text, options, mouse).read();
}

bool looksLikePagerWord(std::string_view word) {
  if (word.starts_with("--")) return word.size() > 2;
  return word.size() > 1 && (word.front() == '-' || word.front() == '+');
}

bool applyPagerWord(std::string_view word, const std::string* next, PagerOptions& options,
                    bool& usedNext, std::string& error) {
  usedNext = false;
  WordReader reader{next, options, usedNext, error};
  if (!looksLikePagerWord(word)) return reader.refuse(unknown(word));
  if (word.starts_with("--")) return reader.longName(word);
  if (word.front() == '+') return reader.command(word.substr(1));
  if (word.starts_with("-+")) return reader.letters(word.substr(2), true);
  return reader.letters(word.substr(1), false);
}

}  // namespace orlimba::host
