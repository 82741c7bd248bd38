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

// One command line with the state around it, and what the parser must make of it. The outcome
// decides how much is compared: for a usage error only the message, for help and version
// linuxText, for a run everything but the message.
struct Case {
  std::string what;
  std::vector<std::string> arguments;
  std::optional<std::string> environment;  // ORLIMBA; nothing: not set
  // In these rows it matters only to the Linux mode: --linux without a name reads "-" from a pipe
  // but has no name on a terminal, and an explicit "-" on a terminal is a usage error.
  bool inputIsTerminal;
  Outcome outcome;
  bool linuxText;
  // The words left once the options are taken, still separate and with their blanks. They stay
  // empty when a pipe stands in for a missing name, even though linuxName is then "-".
  std::vector<std::string> operands;
  std::string linuxName;   // the first name
  std::string usageError;  // a part of the message
};

// Without --linux, reading stops at the first word that is not an option, so {"a", "--linux", "b"}
// gives three operands and stays in the default mode. Help and version stop it too: --bogus after
// --help goes unnoticed. A --mouse before --help is not refused for want of --linux either.
TEST(CommandLineOptions, ATableOfCommandLines) {
  // A {} in the third place is ORLIMBA not set, while "" is ORLIMBA set but empty; both leave the
  // default mode on.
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
      {"--linux takes several names",
       {"--linux", "a", "b"},
       {},
       true,
       Outcome::Run,
       true,
       {"a", "b"},
       "a",
       ""},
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
    // A view of the row's own string, which outlives the call. It stays without a value when the
    // row has none, so that a variable set to "" still reaches the parser as one that is set.
    std::optional<std::string_view> environment;
    if (c.environment) environment = *c.environment;
    const CommandLine line = parseCommandLine(c.arguments, environment, c.inputIsTerminal);
    EXPECT_EQ(line.outcome, c.outcome);
    if (c.outcome == Outcome::UsageError) {
      // Only a part is sought, so that a row can pin what matters, such as the option's name, and
      // leave the rest of the wording free. The whole message is printed when the part is not in
      // it.
      EXPECT_NE(line.usageError.find(c.usageError), std::string::npos) << line.usageError;
      continue;
    }
    // This stands before the exit for help and version because they carry the mode too:
    // ORLIMBA=--linux with --help must still report Linux text.
    EXPECT_EQ(line.linuxText, c.linuxText);
    if (c.outcome != Outcome::Run) continue;
    EXPECT_EQ(line.operands, c.operands);
    // front() on an empty vector is undefined, so no names at all are compared as an empty name.
    // That is the case in the default mode and for a bare --linux on a terminal.
    EXPECT_EQ(line.linuxNames.empty() ? "" : line.linuxNames.front(), c.linuxName);
    // Standard input is the text only when the Linux mode has "-" as its first name, given or
    // filled in for a pipe. In the default mode a lone "-" is a file name and a pipe carries keys,
    // so both expect false.
    EXPECT_EQ(line.readsStandardInput(), c.linuxText && c.linuxName == "-");
  }
}

TEST(CommandLineOptions, AUsageErrorIsOneLineAndTheWayToHelp) {
  const CommandLine line = parseCommandLine({"--x"}, std::nullopt, true);
  // The table above looks for a part of the message; here the whole text is fixed, with the
  // program's name in front, the pointer to --help on a second line and a line end after each.
  EXPECT_EQ(usageErrorText(line),
            "orlimba: unknown option '--x'\nTry 'orlimba --help' for more information.\n");
}

TEST(CommandLineOptions, TheNameAsGivenForMessages) {
  // In the default mode the operands are one name that the shell split at its blank, so they are
  // joined again with a single space.
  EXPECT_EQ(parseCommandLine({"my", "notes.txt"}, std::nullopt, true).givenName(), "my notes.txt");
  EXPECT_EQ(parseCommandLine({"--linux", "My Notes.txt"}, std::nullopt, true).givenName(),
            "My Notes.txt");
  // With no name and a pipe, messages call the input "-", the same name that the parser fills in.
  EXPECT_EQ(parseCommandLine({"--linux"}, std::nullopt, false).givenName(), "-");
  // Nothing was named, so the result is empty, which scriptLine takes as a message without a name.
  EXPECT_EQ(parseCommandLine({}, std::nullopt, true).givenName(), "");
}

TEST(ScriptLine, TheNameAndTheMessageOnOneLine) {
  EXPECT_EQ(scriptLine("notes.txt", "File not found"), "orlimba: notes.txt: File not found\n");
  // An empty name takes its colon and blank with it, so that no gap is left between the program's
  // name and the message.
  EXPECT_EQ(scriptLine("", "Bad File Name or Number"), "orlimba: Bad File Name or Number\n");
  // Each control byte becomes a backslash, an x and two hex digits: the line feed turns into \x0a
  // and the escape into \x1b. A script that reads line by line therefore still gets one line,
  // whatever the file is called.
  EXPECT_EQ(scriptLine("a\nb\x1b[2J", "Path Not Found"),
            "orlimba: a\\x0ab\\x1b[2J: Path Not Found\n");
}

// The pointer to the Linux mode: the name quoted for the shell, so that it can be pasted,
// and its control bytes shown as every message shows them, so that it stays one line that
// does nothing to the terminal.
TEST(LinuxModeHint, QuotesTheNameForTheShell) {
  // The quotes are there even when the name has nothing in it that the shell would treat
  // specially.
  EXPECT_EQ(linuxModeHint("CMakeLists.txt"),
            "orlimba: to open it as a Linux file: orlimba --linux 'CMakeLists.txt'\n");
  // A single quote cannot stand inside single quotes, so the name closes them, adds an escaped
  // quote and opens them again: it's becomes 'it'\''s'.
  EXPECT_EQ(linuxModeHint("it's here"),
            "orlimba: to open it as a Linux file: orlimba --linux 'it'\\''s here'\n");
  EXPECT_EQ(linuxModeHint("a\x1b[2J\nb"),
            "orlimba: to open it as a Linux file: orlimba --linux 'a\\x1b[2J\\x0ab'\n");
}

TEST(CommandLineOptions, MouseIsAnOption) {
  const CommandLine line = parseCommandLine({"--linux", "--mouse", "f.txt"}, std::nullopt, true);
  EXPECT_EQ(line.outcome, Outcome::Run);
  EXPECT_TRUE(line.mouse);
  EXPECT_EQ(line.linuxNames, std::vector<std::string>{"f.txt"});
  // ORLIMBA and the command line are taken together before --mouse is checked for its --linux, so
  // either place may supply either option. A check made after each origin alone would refuse one
  // of these two lines.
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
  // Only the listed values exist, and a wrong one makes the whole word unknown, value included,
  // rather than falling back to the default colours.
  const CommandLine unknown =
      parseCommandLine({"--linux", "--colours=blue", "f"}, std::nullopt, true);
  EXPECT_EQ(unknown.usageError, "unknown option '--colours=blue'");
  // A known value passes the first check and then fails for want of --linux. The message names the
  // option with its value, as it was typed.
  const CommandLine alone = parseCommandLine({"--colours=terminal", "f"}, std::nullopt, true);
  EXPECT_EQ(alone.usageError, "'--colours=terminal' goes with --linux");
}

}  // namespace
}  // namespace orlimba::host

namespace orlimba::host {
namespace {

// less's options in the Linux mode: where they may stand, LESS's part and its order against
// ORLIMBA and the command line, and what each origin does with what it does not know.
struct PagerCase {
  std::string what;
  std::vector<std::string> arguments;
  // Without a value, the variable is not set. LESS is read first, then ORLIMBA, then the command
  // line, and a later setting wins: with LESS="-I -x4", ORLIMBA="-i -S" and -+S on the command
  // line, the tab width of 4 survives but the chopping is undone.
  std::optional<std::string> orlimba, less;
  // A plain function pointer, so the lambdas in the table must not capture anything. Each one
  // changes only what its row is about; whatever it leaves alone is thereby expected to keep its
  // default.
  void (*expect)(PagerOptions&);  // the options from the defaults
  std::vector<std::string> names;
  std::string usageError;  // a part of it; empty: none
  // It belongs to CommandLine and not to PagerOptions, so describe does not cover it and it is
  // compared on its own. The default lets rows without --mouse leave it out.
  bool mouse = false;
};

// Two sets of options are compared through this text, which makes a mismatch readable: LESS=FRX
// shows as F1 X1 at the front, LESS=+G as +'G' at the end. An option that is not written out here
// is not compared, so a new member of PagerOptions needs a place in it.
std::string describe(const PagerOptions& o) {
  return "F" + std::to_string(o.quitIfOneScreen) + " X" + std::to_string(o.noInit) + " S" +
         std::to_string(o.chopLongLines) + " N" + std::to_string(o.lineNumbers) + " I" +
         std::to_string(o.ignoreCase) + " K" + std::to_string(o.quitOnInterrupt) + " e" +
         std::to_string(static_cast<int>(o.atEnd)) + " x" + std::to_string(o.tabWidth) + " +'" +
         o.startKeys + "'";
}

// The same letter fares differently by origin: -j5 in LESS is passed over together with its value,
// while -j in ORLIMBA or inside -Sj5 on the command line is a usage error that names '-j' alone.
// In the Linux mode options may also follow names, until a "--" makes the rest names.
TEST(PagerOptions, ATableOfOriginsAndPlaces) {
  using AtEnd = PagerOptions::AtEnd;
  const auto none = [](PagerOptions&) {};
  // A single word of 100,000 letters. The row that uses it puts bad bytes and then -S behind it,
  // so the test fails if the reader gives up before the end of LESS.
  const std::string longLess(100000, 'j');
  // The third place is ORLIMBA and the fourth LESS, the reverse of the order in which they are
  // read. A + command becomes the keys that would be typed: +120 gives 120g, and a search such as
  // +?x y gets a carriage return at its end to set it off.
  const std::vector<PagerCase> cases = {
      {"git's LESS=FRX",
       {"--linux", "a"},
       {},
       "FRX",
       [](PagerOptions& o) { o.quitIfOneScreen = o.noInit = true; },
       {"a"},
       ""},
      {"LESS's unknown letters pass over their values, and its --mouse is taken",
       {"--linux", "a"},
       {},
       "-R -j5 --mouse -b 64 -Ps%f -S.x$ -N",
       [](PagerOptions& o) { o.lineNumbers = true; },
       {"a"},
       "",
       true},
      {"LESS's numbers in a word of letters, and a list of tab stops",
       {"--linux", "a"},
       {},
       "-j.5S -z-4 -x4,8",
       [](PagerOptions& o) { o.chopLongLines = true, o.tabWidth = 4; },
       {"a"},
       ""},
      {"man-db's LESS: each prompt runs to its '$'",
       {"--linux", "a"},
       {},
       "-ix8RmPm Manual page ls(1) ?ltline %lt?L/%L.:byte %bB?s/%s..?e (END):?pB %pB\\%..$PM "
       "Manual page ls(1) ?ltline %lt?L/%L.:byte %bB?s/%s..?e (END):?pB %pB\\%..$",
       none,
       {"a"},
       ""},
      {"LESS's bad tab width and unknown names are passed over",
       {"--linux", "a"},
       {},
       "-x0 --use-color --tabs=abc --LINE-NUMBERS",
       [](PagerOptions& o) { o.lineNumbers = true; },
       {"a"},
       ""},
      {"LESS=+G",
       {"--linux", "a"},
       {},
       "+G",
       [](PagerOptions& o) { o.startKeys = "G"; },
       {"a"},
       ""},
      {"a 100 KB LESS with bytes that are not UTF-8",
       {"--linux", "a"},
       {},
       "-" + longLess + " \xff\xfe -\xc3 -S",
       [](PagerOptions& o) { o.chopLongLines = true; },
       {"a"},
       ""},
      {"ORLIMBA after LESS, the command line last",
       {"--linux", "-+S", "-I", "a"},
       "-i -S",
       "-I -x4",
       [](PagerOptions& o) { o.ignoreCase = true, o.tabWidth = 4; },
       {"a"},
       ""},
      {"-E after -e, and -K",
       {"--linux", "-e", "-KE", "a"},
       {},
       {},
       [](PagerOptions& o) { o.atEnd = AtEnd::QuitFirstTime, o.quitOnInterrupt = true; },
       {"a"},
       ""},
      {"options in every place, - a name",
       {"--linux", "-N", "a", "-S", "-", "b", "-R"},
       {},
       {},
       [](PagerOptions& o) { o.lineNumbers = o.chopLongLines = true; },
       {"a", "-", "b"},
       ""},
      {"-- ends them", {"--linux", "a", "--", "-N", "--"}, {}, {}, none, {"a", "-N", "--"}, ""},
      {"-x with its value apart, and its long name",
       {"--linux", "-x", "3", "a", "--tabs", "5"},
       {},
       {},
       [](PagerOptions& o) { o.tabWidth = 5; },
       {"a"},
       ""},
      {"--tabs=N and -+x",
       {"--linux", "--tabs=12", "-S+x", "a"},
       {},
       {},
       [](PagerOptions& o) { o.chopLongLines = true; },
       {"a"},
       "unknown option '-+'"},
      {"+N is line N",
       {"--linux", "+120", "a"},
       {},
       {},
       [](PagerOptions& o) { o.startKeys = "120g"; },
       {"a"},
       ""},
      {"+/ and +? search",
       {"--linux", "+?x y", "a"},
       {},
       {},
       [](PagerOptions& o) { o.startKeys = "?x y\r"; },
       {"a"},
       ""},
      {"+F to follow",
       {"--linux", "+F", "a"},
       {},
       {},
       [](PagerOptions& o) { o.startKeys = "F"; },
       {"a"},
       ""},
      {"less options in ORLIMBA, with --linux there",
       {"a"},
       "-S --linux -x 2",
       {},
       [](PagerOptions& o) { o.chopLongLines = true, o.tabWidth = 2; },
       {"a"},
       ""},
      {"an unknown letter on the command line",
       {"--linux", "-Sj5", "a"},
       {},
       {},
       none,
       {},
       "unknown option '-j'"},
      {"an unknown name on the command line",
       {"--linux", "a", "--follow-name"},
       {},
       {},
       none,
       {},
       "unknown option '--follow-name'"},
      {"a byte that is not UTF-8, named safely",
       {"--linux", "-\xff", "a"},
       {},
       {},
       none,
       {},
       "unknown option '-\\xff'"},
      {"a tab width out of range", {"--linux", "-x0", "a"}, {}, {}, none, {}, "tab width of 1 to"},
      {"a tab width missing", {"--linux", "a", "-x"}, {}, {}, none, {}, "'-x' takes a tab width"},
      {"a long option's value it does not take",
       {"--linux", "--no-init=1", "a"},
       {},
       {},
       none,
       {},
       "unknown option '--no-init=1'"},
      {"an unknown letter in ORLIMBA",
       {"a"},
       "--linux -j",
       {},
       none,
       {},
       "unknown option '-j' in ORLIMBA"},
      {"a less option without --linux",
       {"--chop-long-lines", "a"},
       {},
       {},
       none,
       {},
       "'--chop-long-lines' goes with --linux"},
      {"a less letter in ORLIMBA without --linux",
       {"a"},
       "-S",
       {},
       none,
       {},
       "'-S' in ORLIMBA goes with --linux"},
  };
  for (const PagerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are views into the row, which stays alive through the call, and a variable that the row
    // does not set is passed on as not set.
    std::optional<std::string_view> orlimba, less;
    if (c.orlimba) orlimba = *c.orlimba;
    if (c.less) less = *c.less;
    // Input counts as not being a terminal, because the row with "-" among its names would
    // otherwise risk the usage error that a terminal brings.
    const CommandLine line = parseCommandLine(c.arguments, orlimba, false, less);
    // A message in the row means that the line must be refused. The row's options and names are
    // then not looked at, so they may hold anything.
    if (!c.usageError.empty()) {
      EXPECT_EQ(line.outcome, Outcome::UsageError);
      EXPECT_NE(line.usageError.find(c.usageError), std::string::npos) << line.usageError;
      continue;
    }
    // An ASSERT leaves the whole test at the first row that does not run, since its options would
    // mean nothing; the message it prints tells why the line was refused.
    ASSERT_EQ(line.outcome, Outcome::Run) << line.usageError;
    EXPECT_TRUE(line.linuxText);
    // Made anew for each row, so that no change by one row's function reaches the next.
    PagerOptions expected;
    c.expect(expected);
    EXPECT_EQ(describe(line.pager), describe(expected));
    // The whole list is compared, in order, so an option taken for a name, or a value such as the
    // 3 of "-x 3" left among the names, is caught here.
    EXPECT_EQ(line.linuxNames, c.names);
    EXPECT_EQ(line.mouse, c.mouse);
  }
}

// The PC's reading stays as it was: a word with one dash is the name, and LESS is not read.
TEST(PagerOptions, TheDefaultModeKeepsItsReading) {
  // -N is no option in this mode, so it is the first name and ends the reading; the --linux behind
  // it comes too late to switch the mode.
  const CommandLine line = parseCommandLine({"-N", "--linux", "x"}, std::nullopt, true, "-j");
  EXPECT_EQ(line.outcome, Outcome::Run);
  EXPECT_FALSE(line.linuxText);
  // The parentheses around the vector are needed: the preprocessor does not see braces as grouping
  // and would split the macro's arguments at the commas.
  EXPECT_EQ(line.operands, (std::vector<std::string>{"-N", "--linux", "x"}));
  // The -N among the operands must not have turned line numbers on as well.
  EXPECT_EQ(describe(line.pager), describe(PagerOptions{}));
}

}  // namespace
}  // namespace orlimba::host
