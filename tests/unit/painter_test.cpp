// The painted screen: the bars, the 23 text rows, the counter, the colours, what the text's
// control bytes do to the rows, and the pool room that painting needs.

#include "pc_viewer/view/painter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"
#include "shared/look/pc_look.h"
#include "testkit/fakes/fake_machine.h"
#include "testkit/fakes/raised.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

std::string lineName(int i) { return "line " + std::to_string(i); }

std::string titleBar(const std::string& counter) {
  return " " + counter + std::string(17, ' ') + "< Orlimbascope >" + std::string(5, ' ') +
         std::string(look::CREDIT);
}

const std::string KEY_BAR =
    " <\x18> <\x19> <PgUp> <PgDn> <Home> <End>" + std::string(34, ' ') + " Esc=Quit  ";

struct PainterFixture : ::testing::Test {
  FakeMachine m;
  std::unique_ptr<ViewerState> s;
  PoolCharge squeeze;  // room held back from the pool, given back before the state goes

  void start(uint8_t mode = 3) {
    m.display.mode = mode;
    s = std::make_unique<ViewerState>(m.machine);
    s->colours = setupDisplay(s->console);
  }
  void SetUp() override { start(); }

  // Slots 0 up from the given texts; lineCount as given (slot lineCount is normally empty).
  void fill(const std::vector<std::string>& texts, int16_t lineCount) {
    for (size_t i = 0; i < texts.size(); ++i)
      s->loaded.lines[static_cast<int>(i)] = Text(s->pool, texts[i]);
    s->loaded.lineCount = lineCount;
  }
  // lineCount lines, the slots from `from` on named "line N" (the pool holds no more).
  void fillNamed(int count, int from = 0) {
    for (int i = from; i < count && i < from + 30; ++i)
      s->loaded.lines[i] = Text(s->pool, lineName(i));
    s->loaded.lineCount = static_cast<int16_t>(count);
  }
  void paint() {
    drawText(s->console, s->pool, s->colours, s->loaded, s->topLine);
    drawFrame(s->console, s->pool, s->colours, s->topLine, s->loaded.lineCount);
  }
  // Leaves exactly this much of the pool free.
  void leaveFree(int bytes) {
    squeeze.release();
    squeeze = PoolCharge(s->pool, s->pool.free() - bytes);
  }

  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
      text += static_cast<char>(s->console.image().at(r, c).byte);
    return text;
  }
  std::string trimmed(int r) const {
    std::string text = row(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  uint8_t attribute(int r, int c) const { return s->console.image().at(r, c).attribute; }
  // The number of the error that painting raised, or 0.
  int paintError() {
    return fakes::errorRaisedBy([this] { paint(); });
  }
};

TEST_F(PainterFixture, BarsTextRowsAndColoursOnColourAndMonochrome) {
  struct Case {
    uint8_t mode;
    uint8_t text, bar;
  };
  for (Case c : {Case{3, 0x1B, 0x31}, Case{7, 0x07, 0x70}}) {
    start(c.mode);
    fill({"first", "second"}, 2);
    paint();
    EXPECT_EQ(row(1), titleBar(" Top:   1/   2")) << int{c.mode};
    EXPECT_EQ(row(1).substr(53, 4), "v1.2") << "the credit field starts in column 54";
    EXPECT_EQ(row(25), KEY_BAR);
    EXPECT_EQ(trimmed(2), "first");
    EXPECT_EQ(trimmed(3), "second");
    for (int r = 4; r <= 24; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(attribute(1, col), c.bar) << "title bar column " << col;
      ASSERT_EQ(attribute(25, col), c.bar) << "key-help bar column " << col;
      for (int r = 2; r <= 24; ++r) ASSERT_EQ(attribute(r, col), c.text) << r << "," << col;
    }
    // drawFrame leaves the bar colours and the hidden cursor just after the counter.
    EXPECT_EQ(s->console.attribute(), c.bar);
    EXPECT_FALSE(s->console.cursorVisible());
    EXPECT_EQ((std::pair{s->console.row(), s->console.column()}), (std::pair{1, 16}));
  }
}

TEST_F(PainterFixture, DrawTextSetsTheTextColoursAndEndsPastColumn80OfRow24) {
  fillNamed(5);
  paint();
  drawText(s->console, s->pool, s->colours, s->loaded, s->topLine);
  EXPECT_EQ(s->console.attribute(), 0x1B);
  EXPECT_EQ((std::pair{s->console.row(), s->console.column()}), (std::pair{24, 81}));
  EXPECT_EQ(row(1), titleBar(" Top:   1/   5")) << "nothing scrolled";
}

TEST_F(PainterFixture, DrawFrameHidesTheCursorThatPasswordEntryLeftShown) {
  s->console.locate(1, 42, 1);
  drawText(s->console, s->pool, s->colours, s->loaded, s->topLine);
  EXPECT_TRUE(s->console.cursorVisible()) << "drawText leaves the cursor as it was";
  drawFrame(s->console, s->pool, s->colours, s->topLine, s->loaded.lineCount);
  EXPECT_FALSE(s->console.cursorVisible());
}

TEST_F(PainterFixture, RowTextIsTheLinesFirst80CharactersPaddedWithBlanks) {
  std::string exact;
  for (int i = 0; i < 80; ++i) exact += static_cast<char>('0' + i % 10);
  const std::string longer = std::string(80, 'L') + "cut off here";
  fill({exact, longer, "", "short", exact}, 5);
  paint();
  EXPECT_EQ(row(2), exact);
  EXPECT_EQ(row(3), std::string(80, 'L'));
  EXPECT_EQ(row(4), std::string(80, ' '));
  EXPECT_EQ(row(5), "short" + std::string(75, ' '));
  EXPECT_EQ(row(6), exact) << "no line end after a full row";
  EXPECT_EQ(row(7), std::string(80, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
}

TEST_F(PainterFixture, SlotLineCountIsShownLikeALineAndOnlyIndexesAboveItAreBlank) {
  fill({"zero"}, 0);
  paint();
  EXPECT_EQ(trimmed(2), "zero") << "with lineCount 0, row 2 shows slot 0";
  EXPECT_EQ(row(1), titleBar(" Top:   1/   0"));

  fill({"a", "b", "c", "left in slot 3", "never shown"}, 3);
  paint();
  EXPECT_EQ(trimmed(5), "left in slot 3");
  EXPECT_EQ(trimmed(6), "") << "slot 4 lies above lineCount";
}

TEST_F(PainterFixture, TheWindowStartsAtTopLineAndTheCounterShowsItsNumber) {
  struct Case {
    int lines;
    int16_t topLine;
    const char* counter;
  };
  for (Case c : {Case{0, 0, " Top:   1/   0"}, Case{250, 0, " Top:   1/ 250"},
                 Case{1000, 977, " Top: 978/1000"}, Case{5001, 4978, " Top:4979/5001"}}) {
    start();
    fillNamed(c.lines, c.topLine);
    s->topLine = c.topLine;
    paint();
    EXPECT_EQ(row(1), titleBar(c.counter)) << c.lines;
    if (c.lines > 0) {
      for (int r = 2; r <= 24; ++r) EXPECT_EQ(trimmed(r), lineName(c.topLine + r - 2)) << c.lines;
    }
  }
}

TEST_F(PainterFixture, ControlBytesInALineActWhileItsRowIsWritten) {
  struct Case {
    const char* name;
    std::string slot0;
    std::string row1;               // row 1 after drawText, before the title bar covers it
    std::vector<std::string> rows;  // rows 2 to 24 after drawText, trimmed
  };
  auto named = [](int from, int to) {
    std::vector<std::string> rows;
    for (int i = from; i <= to; ++i) rows.push_back(lineName(i));
    return rows;
  };
  auto with = [](std::vector<std::string> rows, std::vector<std::string> more, bool front) {
    if (front) {
      more.insert(more.end(), rows.begin(), rows.end());
      return more;
    }
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  };
  const std::string tabFill = "\tX" + std::string(71, 'y') + "ABCDEFG";
  const std::string glyphs{'\x08', '\x18', '\x19', '\x1b', '\0', '\xff', 'X'};
  const Case cases[] = {
      {"a TAB that writes one blank", "1234567\tX", "", with(named(1, 22), {"1234567 X"}, true)},
      // 8 blanks push the last 7 bytes onto row 3; every later row starts one lower, and
      // the last line end, on row 24, scrolls rows 1 to 24 up one.
      {"a TAB that writes eight blanks", tabFill, "        X" + std::string(71, 'y'),
       with(named(1, 22), {"ABCDEFG"}, true)},
      {"CR", "AB\rCD", "AB", with(named(1, 22), {"CD"}, true)},
      {"LF", "AB\nCD", "AB", with(named(1, 22), {"CD"}, true)},
      {"BEL takes no column", "A\aB", "", with(named(1, 22), {"AB"}, true)},
      // The form feed clears everything; the rest goes on from row 1, one row short.
      {"FF", "AB\fCD", "CD", with(named(1, 22), {""}, false)},
      {"11 homes",
       "AB\x0b"
       "CD",
       "CD", with(named(1, 22), {""}, false)},
      {"28 moves right",
       "A\x1c"
       "B",
       "", with(named(1, 22), {"A B"}, true)},
      {"29 moves left",
       "AB\x1d"
       "C",
       "", with(named(1, 22), {"AC"}, true)},
      {"30 moves up",
       "A\x1e"
       "B",
       " B", with(named(1, 22), {""}, false)},
      {"31 moves down",
       "A\x1f"
       "B",
       "A", with(named(1, 22), {" B"}, true)},
      {"other bytes below 32 are glyphs", glyphs, "", with(named(1, 22), {glyphs}, true)},
  };
  for (const Case& c : cases) {
    start();
    fillNamed(30);
    s->loaded.lines[0] = Text(s->pool, c.slot0);
    m.display.bells = 0;
    drawText(s->console, s->pool, s->colours, s->loaded, s->topLine);
    EXPECT_EQ(trimmed(1), c.row1) << c.name;
    ASSERT_EQ(c.rows.size(), 23u) << c.name;
    for (int r = 2; r <= 24; ++r)
      EXPECT_EQ(trimmed(r), c.rows[static_cast<size_t>(r - 2)]) << c.name << ", row " << r;
    EXPECT_EQ(m.display.bells, c.slot0.find('\a') != std::string::npos ? 1 : 0) << c.name;

    drawFrame(s->console, s->pool, s->colours, s->topLine, s->loaded.lineCount);
    EXPECT_EQ(row(1), titleBar(" Top:   1/  30")) << c.name;
    EXPECT_EQ(row(25), KEY_BAR) << c.name;
    for (int r = 2; r <= 24; ++r)
      EXPECT_EQ(trimmed(r), c.rows[static_cast<size_t>(r - 2)]) << c.name << ", row " << r;
  }
}

TEST_F(PainterFixture, PaintingGivesBackAllThePoolRoomItTook) {
  fill({std::string(500, 'x'), "short", ""}, 3);
  const int used = s->pool.used();
  paint();
  paint();
  EXPECT_EQ(s->pool.used(), used);
}

// A row from a line of L characters needs, for a moment, cost(L + 80) + 82 bytes free.
TEST_F(PainterFixture, ARowNeedsRoomForTheJoinedTextBesideTheBlanks) {
  for (int length : {0, 1, 301, 1000, 8000}) {
    const int need = stringCost(static_cast<size_t>(length) + 80) + 82;
    for (int free : {need, need - 1}) {
      squeeze.release();
      start();
      fill({std::string(static_cast<size_t>(length), 'q')}, 0);
      leaveFree(free);
      EXPECT_EQ(paintError(), free < need ? 14 : 0) << "length " << length << ", free " << free;
    }
  }
}

TEST_F(PainterFixture, ALineTooLongToJoinRaises5) {
  struct Case {
    int length;
    int error;
  };
  // 32,687 characters can be joined with 80 blanks, but the pool cannot hold the result
  // beside the line itself.
  for (Case c : {Case{32687, 14}, Case{32688, 5}, Case{32767, 5}}) {
    start();
    fill({std::string(static_cast<size_t>(c.length), 'w')}, 0);
    EXPECT_EQ(paintError(), c.error) << c.length;
  }
}

TEST_F(PainterFixture, TheBarsNeedRoomForTheirLongestBlanks) {
  // Rows of blanks need 82 bytes each; the key-help bar's 34 blanks then need 36.
  s->topLine = 1;  // every index lies above lineCount 0
  leaveFree(82);
  drawText(s->console, s->pool, s->colours, s->loaded, s->topLine);
  for (int free : {36, 35}) {
    leaveFree(free);
    const int error = fakes::errorRaisedBy(
        [this] { drawFrame(s->console, s->pool, s->colours, s->topLine, s->loaded.lineCount); });
    EXPECT_EQ(error, free < 36 ? 14 : 0) << free;
  }
}

}  // namespace
}  // namespace orlimba
