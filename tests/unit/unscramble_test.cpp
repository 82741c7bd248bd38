// The key byte and the rule that turns the stored lines of a private file back into text.

#include "pc_viewer/load/unscramble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

// Checks two steps: a four-character password is summed into one key byte, each code weighted 1 to
// 4 by its position, and that byte then changes the stored lines in place. The fixture's tests put
// texts into the slots with store, call unscramble and read the slots back with line. The rule is
// its own inverse, so the same call scrambles plain text and restores it.
TEST(KeyByte, IsTheWeightedSumOfTheCodesModulo256) {
  struct Case {
    std::string password;
    int key;
  };
  const Case cases[] = {
      {"    ", 64},               // 32 x 10 = 320, what Esc leaves
      {"ABCD", 158},              // 65 + 132 + 201 + 272 = 670
      {"BACD", 157},              // the same letters elsewhere weigh differently
      {"9999", 58},               // 570
      {"ZZZZ", 132},              // 900, the largest sum of the field's characters
      {"   P", 0},                // 192 + 320 = 512
      {"\xFF\xFF\xFF\xFF", 246},  // 2550, the largest sum of any four bytes
  };
  for (const Case& c : cases) EXPECT_EQ(keyByte(c.password), c.key) << c.password;
}

struct UnscrambleFixture : ::testing::Test {
  // m is declared before s because members are built in declaration order and s is built from
  // m.machine.
  FakeMachine m;
  ViewerState s{m.machine};

  // Fills slots from 0 upwards and touches neither lineCount nor later slots, so each test sets
  // lineCount itself.
  void store(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
      s.loaded.lines[static_cast<int>(i)] = Text(s.pool, lines[i]);
  }
  std::string line(int slot) const { return s.loaded.lines[slot].bytes(); }
};

std::string everyByte() {
  std::string all;
  // The counter is an int because an 8-bit one would wrap before 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

TEST_F(UnscrambleFixture, TwiceWithTheSamePasswordRestoresEveryLine) {
  const std::vector<std::string> lines = {everyByte(), "",  "odd", "even", std::string(300, '\0'),
                                          "\xFF\x01",  "xy"};
  store(lines);
  s.loaded.lineCount = static_cast<int16_t>(lines.size() - 1);  // the last slot is slot lineCount
  for (const char* password : {"ABCD", "    ", "   P", "Z9 0"}) {
    SCOPED_TRACE(password);
    unscramble(s.console, s.loaded, password);
    EXPECT_NE(line(0), lines[0]);
    // This line needs two bytes: the key of "   P" is 0, which keeps the first byte and changes
    // only the second.
    EXPECT_NE(line(6), lines[6]) << "slot lineCount is included";
    unscramble(s.console, s.loaded, password);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(line(static_cast<int>(i)), lines[i]) << i;
  }
}

TEST_F(UnscrambleFixture, ZeroBytesComeOutAsTheKeyAndItsComplementFromTheStartOfEveryLine) {
  store({std::string(5, '\0'), std::string(2, '\0'), std::string(3, '\0')});
  s.loaded.lineCount = 2;
  unscramble(s.console, s.loaded, "ABCD");  // key 158, complement 97
  EXPECT_EQ(line(0), "\x9E\x61\x9E\x61\x9E");
  EXPECT_EQ(line(1), "\x9E\x61") << "the second line starts at an odd position again";
  EXPECT_EQ(line(2), "\x9E\x61\x9E");
}

TEST_F(UnscrambleFixture, AKeyOfZeroKeepsOddPositionsAndInvertsEvenOnes) {
  store({"ABCDE"});
  s.loaded.lineCount = 0;
  unscramble(s.console, s.loaded, "   P");
  // B is 0x42 and inverts to 0xBD, D is 0x44 and inverts to 0xBB. The literal is split because C
  // and E are hexadecimal digits and would be read as part of the escape before them.
  EXPECT_EQ(line(0), std::string("A\xBD"
                                 "C\xBB"
                                 "E"));
}

TEST_F(UnscrambleFixture, PasswordsWithTheSameSumModulo256GiveTheSameText) {
  // 670 and 414 differ by 256.
  const std::string scrambled = "\x01\x02\x03\x04\x05";
  store({scrambled});
  s.loaded.lineCount = 0;
  unscramble(s.console, s.loaded, "ABCD");
  const std::string withFirst = line(0);
  // The slot is filled again because the call above has overwritten it.
  store({scrambled});
  unscramble(s.console, s.loaded, " O  ");
  EXPECT_EQ(line(0), withFirst);
  store({scrambled});
  // 669 modulo 256 is 157, one less than the key of "ABCD".
  unscramble(s.console, s.loaded, "BACD");
  EXPECT_NE(line(0), withFirst);
}

TEST_F(UnscrambleFixture, EmptyLinesStayEmptyAndSlotsAfterLineCountAreLeftAlone) {
  store({"", "", "kept", "", "untouched"});
  s.loaded.lineCount = 3;
  // Measured after store, so a difference later can only come from unscramble.
  const int used = s.pool.used();
  unscramble(s.console, s.loaded, "ABCD");
  EXPECT_EQ(line(0), "");
  EXPECT_EQ(line(1), "");
  EXPECT_EQ(line(3), "");
  EXPECT_EQ(line(4), "untouched");
  // Only the length is compared, since the bytes of this line do change.
  EXPECT_EQ(line(2).size(), 4u);
  EXPECT_EQ(s.loaded.lineCount, 3);
  EXPECT_EQ(s.pool.used(), used) << "lines are rewritten in place";
}

TEST_F(UnscrambleFixture, ShowsAnEmptyLineThenItsNotice) {
  s.console.clearScreen();
  s.console.writeLine("Loading file...");
  s.loaded.lineCount = 0;
  unscramble(s.console, s.loaded, "ABCD");
  // The loading line takes row 1, the empty line row 2 and the notice row 3, so the cursor ends on
  // row 4.
  EXPECT_EQ(s.console.row(), 4);
  std::string row3;
  for (int c = 1; c <= 15; ++c) row3 += static_cast<char>(s.console.image().at(3, c).byte);
  EXPECT_EQ(row3, "Unscrambling...");
  EXPECT_EQ(s.console.image().at(2, 1).byte, ' ');
}

}  // namespace
}  // namespace orlimba
