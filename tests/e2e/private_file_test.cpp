// Private files in the terminal: the password field, the text that the password gives back,
// files made by orlimba-scramble, and a file whose record cannot be read.
//
// The scrambling rule is written out here from the file format, not taken from the viewer:
// the key byte is 1*c1 + 2*c2 + 3*c3 + 4*c4 modulo 256 over the password's codes, and a
// line's bytes at odd positions are combined with it by XOR, those at even positions with
// 255 minus it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"
#include "tests/support/code_page_437.h"

namespace orlimba::e2e {
namespace {

using support::pcRow;

const char* const PRIVATE_SAMPLE = "samples/secret.prv";
const std::string PROMPT = "Private File! Please enter password: [xxxx]";
const std::string MAGIC = "{xQzNuF}";

uint8_t keyOf(std::string_view password) {
  int sum = 0;
  for (size_t i = 0; i < password.size(); ++i)
    sum += static_cast<int>(i + 1) * static_cast<unsigned char>(password[i]);
  return static_cast<uint8_t>(sum % 256);
}

std::string scrambled(std::string line, uint8_t key) {
  for (size_t j = 1; j <= line.size(); ++j)
    line[j - 1] =
        static_cast<char>(static_cast<unsigned char>(line[j - 1]) ^ (j % 2 == 1 ? key : 255 - key));
  return line;
}

// The records of a conforming private file, as they stand in it.
std::vector<std::string> recordsOf(const std::string& file) {
  std::vector<std::string> records;
  size_t at = 10;
  while (at + 2 <= file.size()) {
    const size_t length = static_cast<unsigned char>(file[at]) |
                          static_cast<size_t>(static_cast<unsigned char>(file[at + 1])) << 8;
    at += 2;
    if (length > 32767 || at + length > file.size()) {
      ADD_FAILURE() << "not a conforming private file";
      break;
    }
    records.push_back(file.substr(at, length));
    at += length;
  }
  return records;
}

std::vector<std::string> unscrambled(const std::vector<std::string>& records, uint8_t key) {
  std::vector<std::string> lines;
  for (const std::string& r : records) lines.push_back(scrambled(r, key));
  return lines;
}

// The text that tools/make-samples.sh writes into the private sample.
std::vector<std::string> sampleSourceLines() {
  const std::string script = fileText(std::string(ORLIMBA_SOURCE_DIR) + "/tools/make-samples.sh");
  const std::string open = "<<'TEXT'\n", close = "\nTEXT\n";
  const size_t start = script.find(open);
  const size_t end = script.find(close, start);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "tools/make-samples.sh holds no text";
    return {};
  }
  std::vector<std::string> lines;
  std::stringstream text(script.substr(start + open.size(), end - start - open.size()));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Whether the viewer shows `lines` from the first, with the counter at one more line than
// there are records: the empty line that ends every private file.
::testing::AssertionResult showsText(const PtySession& s, const std::vector<std::string>& lines) {
  char counter[32];
  std::snprintf(counter, sizeof counter, " Top:   1/%4zu", lines.size() + 1);
  if (s.textAt(1, 2, 14) != counter)
    return ::testing::AssertionFailure()
           << "counter: " << s.textAt(1, 2, 14) << " instead of " << counter;
  if (s.textAt(1, 33, 16) != "< Orlimbascope >")
    return ::testing::AssertionFailure() << "title bar: " << s.trimmedRow(1);
  for (int row = 2; row <= 24; ++row) {
    const size_t index = static_cast<size_t>(row - 2);
    const std::string expected = pcRow(index < lines.size() ? lines[index] : "");
    if (s.rowText(row) != expected)
      return ::testing::AssertionFailure()
             << "row " << row << " shows\n  " << s.rowText(row) << "\ninstead of\n  " << expected;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult waitForText(PtySession& s, const std::vector<std::string>& lines) {
  if (s.waitFor([&](const PtySession& p) { return bool(showsText(p, lines)) || p.ended(); }) &&
      !s.ended())
    return ::testing::AssertionSuccess();
  return showsText(s, lines) << "\n" << s.screenText();
}

// The prompt on row 1 with the field showing `filled` blanks, the cursor on the next place.
::testing::AssertionResult fieldShows(const PtySession& s, int filled) {
  std::string field = PROMPT;
  field.replace(38, static_cast<size_t>(filled), static_cast<size_t>(filled), ' ');
  if (s.trimmedRow(1) != field)
    return ::testing::AssertionFailure() << "row 1: " << s.trimmedRow(1);
  const Cursor c = s.cursor();
  if (!c.visible || c.row != 1 || c.col != 39 + filled)
    return ::testing::AssertionFailure()
           << "cursor at " << c.row << "," << c.col << (c.visible ? "" : ", hidden");
  return ::testing::AssertionSuccess();
}

// A private file opened: the beep, the prompt alone on a clear screen, the cursor on the
// field's first place.
::testing::AssertionResult promptShown(PtySession& s) {
  if (!s.waitFor([](const PtySession& p) { return p.trimmedRow(1) == PROMPT || p.ended(); }) ||
      s.ended())
    return ::testing::AssertionFailure() << "no prompt\n" << s.screenText();
  if (!s.waitUntilStill()) return ::testing::AssertionFailure() << "the screen never settled";
  if (s.bells() != 1) return ::testing::AssertionFailure() << s.bells() << " beeps at the prompt";
  for (int row = 2; row <= 25; ++row)
    if (!s.trimmedRow(row).empty())
      return ::testing::AssertionFailure() << "row " << row << ": " << s.trimmedRow(row);
  return fieldShows(s, 0);
}

// Types the password one key at a time, the field taking each before the next.
::testing::AssertionResult typePassword(PtySession& s, std::string_view keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    s.type(keys.substr(i, 1));
    if (i + 1 == keys.size()) break;  // the fourth ends the field
    const int filled = static_cast<int>(i + 1);
    if (!s.waitFor([&](const PtySession& p) { return bool(fieldShows(p, filled)); }))
      return fieldShows(s, filled) << " after " << filled << " keys";
  }
  return ::testing::AssertionSuccess();
}

// A password other than `password` whose key differs from its key in the high bit only:
// every byte of an ASCII text comes out at 128 or above, never as a byte the console acts
// on, so the wrong text can be compared cell for cell.
std::string wrongPasswordFor(std::string_view password) {
  const uint8_t wanted = keyOf(password) ^ 0x80;
  const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char a : chars)
    for (char b : chars)
      for (char c : chars)
        for (char d : chars) {
          std::string p{a, b, c, d};
          if (keyOf(p) == wanted) return p;
        }
  return {};
}

TEST(PrivateFile, TheSampleShowsItsTextWithItsPasswordTypedInLowerCase) {
  const std::vector<std::string> text = sampleSourceLines();
  ASSERT_FALSE(text.empty());
  ASSERT_LE(text.size(), 22u) << "the sample no longer fits one screen";
  const std::vector<std::string> records =
      recordsOf(fileText(std::string(ORLIMBA_SOURCE_DIR) + "/" + PRIVATE_SAMPLE));
  ASSERT_EQ(unscrambled(records, keyOf("DEMO")), text) << "the sample is not its source text";

  PtySession s(viewer("xterm-256color", 25, 80, {PRIVATE_SAMPLE}));
  ASSERT_TRUE(promptShown(s));
  for (int col = 1; col <= 80; ++col) {  // the prompt in the text colours
    const Cell c = s.cell(1, col);
    EXPECT_EQ(c.pcBackground(), 1) << "prompt at " << col;
    if (c.glyph != U' ') {
      EXPECT_EQ(shownForeground(c), 11) << "prompt at " << col;
    }
  }
  ASSERT_TRUE(typePassword(s, "demo"));
  ASSERT_TRUE(waitForText(s, text));
  ASSERT_TRUE(s.waitUntilStill());
  EXPECT_TRUE(showsText(s, text)) << s.screenText();
  EXPECT_EQ(s.bells(), 1u);
  EXPECT_FALSE(s.cursor().visible);
  EXPECT_TRUE(endsOnEsc(s));
}

// The password is not checked: a wrong one gives as many lines, of other bytes, and no
// message.
TEST(PrivateFile, AWrongPasswordShowsOtherBytesAndNoError) {
  const std::vector<std::string> records =
      recordsOf(fileText(std::string(ORLIMBA_SOURCE_DIR) + "/" + PRIVATE_SAMPLE));
  ASSERT_FALSE(records.empty());
  const std::string wrong = wrongPasswordFor("DEMO");
  ASSERT_EQ(wrong.size(), 4u);
  const std::vector<std::string> shown = unscrambled(records, keyOf(wrong));
  ASSERT_NE(shown, unscrambled(records, keyOf("DEMO")));

  PtySession s(viewer("xterm-256color", 25, 80, {PRIVATE_SAMPLE}));
  ASSERT_TRUE(promptShown(s));
  ASSERT_TRUE(typePassword(s, wrong));
  ASSERT_TRUE(waitForText(s, shown));
  ASSERT_TRUE(s.waitUntilStill());
  EXPECT_TRUE(showsText(s, shown));
  EXPECT_EQ(s.bells(), 1u) << "a beep besides the prompt's";
  EXPECT_EQ(s.screenText().find("Error"), std::string::npos) << s.screenText();
  EXPECT_TRUE(endsOnEsc(s));
}

// Esc empties the field and loading goes on, with the key that four blanks give.
TEST(PrivateFile, EscInTheFieldReadsTheFileWithFourBlanks) {
  const std::vector<std::string> records =
      recordsOf(fileText(std::string(ORLIMBA_SOURCE_DIR) + "/" + PRIVATE_SAMPLE));
  ASSERT_FALSE(records.empty());
  const std::vector<std::string> shown = unscrambled(records, keyOf("    "));

  PtySession s(viewer("xterm-256color", 25, 80, {PRIVATE_SAMPLE}));
  ASSERT_TRUE(promptShown(s));
  ASSERT_TRUE(typePassword(s, "DE"));
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return bool(fieldShows(p, 2)); }))
      << fieldShows(s, 2);
  s.press(Key::Escape);
  ASSERT_TRUE(waitForText(s, shown));
  ASSERT_TRUE(s.waitUntilStill());
  EXPECT_TRUE(showsText(s, shown));
  EXPECT_EQ(s.bells(), 1u);
  EXPECT_TRUE(endsOnEsc(s));
}

#ifdef ORLIMBA_SCRAMBLE_BINARY
// What orlimba-scramble writes, orlimba reads back line for line: line feeds and carriage
// return line feeds, an empty line, a line wider than the screen, PC bytes, a last line
// with no line end; a password with a blank, given in lower case and typed in mixed case.
TEST(PrivateFile, TheScramblersOutputReadsBackAsItsInput) {
  const std::vector<std::string> lines = {
      "Notes, kept private",
      "",
      "a line that ends in a carriage return and a line feed",
      std::string(50, '-') + " wider than the screen " + std::string(30, '='),
      "\xb0\xb1\xb2\xdb PC blocks \xc9\xcd\xbb and \x82\x85\x87",
      "the last line has no line end",
  };
  std::string input = lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\r\n" + lines[3] + "\n" +
                      lines[4] + "\r\n" + lines[5];
  ScratchDirectory dir;
  dir.write("notes.txt", input);
  dir.write("password", "ab 1\n");

  LaunchOptions scramble;
  scramble.argv = {scrambleBinary(), "--password-file", "password", "notes.txt", "notes.prv"};
  scramble.workingDirectory = dir.path;
  PtySession tool(scramble);
  auto made = tool.waitForExit();
  ASSERT_TRUE(made) << "orlimba-scramble still running\n" << tool.screenText();
  ASSERT_TRUE(made->exitedWith(0)) << made->describe() << "\n" << tool.screenText();
  const std::string file = fileText(dir.path + "/notes.prv");
  ASSERT_EQ(file.substr(0, 10), MAGIC + "\r\n");
  EXPECT_EQ(unscrambled(recordsOf(file), keyOf("AB 1")), lines) << "not the rule the viewer reads";

  LaunchOptions o = viewer("xterm-256color", 25, 80, {"notes.prv"});
  o.workingDirectory = dir.path;
  PtySession s(o);
  ASSERT_TRUE(promptShown(s));
  ASSERT_TRUE(typePassword(s, "aB 1"));
  ASSERT_TRUE(waitForText(s, lines));
  EXPECT_TRUE(endsOnEsc(s));
}
#endif

const std::regex REPORT_5(
    "Illegal function call in module ORLIMBA  at address [0-9A-F]{4}:[0-9A-F]{4}");

// A record length of 65535 is -1: the report comes after password entry, which left the
// cursor shown, so it stands one row lower than after a failed open.
TEST(PrivateFile, ANegativeRecordLengthEndsWithError5AndItsReport) {
  ScratchDirectory dir;
  const std::string record = scrambled("fine", keyOf("DEMO"));
  dir.write("minus.prv",
            MAGIC + "\r\n" + std::string("\x04\x00", 2) + record + "\xff\xff" + "rest of the file");
  LaunchOptions o = viewer("xterm-256color", 25, 80, {"minus.prv"});
  o.workingDirectory = dir.path;
  PtySession s(o);
  ASSERT_TRUE(promptShown(s));
  ASSERT_TRUE(typePassword(s, "DEMO"));
  ASSERT_TRUE(s.waitForRow(5, "Hit any key to return to system")) << s.screenText();
  ASSERT_TRUE(s.waitUntilStill());
  EXPECT_FALSE(s.exitStatus()) << "ended without waiting for a key";
  EXPECT_EQ(s.rowText(1), "Error # 5 " + std::string(70, ' '));
  EXPECT_EQ(s.trimmedRow(2), "");
  EXPECT_TRUE(std::regex_match(s.trimmedRow(3), REPORT_5)) << s.trimmedRow(3);
  EXPECT_EQ(s.trimmedRow(4), "");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(s.trimmedRow(row), "") << "row " << row;
  for (int col = 1; col <= 80; ++col) {  // the handler's grey on black: the terminal's own
    const Cell c = s.cell(1, col);
    if (c.glyph != U' ') {
      EXPECT_TRUE(c.attributes.foreground.isDefault()) << "at 1," << col;
    }
    EXPECT_TRUE(c.attributes.background.isDefault()) << "at 1," << col;
  }
  EXPECT_EQ(s.bells(), 2u) << "the prompt's beep and the error's";

  const std::string shown = s.screenText();
  auto status = pressAnyKeyUntilEnded(s);
  ASSERT_TRUE(status) << "still running after keys";
  EXPECT_TRUE(status->exitedWith(5)) << status->describe();
  EXPECT_EQ(s.screenText(), shown) << "the key was shown";
  EXPECT_EQ(s.cursor().row, 6);
  EXPECT_EQ(s.cursor().col, 1);
  EXPECT_TRUE(restored(s));
}

}  // namespace
}  // namespace orlimba::e2e
