// The terminal's description as the viewer takes it: a terminal it cannot draw on is
// refused before it is touched, and NO_COLOR gives the looks of a terminal without colours.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

// Entries of our own, compiled into a folder that TERMINFO names: one that clears but cannot
// address the cursor, one that addresses it but cannot clear.
constexpr const char* ENTRIES =
    "nocup|clears the screen without cursor addressing,\n"
    "\tam, cols#80, lines#25, bel=^G, clear=\\E[H\\E[2J, cr=\\r, cud1=\\n, ind=\\n,\n"
    "noclear|addresses the cursor without clearing,\n"
    "\tam, cols#80, lines#25, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH,\n";

TEST(TerminalDescription, ATerminalThatCannotBeDrawnOnIsRefusedUntouched) {
  ScratchDirectory dir;
  const std::string source = dir.write("entries.ti", ENTRIES);
  const std::string compile = "tic -x -o " + dir.path + " " + source;
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;

  const std::string needs = ": needs a terminal with cursor addressing (set TERM, e.g. TERM=xterm)";
  struct Case {
    std::optional<std::string> term;
    std::string line;  // what standard error says
  };
  const Case cases[] = {
      {std::nullopt, "orlimba: TERM is not set" + needs},
      {"", "orlimba: TERM is empty" + needs},
      {"dumb", "orlimba: TERM=dumb" + needs},
      {"no-such-term", "orlimba: TERM=no-such-term: no terminfo entry;" + needs.substr(1)},
      {"nocup", "orlimba: TERM=nocup" + needs},
      {"noclear", "orlimba: TERM=noclear" + needs},
      // The name is not passed on as it came: it could hold a sequence for the terminal.
      {"x\x1b[31m", "orlimba: TERM=x\\x1b[31m: no terminfo entry;" + needs.substr(1)},
  };
  for (const Case& c : cases) {
    const std::string name = c.term ? "TERM='" + *c.term + "'" : "no TERM";
    LaunchOptions o = viewer();
    o.term = c.term;
    o.environment["TERMINFO"] = dir.path;
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << name << ": still running\n" << s.screenText();
    EXPECT_TRUE(status->exitedWith(1)) << name << ": " << status->describe();
    // Standard error is the terminal: the line is all that reached it.
    EXPECT_EQ(s.output(), c.line + "\r\n") << name;
    EXPECT_EQ(termiosDifference(s.termiosAtStart(), s.currentTermios()), "") << name;
  }
}

// Without a terminal at all there is nothing to refuse: the program runs as in a pipeline.
TEST(TerminalDescription, WithoutATerminalTheProgramStillRuns) {
  ScratchDirectory dir;
  const std::string out = dir.path + "/out";
  const std::string command = "cd " + sampleRoot() + " && TERM=dumb setsid -w " + viewerBinary() +
                              " " + SAMPLE + " </dev/null >" + out + " 2>&1";
  const int waited = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(waited)) << command;
  EXPECT_EQ(WEXITSTATUS(waited), 0) << command;
}

TEST(TerminalDescription, NoColorGivesTheLooksOfAMonochromeTerminal) {
  for (const char* noColor : {"1", ""}) {
    LaunchOptions o = viewer("xterm-256color");
    o.environment["NO_COLOR"] = noColor;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s)) << "NO_COLOR='" << noColor << "'";
    const bool monochrome = *noColor != '\0';
    for (int row = 2; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const Attributes& a = s.cell(row, col).attributes;
        if (monochrome) {
          // The viewer took video mode 7: its text is light grey on black, the normal video.
          ASSERT_TRUE(a.foreground.isDefault() && a.background.isDefault())
              << "at " << row << "," << col;
          ASSERT_FALSE(a.reverse || a.blink || a.bold || a.underline) << row << "," << col;
        } else {
          ASSERT_EQ(s.cell(row, col).pcBackground(), 1) << "at " << row << "," << col;
        }
      }
  }
}

// The Linux viewer reads NO_COLOR as the terminal's: its bars and window take the monochrome
// looks, and the text's own colours go while its bold stays.
TEST(TerminalDescription, NoColorTakesTheLinuxViewersColoursAndTheTextsAway) {
  ScratchDirectory dir;
  dir.write("c.txt", "\x1b[31mred\x1b[0m \x1b[1mbold\x1b[0m\n");
  for (const char* noColor : {"1", ""}) {
    SCOPED_TRACE(std::string("NO_COLOR='") + noColor + "'");
    LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", "c.txt"});
    o.workingDirectory = dir.path;
    o.environment["NO_COLOR"] = noColor;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    ASSERT_EQ(s.textAt(2, 1, 8), "red bold");
    const Cell& red = s.cell(2, 1);
    const Cell& bold = s.cell(2, 5);
    EXPECT_TRUE(bold.attributes.bold);
    if (*noColor != '\0') {
      EXPECT_TRUE(red.attributes.foreground.isDefault() && red.attributes.background.isDefault());
      EXPECT_TRUE(s.cell(2, 40).attributes.background.isDefault());
      EXPECT_TRUE(s.cell(1, 40).attributes.reverse) << "the bar in reverse video";
    } else {
      EXPECT_EQ(red.pcForeground(), 4);
      EXPECT_EQ(red.pcBackground(), 1);
      EXPECT_EQ(s.cell(1, 40).pcBackground(), 3);
    }
    s.type("q");
    ASSERT_TRUE(s.waitForExit());
  }
}

// Blue text on the PC's blue window is shown in a stand-in that reads (light blue); with
// --colours=terminal the text stands on the terminal's own colours, as it asks, and the bars
// stay the PC's.
TEST(TerminalDescription, BlueTextReadsOnTheWindowAndColoursTerminalGivesTheTerminalsOwn) {
  ScratchDirectory dir;
  dir.write("c.txt", "\x1b[34mblue\x1b[0m \x1b[1;34mdir\x1b[0m x\n");
  for (const bool terminalColours : {false, true}) {
    SCOPED_TRACE(terminalColours ? "--colours=terminal" : "the PC's window");
    std::vector<std::string> arguments = {"--linux", "c.txt"};
    if (terminalColours) arguments.insert(arguments.begin() + 1, "--colours=terminal");
    LaunchOptions o = viewer("xterm-256color", 25, 80, arguments);
    o.workingDirectory = dir.path;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    ASSERT_EQ(s.textAt(2, 1, 10), "blue dir x");
    const Cell& blue = s.cell(2, 1);
    const Cell& directory = s.cell(2, 6);
    const Cell& plain = s.cell(2, 10);
    EXPECT_TRUE(directory.attributes.bold);
    EXPECT_EQ(s.cell(1, 40).pcBackground(), 3) << "the bar stays the PC's";
    if (terminalColours) {
      EXPECT_EQ(blue.pcForeground(), 1);
      EXPECT_TRUE(blue.attributes.background.isDefault());
      EXPECT_TRUE(plain.attributes.foreground.isDefault());
      EXPECT_TRUE(plain.attributes.background.isDefault());
    } else {
      EXPECT_EQ(blue.pcForeground(), 9);
      EXPECT_EQ(directory.pcForeground(), 9);
      EXPECT_EQ(blue.pcBackground(), 1);
      EXPECT_EQ(plain.pcForeground(), 11);
    }
    s.type("q");
    ASSERT_TRUE(s.waitForExit());
  }
}

}  // namespace
}  // namespace orlimba::e2e
