// Outside text in the messages a user sees: hostile option, ORLIMBA, TERM and file names
// through every message of both programs, on a real terminal. Nothing of them may act on
// the terminal: no title, no cleared screen, no control byte outside our own line ends.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"
#include "tests/support/hostile_text.h"

namespace orlimba::e2e {
namespace {

using testing_text::hostileTexts;

struct Message {
  const char* what;
  std::vector<std::string> argv;
  std::optional<std::string> term = "xterm-256color";
  std::string orlimba;  // ORLIMBA; empty: not set
  int status;
  std::string line;  // the message that reaches the terminal, whole
};

// What the terminal got is exactly the one message: no byte of the raw text.
void expectOnlyTheMessage(const Message& m) {
  LaunchOptions o;
  o.argv = m.argv;
  o.term = m.term;
  if (!m.orlimba.empty()) o.environment["ORLIMBA"] = m.orlimba;
  PtySession s(o);
  const auto status = s.waitForExit();
  ASSERT_TRUE(status) << m.what << ": still running\n" << s.screenText();
  EXPECT_TRUE(status->exitedWith(m.status)) << m.what << ": " << status->describe();
  EXPECT_TRUE(s.output().starts_with(m.line)) << m.what << ": " << s.output();
  EXPECT_EQ(strayControlBytes(s.output()), std::vector<unsigned char>{}) << m.what;
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << m.what;
  EXPECT_FALSE(s.title()) << m.what;
  EXPECT_EQ(termiosDifference(s.termiosAtStart(), s.currentTermios()), "") << m.what;
}

TEST(Messages, HostileTextReachesTheTerminalOnlyAsItsVisibleForm) {
  const std::string viewer = viewerBinary();
  const std::string tryHelp = "\r\nTry 'orlimba --help' for more information.\r\n";
  const std::string needs =
      ": no terminfo entry; needs a terminal with cursor addressing (set TERM, e.g. TERM=xterm)";
  for (const auto& row : hostileTexts()) {
    SCOPED_TRACE(row.what);
    const std::string option = "--" + row.raw;
    const Message messages[] = {
        {"an option",
         {viewer, option, "x"},
         "xterm-256color",
         "",
         2,
         "orlimba: unknown option '--" + row.shown + "'" + tryHelp},
        {"an option in ORLIMBA",
         {viewer, "x"},
         "xterm-256color",
         option,
         2,
         "orlimba: unknown option '--" + row.shown + "' in ORLIMBA" + tryHelp},
        {"a word in ORLIMBA",
         {viewer, "x"},
         "xterm-256color",
         row.raw,
         2,
         "orlimba: '" + row.shown + "' in ORLIMBA is not an option" + tryHelp},
        {"TERM", {viewer, SAMPLE}, row.raw, "", 1, "orlimba: TERM=" + row.shown + needs + "\r\n"},
#ifdef ORLIMBA_SCRAMBLE_BINARY
        {"an option of orlimba-scramble",
         {ORLIMBA_SCRAMBLE_BINARY, option, "a", "b"},
         "xterm-256color",
         "",
         2,
         "orlimba-scramble: unknown option '--" + row.shown + "'\r\n"},
        {"the input of orlimba-scramble",
         {ORLIMBA_SCRAMBLE_BINARY, "--password-file", "/dev/null", row.raw, "out"},
         "xterm-256color",
         "",
         1,
         "orlimba-scramble: input " + row.shown + ": No such file or directory\r\n"},
        {"the password file of orlimba-scramble",
         {ORLIMBA_SCRAMBLE_BINARY, "--password-file", row.raw, "/dev/null", "out"},
         "xterm-256color",
         "",
         1,
         "orlimba-scramble: password file " + row.shown + ": No such file or directory\r\n"},
#endif
    };
    for (const Message& m : messages) expectOnlyTheMessage(m);
  }
}

// The line for scripts names the file as given: a name that cannot be opened, whatever
// the error, leaves "orlimba: NAME: " with the name in its visible form.
TEST(Messages, TheLineForScriptsShowsTheNameVisibly) {
  ScratchDirectory dir;
  for (const auto& row : hostileTexts()) {
    SCOPED_TRACE(row.what);
    LaunchOptions o = viewer("xterm-256color", 25, 80, {row.raw});
    o.workingDirectory = dir.path;
    o.standardInput = Redirect::file("/dev/null");
    o.standardError = Redirect::file(dir.path + "/.errors");
    PtySession s(o);
    const auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running\n" << s.screenText();
    EXPECT_FALSE(status->exitedWith(0)) << status->describe();
    const std::string err = fileText(dir.path + "/.errors");
    EXPECT_TRUE(err.starts_with("orlimba: " + row.shown + ": ")) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(s.title());
  }
}

}  // namespace
}  // namespace orlimba::e2e
