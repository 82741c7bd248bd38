#include "entry/options/options.h"

#include "shared/text/visible_text.h"

namespace orlimba::host {

namespace {

constexpr std::string_view PROGRAM = "orlimba";

bool isOption(std::string_view word) { return word.starts_with("--"); }

std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

CommandLine usageError(std::string message) {
  CommandLine line;
  line.outcome = CommandLine::Outcome::UsageError;
  line.usageError = std::move(message);
  return line;
}

void noteLinuxModeOption(std::string_view option, CommandLine& line) {
  if (line.linuxModeOption.empty()) line.linuxModeOption = "'" + visibleText(option) + "'";
}

// Applies one option; false when it is not one.
bool apply(std::string_view option, CommandLine& line) {
  if (option == "--linux") {
    line.linuxText = true;
  } else if (option == "--mouse") {
    line.mouse = true;
    noteLinuxModeOption(option, line);
  } else if (option == "--colours=terminal" || option == "--colours=pc") {
    line.terminalColours = option == "--colours=terminal";
    noteLinuxModeOption(option, line);
  } else if (option == "--help") {
    line.outcome = CommandLine::Outcome::Help;
  } else if (option == "--version") {
    line.outcome = CommandLine::Outcome::Version;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string CommandLine::givenName() const {
  if (linuxText) return linuxName;
  std::string name;
  for (const std::string& operand : operands) name += (name.empty() ? "" : " ") + operand;
  return name;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::optional<std::string_view> environment, bool inputIsTerminal) {
  CommandLine line;
  if (environment) {
    for (const std::string& word : wordsOf(*environment)) {
      if (!isOption(word) || word == "--")
        return usageError("'" + visibleText(word) + "' in ORLIMBA is not an option");
      if (!apply(word, line))
        return usageError("unknown option '" + visibleText(word) + "' in ORLIMBA");
      if (line.outcome != CommandLine::Outcome::Run) return line;
    }
    if (!line.linuxModeOption.empty()) line.linuxModeOption += " in ORLIMBA";
  }
  size_t next = 0;
  for (; next < arguments.size() && isOption(arguments[next]); ++next) {
    const std::string& argument = arguments[next];
    if (argument == "--") {
      ++next;
      break;
    }
    if (!apply(argument, line)) return usageError("unknown option '" + visibleText(argument) + "'");
    if (line.outcome != CommandLine::Outcome::Run) return line;
  }
  line.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  // The PC's viewer has no use for them: passed over, they would do nothing unasked.
  if (!line.linuxText && !line.linuxModeOption.empty())
    return usageError(line.linuxModeOption + " goes with --linux");

  if (line.linuxText) {
    if (line.operands.size() > 1) return usageError("--linux takes one file name");
    if (!line.operands.empty()) {
      line.linuxName = line.operands.front();
    } else if (!inputIsTerminal) {
      line.linuxName = "-";
    }
    // The file would be typed in raw mode, with no end that a key could give.
    if (line.linuxName == "-" && inputIsTerminal)
      return usageError("'-' reads standard input, which is a terminal");
  }
  return line;
}

std::string usageText() {
  return "Usage: orlimba [OPTION]... [--] FILENAME\n"
         "Show a text file, or a private file, on the 80 by 25 text screen of a PC.\n"
         "\n"
         "  --linux    show FILENAME as a Linux text, of any size, in the whole window:\n"
         "             the path as it stands, UTF-8, colours; '-', or no name while\n"
         "             standard input is not a terminal, reads standard input\n"
         "  --mouse    with --linux (without it a usage error): the mouse wheel scrolls\n"
         "             in every terminal (mouse reporting; selecting text needs Shift)\n"
         "  --colours=terminal  with --linux: the text in the terminal's own colours,\n"
         "             the bars in the PC's; --colours=pc (the default) the PC's window\n"
         "  --help     show this help and leave\n"
         "  --version  show the version and leave\n"
         "  --         end the options: what follows is the file name\n"
         "\n"
         "Options are read from the environment variable ORLIMBA first.\n"
         "Without --linux the name is taken as DOS took it: capitals, 8.3 names.\n"
         "Keys: Up, Down, PgUp, PgDn, Home, End; Esc leaves.\n"
         "With --linux also less's keys (q quits, / searches, h lists them all), and with\n"
         "standard output not a terminal the file is copied there unchanged.\n"
         "\n"
         "Exit status: 0 on Esc, 1 bad terminal, 2 usage error, else the error's number.\n";
}

std::string usageErrorText(const CommandLine& line) {
  return std::string(PROGRAM) + ": " + line.usageError + "\nTry '" + std::string(PROGRAM) +
         " --help' for more information.\n";
}

std::string linuxModeHint(std::string_view name) {
  std::string quoted = "'";
  for (char c : visibleText(name)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return std::string(PROGRAM) + ": to open it as a Linux file: " + std::string(PROGRAM) +
         " --linux " + quoted + "\n";
}

std::string scriptLine(std::string_view name, std::string_view message) {
  std::string text(PROGRAM);
  text += ": ";
  if (!name.empty()) {
    text += visibleText(name);
    text += ": ";
  }
  text += message;
  text += '\n';
  return text;
}

}  // namespace orlimba::host
