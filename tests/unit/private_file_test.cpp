// The private-file reader on crafted files: the steps around the password, the records and
// their short reads, the errors, the pool and the slot limit.

#include "pc_viewer/load/private_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc_viewer/load/unscramble.h"
#include "tests/unit/private_run.h"

namespace orlimba {
namespace {

using namespace testing_private;

// Crafted bytes go through the private reader, and the tests check the slots, the screen, the file
// handles and the pool afterwards. PrivateRun does the whole run in its constructor, so load()
// returns when the run has finished or the program has ended; endStatus tells which. The bytes are
// put together from HEADER, lengthField and record, where the data are scrambled and the lengths
// are not. The last test instead starts runProgram with its own key source, to check what the user
// sees.
struct PrivateFileFixture : ::testing::Test {
  std::unique_ptr<PrivateRun> run;
  // The returned reference is good only until the next load(), which destroys that run. Check
  // everything on one run before loading another.
  PrivateRun& load(const std::string& bytes,
                   std::vector<std::string> typed = {"a", "b", "c", "d"}) {
    // Without this the new run would be built while the old one was still alive, since the
    // assignment below frees the old one last.
    run.reset();
    run = std::make_unique<PrivateRun>(bytes, typed);
    return *run;
  }
};

TEST_F(PrivateFileFixture, RecordsOfThreeZeroAndFiveBytesGiveFourLines) {
  PrivateRun& r = load(HEADER + record("abc") + record("") + record("hello"));
  ASSERT_FALSE(r.endStatus);
  // Three records take slots 0 to 2, and one more pass, which finds the file at its end, adds an
  // empty line in slot 3.
  EXPECT_EQ(r.s->loaded.lineCount, 4);
  EXPECT_EQ(r.slot(0), "abc");
  EXPECT_EQ(r.slot(1), "");
  EXPECT_EQ(r.slot(2), "hello");
  EXPECT_EQ(r.slot(3), "") << "the extra pass after the last record";
  EXPECT_EQ(r.slot(4), "");
  EXPECT_EQ(r.s->loaded.password.bytes(), "ABCD");
  EXPECT_TRUE(r.binaryOpenAtReturn) << "loadFile closes the binary handle";
  // These four keys do not beep in the password field, so the bell comes from elsewhere in the
  // load.
  EXPECT_EQ(r.m.display.bells, 1);
  EXPECT_EQ(r.s->console.bios().printScreenStatus, 1) << "blocked for the rest of the run";
  EXPECT_EQ(r.row(1), "Loading file...");
  EXPECT_EQ(r.row(2), "");
  EXPECT_EQ(r.row(3), "Unscrambling...");
  EXPECT_EQ(r.m.files.openHandles, 0);
  // One close is the text handle's, which is still open during the prompt; the other is
  // PrivateRun's closeFile after the reader returns.
  EXPECT_EQ(r.m.files.closes, 2);
  // The text open, then the binary reopen asking for read and write, write, read.
  EXPECT_EQ(r.m.files.opensAsked, (std::vector<DosAccess>{DosAccess::Read, DosAccess::ReadWrite,
                                                          DosAccess::Write, DosAccess::Read}));
  // What stays in the pool: the password and the two lines; the magic, the header and the
  // file blocks are gone.
  EXPECT_EQ(r.s->pool.used(), 6 + 6 + 8);
}

TEST_F(PrivateFileFixture, ThePromptStandsAloneWhileTheTextHandleIsStillOpen) {
  PrivateRun& r = load(HEADER + record("abc"));
  ASSERT_EQ(r.keys.moments.size(), 4u);
  // Noted before the first key has any effect, so this is the prompt as the user first meets it.
  const auto& first = r.keys.moments.front();
  std::string row1, row2;
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
    row1 += static_cast<char>(first.screen.at(1, c).byte);
    row2 += static_cast<char>(first.screen.at(2, c).byte);
  }
  EXPECT_EQ(row1,
            std::string("Private File! Please enter password: [xxxx]") + std::string(37, ' '));
  EXPECT_EQ(row2, std::string(80, ' ')) << "the loading notice is cleared";
  EXPECT_EQ(first.screen.at(1, 1).attribute, attributeOf(11, 1, false));
  EXPECT_EQ(first.printScreen, 1);
  EXPECT_EQ(first.closes, 0);
  EXPECT_EQ(first.openHandles, 1);
}

TEST_F(PrivateFileFixture, ShortAndEmptyEndsOfTheFile) {
  // A zero byte comes out as the key itself: 0 xor 158 is 0x9E, and 0 xor (255 - 158) is 0x61.
  const std::string z = "\x9E\x61";  // a zero byte at an odd, then at an even position
  struct Case {
    const char* what;
    std::string bytes;
    int lineCount;
    std::vector<std::string> slots;
  };
  // Bytes past the end count as zero. A lone 0x03 is thus length 3, and its three missing bytes
  // unscramble to 9E 61 9E. A record cut short ends the reading with its own line, while one that
  // ends exactly at the end of the file is followed by the extra empty line; that is why a final
  // length of 0 gives two lines and a length of 4 without data gives one.
  const Case cases[] = {
      {"the header alone", HEADER, 1, {""}},
      {"8 bytes: the magic is unscrambled as the only line",
       std::string(PRIVATE_MAGIC),
       0,
       {scrambled(std::string(PRIVATE_MAGIC), KEY_ABCD)}},
      {"9 bytes", std::string(PRIVATE_MAGIC) + "\r", 0, {scrambled("{xQzNuF}", KEY_ABCD)}},
      {"the header's bytes are never looked at",
       std::string(PRIVATE_MAGIC) + "\n\r" + record("ok"),
       2,
       {"ok", ""}},
      {"one byte of a length: that many zero bytes", HEADER + "\x03", 1, {z + "\x9E"}},
      {"a length and no data", HEADER + lengthField(4), 1, {z + z}},
      {"a length of 0 at the end gives two empty lines", HEADER + lengthField(0), 2, {"", ""}},
      {"the end inside the data",
       HEADER + lengthField(5) + scrambled("ab", KEY_ABCD),
       1,
       {"ab" + z + "\x9E"}},
      {"one zero byte of a length after a record",
       HEADER + record("hi") + std::string(1, '\0'),
       2,
       {"hi", ""}},
      {"every byte value",
       HEADER + record(std::string("\0\x1A\r\n\xFF", 5)),
       2,
       {std::string("\0\x1A\r\n\xFF", 5), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateRun& r = load(c.bytes);
    ASSERT_FALSE(r.endStatus);
    EXPECT_EQ(r.s->loaded.lineCount, c.lineCount);
    for (size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(r.slot(static_cast<int>(i)), c.slots[i]);
    // The slot after the last expected one must be untouched.
    EXPECT_EQ(r.slot(static_cast<int>(c.slots.size())), "");
  }
}

TEST_F(PrivateFileFixture, ANegativeLengthIsError5ReportedBelowTheVisibleCursor) {
  // As signed 16-bit numbers these are -1 and -32768, the two ends of the negative range.
  for (unsigned length : {0xFFFFu, 0x8000u}) {
    SCOPED_TRACE(length);
    PrivateRun& r = load(HEADER + record("fine") + lengthField(length) + "more");
    ASSERT_TRUE(r.endStatus);
    EXPECT_EQ(*r.endStatus, 5);
    EXPECT_EQ(r.shownRow(1), "Error # 5");
    EXPECT_EQ(r.shownRow(2), "");
    // The 40 characters end with the blank after the module name; what follows on the row is not
    // checked.
    EXPECT_EQ(r.shownRow(3).substr(0, 40), "Illegal function call in module ORLIMBA ");
    EXPECT_EQ(r.shownRow(4), "");
    EXPECT_EQ(r.shownRow(5), "Hit any key to return to system");
    EXPECT_EQ(r.m.display.shown.cursorRow, 6);
    EXPECT_EQ(r.m.display.shown.cursorColumn, 1);
    EXPECT_TRUE(r.m.display.shown.cursorVisible);
    EXPECT_EQ(r.s->console.bios().printScreenStatus, 0) << "Print Screen works again";
    EXPECT_EQ(r.m.files.openHandles, 0);
  }
}

TEST_F(PrivateFileFixture, TheLongestRecordNeedsItsCostFreeBesideHeaderPasswordAndBlock) {
  // Free while the second record is made: 41,006 less the binary block of this 18-character
  // path (52), the password (6), the header (12) and the first line.
  const std::string longest(32767, 'z');
  // 41,006 - 52 - 6 - 12 leaves 40,936 bytes, and 8,166 + 32,770 is exactly that.
  PrivateRun& r =
      load(HEADER + record(std::string(8164, 'a')) + record(longest));  // 8,166 + 32,770 fit
  ASSERT_FALSE(r.endStatus);
  EXPECT_EQ(r.s->loaded.lineCount, 3);
  EXPECT_EQ(r.slot(1), longest);

  // Costs go up in steps of two, so this is the smallest excess possible: 8,168 + 32,770 = 40,938.
  PrivateRun& second =
      load(HEADER + record(std::string(8166, 'a')) + record(longest));  // two bytes too many
  ASSERT_TRUE(second.endStatus);
  EXPECT_EQ(*second.endStatus, 14);
  EXPECT_EQ(second.shownRow(1), "File too big (40k max)");
  EXPECT_EQ(second.shownRow(2), "");
  EXPECT_EQ(second.s->console.bios().printScreenStatus, 0);
}

TEST_F(PrivateFileFixture, MoreRecordsThanSlotsIsFileTooBig) {
  std::string most = HEADER;
  // Empty records use no pool space, so the slots run out long before the pool does.
  for (int i = 0; i < 4998; ++i) most += record("");
  most += record("last");
  PrivateRun& r =
      load(most);  // 4,999 records: the extra pass takes slot 4,999, slot 5,000 stays empty
  ASSERT_FALSE(r.endStatus);
  EXPECT_EQ(r.s->loaded.lineCount, MAX_LINE_INDEX);
  EXPECT_EQ(r.slot(4998), "last");
  EXPECT_EQ(r.slot(4999), "");
  EXPECT_EQ(r.slot(MAX_LINE_INDEX), "");

  // These records fill slots 0 to 4,999, and the extra pass would need slot 5,000.
  PrivateRun& second = load(most + record(""));  // 5,000 records
  ASSERT_TRUE(second.endStatus);
  EXPECT_EQ(*second.endStatus, 14);
  EXPECT_EQ(second.shownRow(1), "File too big (40k max)");
  EXPECT_EQ(second.slot(MAX_LINE_INDEX), "") << "nothing beyond slot 4,999 was written";
}

TEST_F(PrivateFileFixture, EscReadsWithTheKeyOfFourBlanksAndAWrongPasswordIsNoError) {
  const std::string bytes = HEADER + record("Dear diary,", KEY_BLANKS) + record("", KEY_BLANKS);
  PrivateRun& r = load(bytes, {"a", fakes::key::Esc});
  ASSERT_FALSE(r.endStatus);
  // Esc drops the A already typed and leaves four blanks, whose key the records were written with.
  EXPECT_EQ(r.s->loaded.password.bytes(), "    ");
  EXPECT_EQ(r.slot(0), "Dear diary,");
  EXPECT_EQ(r.s->loaded.lineCount, 3);

  PrivateRun& second = load(bytes, {"w", "r", "o", "n"});
  ASSERT_FALSE(second.endStatus);
  // The lengths are stored unscrambled, so a wrong password still finds each record and its size;
  // only the characters come out different.
  EXPECT_EQ(second.s->loaded.lineCount, 3);
  EXPECT_EQ(second.slot(0).size(), 11u);
  EXPECT_NE(second.slot(0), "Dear diary,");
  EXPECT_EQ(second.m.display.bells, 1);
}

}  // namespace
}  // namespace orlimba

namespace orlimba {
namespace {

using namespace testing_private;

// Keys from a script, noting what the display showed as each key was taken.
struct ScreenWatchingKeys : KeySource {
  fakes::FakeKeys script;
  // Must be set before the first key is taken, as poll() reads through it without a test.
  const fakes::FakeDisplay* display = nullptr;
  std::vector<ScreenImage> shown;

  Poll poll(std::string& k) override {
    const Poll got = script.poll(k);
    // Copies what has reached the display, not the console's own image, so a frame that was never
    // sent would show up here.
    if (got == Poll::Key) shown.push_back(display->shown);
    return got;
  }
  void wait() override {}
  void discardTypedAhead() override { script.discardTypedAhead(); }
};

std::string rowOf(const ScreenImage& screen, int r) {
  std::string text;
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) text += static_cast<char>(screen.at(r, c).byte);
  // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(PrivateFileProgram, TheWholeProgramShowsTheUnscrambledLines) {
  fakes::FakeMachine m;
  ScreenWatchingKeys keys;
  keys.display = &m.display;
  keys.script.emptyPollsBeforeEachKey = 1;  // the screen is shown before every key
  // Typed small, stored as capitals: the records below are therefore scrambled with the key of
  // DEMO. Esc then leaves the view.
  for (const std::string& k : std::vector<std::string>{"d", "e", "m", "o", fakes::key::Esc})
    keys.script.press(k);
  Machine machine{m.display, keys, m.files, m.system};
  m.openWith("SECRET.PRV", HEADER + record("Hello, private world", keyByte("DEMO")) +
                               record("", keyByte("DEMO")) +
                               record("the last line", keyByte("DEMO")));
  EXPECT_EQ(runProgram(machine), 0);
  ASSERT_EQ(keys.shown.size(), 5u);
  EXPECT_EQ(rowOf(keys.shown[0], 1), "Private File! Please enter password: [xxxx]");
  const ScreenImage& view = keys.shown[4];  // as Esc was typed
  EXPECT_NE(rowOf(view, 1).find("Top:   1/   4"), std::string::npos) << rowOf(view, 1);
  EXPECT_EQ(rowOf(view, 2), "Hello, private world");
  EXPECT_EQ(rowOf(view, 3), "");
  EXPECT_EQ(rowOf(view, 4), "the last line");
  EXPECT_EQ(rowOf(view, 5), "");
  EXPECT_EQ(m.display.bells, 1);
  EXPECT_EQ(m.files.openHandles, 0);
}

}  // namespace
}  // namespace orlimba
