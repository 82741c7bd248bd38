// The navigation loop as the user drives it: every key's move of the window, the beeps, the
// repaint after every key, the key wait, Esc's end, and painting's errors through the report.

#include "pc_viewer/view/view_loop.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/errors/load_error_handler.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba {
namespace {

namespace key = fakes::key;

// What the user saw each time the program waited for a key, and at the end.
struct Frame {
  ScreenImage image;
  // Counted from 0, so the counter in the title bar shows this plus 1; -1 when the display has no
  // state to ask.
  int16_t topLine;
  // The total since the display was made, not the beeps of this frame alone.
  int bells;
};

// Keeps a copy of every image presented together with topLine and the beeps at that moment, so a
// test can compare the whole run afterwards, one frame for each step.
class RecordingDisplay : public fakes::FakeDisplay {
 public:
  std::vector<Frame> frames;
  // Not owned. start sets it again for each new state, and while it is null the frames carry no
  // topLine.
  const ViewerState* state = nullptr;

  void present(const ScreenImage& image) override {
    FakeDisplay::present(image);
    frames.push_back({image, state ? state->topLine : int16_t{-1}, bells});
  }
};

// Rows and columns count from 1, while the string returned counts from 0: column c is at index c -
// 1.
std::string rowOf(const ScreenImage& image, int r) {
  std::string text;
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) text += static_cast<char>(image.at(r, c).byte);
  return text;
}

// "1A2B:0042": four upper-case hexadecimal digits, a colon, four more.
bool isAddress(const std::string& text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (size_t i = 0; i < 9; ++i) {
    // The cast matters because the character functions are undefined for negative values, which a
    // plain char above 0x7F can have.
    if (i != 4 && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    // isxdigit also accepts a to f, so lower case has to be refused separately.
    if (std::islower(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Columns 2 to 15: " Top:", four places for the line, a slash and four places for the count make
// 14.
std::string counterOf(const ScreenImage& image) { return rowOf(image, 1).substr(1, 14); }

// Members are built downwards and destroyed upwards: machine needs display and m, and squeeze must
// go before s, whose pool it charges. A test calls start, stores lines, calls press and then run,
// and reads display.frames.
struct ViewLoopFixture : ::testing::Test {
  fakes::FakeMachine m;
  RecordingDisplay display;
  Machine machine{display, m.keys, m.files, m.system};
  std::unique_ptr<ViewerState> s;
  PoolCharge squeeze;

  // The state as loading leaves it: lineCount lines, the screen clear in the text colours.
  void start(int16_t lineCount, uint8_t mode = 3) {
    // Given back while the old state and its pool still exist; s is replaced further down.
    squeeze.release();
    // Assigned in place, so machine goes on using the same object, now without frames or beeps.
    display = RecordingDisplay{};
    // Set before setupDisplay, because the colours it returns depend on the mode.
    display.mode = mode;
    // Drops keys an earlier round left over, such as one scripted after Esc.
    m.keys = fakes::FakeKeys{};
    // One empty poll before each key, so each repaint is shown before its key is taken.
    m.keys.emptyPollsBeforeEachKey = 1;
    s = std::make_unique<ViewerState>(machine);
    display.state = s.get();
    s->colours = setupDisplay(s->console);
    s->loaded.lineCount = lineCount;
  }
  void press(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) m.keys.press(k);
  }
  // The viewer's phase of the program, ended as runProgram ends it; returns the status.
  int run() {
    // When the scripted keys run out, this ends the program with status 0, so a test need not
    // press Esc.
    s->console.onInputEnd([this] { endProgram(s->ending); });
    try {
      // Two levels are needed: dispatchRaisedError ends by throwing ProgramEnded, and a handler
      // beside it on the same try would not catch that.
      try {
        viewLoop(s->ending, s->pool, s->colours, s->loaded, s->topLine);
      } catch (const RaisedError& error) {
        dispatchRaisedError(s->ending, error);
      }
    } catch (const ProgramEnded& end) {
      return end.status;
    }
    // Reached only if nothing threw; -1 is a status no test expects.
    ADD_FAILURE() << "viewLoop returned";
    return -1;
  }
  // topLine at the first paint and after each key.
  std::vector<int16_t> topLines() const {
    // n keys give n + 1 entries: the screen is presented before each wait, and once more at the
    // end.
    std::vector<int16_t> lines;
    for (const Frame& f : display.frames) lines.push_back(f.topLine);
    return lines;
  }
};

// Rows 2 to 24 show 23 lines, so the last page starts at lineCount - 23, or at 0 for shorter
// files. With 47 lines that is 24: PgDn goes 0, 23, then 24 instead of 46, and PgUp goes back to
// 1, then 0 instead of -22.
TEST_F(ViewLoopFixture, EveryMoveKeepsTheWindowBetweenTheFirstAndTheLastPage) {
  struct Case {
    int16_t lineCount;
    std::vector<std::string> keys;
    std::vector<int16_t> topLines;  // after each key
  };
  using namespace key;
  const std::vector<std::string> all = {Down, PgDn, End, Up, PgUp, Home, End, Down};
  const Case cases[] = {
      {0, all, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, all, {0, 0, 0, 0, 0, 0, 0, 0}},
      {23, all, {0, 0, 0, 0, 0, 0, 0, 0}},
      {24, {Down, Down, Up, Up, PgDn, PgDn, PgUp, End, Home}, {1, 1, 0, 0, 1, 1, 0, 1, 0}},
      {46, {PgDn, PgDn, Down, Up, PgUp, End, Home}, {23, 23, 23, 22, 0, 23, 0}},
      {47, {PgDn, PgDn, PgDn, PgUp, PgUp, End, Down}, {23, 24, 24, 1, 0, 24, 24}},
      {100,
       {PgDn, PgDn, PgDn, PgDn, PgDn, PgUp, PgUp, PgUp, PgUp, PgUp},
       {23, 46, 69, 77, 77, 54, 31, 8, 0, 0}},
      {1000, {End, Down, Up, PgDn, Home, PgDn, Up}, {977, 977, 976, 977, 0, 23, 22}},
      {5001, {End, PgUp, PgDn, Down, Home}, {4978, 4955, 4978, 4978, 0}},
  };
  for (const Case& c : cases) {
    start(c.lineCount);
    press(c.keys);
    EXPECT_EQ(run(), 0);
    // The leading 0 is the first paint, before any key.
    std::vector<int16_t> expected{0};
    expected.insert(expected.end(), c.topLines.begin(), c.topLines.end());
    EXPECT_EQ(topLines(), expected) << "lineCount " << c.lineCount;
    EXPECT_EQ(display.bells, 0) << "moving keys never beep, also when nothing moves";
  }
}

TEST_F(ViewLoopFixture, PgUpBelowLine23GoesToTheTop) {
  // 100 lines put the last page at 77, so no Down is held back. From 1 to 23 a page up would reach
  // 0 or less and stops at 0; 24 is the first start that leaves 1.
  for (int downs = 1; downs <= 24; ++downs) {
    start(100);
    press(std::vector<std::string>(static_cast<size_t>(downs), key::Down));
    press({key::PgUp});
    run();
    ASSERT_EQ(topLines().size(), static_cast<size_t>(downs + 2));
    // Frame 0 is the first paint, so the frame with index downs is the one after the last Down.
    EXPECT_EQ(topLines()[static_cast<size_t>(downs)], downs);
    EXPECT_EQ(topLines().back(), downs == 24 ? 1 : 0) << "PgUp from " << downs;
  }
}

TEST_F(ViewLoopFixture, TheCounterShowsTheFirstLineShownAndTheLineCount) {
  struct Case {
    int16_t lineCount;
    std::string first, last;  // at the start, and after End
  };
  // With 250 lines End sets topLine to 227, shown as 228. An empty file still shows 1 as its first
  // line.
  for (const Case& c :
       {Case{0, " Top:   1/   0", " Top:   1/   0"}, Case{250, " Top:   1/ 250", " Top: 228/ 250"},
        Case{1000, " Top:   1/1000", " Top: 978/1000"},
        Case{5001, " Top:   1/5001", " Top:4979/5001"}}) {
    start(c.lineCount);
    press({key::End});
    run();
    ASSERT_EQ(display.frames.size(), 2u);
    EXPECT_EQ(counterOf(display.frames[0].image), c.first);
    EXPECT_EQ(counterOf(display.frames[1].image), c.last);
  }
}

TEST_F(ViewLoopFixture, EveryOtherKeyBeepsAndLeavesTheWindow) {
  using namespace key;
  // H and P are the second codes of the PC's extended Up and Down keys, so a key must match as a
  // whole: neither the letter alone nor a longer string may move the window. The last entry gives
  // its length because it holds zero bytes.
  const std::vector<std::string> others = {"H",
                                           "P",
                                           Enter,
                                           F1,
                                           Left,
                                           Right,
                                           Delete,
                                           AltF4,
                                           "a",
                                           "7",
                                           Backspace,
                                           Tab,
                                           std::string("\0H\0", 3)};
  start(100);
  // Moves off the top first, so that a key wrongly taken as Up or Home would show.
  press({PgDn});
  press(others);
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(display.frames.size(), others.size() + 2);
  // Frame 1 follows PgDn, which is silent; each later frame adds one beep, so frame i has i - 1.
  for (size_t i = 1; i < display.frames.size(); ++i) {
    EXPECT_EQ(display.frames[i].topLine, 23) << i;
    EXPECT_EQ(display.frames[i].bells, static_cast<int>(i) - 1) << "one beep for each key";
  }
}

TEST_F(ViewLoopFixture, TheScreenIsRepaintedAfterEveryKey) {
  // A BEL in slot 0 sounds each time its row is painted.
  start(30);
  // Makes repaints countable: the beeps grow only when slot 0 is painted, also after Up, Home and
  // PgUp at the top, where nothing moves.
  s->loaded.lines[0] = Text(s->pool, "ring\a");
  press({key::Up, key::Home, key::PgUp, key::PgDn, key::Up, key::Home});
  run();
  std::vector<int> bells;
  for (const Frame& f : display.frames) bells.push_back(f.bells);
  // PgDn goes to the last page (7) and Up to 6: slot 0 is out of sight until Home.
  EXPECT_EQ(bells, (std::vector<int>{1, 2, 3, 4, 4, 4, 5}));
}

TEST_F(ViewLoopFixture, TheFirstPaintStartsFromAClearScreen) {
  start(30);
  // What loading may leave; a line that moves up leaves row 24 unpainted.
  s->console.locate(24, 1);
  s->console.writeText("left by loading");
  // Split because B is a hexadecimal digit and would be read as part of the escape.
  s->loaded.lines[0] = Text(s->pool,
                            "A\x1e"
                            "B");
  // No key is scripted, so the input ends right after the first paint.
  run();
  EXPECT_EQ(rowOf(display.frames.front().image, 24), std::string(80, ' '));
}

TEST_F(ViewLoopFixture, TheKeyWaitBlocksBetweenPolls) {
  start(50);
  press({key::Down, key::Down, "x"});
  run();
  EXPECT_EQ(m.keys.waits, 3) << "one blocking wait for each key that was not yet there";
  EXPECT_EQ(display.frames.size(), 4u) << "the screen is shown before each wait and at the end";
}

TEST_F(ViewLoopFixture, TheBarsAreWholeAfterEveryRepaint) {
  for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    start(60, mode);
    // Each text holds a control character that can move the cursor while its row is painted, which
    // could push text into the bars.
    const char* texts[] = {"\tpushed", "cr\rcr", "ff\fff", "up\x1eup", "down\x1f", "lf\nlf"};
    for (int i = 0; i < 60; ++i) {
      std::string text = "line " + std::to_string(i);
      // Picks slots 3, 10, 17 up to 59. i / 7 runs from 0 to 8 there, so all six texts occur and
      // the first three come twice.
      if (i % 7 == 3) text = texts[(i / 7) % 6];
      s->loaded.lines[i] = Text(s->pool, text);
    }
    press({key::Down, key::PgDn, key::End, key::Up, key::PgUp, key::Home, "x"});
    run();
    const uint8_t bar = mode == 7 ? 0x70 : 0x31;
    ASSERT_EQ(display.frames.size(), 8u);
    for (const Frame& f : display.frames) {
      const std::string title = rowOf(f.image, 1);
      char counter[32];
      std::snprintf(counter, sizeof counter, " Top:%4d/  60", f.topLine + 1);
      // The expected number comes from the frame's own topLine, so the same check fits every key
      // pressed.
      EXPECT_EQ(title.substr(1, 14), counter);
      EXPECT_EQ(title.substr(15, 17), std::string(17, ' '));
      EXPECT_EQ(title.substr(32), "< Orlimbascope >     v1.2  read-only file viewer");
      // 35 characters, 34 blanks and 11 characters fill all 80 columns, so the comparison includes
      // the last cell.
      EXPECT_EQ(rowOf(f.image, 25),
                " <\x18> <\x19> <PgUp> <PgDn> <Home> <End>" + std::string(34, ' ') + " Esc=Quit  ");
      for (int c = 1; c <= 80; ++c) {
        // An assertion ends the test at the first wrong cell instead of reporting each one.
        // int{mode} prints a number where the 8-bit type would print a character.
        ASSERT_EQ(f.image.at(1, c).attribute, bar) << int{mode} << ": title column " << c;
        ASSERT_EQ(f.image.at(25, c).attribute, bar) << int{mode} << ": key bar column " << c;
      }
    }
  }
}

TEST_F(ViewLoopFixture, EscLeavesABlankWhiteOnBlackScreenAndFreesPrintScreen) {
  for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    start(100, mode);
    s->console.setPrintScreenLock(1);  // as a private file leaves it
    // Down stands after Esc to prove that the loop stops taking keys: it must still be in the
    // script afterwards.
    press({key::PgDn, key::Esc, key::Down});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(m.keys.script.size(), 1u) << "nothing is taken after Esc";
    const ScreenImage& last = display.frames.back().image;
    for (const Cell& cell : last.cells) ASSERT_EQ(cell, (Cell{' ', 0x07}));
    EXPECT_TRUE(last.cursorVisible);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::pair{last.cursorRow, last.cursorColumn}), (std::pair{1, 1}));
    EXPECT_EQ(s->console.bios().printScreenStatus, 0);
    EXPECT_EQ(display.bells, 0);
    EXPECT_TRUE(m.system.pauses.empty()) << "no prompt";
  }
}

TEST_F(ViewLoopFixture, TheEndOfRedirectedInputEndsWithoutTheEscSteps) {
  start(100);
  s->console.setPrintScreenLock(1);
  press({key::PgDn});
  EXPECT_EQ(run(), 0);
  // Unlike Esc, the end of input does not clear the screen: topLine is 23 after PgDn, so the
  // counter still reads 24.
  const ScreenImage& last = display.frames.back().image;
  EXPECT_EQ(counterOf(last), " Top:  24/ 100") << "the screen keeps the last page";
  EXPECT_EQ(s->console.bios().printScreenStatus, 0) << "the end steps still free Print Screen";
}

TEST_F(ViewLoopFixture, PaintingErrorsEndThroughTheRunTimeReport) {
  struct Case {
    int length;
    int freeAfterLoading;  // 0: as the line leaves it
    int error;
    const char* message;
  };
  // 1080 is the 1000 bytes of the line plus the 80 columns of a row. In the other case 32688 + 80
  // = 32768, one more than a signed 16-bit length can hold.
  const int need1000 = stringCost(1080) + 82;
  for (Case c : {Case{32688, 0, 5, "Illegal function call"},
                 Case{1000, need1000 - 1, 14, "Out of string space"}}) {
    // Slot 0 is painted even with a lineCount of 0, so one line is enough to raise the error.
    start(0);
    s->loaded.lines[0] = Text(s->pool, std::string(static_cast<size_t>(c.length), 'z'));
    // Comes after the line is stored, so the charge leaves exactly freeAfterLoading free, one less
    // than needed.
    if (c.freeAfterLoading) squeeze = PoolCharge(s->pool, s->pool.free() - c.freeAfterLoading);
    s->console.setPrintScreenLock(1);
    // The first paint already fails, so this key is not a move; it is there for the report's
    // prompt.
    press({key::Down});
    EXPECT_EQ(run(), c.error) << "an error's end exits with its number";
    const ScreenImage& last = display.frames.back().image;
    const std::string report = rowOf(last, 3);
    const std::string lead = c.message + std::string(" in module ORLIMBA  at address ");
    EXPECT_EQ(report.substr(0, lead.size()), lead) << c.error;
    // Only the form of the address is checked, not its value.
    EXPECT_TRUE(isAddress(report.substr(lead.size(), 9))) << report;
    EXPECT_EQ(rowOf(last, 5).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(s->console.bios().printScreenStatus, 0);
    EXPECT_EQ(rowOf(last, 1), std::string(80, ' ')) << "the error came before the title bar";
  }
}

TEST(ViewWholeProgram, APlainFileIsShownMovedThroughAndLeftWithEsc) {
  fakes::FakeMachine m;
  std::string file;
  for (int i = 1; i <= 40; ++i) file += "row " + std::to_string(i) + "\r\n";
  m.openWith("SAMPLE.TXT", file);
  m.keys.emptyPollsBeforeEachKey = 1;
  // Running out of keys must not end this program, so its status 0 has to come from Esc.
  m.keys.endWhenEmpty = false;
  m.keys.press(key::PgDn);
  m.keys.press(key::Esc);
  // Has no state here, because runProgram makes its own; only the images are compared.
  RecordingDisplay display;
  display.mode = 7;
  Machine machine{display, m.keys, m.files, m.system};
  EXPECT_EQ(runProgram(machine), 0);
  // The loading notice is shown before the file is read, then the two views and the end.
  ASSERT_EQ(display.frames.size(), 4u);
  const ScreenImage& loading = display.frames[0].image;
  EXPECT_EQ(rowOf(loading, 2).substr(0, 16), "loading file... ");
  EXPECT_EQ(loading.at(2, 1).attribute, 0x87) << "the notice blinks";
  const ScreenImage& first = display.frames[1].image;
  EXPECT_EQ(counterOf(first), " Top:   1/  40");
  EXPECT_EQ(rowOf(first, 2).substr(0, 6), "row 1 ");
  EXPECT_EQ(rowOf(first, 24).substr(0, 7), "row 23 ");
  EXPECT_EQ(first.at(2, 1).attribute, 0x07);
  EXPECT_EQ(first.at(1, 1).attribute, 0x70);
  const ScreenImage& paged = display.frames[2].image;
  EXPECT_EQ(counterOf(paged), " Top:  18/  40");
  EXPECT_EQ(rowOf(paged, 2).substr(0, 7), "row 18 ");
  EXPECT_EQ(rowOf(paged, 24).substr(0, 7), "row 40 ");
  for (const Cell& cell : display.frames[3].image.cells) ASSERT_EQ(cell, (Cell{' ', 0x07}));
}

}  // namespace
}  // namespace orlimba
