// The front door: command lines and ORLIMBA values to what the program does, and the line
// that scripts read on standard error.

#include "entry/options/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orlimba::host {
namespace {

using Outcome = CommandLine::Outcome;

struct Case {
  std::string what;
  std::vector<std::string> arguments;
  std::optional<std::string> environment;  // ORLIMBA; nothing: not set
  bool inputIsTerminal;
  Outcome outcome;
  bool linuxText;
  std::vector<std::string> operands;
  std::string linuxName;
  std::string usageError;  // a part of the message
};

TEST(CommandLineOptions, ATableOfCommandLines) {
  const std::vector<Case> cases = {
      {"a name alone is the command tail",
       {"notes.txt"},
       {},
       true,
       Outcome::Run,
       false,
       {"notes.txt"},
       "",
       ""},
      {"every argument after the name stays, as DOS joins them",
       {"a", "--linux", "b"},
       {},
       true,
       Outcome::Run,
       false,
       {"a", "--linux", "b"},
       "",
       ""},
      {"leading blanks and capitals are the tail's",
       {"  Notes.TXT"},
       {},
       true,
       Outcome::Run,
       false,
       {"  Notes.TXT"},
       "",
       ""},
      {"no arguments", {}, {}, true, Outcome::Run, false, {}, "", ""},
      {"a lone dash is a name", {"-"}, {}, true, Outcome::Run, false, {"-"}, "", ""},
      {"one dash then a word is a name",
       {"-help"},
       {},
       true,
       Outcome::Run,
       false,
       {"-help"},
       "",
       ""},
      {"-- ends the options", {"--", "--help"}, {}, true, Outcome::Run, false, {"--help"}, "", ""},
      {"only the first -- ends them",
       {"--", "--", "x"},
       {},
       true,
       Outcome::Run,
       false,
       {"--", "x"},
       "",
       ""},
      {"a name that begins with -- through ./",
       {"./--notes.txt"},
       {},
       true,
       Outcome::Run,
       false,
       {"./--notes.txt"},
       "",
       ""},
      {"--help", {"--help"}, {}, true, Outcome::Help, false, {}, "", ""},
      {"--help ends the reading where it stands",
       {"--help", "--bogus"},
       {},
       true,
       Outcome::Help,
       false,
       {},
       "",
       ""},
      {"--version", {"--version", "x"}, {}, true, Outcome::Version, false, {}, "", ""},
      {"an unknown option",
       {"--bogus", "x"},
       {},
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "unknown option '--bogus'"},
      {"no abbreviations",
       {"--lin", "x"},
       {},
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "unknown option '--lin'"},
      {"no values",
       {"--linux=yes", "x"},
       {},
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "unknown option '--linux=yes'"},
      {"an unknown option before --",
       {"--x", "--", "a"},
       {},
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "'--x'"},
      {"--linux and a name",
       {"--linux", "Documents/My Notes.txt"},
       {},
       true,
       Outcome::Run,
       true,
       {"Documents/My Notes.txt"},
       "Documents/My Notes.txt",
       ""},
      {"--linux keeps the name whole",
       {"--linux", "  x"},
       {},
       true,
       Outcome::Run,
       true,
       {"  x"},
       "  x",
       ""},
      {"--linux and a name that begins with --",
       {"--linux", "--", "--x"},
       {},
       true,
       Outcome::Run,
       true,
       {"--x"},
       "--x",
       ""},
      {"--linux takes one name",
       {"--linux", "a", "b"},
       {},
       true,
       Outcome::UsageError,
       true,
       {},
       "",
       "one file name"},
      {"--linux, -, a pipe", {"--linux", "-"}, {}, false, Outcome::Run, true, {"-"}, "-", ""},
      {"--linux, no name, a pipe", {"--linux"}, {}, false, Outcome::Run, true, {}, "-", ""},
      {"--linux, no name, a terminal: no name",
       {"--linux"},
       {},
       true,
       Outcome::Run,
       true,
       {},
       "",
       ""},
      {"--linux, -, a terminal",
       {"--linux", "-"},
       {},
       true,
       Outcome::UsageError,
       true,
       {},
       "",
       "terminal"},
      {"no name, a pipe, without --linux: the pipe is keys",
       {},
       {},
       false,
       Outcome::Run,
       false,
       {},
       "",
       ""},
      {"ORLIMBA=--linux", {"x"}, "--linux", true, Outcome::Run, true, {"x"}, "x", ""},
      {"ORLIMBA split on blanks and tabs",
       {"x"},
       " \t--linux  --linux\t",
       true,
       Outcome::Run,
       true,
       {"x"},
       "x",
       ""},
      {"ORLIMBA empty", {"x"}, "", true, Outcome::Run, false, {"x"}, "", ""},
      {"ORLIMBA read before the command line",
       {"--help"},
       "--linux",
       true,
       Outcome::Help,
       true,
       {},
       "",
       ""},
      {"ORLIMBA with an unknown option",
       {"x"},
       "--nonsense",
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "unknown option '--nonsense' in ORLIMBA"},
      {"ORLIMBA with a name",
       {"x"},
       "--linux notes.txt",
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "'notes.txt' in ORLIMBA is not an option"},
      {"ORLIMBA with --", {"x"}, "--", true, Outcome::UsageError, false, {}, "", "'--' in ORLIMBA"},
      // An option of the Linux mode without --linux, from either place: named, not passed over.
      {"--mouse without --linux",
       {"--mouse", "x"},
       {},
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "'--mouse' goes with --linux"},
      {"ORLIMBA=--mouse without --linux",
       {"x"},
       "--mouse",
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "'--mouse' in ORLIMBA goes with --linux"},
      {"--mouse without a name",
       {"--mouse"},
       {},
       true,
       Outcome::UsageError,
       false,
       {},
       "",
       "'--mouse'"},
      {"--mouse, then help", {"--mouse", "--help"}, {}, true, Outcome::Help, false, {}, "", ""},
      {"a file called --mouse",
       {"--", "--mouse"},
       {},
       true,
       Outcome::Run,
       false,
       {"--mouse"},
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string_view> environment;
    if (c.environment) environment = *c.environment;
    const CommandLine line = parseCommandLine(c.arguments, environment, c.inputIsTerminal);
    EXPECT_EQ(line.outcome, c.outcome);
    if (c.outcome == Outcome::UsageError) {
      EXPECT_NE(line.usageError.find(c.usageError), std::string::npos) << line.usageError;
      continue;
    }
    EXPECT_EQ(line.linuxText, c.linuxText);
    if (c.outcome != Outcome::Run) continue;
    EXPECT_EQ(line.operands, c.operands);
    EXPECT_EQ(line.linuxName, c.linuxName);
    EXPECT_EQ(line.readsStandardInput(), c.linuxText && c.linuxName == "-");
  }
}

TEST(CommandLineOptions, AUsageErrorIsOneLineAndTheWayToHelp) {
  const CommandLine line = parseCommandLine({"--x"}, std::nullopt, true);
  EXPECT_EQ(usageErrorText(line),
            "orlimba: unknown option '--x'\nTry 'orlimba --help' for more information.\n");
}

TEST(CommandLineOptions, TheNameAsGivenForMessages) {
  EXPECT_EQ(parseCommandLine({"my", "notes.txt"}, std::nullopt, true).givenName(), "my notes.txt");
  EXPECT_EQ(parseCommandLine({"--linux", "My Notes.txt"}, std::nullopt, true).givenName(),
            "My Notes.txt");
  EXPECT_EQ(parseCommandLine({"--linux"}, std::nullopt, false).givenName(), "-");
  EXPECT_EQ(parseCommandLine({}, std::nullopt, true).givenName(), "");
}

TEST(ScriptLine, TheNameAndTheMessageOnOneLine) {
  EXPECT_EQ(scriptLine("notes.txt", "File not found"), "orlimba: notes.txt: File not found\n");
  EXPECT_EQ(scriptLine("", "Bad File Name or Number"), "orlimba: Bad File Name or Number\n");
  EXPECT_EQ(scriptLine("a\nb\x1b[2J", "Path Not Found"),
            "orlimba: a\\x0ab\\x1b[2J: Path Not Found\n");
}

// The pointer to the Linux mode: the name quoted for the shell, so that it can be pasted,
// and its control bytes shown as every message shows them, so that it stays one line that
// does nothing to the terminal.
TEST(LinuxModeHint, QuotesTheNameForTheShell) {
  EXPECT_EQ(linuxModeHint("CMakeLists.txt"),
            "orlimba: to open it as a Linux file: orlimba --linux 'CMakeLists.txt'\n");
  EXPECT_EQ(linuxModeHint("it's here"),
            "orlimba: to open it as a Linux file: orlimba --linux 'it'\\''s here'\n");
  EXPECT_EQ(linuxModeHint("a\x1b[2J\nb"),
            "orlimba: to open it as a Linux file: orlimba --linux 'a\\x1b[2J\\x0ab'\n");
}

TEST(CommandLineOptions, MouseIsAnOption) {
  const CommandLine line = parseCommandLine({"--linux", "--mouse", "f.txt"}, std::nullopt, true);
  EXPECT_EQ(line.outcome, Outcome::Run);
  EXPECT_TRUE(line.mouse);
  EXPECT_EQ(line.linuxName, "f.txt");
  EXPECT_TRUE(parseCommandLine({"--linux", "f.txt"}, "--mouse", true).mouse);
  EXPECT_TRUE(parseCommandLine({"--mouse", "f.txt"}, "--linux", true).mouse);
}

TEST(CommandLineOptions, ColoursChooseTheTextsColours) {
  EXPECT_TRUE(
      parseCommandLine({"--linux", "--colours=terminal", "f"}, std::nullopt, true).terminalColours);
  EXPECT_FALSE(parseCommandLine({"--linux", "f"}, std::nullopt, true).terminalColours);
  // The last one given wins, the command line's over ORLIMBA's.
  EXPECT_FALSE(parseCommandLine({"--linux", "--colours=pc", "f"}, "--colours=terminal", true)
                   .terminalColours);
  const CommandLine unknown =
      parseCommandLine({"--linux", "--colours=blue", "f"}, std::nullopt, true);
  EXPECT_EQ(unknown.usageError, "unknown option '--colours=blue'");
  const CommandLine alone = parseCommandLine({"--colours=terminal", "f"}, std::nullopt, true);
  EXPECT_EQ(alone.usageError, "'--colours=terminal' goes with --linux");
}

}  // namespace
}  // namespace orlimba::host
