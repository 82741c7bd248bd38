// Ends through a load error, as the terminal shows them: the message left on a light grey
// on black screen (the terminal's own colours), the report and its prompt, and the terminal
// given back.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

const std::regex REPORT_53("File not found in module ORLIMBA  at address [0-9A-F]{4}:[0-9A-F]{4}");

// The load-error handler's light grey on black, which shows in the terminal's own colours:
// glyphs in its default foreground, every cell on its default background.
void expectDefaultColours(const PtySession& s, int row) {
  for (int col = 1; col <= 80; ++col) {
    Cell c = s.cell(row, col);
    if (c.glyph != U' ') {
      EXPECT_TRUE(c.attributes.foreground.isDefault()) << "at " << row << "," << col;
    }
    EXPECT_TRUE(c.attributes.background.isDefault()) << "at " << row << "," << col;
  }
}

TEST(LoadError, NoFileNameLeavesOnlyItsMessage) {
  PtySession s(viewer("xterm-256color", 25, 80, {}));
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << "still running\n" << s.screenText();
  EXPECT_TRUE(status->exitedWith(52)) << status->describe();
  EXPECT_EQ(s.trimmedRow(1), "Bad File Name or Number");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.trimmedRow(row), "") << "row " << row;
  expectDefaultColours(s, 1);
  expectDefaultColours(s, 2);
  EXPECT_EQ(s.bells(), 1u);
  EXPECT_EQ(s.cursor().row, 2);
  EXPECT_EQ(s.cursor().col, 1);
  EXPECT_TRUE(restored(s));
}

TEST(LoadError, AMissingFileShowsTheReportAndWaitsForAKey) {
  PtySession s(viewer("xterm-256color", 25, 80, {"missing.txt"}));
  ASSERT_TRUE(s.waitForRow(4, "Hit any key to return to system")) << s.screenText();
  ASSERT_TRUE(s.waitUntilStill());
  EXPECT_FALSE(s.exitStatus()) << "ended without waiting for a key";
  EXPECT_EQ(s.trimmedRow(1), "Error # 53");
  EXPECT_TRUE(std::regex_match(s.trimmedRow(2), REPORT_53)) << s.trimmedRow(2);
  EXPECT_EQ(s.trimmedRow(3), "");
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(s.trimmedRow(row), "") << "row " << row;
  expectDefaultColours(s, 1);
  expectDefaultColours(s, 3);

  std::string shown = s.screenText();
  auto status = pressAnyKeyUntilEnded(s);
  ASSERT_TRUE(status) << "still running after keys";
  EXPECT_TRUE(status->exitedWith(53)) << status->describe();
  EXPECT_EQ(s.screenText(), shown) << "the key was shown";
  EXPECT_EQ(s.cursor().row, 6);
  EXPECT_EQ(s.cursor().col, 1);
  EXPECT_TRUE(restored(s));
}

// Without the console on both standard streams the report has no prompt and waits for
// nothing; redirected standard output takes the report itself.
TEST(LoadError, TheReportWaitsForNoKeyWhenAStreamIsRedirected) {
  LaunchOptions fromNull = viewer("xterm-256color", 25, 80, {"missing.txt"});
  fromNull.standardInput = Redirect::file("/dev/null");
  PtySession in(fromNull);
  auto inStatus = in.waitForExit();
  ASSERT_TRUE(inStatus) << "waited with standard input redirected\n" << in.screenText();
  EXPECT_TRUE(inStatus->exitedWith(53)) << inStatus->describe();
  EXPECT_EQ(in.trimmedRow(1), "Error # 53");
  EXPECT_TRUE(std::regex_match(in.trimmedRow(2), REPORT_53)) << in.screenText();
  EXPECT_EQ(in.screenText().find("Hit any key"), std::string::npos) << in.screenText();
  EXPECT_TRUE(restored(in));

  LaunchOptions toPipe = viewer("xterm-256color", 25, 80, {"missing.txt"});
  toPipe.standardOutput = Redirect::pipe();
  PtySession out(toPipe);
  auto outStatus = out.waitForExit();
  ASSERT_TRUE(outStatus) << "waited with standard output redirected\n" << out.screenText();
  EXPECT_TRUE(outStatus->exitedWith(53)) << outStatus->describe();
  EXPECT_EQ(out.trimmedRow(1), "Error # 53");
  std::smatch found;
  EXPECT_TRUE(std::regex_search(out.standardOutput(), found, REPORT_53)) << out.standardOutput();
  EXPECT_EQ(out.standardOutput().find("Hit any key"), std::string::npos);
  EXPECT_EQ(out.screenText().find("Hit any key"), std::string::npos) << out.screenText();
  EXPECT_TRUE(restored(out));
}

// More text than the pool holds, and more lines than the slots hold: both end as a file
// too big, with nothing but the message on the screen.
TEST(LoadError, AFileTooBigLeavesOnlyItsMessage) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string longLines, emptyLines = "first\r\n";
  for (int i = 0; i < 2000; ++i)
    longLines += std::string(30, static_cast<char>('a' + i % 26)) + "\r\n";
  for (int i = 0; i < 5500; ++i) emptyLines += "\r\n";
  const Case cases[] = {{"64,000 bytes of text", longLines}, {"5,501 lines", emptyLines}};
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.write("big.txt", c.text);
    LaunchOptions o = viewer("xterm-256color", 25, 80, {"big.txt"});
    o.workingDirectory = dir.path;
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << c.name << ": still running\n" << s.screenText();
    EXPECT_TRUE(status->exitedWith(14)) << c.name << ": " << status->describe();
    EXPECT_EQ(s.trimmedRow(1), "File too big (40k max)") << c.name;
    for (int row = 2; row <= 25; ++row)
      EXPECT_EQ(s.trimmedRow(row), "") << c.name << " row " << row;
    expectDefaultColours(s, 1);
    expectDefaultColours(s, 2);
    EXPECT_EQ(s.bells(), 1u) << c.name;
    EXPECT_EQ(s.cursor().row, 2) << c.name;
    EXPECT_EQ(s.cursor().col, 1) << c.name;
    EXPECT_TRUE(restored(s)) << c.name;
    EXPECT_FALSE(s.usedAlternateScreen()) << c.name;
  }
}

}  // namespace
}  // namespace orlimba::e2e
