/*
 * Turns LESS, the words of ORLIMBA and the command line into one CommandLine, and builds the texts
 * a user sees about options and errors. parseCommandLine reads the three sources in that order, so
 * a later one goes over an earlier one. A single Reader fills the same CommandLine from both word
 * lists, so --linux in ORLIMBA also changes how the arguments are read. Help, version or a usage
 * error stops the reading at once; the checks that need the final mode run only when the reading
 * has come to its end.
 */
#include "entry/options/options.h"

#include <algorithm>

#include "shared/text/visible_text.h"

namespace orlimba::host {

namespace {

constexpr std::string_view PROGRAM = "orlimba";
// Starts with a blank because it is appended straight to a message or a quoted option; the command
// line passes an empty text in its place.
constexpr std::string_view IN_ORLIMBA = " in ORLIMBA";

// True for "--" alone as well, so both callers in Reader test for that word themselves.
bool isOption(std::string_view word) { return word.starts_with("--"); }

// Runs of blanks give no empty words, and there is no quoting: a value in ORLIMBA cannot hold a
// blank.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word grows
      // in it.
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no blank behind it to push it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Starts from a fresh CommandLine, so nothing read before the error survives in the result.
CommandLine usageError(std::string message) {
  CommandLine line;
  line.outcome = CommandLine::Outcome::UsageError;
  line.usageError = std::move(message);
  return line;
}

// The first option noted stays: after "--mouse", a later "-S" leaves the text alone.
void noteLinuxModeOption(std::string_view option, CommandLine& line) {
  if (line.linuxModeOption.empty()) line.linuxModeOption = quotedText(option);
}

// Applies one option; false when it is not one.
bool apply(std::string_view option, CommandLine& line) {
  if (option == "--linux") {
    line.linuxText = true;
  } else if (option == "--mouse") {
    line.mouse = true;
    noteLinuxModeOption(option, line);
  } else if (option == "--colours=terminal" || option == "--colours=pc") {
    // The later of two wins, and =pc notes itself too although it sets the default. Any other
    // value falls through to false and is then tried as one of less's options.
    line.terminalColours = option == "--colours=terminal";
    noteLinuxModeOption(option, line);
  } else if (option == "--help") {
    // Only the outcome is set here; Reader::option sees it through ends() and stops the reading.
    line.outcome = CommandLine::Outcome::Help;
  } else if (option == "--version") {
    line.outcome = CommandLine::Outcome::Version;
  } else {
    return false;
  }
  return true;
}

std::string unknownOption(std::string_view option, std::string_view where) {
  return "unknown option " + quotedText(option) + std::string(where);
}

// Reads ORLIMBA's words, then the command line's, into line, less's options over those LESS
// gave.
class Reader {
 public:
  explicit Reader(CommandLine& line) : line_(line) {}
  // False on a usage error, or where help or version end the reading.
  bool environment(const std::vector<std::string>& words);
  bool arguments(const std::vector<std::string>& words);

 private:
  // The option at words[at], and its value after it; false on a usage error or an end.
  // `where` names ORLIMBA in the messages.
  bool option(const std::vector<std::string>& words, size_t& at, std::string_view where);
  // line_ refers to the caller's CommandLine, so this assignment replaces the whole result;
  // returning false lets callers fail in one statement.
  bool failed(std::string message) {
    line_ = usageError(std::move(message));
    return false;
  }
  bool ends() const { return line_.outcome != CommandLine::Outcome::Run; }

  CommandLine& line_;
};

// The program's own options are tried first, since a word such as "--mouse" also has the form of a
// less option. On return `at` is at the last word used, and the caller's loop steps past it.
bool Reader::option(const std::vector<std::string>& words, size_t& at, std::string_view where) {
  const std::string& word = words[at];
  if (apply(word, line_)) return !ends();
  if (!looksLikePagerWord(word)) return failed(unknownOption(word, where));
  // Null at the last word, so applyPagerWord can tell that no value follows.
  const std::string* next = at + 1 < words.size() ? &words[at + 1] : nullptr;
  bool usedNext = false;
  std::string error;
  if (!applyPagerWord(word, next, line_.pager, usedNext, error))
    return failed(error + std::string(where));
  noteLinuxModeOption(word, line_);
  // With the words "-x" and "4", `at` moves to the "4" and the loop's own step goes beyond it, so
  // the value is never tested as an option or a name.
  if (usedNext) ++at;
  return true;
}

bool Reader::environment(const std::vector<std::string>& words) {
  for (size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--" || !(isOption(word) || looksLikePagerWord(word)))
      return failed(quotedText(word) + " in ORLIMBA is not an option");
    if (!option(words, at, IN_ORLIMBA)) return false;
  }
  // Added once, after ORLIMBA's words and before the command line can note an option; later it
  // would also mark options typed there.
  if (!line_.linuxModeOption.empty()) line_.linuxModeOption += IN_ORLIMBA;
  return true;
}

bool Reader::arguments(const std::vector<std::string>& words) {
  size_t at = 0;
  bool optionsEnded = false;
  // The PC's options, and the first name, end at the first argument without two dashes.
  for (; at < words.size() && isOption(words[at]); ++at) {
    if (words[at] == "--") {
      optionsEnded = true;
      ++at;
      break;
    }
    if (!option(words, at, "")) return false;
  }
  // Decided only now, as --linux may have come from ORLIMBA or from the loop above. In the PC mode
  // the rest is taken unread: in "-S --linux A", all three words are operands.
  if (!line_.linuxText) {
    line_.operands.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
    return true;
  }
  // The Linux mode reads less's way: options anywhere up to "--", "-" a name.
  for (; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && looksLikePagerWord(word)) {
      if (!option(words, at, "")) return false;
    } else {
      // Reached by plain names, by "-", and by everything after the first "--", a second "--"
      // included.
      line_.operands.push_back(word);
    }
  }
  return true;
}

}  // namespace

bool CommandLine::readsStandardInput() const {
  // "-" counts at any place among the names, and also after "--".
  return linuxText && std::find(linuxNames.begin(), linuxNames.end(), "-") != linuxNames.end();
}

std::string CommandLine::givenName() const {
  if (linuxText) return linuxNames.empty() ? std::string() : linuxNames.front();
  std::string name;
  // Operands are joined by single blanks: "MY" and "FILE" give "MY FILE".
  for (const std::string& operand : operands) name += (name.empty() ? "" : " ") + operand;
  return name;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::optional<std::string_view> environment, bool inputIsTerminal,
                             std::optional<std::string_view> less) {
  CommandLine line;
  // LESS first, which never fails (it ignores what it does not know), so that the others
  // go over it; its --mouse counts only with --linux.
  bool lessMouse = false;
  if (less) readLessVariable(*less, line.pager, lessMouse);
  Reader reader(line);
  // A false return leaves line holding the help, version or usage error outcome, so it is returned
  // as it is. "--mouse --help" therefore shows the help and never reaches the check for --linux.
  if (environment && !reader.environment(wordsOf(*environment))) return line;
  if (!reader.arguments(arguments)) return line;
  // The PC's viewer has no use for them: passed over, they would do nothing unasked.
  if (!line.linuxText && !line.linuxModeOption.empty())
    return usageError(line.linuxModeOption + " goes with --linux");
  if (!line.linuxText) return line;
  // Copied before "-" may be added, so operands keeps just what was typed.
  line.linuxNames = line.operands;
  if (line.linuxNames.empty() && !inputIsTerminal) line.linuxNames.push_back("-");
  // The file would be typed in raw mode, with no end that a key could give.
  if (line.readsStandardInput() && inputIsTerminal)
    return usageError("'-' reads standard input, which is a terminal");
  // Joined this late, --mouse in LESS is not noted as a Linux option and causes no usage error
  // without --linux.
  line.mouse = line.mouse || lessMouse;
  return line;
}

// Kept in step by hand with apply() and less's options; the 1000 for tabs repeats MAX_TAB_WIDTH.
std::string usageText() {
  return "Usage: orlimba [OPTION]... [--] FILENAME\n"
         "  or:  orlimba --linux [OPTION]... [--] [FILE]...\n"
         "Show a text file, or a private file, on the 80 by 25 text screen of a PC.\n"
         "\n"
         "  --linux    show each FILE as a Linux text, of any size, in the whole window, as\n"
         "             less does: the path as it stands, UTF-8, colours; '-', or no name\n"
         "             while standard input is not a terminal, reads standard input\n"
         "  --mouse    with --linux (without it a usage error): the mouse wheel scrolls\n"
         "             in every terminal (mouse reporting; selecting text needs Shift)\n"
         "  --colours=terminal  with --linux: the text in the terminal's own colours,\n"
         "             the bars in the PC's; --colours=pc (the default) the PC's window\n"
         "  --help     show this help and leave\n"
         "  --version  show the version and leave\n"
         "  --         end the options: what follows is the file name\n"
         "\n"
         "With --linux, less's options, anywhere before --, also from LESS:\n"
         "  -F, --quit-if-one-screen  write out a text that fits the window, and leave\n"
         "  -X, --no-init             no alternate screen: the window stays after q\n"
         "  -R, --RAW-CONTROL-CHARS   accepted: the text's colours are always shown\n"
         "  -r, --raw-control-chars   the same\n"
         "  -S, --chop-long-lines     chop long lines instead of wrapping them\n"
         "  -N, --LINE-NUMBERS        number the lines\n"
         "  -i, --ignore-case         smart case in searches (the default)\n"
         "  -I, --IGNORE-CASE         ignore case in searches, capitals and all\n"
         "  -K, --quit-on-intr        Ctrl-C quits, with status 2\n"
         "  -e, --quit-at-eof         quit at a move forward once the end is shown\n"
         "  -E, --QUIT-AT-EOF         quit as soon as the end is shown\n"
         "  -x, --tabs=N              tab stops every N columns (1 to 1000; 8)\n"
         "  +G, +N, +/PATTERN, +F     start at the end, at line N, at the pattern; follow\n"
         "  -+X                       option X back to its default\n"
         "\n"
         "Options are read from the environment variable ORLIMBA first (after LESS).\n"
         "Without --linux the name is taken as DOS took it: capitals, 8.3 names.\n"
         "Keys: Up, Down, PgUp, PgDn, Home, End; Esc leaves.\n"
         "With --linux also less's keys (q quits, / searches, h lists them all), read from\n"
         "the terminal; with standard output not a terminal, or a terminal that cannot\n"
         "address the cursor, the files are copied there unchanged.\n"
         "\n"
         "Exit status: 0 on Esc; 1 bad terminal, file not opened; 2 usage; else the error's.\n";
}

std::string usageErrorText(const CommandLine& line) {
  return std::string(PROGRAM) + ": " + line.usageError + "\nTry '" + std::string(PROGRAM) +
         " --help' for more information.\n";
}

std::string linuxModeHint(std::string_view name) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : visibleText(name)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return std::string(PROGRAM) + ": to open it as a Linux file: " + std::string(PROGRAM) +
         " --linux " + quoted + "\n";
}

std::string scriptLine(std::string_view name, std::string_view message) {
  std::string text(PROGRAM);
  text += ": ";
  // An empty name drops its colon too. The message is added as it stands; the name alone goes
  // through visibleText.
  if (!name.empty()) {
    text += visibleText(name);
    text += ": ";
  }
  text += message;
  text += '\n';
  return text;
}

}  // namespace orlimba::host
