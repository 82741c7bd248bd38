// Outside text in messages: one table of hostile text through every message of orlimba
// that quotes outside text (the usage errors, ORLIMBA's, the line for scripts, TERM's).

#include "shared/text/visible_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "entry/options/options.h"
#include "host/terminal/term_caps.h"
#include "tests/support/hostile_text.h"

namespace orlimba::host {
namespace {

using testing_text::hostileTexts;

TEST(VisibleText, EveryByteThatCouldActOnATerminalShowsAsItsHexForm) {
  for (const auto& row : hostileTexts()) EXPECT_EQ(visibleText(row.raw), row.shown) << row.what;
  // Each of the 256 bytes alone: printable ASCII stays, every other byte is escaped.
  for (int b = 0; b < 256; ++b) {
    const std::string alone(1, static_cast<char>(b));
    char hex[5];
    snprintf(hex, sizeof hex, "\\x%02x", b);
    EXPECT_EQ(visibleText(alone), b >= 0x20 && b < 0x7f ? alone : std::string(hex)) << b;
  }
  EXPECT_EQ(visibleText(""), "");
}

// A message of one line, its line end aside, holds no control byte: the raw text is gone.
void expectOneLine(const std::string& message, const char* what) {
  for (char c : message.substr(0, message.size() - (message.ends_with('\n') ? 1 : 0)))
    ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << what << ": " << message;
}

TEST(VisibleText, InEveryMessageOfTheViewer) {
  for (const auto& row : hostileTexts()) {
    const std::string option = "--" + row.raw;
    const CommandLine argument = parseCommandLine({option, "x"}, std::nullopt, true);
    EXPECT_EQ(argument.usageError, "unknown option '--" + row.shown + "'") << row.what;
    const CommandLine fromEnvironment = parseCommandLine({"x"}, option, true);
    EXPECT_EQ(fromEnvironment.usageError, "unknown option '--" + row.shown + "' in ORLIMBA")
        << row.what;
    const CommandLine notAnOption = parseCommandLine({"x"}, row.raw, true);
    EXPECT_EQ(notAnOption.usageError, "'" + row.shown + "' in ORLIMBA is not an option")
        << row.what;
    EXPECT_TRUE(
        usageErrorText(argument).starts_with("orlimba: unknown option '--" + row.shown + "'\nTry "))
        << row.what;
    expectOneLine(scriptLine(row.raw, "File not found"), row.what);
    EXPECT_EQ(scriptLine(row.raw, "File not found"), "orlimba: " + row.shown + ": File not found\n")
        << row.what;
  }
}

TEST(VisibleText, InTheTermLine) {
  const char* saved = getenv("TERM");
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const auto& row : hostileTexts()) {
    setenv("TERM", row.raw.c_str(), 1);
    const std::string problem = termProblem(false, TermCaps{});
    EXPECT_TRUE(problem.starts_with("TERM=" + row.shown + ": no terminfo entry")) << problem;
    expectOneLine(problem, row.what);
  }
  if (before)
    setenv("TERM", before->c_str(), 1);
  else
    unsetenv("TERM");
}

}  // namespace
}  // namespace orlimba::host
