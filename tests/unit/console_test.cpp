/*
 * Drives a Console over a fake display, key source and system, and compares the picture and cursor
 * position it ends with. Tests place the cursor with locate, write text, then read cells back
 * through image() and the position through row() and column(). Two cursors matter: the console's
 * own, which writeText advances, and the hardware cursor in the image, which follows it only while
 * shown and is where raw output lands. Rows 1 to 24 scroll for ordinary text, while raw output
 * scrolls row 25 as well.
 */
#include "pc_viewer/console/console.h"

#include <gtest/gtest.h>

#include "pc_viewer/runtime/raise.h"
#include "testkit/fakes/fake_machine.h"
#include "testkit/fakes/raised.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

struct ConsoleFixture : ::testing::Test {
  FakeMachine m;
  // Members are built in the order they are declared, so m must stay above console, whose
  // initializer takes m's display, keys and system.
  Console console{m.display, m.keys, m.system};

  // Rows and columns count from 1. Trailing blanks are cut, so a blank row gives an empty string:
  // find_last_not_of returns npos, and npos + 1 wraps to 0, which erases the whole text.
  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
      text += static_cast<char>(console.image().at(r, c).byte);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Puts one letter in column 1 of each row, A in row 1 to X in row 24 and Y in row 25, so a test
  // can tell from the letter how far a row has moved.
  void fillRows() {
    for (int r = 1; r <= 25; ++r) {
      console.locate(r, 1);
      console.writeText(std::string(1, static_cast<char>('A' + r - 1)));
    }
  }
};

TEST_F(ConsoleFixture, StartsBlankWhiteOnBlackWithTheCursorHidden) {
  EXPECT_EQ(console.attribute(), 0x07);
  EXPECT_FALSE(console.cursorVisible());
  EXPECT_EQ(console.image().at(25, 80), (Cell{' ', 0x07}));
}

TEST_F(ConsoleFixture, SetColorKeepsForegroundMod16BackgroundMod8AndBlinksFrom16) {
  // The attribute is fg mod 16, plus bg mod 8 shifted left by 4, plus 0x80 when fg is 16 or more.
  // For 27 on 1: 27 mod 16 is 0xB, 1 gives 0x10 and the blink bit 0x80, together 0x9B.
  struct Case {
    int fg, bg;
    uint8_t attribute;
  };
  for (Case c : {Case{11, 1, 0x1B}, Case{1, 11, 0x31}, Case{27, 1, 0x9B}, Case{0, 7, 0x70},
                 Case{31, 15, 0xFF}, Case{16, 0, 0x80}}) {
    console.setColor(c.fg, c.bg);
    EXPECT_EQ(console.attribute(), c.attribute) << c.fg << " on " << c.bg;
  }
}

TEST_F(ConsoleFixture, ArgumentsOutOfRangeRaiseError5) {
  auto raises5 = [](const std::function<void()>& call) { return fakes::errorRaisedBy(call) == 5; };
  EXPECT_TRUE(raises5([&] { console.setColor(32, 0); }));
  EXPECT_TRUE(raises5([&] { console.setColor(-1, 0); }));
  EXPECT_TRUE(raises5([&] { console.setColor(7, 16); }));
  EXPECT_TRUE(raises5([&] { console.locate(0, 1); }));
  EXPECT_TRUE(raises5([&] { console.locate(26, 1); }));
  EXPECT_TRUE(raises5([&] { console.locate(1, 81); }));
  EXPECT_TRUE(raises5([&] { console.locate(1, 0); }));
  EXPECT_TRUE(raises5([&] { console.locate(1, 1, 2); }));
  EXPECT_TRUE(raises5([&] { console.setPrintScreenLock(256); }));
}

TEST_F(ConsoleFixture, ClearScreenBlanksAll25RowsInTheCurrentAttribute) {
  fillRows();
  console.setColor(11, 1);
  console.clearScreen();
  for (const Cell& cell : console.image().cells) EXPECT_EQ(cell, (Cell{' ', 0x1B}));
  EXPECT_EQ(console.row(), 1);
  EXPECT_EQ(console.column(), 1);
}

TEST_F(ConsoleFixture, AFullRowLeavesTheWrapPendingAndTheNextTextStartsOnTheNextRow) {
  console.locate(2, 1);
  // The 23 full texts fill rows 2 to 24 with a to w. Column 81 means the wrap is still pending;
  // moving down straight after the w's would scroll, and the a's would turn up in row 1.
  for (int i = 0; i < 23; ++i) console.writeText(std::string(80, static_cast<char>('a' + i)));
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), std::string(80, 'a'));
  EXPECT_EQ(row(24), std::string(80, 'w'));
  EXPECT_EQ(console.row(), 24);
  EXPECT_EQ(console.column(), 81);

  console.locate(25, 1);
  console.writeText(std::string(80, 'z'));
  EXPECT_EQ(row(24), std::string(80, 'w')) << "writing column 80 of row 25 scrolls nothing";
  EXPECT_EQ(row(25), std::string(80, 'z'));
}

TEST_F(ConsoleFixture, ATextLongerThanTheColumnsLeftStartsOnTheNextRow) {
  console.locate(3, 75);
  console.writeText("123456");  // fits exactly: columns 75 to 80
  EXPECT_EQ(console.row(), 3);
  console.locate(4, 75);
  console.writeText("1234567");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), "1234567");
  console.locate(6, 1);
  console.writeText(std::string(100, 'x'));  // at column 1 no line end first; it wraps
  EXPECT_EQ(row(6), std::string(80, 'x'));
  EXPECT_EQ(row(7), std::string(20, 'x'));
}

TEST_F(ConsoleFixture, LineEndFromRow24Or25ScrollsRows1To24AndNeverRow25) {
  fillRows();
  console.setColor(14, 4);
  console.locate(24, 5);
  // The ! lands in column 5 of row 24, then the line end scrolls rows 1 to 24: A is lost, B
  // reaches row 1 and row 24 arrives in row 23. The new row's 0x4E is 14 on 4.
  console.writeLine("!");
  EXPECT_EQ(row(1), "B");
  EXPECT_EQ(row(23), "X   !");  // row 24 moved up one
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(console.image().at(24, 1).attribute, 0x4E)
      << "the new row is blank in the current colours";
  EXPECT_EQ(row(25), "Y");
  EXPECT_EQ((std::pair{console.row(), console.column()}), (std::pair{24, 1}));

  console.locate(25, 3);
  console.writeText("\n");
  EXPECT_EQ(row(25), "Y") << "row 25 never scrolls";
  EXPECT_EQ(row(23), "");
  EXPECT_EQ(console.row(), 24);
}

TEST_F(ConsoleFixture, ControlBytesActAndEveryOtherByteIsAGlyph) {
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    // An endColumn of 81 is a pending wrap. Tab stops lie at 1, 9, 17 and so on, so a tab from 8
    // writes one blank and one from 80 fills just the last column.
    int endRow, endColumn;
  };
  const Case cases[] = {
      {"tab from 1 writes 8 blanks", 5, 1, "\t", 5, 9},
      {"tab from 8 writes one blank", 5, 8, "\t", 5, 9},
      {"tab from 9 writes 8 blanks", 5, 9, "\t", 5, 17},
      {"tab from 80", 5, 80, "\t", 5, 81},
      {"line feed", 5, 40, "\n", 6, 1},
      {"carriage return", 5, 40, "\r", 6, 1},
      {"11 homes", 5, 40, "\x0b", 1, 1},
      {"28 moves right", 5, 40, "\x1c", 5, 41},
      {"28 past 80 goes to the next row", 5, 80, "\x1c", 6, 1},
      {"28 past 80 of row 24 stays", 24, 80, "\x1c", 24, 80},
      {"29 moves left", 5, 40, "\x1d", 5, 39},
      {"29 at column 1 goes to the row above", 5, 1, "\x1d", 4, 80},
      {"29 at column 1 of row 1 stays", 1, 1, "\x1d", 1, 1},
      {"30 moves up", 5, 40, "\x1e", 4, 40},
      {"30 on row 1 stays", 1, 40, "\x1e", 1, 40},
      {"31 moves down", 5, 40, "\x1f", 6, 40},
      {"31 on row 24 stays", 24, 40, "\x1f", 24, 40},
      {"8 is a glyph", 5, 40, "\x08", 5, 41},
      {"24 is a glyph", 5, 40, "\x18", 5, 41},
      {"27 is a glyph", 5, 40, "\x1b", 5, 41},
      {"0 is a glyph", 5, 40, std::string(1, '\0'), 5, 41},
      {"255 is a glyph", 5, 40, "\xff", 5, 41},
  };
  for (const Case& c : cases) {
    console.clearScreen();
    console.locate(c.row, c.column);
    console.writeText(c.text);
    EXPECT_EQ((std::pair{console.row(), console.column()}), (std::pair{c.endRow, c.endColumn}))
        << c.name;
    // The cast keeps 0xFF from comparing as negative where char is signed. The literal's end mark
    // is not part of the std::string, so byte 0 is not found in the list and counts as a glyph.
    const bool glyph =
        static_cast<uint8_t>(c.text[0]) >= 32 ||
        std::string("\a\t\n\r\x0b\x0c\x1c\x1d\x1e\x1f").find(c.text[0]) == std::string::npos;
    if (glyph) {
      EXPECT_EQ(console.image().at(c.row, c.column).byte, static_cast<uint8_t>(c.text[0]))
          << c.name;
    }
  }
}

// Glyphs are put on a row many at a time; a control byte anywhere among them must still act
// where it stands, as when the text comes one byte at a time.
TEST(Console, TextWrittenAtOnceShowsAsWrittenByteByByte) {
  for (int byte = 0; byte < 33; ++byte) {
    for (size_t at = 0; at < 20; ++at) {
      // These columns leave room for the 26 bytes. From column 56 the whole text would start on
      // the next row, while single bytes would first fill row 5, and the two pictures would
      // differ.
      for (int column : {1, 50, 55}) {  // 55: the text ends in column 80
        std::string text = "abcdefghijklmnopqrstuvwxyz";
        text[at] = static_cast<char>(byte);
        FakeMachine a, b;
        Console whole{a.display, a.keys, a.system}, pieces{b.display, b.keys, b.system};
        for (Console* c : {&whole, &pieces}) {
          c->setColor(14, 1);
          c->locate(5, column);
        }
        whole.writeText(text);
        for (char ch : text) pieces.writeText(std::string_view(&ch, 1));
        ASSERT_EQ(whole.image(), pieces.image()) << "byte " << byte << " at " << at;
        ASSERT_EQ((std::pair{whole.row(), whole.column()}),
                  (std::pair{pieces.row(), pieces.column()}))
            << "byte " << byte << " at " << at;
      }
    }
  }
}

TEST_F(ConsoleFixture, TabWritesBlanksInTheCurrentColours) {
  console.locate(2, 1);
  console.writeText("ab");
  console.setColor(2, 0);
  // From column 3 the tab writes six blanks, up to column 8, and c lands in column 9. Attribute
  // 0x02 at column 3 shows that the tab writes cells and does not just move the cursor.
  console.writeText("\tc");
  EXPECT_EQ(row(2), "ab      c");
  EXPECT_EQ(console.image().at(2, 3).attribute, 0x02);
}

TEST_F(ConsoleFixture, BellBeepsAndFormFeedClears) {
  fillRows();
  console.locate(10, 10);
  console.writeText("\a\a");
  EXPECT_EQ(m.display.bells, 2);
  EXPECT_EQ(console.column(), 10);
  console.writeText("x\x0cy");
  EXPECT_EQ(row(10), "");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(row(1), "y");
}

TEST_F(ConsoleFixture, WriteLineAfterAFullRowGoesDownOneRow) {
  console.locate(3, 1);
  console.writeLine(std::string(80, 'q'));
  EXPECT_EQ((std::pair{console.row(), console.column()}), (std::pair{4, 1}));
}

TEST_F(ConsoleFixture, CounterPicture) {
  // Each #### is four places wide and filled from the right, with a minus sign taking a place.
  // -999 just fits; -1000 needs five, so it is written in full behind a %.
  struct Case {
    int16_t first, second;
    std::string shown;
  };
  const Case cases[] = {
      {1, 250, " Top:   1/ 250"},     {978, 1000, " Top: 978/1000"},
      {1, 0, " Top:   1/   0"},       {4979, 5001, " Top:4979/5001"},
      {-1, -999, " Top:  -1/-999"},   {-1000, 12345, " Top:%-1000/%12345"},
      {10000, 7, " Top:%10000/   7"},
  };
  for (const Case& c : cases) {
    console.clearScreen();
    console.locate(1, 2);
    console.writeCounter(" Top:####/####", c.first, c.second);
    EXPECT_EQ(row(1), " " + c.shown) << c.first << "/" << c.second;
  }
}

TEST_F(ConsoleFixture, TheHardwareCursorFollowsOnlyWhileShown) {
  console.locate(3, 5);
  console.writeText("hidden");
  EXPECT_EQ((std::pair{console.image().cursorRow, console.image().cursorColumn}),
            (std::pair{3, 5}));
  console.locate(3, 5, 1);
  console.writeText("shown");
  EXPECT_EQ((std::pair{console.image().cursorRow, console.image().cursorColumn}),
            (std::pair{3, 10}));
  console.locate(4, 1);
  console.writeText(std::string(80, 'f'));
  EXPECT_EQ(console.column(), 81);
  EXPECT_EQ(console.image().cursorColumn, 80) << "a pending wrap shows at column 80";
}

TEST_F(ConsoleFixture, RawOutputWritesAtTheHardwareCursorInTheColoursAlreadyThere) {
  console.setColor(11, 1);
  console.clearScreen();
  console.locate(2, 1);
  console.writeText("text");  // hidden cursor: the hardware cursor stays at 2,1
  console.rawWrite("RAW");
  EXPECT_EQ(row(2), "RAWt");
  EXPECT_EQ(console.image().at(2, 1).attribute, 0x1B);
  EXPECT_EQ((std::pair{console.row(), console.column()}), (std::pair{2, 5}))
      << "raw characters leave the console cursor alone";

  console.locate(3, 78);
  // Raw text goes out character by character from column 78: abc fills the row and d wraps, where
  // writeText would have moved all four to row 4.
  console.rawWrite("abcd");
  EXPECT_EQ(row(3).substr(77), "abc");
  EXPECT_EQ(row(4), "d");
}

TEST_F(ConsoleFixture, RawOutputScrollsAll25Rows) {
  fillRows();
  console.locate(25, 1);
  console.rawWrite("\r\nnew");
  EXPECT_EQ(row(1), "B");
  EXPECT_EQ(row(24), "Y");
  EXPECT_EQ(row(25), "new");
}

TEST_F(ConsoleFixture, RawLineEndMovesTheConsoleCursorButNeverBelowRow24) {
  console.locate(10, 30);
  console.rawLineEnd();
  EXPECT_EQ((std::pair{console.row(), console.column()}), (std::pair{11, 1}));
  EXPECT_EQ((std::pair{console.image().cursorRow, console.image().cursorColumn}),
            (std::pair{11, 1}));
  console.locate(24, 30);
  console.rawLineEnd();
  EXPECT_EQ(console.row(), 24);
  console.locate(25, 30);
  console.rawLineEnd();
  EXPECT_EQ(console.row(), 24);
}

TEST_F(ConsoleFixture, RawOutputGoesToStandardOutputWhenThatIsNotTheConsole) {
  m.system.stdoutConsole = false;
  console.locate(5, 1);
  // The bytes go to standard output and row 5 stays empty, yet the raw line end still moves the
  // console's own cursor to row 6.
  console.rawWrite("report");
  console.rawLineEnd();
  EXPECT_EQ(m.system.standardOutput, "report\r\n");
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(console.row(), 6);
}

TEST_F(ConsoleFixture, PollKeyNeverWaitsAndWaitKeyBlocksInTheKeySource) {
  m.keys.endWhenEmpty = false;
  m.keys.emptyPollsBeforeEachKey = 3;
  m.keys.press(fakes::key::Up);
  EXPECT_EQ(console.pollKey(), "");
  EXPECT_EQ(console.waitKey(), fakes::key::Up);
  // pollKey uses up the first of the three empty polls, which leaves two for waitKey, one wait
  // each.
  EXPECT_EQ(m.keys.waits, 2);
  EXPECT_GE(m.display.presents, 1) << "the screen is shown before the wait";
}

TEST_F(ConsoleFixture, TheEndOfRedirectedInputEndsTheProgram) {
  bool ended = false;
  console.onInputEnd([&] {
    ended = true;
    throw ProgramEnded{0};
  });
  EXPECT_THROW(console.pollKey(), ProgramEnded);
  EXPECT_TRUE(ended);
}

TEST_F(ConsoleFixture, BiosBytes) {
  // Set after the fixture's console was built, so only mono sees mode 7: a console takes the mode
  // when it is constructed.
  m.display.mode = 7;
  Console mono{m.display, m.keys, m.system};
  EXPECT_EQ(mono.readVideoMode(), 7);
  EXPECT_EQ(console.readVideoMode(), 3);
  console.setPrintScreenLock(1);
  EXPECT_EQ(console.bios().printScreenStatus, 1);
  console.setPrintScreenLock(0);
  EXPECT_EQ(console.bios().printScreenStatus, 0);
}

}  // namespace
}  // namespace orlimba
