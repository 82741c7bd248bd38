// The program's front door and the Linux text mode, run for real: options that leave the
// terminal alone, a file from a pipe with the keys from the terminal, the line for scripts
// on standard error, and the default that still shows a Linux file as the PC did.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

// The result is 15 characters wide for numbers up to 9999, which is why callers compare it with
// textAt(1, 1, 15): counter(2, 40) gives "  Top:   2/  40".
std::string counter(int first, int lines) {
  char text[32];
  std::snprintf(text, sizeof text, "  Top:%4d/%4d", first, lines);
  return text;
}

// The viewer on `arguments`, run in the folder.
LaunchOptions in(const ScratchDirectory& dir, std::vector<std::string> arguments) {
  LaunchOptions o = viewer("xterm-256color", 25, 80, std::move(arguments));
  // Relative names in the arguments are looked up from here, so the messages can be compared with
  // the short names as given.
  o.workingDirectory = dir.path;
  return o;
}

TEST(DefaultMode, AnLfFileShowsAsThePcShowedIt) {
  ScratchDirectory dir;
  dir.write("lf.txt", "alpha\nbeta\n");
  LaunchOptions o = in(dir, {"lf.txt"});
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  // A bare LF does not end a line in this mode, so the two LFs still make one line, and both words
  // share row 2.
  EXPECT_EQ(s.textAt(1, 1, 15), counter(1, 1));
  EXPECT_EQ(s.trimmedRow(2), "alphabeta");
  EXPECT_EQ(s.trimmedRow(3), "");
  EXPECT_TRUE(endsOnEsc(s));
}

TEST(LinuxMode, AnLfFileShowsLineByLineWithItsTabsInTheirColumns) {
  ScratchDirectory dir;
  // One file mixes LF and CRLF ends, a tab inside a line and a tab at its start; the name has
  // spaces and is passed as a single argument.
  dir.write("Notes About Linux.txt", "alpha, first\nbeta\tx\r\n\tgamma\n");
  for (bool fromEnvironment : {false, true}) {
    SCOPED_TRACE(fromEnvironment ? "ORLIMBA=--linux" : "--linux");
    LaunchOptions o = in(dir, {"Notes About Linux.txt"});
    if (fromEnvironment) {
      o.environment["ORLIMBA"] = "--linux";
    } else {
      // argv[0] is the program, so the option goes in at index 1, ahead of the file name.
      o.argv.insert(o.argv.begin() + 1, "--linux");
    }
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    EXPECT_EQ(s.textAt(1, 1, 15), counter(1, 3));
    EXPECT_EQ(s.trimmedRow(2), "alpha, first");
    // Tab stops lie 8 columns apart: "beta" fills 4, the tab adds 4 spaces, and x lands in column
    // 9. The CR before the LF leaves no trace.
    EXPECT_EQ(s.trimmedRow(3), "beta    x");
    EXPECT_EQ(s.trimmedRow(4), "        gamma");
    EXPECT_TRUE(endsOnEsc(s));
  }
}

// As less does it: the file comes through standard input, the keys from the terminal.
TEST(LinuxMode, AFileFromAPipeTakesItsKeysFromTheTerminal) {
  std::string text;
  // 40 lines are more than the 23 text rows between the bars, so one Down has somewhere to scroll.
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  const std::vector<std::vector<std::string>> commandLines = {{"--linux", "-"}, {"--linux"}};
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(arguments.size() == 2 ? "orlimba --linux -" : "orlimba --linux");
    LaunchOptions o = viewer("xterm-256color", 25, 80, arguments);
    o.standardInput = Redirect::pipe();
    PtySession s(o);
    s.writeStandardInput(text);
    // Closing the pipe gives the viewer its end of file, so the total can settle at 40.
    s.closeStandardInput();
    ASSERT_TRUE(firstScreen(s));
    EXPECT_EQ(s.textAt(1, 1, 15), counter(1, 40));
    EXPECT_EQ(s.trimmedRow(2), "line 1");
    s.press(Key::Down);
    ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.trimmedRow(2) == "line 2"; }))
        << s.screenText();
    EXPECT_EQ(s.textAt(1, 1, 15), counter(2, 40));
    EXPECT_TRUE(endsOnEsc(s));
  }
}

// A private file through a pipe: the text pass reads its first line, the binary pass
// reads the same bytes again; the password is typed on the terminal.
TEST(LinuxMode, APrivateFileFromAPipeAsksForItsPasswordOnTheTerminal) {
  const std::string script = fileText(std::string(ORLIMBA_SOURCE_DIR) + "/tools/make-samples.sh");
  const size_t start = script.find("<<'TEXT'\n");
  // Without this stop, npos + 9 would wrap round to 8 and the test would go on with a piece of the
  // script's beginning.
  ASSERT_NE(start, std::string::npos);
  // 9 is the length of the marker with its newline, so the text starts right after it.
  const size_t from = start + 9;
  const std::string firstLine = script.substr(from, script.find('\n', from) - from);

  LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", "-"});
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  s.writeStandardInput(fileText(std::string(ORLIMBA_SOURCE_DIR) + "/samples/secret.prv"));
  s.closeStandardInput();
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.trimmedRow(1) == "Private File! Please enter password: [xxxx]";
  })) << s.screenText();
  const std::string password = "DEMO";
  for (size_t i = 0; i < password.size(); ++i) {
    s.type(password.substr(i, 1));
    if (i + 1 < password.size()) {
      // The opening bracket is in column 38 and the first x in 39, so the cursor stands at 40
      // after the first letter, then 41 and 42. Each letter waits for the one before to be taken;
      // the last has no such wait, because it completes the password without Enter and the screen
      // changes.
      const int column = 40 + static_cast<int>(i);
      ASSERT_TRUE(s.waitFor([column](const PtySession& p) { return p.cursor().col == column; }));
    }
  }
  // The readable first line in row 2 shows that the password was accepted and the piped bytes were
  // decoded.
  ASSERT_TRUE(s.waitFor([&](const PtySession& p) { return p.trimmedRow(2) == firstLine; }))
      << s.screenText();
  EXPECT_TRUE(endsOnEsc(s));
}

// One line on standard error when it is not the terminal, after the terminal is given
// back; nothing there for a normal end.
TEST(ScriptLine, AnEndThroughAnErrorTellsStandardError) {
  ScratchDirectory dir;
  dir.write("big.txt", std::string(50000, 'x'));
  dir.write("fine.txt", "fine\r\n");
  ::mkdir((dir.path + "/folder").c_str(), 0755);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"missing.txt"}, 53, "orlimba: missing.txt: File not found\n"},
      {{"big.txt"}, 14, "orlimba: big.txt: File too big (40k max)\n"},
      {{"nodir/x.txt"}, 76, "orlimba: nodir/x.txt: Path Not Found\n"},
      {{}, 52, "orlimba: Bad File Name or Number\n"},
      {{"--linux", "folder"}, 1, "orlimba: folder: Is a directory\n"},
      {{"fine.txt"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LaunchOptions o = in(dir, c.arguments);
    o.standardInput = Redirect::file("/dev/null");
    o.standardError = Redirect::file(dir.path + "/.errors");
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running\n" << s.screenText();
    EXPECT_TRUE(status->exitedWith(c.status)) << status->describe();
    EXPECT_EQ(fileText(dir.path + "/.errors"), c.line);
    EXPECT_EQ(s.output().find("orlimba:"), std::string::npos) << "the line reached the terminal";
    EXPECT_TRUE(restored(s));
  }
  // Standard error on the terminal: the screen says it, and nothing more is written.
  LaunchOptions o = in(dir, {"missing.txt"});
  o.standardInput = Redirect::file("/dev/null");
  PtySession s(o);
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.output().find("orlimba:"), std::string::npos);
}

// Help, version and usage errors come before the PC starts: nothing reaches the terminal,
// and its modes stay as they were.
TEST(Options, HelpVersionAndUsageErrorsLeaveTheTerminalAlone) {
  ScratchDirectory dir;
  struct Case {
    std::vector<std::string> arguments;
    std::string environment;  // ORLIMBA; empty: not set
    int status;
    std::string out, err;  // what standard output and standard error get (a part of it)
  };
  const std::vector<Case> cases = {
      {{"--help"}, "", 0, "Usage: orlimba [OPTION]... [--] FILENAME\n", ""},
      {{"--version"}, "", 0, "orlimba (Orlimbascope) " ORLIMBA_VERSION "\nCopyright (C) ", ""},
      {{"--linux", "--version"}, "", 0, "orlimba (Orlimbascope) " ORLIMBA_VERSION "\n", ""},
      {{"--bogus", "x"},
       "",
       2,
       "",
       "orlimba: unknown option '--bogus'\nTry 'orlimba --help' for more information.\n"},
      {{"x"}, "--nonsense", 2, "", "orlimba: unknown option '--nonsense' in ORLIMBA\n"},
      {{"--linux", "-j5", "a"}, "", 2, "", "orlimba: unknown option '-j'\n"},
      {{"--linux", "a"}, "-j", 2, "", "orlimba: unknown option '-j' in ORLIMBA\n"},
      {{"--linux", "-"}, "", 2, "", "orlimba: '-' reads standard input, which is a terminal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    LaunchOptions o = in(dir, c.arguments);
    if (!c.environment.empty()) o.environment["ORLIMBA"] = c.environment;
    o.standardOutput = Redirect::pipe();
    o.standardError = Redirect::file(dir.path + "/.errors");
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running\n" << s.screenText();
    EXPECT_TRUE(status->exitedWith(c.status)) << status->describe();
    if (c.out.empty()) {
      EXPECT_EQ(s.standardOutput(), "");
    } else {
      EXPECT_TRUE(s.standardOutput().starts_with(c.out)) << s.standardOutput();
    }
    const std::string err = fileText(dir.path + "/.errors");
    if (c.err.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(err.starts_with(c.err)) << err;
    }
    EXPECT_EQ(s.bytesReceived(), 0u) << "the terminal was written";
    EXPECT_EQ(termiosDifference(s.termiosAtStart(), s.currentTermios()), "");
  }
}

TEST(Options, AFileWhoseNameBeginsWithTwoDashesIsReachable) {
  ScratchDirectory dir;
  dir.write("--notes.txt", "dashes\r\n");
  // Two ways to the name, each with and without --linux: "--" ends the options, and "./" keeps the
  // argument from beginning with dashes.
  const std::vector<std::vector<std::string>> commandLines = {{"--", "--notes.txt"},
                                                              {"./--notes.txt"},
                                                              {"--linux", "--", "--notes.txt"},
                                                              {"--linux", "./--notes.txt"}};
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(arguments.back() + (arguments.front() == "--linux" ? " with --linux" : ""));
    LaunchOptions o = in(dir, arguments);
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    EXPECT_EQ(s.trimmedRow(2), "dashes");
    EXPECT_TRUE(endsOnEsc(s));
  }
}

}  // namespace
}  // namespace orlimba::e2e
