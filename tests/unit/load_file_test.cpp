// loadFile: the notice, the handler and file 1 around the read, the private branch, the
// limits of the pool and of the LineStore, and the load errors as a user meets them.

#include "pc_viewer/load/load_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/load/private_file.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"
#include "tests/unit/load_run.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Lines of eight characters, each ended by CR LF.
std::string eightCharacterLines(int count) { return repeated("ABCDEFGH\r\n", count); }

// loadFile alone on a fresh state, as start-up calls it; the file is C:\WORK\A.TXT, a full
// path of 13 characters.
struct LoadFixture : ::testing::Test {
  FakeMachine m;
  std::unique_ptr<ViewerState> s;
  // How loadFile left: 0 when it returned, else the error it raised; -1 when the program ended.
  int outcome = 0;

  void load(const std::string& bytes, uint8_t videoMode = 3) {
    s.reset();
    m.files.files.clear();
    m.files.opensAsked.clear();
    m.openWith("A.TXT", bytes);
    m.display.mode = videoMode;
    outcome = testing_load::loadAlone(s, m.machine);
  }
  std::string slot(int i) const { return s->loaded.lines[i].bytes(); }
};

TEST_F(LoadFixture, TheNoticeBlinksOnRowTwoWhileTheFileIsReadThenTheFileIsClosed) {
  for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    SCOPED_TRACE(int{mode});
    load("Hello\r\nworld\r\n", mode);
    ASSERT_EQ(outcome, 0);
    const int text = s->colours.textColor, back = s->colours.backColor;
    const ScreenImage& screen = s->console.image();
    const std::string notice = "loading file...";
    for (int c = 1; c <= static_cast<int>(notice.size()); ++c) {
      EXPECT_EQ(screen.at(2, c), (Cell{static_cast<uint8_t>(notice[static_cast<size_t>(c - 1)]),
                                       attributeOf(text, back, true)}))
          << "column " << c;
    }
    EXPECT_EQ(screen.at(2, 16), (Cell{' ', attributeOf(text, back, false)})) << "no line end";
    EXPECT_EQ(screen.at(1, 1), (Cell{' ', attributeOf(text, back, false)}));
    EXPECT_EQ(s->console.attribute(), attributeOf(text, back, false)) << "the normal pair again";
    EXPECT_FALSE(s->errors.armed);
    EXPECT_FALSE(s->file1.isOpen());
    EXPECT_EQ(m.files.openHandles, 0);
    EXPECT_EQ(m.files.opensAsked, (std::vector<DosAccess>{DosAccess::Read}));
    EXPECT_EQ(s->loaded.lineCount, 2);
    EXPECT_EQ(s->pool.used(), stringCost(5) * 2) << "the name and the file block are given back";
  }
}

TEST_F(LoadFixture, TheHandlerIsArmedBeforeTheFileIsOpened) {
  struct Case {
    const char* tail;
    int error;
  };
  for (Case c : {Case{" NOSUCH.TXT", 53}, Case{"   ", 52}, Case{" A.TXT", 62}}) {
    SCOPED_TRACE(c.tail);
    m.system.tail = c.tail;
    s = std::make_unique<ViewerState>(m.machine);
    m.files.files.clear();
    m.files.add("C:\\WORK\\A.TXT", "  ");
    s->colours = setupDisplay(s->console);
    int raised = 0;
    try {
      loadFile(s->console, s->colours, s->errors, s->named, s->loaded);
    } catch (const RaisedError& e) {
      raised = e.number;
    }
    EXPECT_EQ(raised, c.error);
    EXPECT_TRUE(s->errors.armed) << "the error goes to the load-error handler";
    EXPECT_EQ(s->console.image().at(2, 1).byte, 'l') << "the notice stands already";
  }
}

TEST_F(LoadFixture, AFirstFieldThatIsTheMagicGoesToThePrivateReader) {
  // The private reader takes over from the first field on: the plain loop, which would set
  // lineCount to 1 first, never runs. Without a password typed the private reader does not
  // come back either.
  const std::string magic(PRIVATE_MAGIC);
  for (const std::string& bytes : {magic + "\r\nrecords", "  " + magic + "   \r\nrest\r\n",
                                   "\"" + magic + "\" ,x", "\t" + magic + "\r\n", "\"" + magic}) {
    SCOPED_TRACE(bytes);
    load(bytes);
    EXPECT_NE(outcome, 0) << "the plain loop ran to its end";
    EXPECT_EQ(s->loaded.lineCount, 0);
    EXPECT_EQ(slot(0), magic);
    EXPECT_TRUE(s->loaded.lines[1].empty());
  }
  for (const std::string& bytes :
       {magic + "x\r\n", std::string("{XQZNUF}\r\n"), magic.substr(0, 7) + "\r\n", magic + "\t\r\n",
        "x" + magic + "\r\n"}) {
    SCOPED_TRACE(bytes);
    load(bytes + "second\r\n");
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(s->loaded.lineCount, 2);
    EXPECT_EQ(slot(1), "second");
  }
}

TEST_F(LoadFixture, ThePoolHoldsExactly4044LinesOfEightCharacters) {
  // 41,006 less the file block of 558 leaves 40,448: 4,044 lines of 10 bytes each, with room
  // for the 4 bytes of the form-feed test after the last.
  load(eightCharacterLines(4044));
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(s->loaded.lineCount, 4044);
  EXPECT_EQ(slot(4043), "ABCDEFGH");
  EXPECT_EQ(s->pool.used(), 40440);

  load(eightCharacterLines(4045));
  EXPECT_EQ(outcome, 14);
  EXPECT_EQ(s->loaded.lineCount, 4044) << "the line that did not fit was never stored";
  EXPECT_TRUE(s->loaded.lines[4044].empty());
}

TEST_F(LoadFixture, TheFormFeedTestNeedsFourBytesAfterEveryLine) {
  // 4,043 lines leave 18 bytes: a last line of 12 characters takes 14 and leaves the 4 for
  // the test; one of 14 characters takes 16 and does not.
  load(eightCharacterLines(4043) + std::string(12, 'z'));
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(s->loaded.lineCount, 4044);
  load(eightCharacterLines(4043) + std::string(14, 'z'));
  EXPECT_EQ(outcome, 14);

  // A lone form feed in the last 8 bytes: its 4, then the test's 4, given back before the
  // blank is made beside the form feed.
  load(eightCharacterLines(4044) + "\f");
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(s->loaded.lineCount, 4045);
  EXPECT_EQ(slot(4044), " ");
  EXPECT_EQ(s->pool.used(), 40444);
}

TEST_F(LoadFixture, ALongLineFailsWhenItsJoinPeakDoesNotFit) {
  // 3,983 lines of 8 and one of 10 or 12 characters take 39,842 or 39,844 bytes, leaving 606
  // or 604. The 300-character line stores 302 bytes, but on the way its joined text of 301
  // characters (304 bytes) lives beside its final copy: 606 at once.
  const std::string longLine(300, 'L');
  load(eightCharacterLines(3983) + std::string(10, 'p') + "\r\n" + longLine + "\r\n");
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(s->loaded.lineCount, 3985);
  EXPECT_EQ(slot(3984), longLine);
  EXPECT_EQ(s->pool.used(), 39842 + 302);

  load(eightCharacterLines(3983) + std::string(12, 'p') + "\r\n" + longLine + "\r\n");
  EXPECT_EQ(outcome, 14) << "302 bytes and the 4 of the test would fit in 604";
  EXPECT_EQ(s->loaded.lineCount, 3984);
}

TEST_F(LoadFixture, APlainFileFillsAtMostEverySlot) {
  // A line that finds no slot left stops the load as too big; nothing is dropped.
  struct Case {
    const char* what;
    std::string bytes;
    int error;
  };
  for (const Case& c : {
           Case{"5001 short lines", repeated("x\r\n", 5001), 0},
           Case{"5001 empty lines", repeated("\r\n", 5001), 0},
           Case{"5001 lines, the last without a line end", repeated("\r\n", 5000) + "x", 0},
           Case{"5002 short lines", repeated("x\r\n", 5002), 14},
           Case{"5002 empty lines", repeated("\r\n", 5002), 14},
           Case{"5001 lines and a Ctrl-Z before more", repeated("x\r\n", 5001) + "\x1ax\r\n", 0},
           Case{"30000 empty lines", repeated("\r\n", 30000), 14},
           Case{"8000 lines of one carriage return", repeated("\r", 8000), 14},
       }) {
    SCOPED_TRACE(c.what);
    load(c.bytes);
    EXPECT_EQ(outcome, c.error);
    EXPECT_EQ(s->loaded.lineCount, MAX_LINE_INDEX + 1);
    if (c.error == 0) {
      EXPECT_FALSE(s->file1.isOpen());
    }
  }
  load(repeated("\r\n", 5001));
  EXPECT_EQ(s->pool.used(), 0) << "empty lines take no room";
  load(repeated("x\r\n", 5001));
  EXPECT_EQ(slot(MAX_LINE_INDEX), "x");
}

// A run of zero bytes is dropped whole, however long and however it falls across the
// fetches: the file loads as it does with a single zero in its place.
TEST_F(LoadFixture, ARunOfZeroBytesLoadsAsOneZeroByteDoes) {
  const std::string Z = "@";  // where the run goes
  const std::vector<std::string> shapes = {
      Z + "first field\r\nline\r\n",
      "\"quoted" + Z + "\"\r\nline\r\n",
      "field\r\nbefore" + Z + "after\r\n",
      "field\r" + Z + "\nline\r\n",
      "field\r\nlf\n" + Z + "\r\n",
      "field\r\n" + Z + "\x1a" + "hidden\r\n",
      "field\r\ntext, then nothing but zeros " + Z,
  };
  for (const std::string& shape : shapes) {
    const size_t at = shape.find(Z);
    const auto withRun = [&](size_t n) {
      return shape.substr(0, at) + std::string(n, '\0') + shape.substr(at + 1);
    };
    load(withRun(1));
    const int once = outcome;
    const int16_t lines = s->loaded.lineCount;
    std::vector<std::string> slots;
    for (int i = 0; i <= lines; ++i) slots.push_back(slot(i));
    const int used = s->pool.used();
    for (size_t n :
         {size_t{511}, size_t{512}, size_t{513}, ZERO_RUN_FETCH, ZERO_RUN_FETCH * 3 + 7}) {
      for (size_t readLimit : {SIZE_MAX, size_t{100}}) {
        SCOPED_TRACE(testing::Message() << shape << ", " << n << " zeros, reads of " << readLimit);
        s.reset();
        m.files.files.clear();
        m.openWith("A.TXT", withRun(n)).readLimit = readLimit;
        outcome = testing_load::loadAlone(s, m.machine);
        EXPECT_EQ(outcome, once);
        ASSERT_EQ(s->loaded.lineCount, lines);
        for (int i = 0; i <= lines; ++i) EXPECT_EQ(slot(i), slots[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(s->pool.used(), used);
      }
    }
  }
}

// No load goes on for ever: past the largest file the PC's disks could hold, 4 GiB - 1
// bytes, the file is too big, however little of it is kept (a sparse file, /dev/zero).
TEST_F(LoadFixture, AFileLargerThanAPcDiskCouldHoldIsTooBig) {
  const std::string text = repeated("line\r\n", 300);
  m.openWith("A.TXT", text).zerosUpTo = MAX_FILE_BYTES;
  outcome = testing_load::loadAlone(s, m.machine);
  EXPECT_EQ(outcome, 0) << "the largest file the PC could hold";
  EXPECT_EQ(s->loaded.lineCount, 301) << "300 lines and the zeros' empty line";
  EXPECT_EQ(slot(299), "line");

  s.reset();
  m.files.files.at("C:\\WORK\\A.TXT").zerosUpTo = MAX_FILE_BYTES + 1;
  outcome = testing_load::loadAlone(s, m.machine);
  EXPECT_EQ(outcome, 14);
}

// The whole program on the fake machine, ended by a load error.
struct RunFixture : ::testing::Test {
  FakeMachine m;
  void SetUp() override {
    m.keys.endWhenEmpty = false;  // a wait nobody answers fails the run
    m.keys.afterDiscard.assign(1, "x");
  }
  std::string row(int r) const { return m.display.trimmedRow(r); }
  std::pair<int, int> cursor() const {
    return {m.display.shown.cursorRow, m.display.shown.cursorColumn};
  }
  bool reportOnRow(int r, const std::string& message) const {
    static const std::regex address(" in module ORLIMBA  at address [0-9A-F]{4}:[0-9A-F]{4}");
    const std::string text = row(r);
    return text.starts_with(message) && std::regex_match(text.substr(message.size()), address);
  }
  bool answeredPrompt() const { return m.keys.afterDiscard.empty(); }
};

TEST_F(RunFixture, AMissingFileShowsItsNumberTheReportAndThePrompt) {
  m.system.tail = " nosuch.txt";
  EXPECT_EQ(m.run(), 53);
  EXPECT_EQ(m.display.row(1).substr(0, 11), "Error # 53 ");
  EXPECT_EQ(row(1), "Error # 53");
  EXPECT_TRUE(reportOnRow(2, "File not found")) << row(2);
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "Hit any key to return to system");
  EXPECT_EQ(cursor(), (std::pair{6, 1}));
  EXPECT_TRUE(answeredPrompt());
  EXPECT_EQ(m.files.openHandles, 0);
}

TEST_F(RunFixture, AnEmptyFileShowsInputPastEndWithTheReport) {
  m.openWith("EMPTY.TXT", "");
  EXPECT_EQ(m.run(), 62);
  EXPECT_EQ(m.display.row(1).substr(0, 11), "Error # 62 ");
  EXPECT_TRUE(reportOnRow(2, "Input past end of file")) << row(2);
  EXPECT_EQ(row(4), "Hit any key to return to system");
  EXPECT_EQ(cursor(), (std::pair{6, 1}));
  EXPECT_EQ(m.files.openHandles, 0) << "the end steps close the file that failed";
}

TEST_F(RunFixture, NoNameAndTooBigShowOnlyTheirOwnMessage) {
  struct Case {
    const char* what;
    const char* tail;
    std::string bytes;
    int status;
    const char* message;
  };
  for (const Case& c : {
           Case{"no name", "   ", "", 52, "Bad File Name or Number"},
           Case{"too much text", " a.txt", eightCharacterLines(4045), 14, "File too big (40k max)"},
           Case{"too many lines", " a.txt", repeated("\r\n", 5002), 14, "File too big (40k max)"},
       }) {
    SCOPED_TRACE(c.what);
    FakeMachine run;
    run.keys.endWhenEmpty = false;
    run.keys.afterDiscard.assign(1, "x");
    run.files.add("C:\\WORK\\A.TXT", c.bytes);
    run.system.tail = c.tail;
    EXPECT_EQ(run.run(), c.status);
    EXPECT_EQ(run.display.trimmedRow(1), c.message);
    for (int r = 2; r <= SCREEN_ROWS; ++r) EXPECT_EQ(run.display.trimmedRow(r), "") << r;
    EXPECT_EQ(run.display.shown.cursorRow, 2);
    EXPECT_EQ(run.display.shown.cursorColumn, 1);
    EXPECT_EQ(run.keys.afterDiscard.size(), 1u) << "no prompt, no wait";
    EXPECT_TRUE(run.system.pauses.empty());
  }
}

// Memory that runs out is error 7 where it happens: while loading, the handler's "Error # 7"
// and the report; while viewing, the report alone. Either way the end steps run.
TEST_F(RunFixture, MemoryThatRunsOutIsErrorSeven) {
  {
    SCOPED_TRACE("while loading");
    FakeMachine run;
    run.keys.endWhenEmpty = false;
    run.keys.afterDiscard.assign(1, "x");
    run.openWith("A.TXT", eightCharacterLines(200)).outOfMemoryFrom = 512;
    EXPECT_EQ(run.run(), 7);
    EXPECT_EQ(run.display.trimmedRow(1), "Error # 7");
    EXPECT_TRUE(std::regex_match(run.display.trimmedRow(2),
                                 std::regex("Out of memory in module ORLIMBA  at address "
                                            "[0-9A-F]{4}:[0-9A-F]{4}")))
        << run.display.trimmedRow(2);
    EXPECT_EQ(run.display.trimmedRow(4), "Hit any key to return to system");
    EXPECT_EQ(run.files.openHandles, 0);
    EXPECT_EQ(run.system.scriptReports, std::vector<std::string>{"Out of memory"});
  }
  {
    SCOPED_TRACE("while viewing");
    FakeMachine run;
    run.keys.endWhenEmpty = false;
    run.keys.afterDiscard.assign(1, "x");
    run.openWith("A.TXT", eightCharacterLines(200));
    run.display.outOfMemoryAtPresent = 2;  // the loading notice was the first
    run.keys.press("\x1b");
    EXPECT_EQ(run.run(), 7);
    std::string screen;
    for (int r = 1; r <= SCREEN_ROWS; ++r) screen += run.display.trimmedRow(r) + "\n";
    // Raised in the start-up's catch, at the address the PC's report has always shown.
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", raiseSegment("startup.cpp"), 0x40);
    EXPECT_NE(screen.find("\nOut of memory in module ORLIMBA  at address " + std::string(address)),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Error # 7"), std::string::npos) << "no handler while viewing";
    EXPECT_EQ(run.files.openHandles, 0);
  }
}

TEST_F(RunFixture, WithStandardInputRedirectedTheReportEndsWithoutPromptOrWait) {
  m.system.stdinConsole = false;
  m.system.tail = " nosuch.txt";
  EXPECT_EQ(m.run(), 53);
  EXPECT_EQ(row(1), "Error # 53");
  EXPECT_TRUE(reportOnRow(2, "File not found")) << row(2);
  EXPECT_EQ(row(4), "");
  EXPECT_TRUE(m.system.pauses.empty());
  EXPECT_EQ(m.keys.waits, 0);
  EXPECT_EQ(m.keys.discards, 0);
  EXPECT_FALSE(answeredPrompt()) << "no key was taken";
}

}  // namespace
}  // namespace orlimba
