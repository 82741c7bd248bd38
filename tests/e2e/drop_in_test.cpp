// The Linux mode as a drop-in for less, run for real: failed opens and empty input that
// end at once without drawing, keys from the terminal whatever standard input is, git's
// LESS=FRX, a terminal without cursor addressing, several names, and git and man taking
// it as their pager.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"
#include "tests/support/numbered_lines.h"

namespace orlimba::e2e {
namespace {

using orlimba::support::numberedLines;

// The Linux viewer on `arguments` in the folder, its standard error kept in the folder.
LaunchOptions linuxViewer(const ScratchDirectory& dir, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--linux");
  LaunchOptions o = viewer("xterm-256color", 25, 80, std::move(arguments));
  o.workingDirectory = dir.path;
  o.standardError = Redirect::file(dir.path + "/.errors");
  return o;
}

// Ended by itself with the status, having drawn nothing and left the modes as they were.
::testing::AssertionResult endedUntouched(PtySession& s, int code) {
  auto status = s.waitForExit();
  if (!status) return ::testing::AssertionFailure() << "still running\n" << s.screenText();
  if (!status->exitedWith(code)) return ::testing::AssertionFailure() << status->describe();
  if (s.bytesReceived() != 0)
    return ::testing::AssertionFailure() << "the terminal was written: " << s.screenText();
  if (s.bells() != 0) return ::testing::AssertionFailure() << "it rang";
  const std::string modes = termiosDifference(s.termiosAtStart(), s.currentTermios());
  if (!modes.empty()) return ::testing::AssertionFailure() << "modes changed: " << modes;
  return ::testing::AssertionSuccess();
}

TEST(DropIn, FailedOpensSayWhyInLinuxWordsAndDrawNothing) {
  ScratchDirectory dir;
  ::mkdir((dir.path + "/folder").c_str(), 0755);
  dir.write("locked.txt", "secret\n");
  ::chmod((dir.path + "/locked.txt").c_str(), 0);
  const std::string longName(42000, 'n');
  struct Case {
    std::vector<std::string> names;
    std::string errors;
  };
  std::vector<Case> cases = {
      {{"folder"}, "orlimba: folder: Is a directory\n"},
      {{"missing.txt"}, "orlimba: missing.txt: No such file or directory\n"},
      {{"nowhere/a.txt"}, "orlimba: nowhere/a.txt: No such file or directory\n"},
      {{longName}, "orlimba: " + longName + ": File name too long\n"},
      {{"a\x1b[2J"}, "orlimba: a\\x1b[2J: No such file or directory\n"},
      {{"missing.txt", "folder"},
       "orlimba: missing.txt: No such file or directory\norlimba: folder: Is a directory\n"},
  };
  // Root reads every file.
  if (geteuid() != 0) cases.push_back({{"locked.txt"}, "orlimba: locked.txt: Permission denied\n"});
  for (const bool inputIsTerminal : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.errors.substr(0, 60) + (inputIsTerminal ? "" : " < /dev/null"));
      LaunchOptions o = linuxViewer(dir, c.names);
      if (!inputIsTerminal) o.standardInput = Redirect::file("/dev/null");
      PtySession s(o);
      EXPECT_TRUE(endedUntouched(s, 1));
      EXPECT_EQ(fileText(dir.path + "/.errors"), c.errors);
    }
  }
}

TEST(DropIn, EmptyInputEndsAtOnceAndQuietly) {
  ScratchDirectory dir;
  dir.write("empty.txt", "");
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int pipeClosesAfterMs;  // -1: no pipe
  };
  for (const Case& c :
       {Case{"an empty file", {"empty.txt"}, -1}, Case{"/dev/null", {"/dev/null"}, -1},
        Case{"a pipe that ends at once", {}, 0},
        Case{"a pipe that ends empty after a while", {}, 400}}) {
    SCOPED_TRACE(c.what);
    LaunchOptions o = linuxViewer(dir, c.names);
    if (c.pipeClosesAfterMs >= 0) o.standardInput = Redirect::pipe();
    PtySession s(o);
    if (c.pipeClosesAfterMs > 0) {
      s.pump(Milliseconds{c.pipeClosesAfterMs});
      EXPECT_FALSE(s.ended()) << "it did not wait for the pipe";
    }
    if (c.pipeClosesAfterMs >= 0) s.closeStandardInput();
    EXPECT_TRUE(endedUntouched(s, 0));
    EXPECT_EQ(fileText(dir.path + "/.errors"), "");
  }
  // One file of a list is shown as a file, empty or not.
  dir.write("a.txt", "alpha\n");
  PtySession s(linuxViewer(dir, {"empty.txt", "a.txt"}));
  ASSERT_TRUE(firstScreen(s));
  EXPECT_TRUE(quitsOnQ(s));
}

// orlimba --linux notes.txt < /dev/null, and xargs, whose standard input is the names' pipe.
TEST(DropIn, KeysComeFromTheTerminalWhateverStandardInputIs) {
  ScratchDirectory dir;
  dir.write("notes.txt", numberedLines(100));
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe that is not the text" : "/dev/null");
    LaunchOptions o = linuxViewer(dir, {"notes.txt"});
    o.standardInput = pipe ? Redirect::pipe() : Redirect::file("/dev/null");
    PtySession s(o);
    if (pipe) s.closeStandardInput();
    ASSERT_TRUE(firstScreen(s));
    s.type(" ");
    EXPECT_TRUE(rowIs(s, 2, "line 24")) << s.screenText();
    EXPECT_TRUE(quitsOnQ(s));
  }
}

TEST(DropIn, GitsLessFrxWritesAShortTextOutAndKeepsALongOne) {
  ScratchDirectory dir;
  dir.write("short.txt", "one\n\x1b[31mtwo\x1b[m\n\x1b[2Jthree\n");
  dir.write("long.txt", numberedLines(100));
  {
    LaunchOptions o = linuxViewer(dir, {"short.txt"});
    o.environment["LESS"] = "FRX";
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running\n" << s.screenText();
    EXPECT_TRUE(status->exitedWith(0)) << status->describe();
    EXPECT_EQ(s.trimmedRow(1), "one");
    EXPECT_EQ(s.trimmedRow(2), "two");
    EXPECT_EQ(s.cell(2, 1).pcForeground(), 4) << "the text's own red";
    EXPECT_EQ(s.trimmedRow(3), "\u2190[2Jthree") << "no other sequence reaches the terminal";
    EXPECT_FALSE(s.usedAlternateScreen());
    EXPECT_TRUE(restored(s));
  }
  {
    LaunchOptions o = linuxViewer(dir, {"long.txt"});
    o.environment["LESS"] = "FRX";
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    EXPECT_FALSE(s.usedAlternateScreen());
    EXPECT_TRUE(quitsOnQ(s));
    EXPECT_EQ(s.trimmedRow(2), "line 1") << "the window stays after q";
    EXPECT_EQ(s.trimmedRow(25), "") << "the shell's prompt goes on the last row";
  }
}

// -F waits for the pipe's end, then writes what fits; what stops fitting opens the window.
TEST(DropIn, OneScreenWaitsForAPipeThatStalls) {
  ScratchDirectory dir;
  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "fits" : "too long");
    LaunchOptions o = linuxViewer(dir, {"-F"});
    o.standardInput = Redirect::pipe();
    PtySession s(o);
    s.writeStandardInput("first\n");
    s.pump(Milliseconds{300});
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(s.bytesReceived(), 0u) << "shown before the pipe said it all";
    s.writeStandardInput(fits ? "last\n" : numberedLines(40));
    if (fits) {
      s.closeStandardInput();
      auto status = s.waitForExit();
      ASSERT_TRUE(status);
      EXPECT_TRUE(status->exitedWith(0)) << status->describe();
      EXPECT_EQ(s.trimmedRow(2), "last");
    } else {
      ASSERT_TRUE(rowIs(s, 2, "first")) << s.screenText();
      EXPECT_TRUE(quitsOnQ(s));
    }
  }
}

// -F measures the window once the pipe has ended: one made smaller meanwhile opens the
// viewer for a text that no longer fits.
TEST(DropIn, OneScreenTakesTheWindowAsItIsAtTheEnd) {
  ScratchDirectory dir;
  LaunchOptions o = linuxViewer(dir, {"-F"});
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  s.writeStandardInput("one\ntwo\nthree\n");
  s.pump(Milliseconds{200});
  s.resize(3, 40);
  s.pump(Milliseconds{100});
  s.closeStandardInput();
  ASSERT_TRUE(rowIs(s, 2, "one")) << s.screenText();
  EXPECT_TRUE(s.usedAlternateScreen()) << "the viewer, not the text written out";
  EXPECT_TRUE(quitsOnQ(s));
}

// As more does: the text as it stands, a note on standard error, status 0.
TEST(DropIn, ATerminalWithoutCursorAddressingGetsTheTextAsItStands) {
  ScratchDirectory dir;
  dir.write("a.txt", "alpha\nbeta\n");
  dir.write("b.txt", "gamma\n");
  for (const std::optional<std::string>& term :
       {std::optional<std::string>("dumb"), std::optional<std::string>()}) {
    SCOPED_TRACE(term.value_or("TERM unset"));
    LaunchOptions o = linuxViewer(dir, {"a.txt", "missing", "b.txt"});
    o.term = term;
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1)) << status->describe() << ": a name was missing";
    EXPECT_EQ(s.output(), "alpha\r\nbeta\r\ngamma\r\n");
    const std::string errors = fileText(dir.path + "/.errors");
    EXPECT_NE(errors.find("the text follows as it stands\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("orlimba: missing: No such file or directory\n"), std::string::npos);
    EXPECT_EQ(termiosDifference(s.termiosAtStart(), s.currentTermios()), "");
  }
}

TEST(DropIn, SeveralNamesSkipWhatCannotBeOpened) {
  ScratchDirectory dir;
  dir.write("a.txt", "alpha\n");
  PtySession s(linuxViewer(dir, {"missing", "a.txt"}));
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(s.trimmedRow(2), "alpha");
  EXPECT_TRUE(quitsOnQ(s));
  EXPECT_EQ(fileText(dir.path + "/.errors"), "orlimba: missing: No such file or directory\n");
}

// less's options and keys that people and scripts rely on, each in a real terminal: the
// keys typed, then the top row the window shows, or the status it ends with by itself.
TEST(DropIn, LessOptionsAndKeysDoWhatLessUsersExpect) {
  ScratchDirectory dir;
  dir.write("n.txt", numberedLines(100));
  dir.write("t.txt", "a\tb\tc\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string less;  // LESS; empty: not set
    std::string keys;
    std::string top;  // row 2 once the keys are answered; empty: it ends by itself
    int status = 0;
  };
  const std::vector<Case> cases = {
      {{"+G", "n.txt"}, "", "", "line 78"},
      {{"n.txt", "+50"}, "", "", "line 50"},
      {{"+/line 1$", "n.txt"}, "", "", "line 1"},
      {{"n.txt"}, "+/line 2", "", "line 2"},
      {{"-I", "n.txt"}, "", "/LINE 30\r", "line 30"},
      {{"n.txt"}, "", "?line 20$\r", "line 20"},
      {{"n.txt"}, "", "?line 1[05]$\rn", "line 10"},
      {{"n.txt"}, "", "\x1b,j", "line 2"},
      {{"n.txt"}, "K", "\x03", "", 2},
      {{"-E", "n.txt"}, "", "G", "", 0},
      {{"-e", "n.txt"}, "", "G ", "", 0},
      {{"-x4", "t.txt"}, "", "", "a   b   c"},
      {{"t.txt"}, "-x 3", "/c\r", "a  b  c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " LESS=" + c.less + " keys " + c.keys);
    LaunchOptions o = linuxViewer(dir, c.arguments);
    if (!c.less.empty()) o.environment["LESS"] = c.less;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    for (const char key : c.keys) {
      s.send(std::string(1, key));
      if (key == '\x1b') continue;  // the key after it comes at once, as Alt sends it
      s.waitUntilStill(Milliseconds{50});
    }
    if (c.top.empty()) {
      auto status = s.waitForExit();
      ASSERT_TRUE(status) << "still running\n" << s.screenText();
      EXPECT_TRUE(status->exitedWith(c.status)) << status->describe();
      EXPECT_TRUE(restored(s));
      continue;
    }
    EXPECT_TRUE(rowIs(s, 2, c.top)) << s.screenText();
    EXPECT_TRUE(quitsOnQ(s));
  }
}

// :n :p :x :e among several names, standard input one of them, a missing one passed over;
// the bar says which file of how many, and = where the window stands.
TEST(DropIn, SeveralFilesGoByColonCommands) {
  ScratchDirectory dir;
  dir.write("a.txt", "alpha\n");
  dir.write("c.txt", "gamma\n");
  LaunchOptions o = linuxViewer(dir, {"a.txt", "missing", "-", "c.txt"});
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  s.writeStandardInput("from the pipe\n");
  s.closeStandardInput();
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(s.trimmedRow(25), "a.txt (file 1 of 4)");
  struct Step {
    const char* keys;
    const char* top;
    const char* bar;  // how the bar begins
  };
  for (const Step& step :
       {Step{":n", "from the pipe", "missing: No such file or directory; - (file 3 of 4)"},
        Step{":n", "gamma", "c.txt (file 4 of 4)"}, Step{":n", "gamma", "No next file"},
        Step{":p", "from the pipe", "- (file 3 of 4)"}, Step{":x", "alpha", "a.txt (file 1 of 4)"},
        Step{"=", "alpha", "a.txt (file 1 of 4) lines 1-1/1 byte 6/6 100%"},
        Step{":enowhere\r", "alpha", "nowhere: No such file or directory"},
        Step{":ec.txt\r", "gamma", "c.txt (file 2 of 5)"}}) {
    s.type(step.keys);
    EXPECT_TRUE(s.waitFor([&](const PtySession& p) {
      return p.trimmedRow(2) == step.top && p.trimmedRow(25).starts_with(step.bar);
    })) << step.keys
        << "\n"
        << s.screenText();
  }
  EXPECT_TRUE(quitsOnQ(s));
  // Standard input shown first and gone to again: its text stays.
  LaunchOptions first = linuxViewer(dir, {"-", "c.txt"});
  first.standardInput = Redirect::pipe();
  PtySession t(first);
  t.writeStandardInput("from the pipe\n");
  t.closeStandardInput();
  ASSERT_TRUE(firstScreen(t));
  t.type("j");  // the bar's note of the file goes with the first key, to come back with :x
  ASSERT_TRUE(t.waitFor([](const PtySession& p) { return !p.trimmedRow(25).starts_with("- ("); }));
  t.type(":x");
  ASSERT_TRUE(t.waitFor([](const PtySession& p) {
    return p.trimmedRow(25).starts_with("- (file 1 of 2)");
  })) << t.screenText();
  ASSERT_TRUE(t.waitUntilStill());
  EXPECT_EQ(t.trimmedRow(2), "from the pipe") << t.screenText();
  EXPECT_TRUE(quitsOnQ(t));
}

// xargs's 10,000 names: files, missing ones, folders and standard input, copied through and
// viewed; each that fails said once, and standard input read once.
TEST(DropIn, TenThousandNamesOfEveryKind) {
  ScratchDirectory dir;
  dir.write("a.txt", "alpha\n");
  ::mkdir((dir.path + "/folder").c_str(), 0755);
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) {
    const char* kinds[] = {"a.txt", "missing", "folder", "-"};
    names.push_back(kinds[i % 4]);
  }
  for (const bool viewed : {false, true}) {
    SCOPED_TRACE(viewed ? "viewed" : "copied");
    LaunchOptions o = linuxViewer(dir, names);
    o.standardInput = Redirect::pipe();
    if (!viewed) o.standardOutput = Redirect::pipe();
    PtySession s(o);
    s.writeStandardInput("piped\n");
    s.closeStandardInput();
    if (viewed) {
      ASSERT_TRUE(firstScreen(s));
      EXPECT_TRUE(s.waitForRow(25, "a.txt (file 1 of 10000)")) << s.screenText();
      s.type(":n");
      EXPECT_TRUE(s.waitFor([](const PtySession& p) {
        return p.trimmedRow(2) == "piped" && p.trimmedRow(25).ends_with("- (file 4 of 10000)");
      })) << s.screenText();
      EXPECT_TRUE(quitsOnQ(s));
      continue;
    }
    auto status = s.waitForExit(Milliseconds{60000});
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1)) << status->describe();
    std::string expected;
    for (int i = 0; i < 2500; ++i) expected += "alpha\n";
    EXPECT_EQ(s.standardOutput(), expected.substr(0, 6) + "piped\n" + expected.substr(6));
    const std::string errors = fileText(dir.path + "/.errors");
    size_t missing = 0, folders = 0;
    for (size_t at = 0; (at = errors.find("missing: No such file", at)) != std::string::npos; ++at)
      ++missing;
    for (size_t at = 0; (at = errors.find("folder: Is a directory", at)) != std::string::npos; ++at)
      ++folders;
    EXPECT_EQ(missing, 2500u);
    EXPECT_EQ(folders, 2500u);
  }
}

// Standard output that takes nothing more (a full disk): said once, and the copy stops.
TEST(DropIn, AFullStandardOutputIsSaidOnce) {
  ScratchDirectory dir;
  dir.write("a.txt", numberedLines(20000));
  const std::string full = dir.path + "/full";
  if (::mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
    GTEST_SKIP() << "no device node can be made here (not root)";
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"a.txt", "a.txt"}, std::vector<std::string>{"-F", "a.txt"}}) {
    LaunchOptions o = linuxViewer(dir, names);
    o.standardOutput = Redirect::file(full);
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1)) << status->describe();
    EXPECT_EQ(fileText(dir.path + "/.errors"), "orlimba: write error: No space left on device\n");
  }
}

bool present(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A program that starts the viewer as its pager, in the folder, with `variable` naming it.
LaunchOptions pagerOf(const ScratchDirectory& dir, std::vector<std::string> argv,
                      const std::string& variable) {
  LaunchOptions o;
  o.argv = std::move(argv);
  o.workingDirectory = dir.path;
  o.environment[variable] = viewerBinary() + " --linux";
  o.environment["GIT_CONFIG_NOSYSTEM"] = "1";
  return o;
}

TEST(DropIn, GitTakesItAsItsPager) {
  if (!present("git")) GTEST_SKIP() << "git is not installed";
  ScratchDirectory dir;
  dir.write("notes.txt", numberedLines(60));
  const std::string setUp = "cd '" + dir.path +
                            "' && git init -q && git add notes.txt && git -c user.name=T -c "
                            "user.email=t@example.invalid commit -q -m 'first words'";
  ASSERT_EQ(std::system(setUp.c_str()), 0);
  {
    // git sets LESS=FRX: the short log is written out.
    PtySession s(pagerOf(dir, {"git", "log", "-1", "--format=%s"}, "GIT_PAGER"));
    auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << status->describe();
    EXPECT_EQ(s.trimmedRow(1), "first words");
    EXPECT_FALSE(s.usedAlternateScreen());
  }
  {
    PtySession s(pagerOf(dir, {"git", "diff"}, "GIT_PAGER"));
    EXPECT_TRUE(endedUntouched(s, 0)) << "a clean diff";
  }
  {
    PtySession s(pagerOf(dir, {"git", "log", "-p"}, "GIT_PAGER"));
    ASSERT_TRUE(firstScreen(s));
    EXPECT_NE(s.screenText().find("first words"), std::string::npos) << s.screenText();
    EXPECT_TRUE(quitsOnQ(s));
  }
}

TEST(DropIn, ManTakesItAsItsPager) {
  if (!present("man") || !present("groff")) GTEST_SKIP() << "man or groff is not installed";
  ScratchDirectory dir;
  std::string page = ".TH DEMO 1\n.SH NAME\ndemo \\- a page\n.SH DESCRIPTION\n";
  for (int i = 1; i <= 80; ++i) page += "Paragraph " + std::to_string(i) + ".\n.PP\n";
  dir.write("demo.1", page);
  PtySession s(pagerOf(dir, {"man", "-l", "demo.1"}, "MANPAGER"));
  ASSERT_TRUE(firstScreen(s));
  EXPECT_NE(s.screenText().find("demo - a page"), std::string::npos) << s.screenText();
  EXPECT_TRUE(quitsOnQ(s));
}

}  // namespace
}  // namespace orlimba::e2e
