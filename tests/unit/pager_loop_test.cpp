// The Linux viewer's loop on the fake window, keys and text: the keys' moves, search and its
// messages, a slow pipe, long lines sideways, resizes, tiny windows, keys while a search
// runs, and reading that fails.

#include "linux_viewer/pager_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "linux_viewer/pager_keys.h"
#include "linux_viewer/pager_screen.h"
#include "seam/pc_keys.h"
#include "testkit/fakes/fake_pager.h"
#include "tests/support/numbered_lines.h"

namespace orlimba::pager {
namespace {

using orlimba::support::numberedLines;

using fakes::FakeGridDisplay;
using fakes::FakePagerKeys;
using fakes::FakeTime;
using fakes::TimedTextSource;
using std::chrono::milliseconds;
using namespace std::string_literals;

struct ViewerRun {
  FakeTime time;
  FakeGridDisplay display;
  TimedTextSource source{time};
  FakePagerKeys keys{time, &source};
  PagerEnd end;
  bool colours = true;
  bool mouse = false;
  std::function<void()> suspend;
  std::function<std::string(uint64_t)> edit;
  PagerSettings settings;
  FilePlace file_;       // none named
  std::string pattern_;  // the search of the file before

  ViewerRun() { display.time = &time; }

  // A whole file, there from the start.
  void file(const std::string& bytes) {
    source.arrive(milliseconds{0}, bytes);
    source.endAt(milliseconds{0});
  }
  void typeAll(std::initializer_list<std::string> typed, milliseconds at = milliseconds{0}) {
    for (const std::string& key : typed) keys.press(at, key);
  }
  // Runs to the end of the keys; with quit, a q a moment after the last key, so that the
  // screen the keys left is painted first.
  void run(bool quit = true) {
    if (quit) keys.press(keys.lastAt() + milliseconds{1000}, "q");
    PagerSetup setup{display, keys, source};
    setup.colours = colours;
    setup.mouse = mouse;
    setup.suspend = suspend;
    setup.edit = edit;
    setup.settings = settings;
    setup.file = file_;
    setup.pattern = pattern_;
    setup.now = [this] { return time.now; };
    end = runPager(setup);
    // Every frame is right also for a renderer that redraws only the rows marked.
    EXPECT_EQ(display.framesMarkedWrong, 0);
  }
  std::string top() const { return display.trimmedRow(2); }
  std::string counter() const {
    std::string text = display.row(1).substr(1, 20);
    text = text.substr(0, text.find("    "));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::string bar() const { return display.trimmedRow(display.shown.rows); }
};

struct PagerRun : ::testing::Test, ViewerRun {};

TEST_F(PagerRun, EachKeyMovesTheWindowAsLessDoes) {
  file(numberedLines(100));
  struct Step {
    std::vector<std::string> keys;
    std::string top;
  };
  const Step steps[] = {
      {{}, "line 1"},
      {{" "}, "line 24"},
      {{"b"}, "line 1"},
      {{"j", "\r", "\0P"s}, "line 4"},
      {{"k"}, "line 3"},
      {{"d"}, "line 14"},
      {{"u"}, "line 3"},
      {{"G"}, "line 78"},
      {{"j"}, "line 78"},  // the last line stays on the bottom row
      {{"g"}, "line 1"},
      {{"3", "0", "g"}, "line 30"},
      {{"5", "0", "%"}, "line 51"},
      {{"\0O"s}, "line 78"},
      {{"\0G"s}, "line 1"},
      {{"1", "0", "j"}, "line 11"},
      {{"9", "9", "9", "G"}, "line 78"},
  };
  // Each step's keys after those of the steps before it, from the start, so that a failure
  // names every key that led there.
  std::vector<std::string> typed;
  for (const Step& step : steps) {
    typed.insert(typed.end(), step.keys.begin(), step.keys.end());
    ViewerRun fresh;
    fresh.file(numberedLines(100));
    for (const std::string& key : typed) fresh.keys.press(key);
    fresh.run();
    EXPECT_EQ(fresh.top(), step.top) << ::testing::PrintToString(typed);
    EXPECT_EQ(fresh.display.bells, 0) << ::testing::PrintToString(typed);
  }
}

TEST_F(PagerRun, TheWindowFillsTheTerminalWithTheCounterAndBars) {
  display.shownSize = {40, 120};
  file(numberedLines(100));
  typeAll({" "});
  run();
  EXPECT_EQ(display.shown.rows, 40);
  EXPECT_EQ(display.shown.columns, 120);
  EXPECT_EQ(top(), "line 39");
  EXPECT_EQ(display.trimmedRow(39), "line 76");
  EXPECT_EQ(counter(), " Top:  39/ 100");
  EXPECT_NE(bar().find("q=Quit"), std::string::npos);
  EXPECT_EQ(display.enters, 1);
  EXPECT_EQ(end.status, 0);
}

TEST_F(PagerRun, QuitsOnEveryQuitKeyAndBeepsOnOthers) {
  for (const auto& quit :
       {std::vector<std::string>{"q"}, {"Q"}, {":", "q"}, {"Z", "Z"}, {"\x1b"}}) {
    ViewerRun fresh;
    fresh.file(numberedLines(5));
    for (const std::string& key : quit) fresh.keys.press(key);
    fresh.keys.press(milliseconds{1000}, "x");  // never reached: the viewer has ended
    fresh.run();
    EXPECT_EQ(fresh.display.bells, 0) << ::testing::PrintToString(quit);
    EXPECT_EQ(fresh.time.elapsed(), milliseconds{0}) << "quit at once";
  }
  file(numberedLines(5));
  typeAll({"x", "H", "\0;"s, "\t"});
  run();
  EXPECT_EQ(display.bells, 4);
  EXPECT_EQ(top(), "line 1");
}

// Ctrl-Z hands the terminal to the hook, and the window is presented again on its return;
// without a hook it beeps.
TEST_F(PagerRun, CtrlZSuspendsThroughItsHookAndShowsTheWindowAgain) {
  int suspended = 0;
  int presentsAtSuspend = 0;
  suspend = [&] {
    ++suspended;
    presentsAtSuspend = display.presents;
  };
  file(numberedLines(50));
  typeAll({"j", "\x1a"});
  run();
  EXPECT_EQ(suspended, 1);
  EXPECT_EQ(display.bells, 0);
  EXPECT_GT(display.presents, presentsAtSuspend) << "shown again after the continue";
  EXPECT_EQ(top(), "line 2") << "where it was";

  ViewerRun without;
  without.file(numberedLines(5));
  without.typeAll({"\x1a"});
  without.run();
  EXPECT_EQ(without.display.bells, 1);
}

TEST_F(PagerRun, SearchPutsTheFirstMatchOnTheTopRowAndHighlightsEveryMatch) {
  file("alpha\nbeta\ngamma beta\ndelta\nbeta end\n");
  typeAll({"/", "b", "e", "t", "a", "\r"});
  run();
  EXPECT_EQ(top(), "beta");
  EXPECT_TRUE(display.shown.at(2, 1).style.reverse);
  EXPECT_TRUE(display.shown.at(2, 4).style.reverse);
  EXPECT_FALSE(display.shown.at(2, 5).style.reverse);
  EXPECT_TRUE(display.shown.at(3, 7).style.reverse) << "gamma beta: its beta";
  EXPECT_FALSE(display.shown.at(3, 1).style.reverse);
}

// The rows kept from one paint to the next are laid again when what they show changes: a
// new pattern, a sideways move, the text growing, a new width.
TEST_F(PagerRun, HighlightsFollowThePatternTheOffsetTheTextAndTheWidth) {
  const auto reversed = [](const ViewerRun& viewer, int row) {
    std::string marks;
    for (int c = 1; c <= viewer.display.shown.columns; ++c)
      marks += viewer.display.shown.at(row, c).style.reverse ? 'r' : '.';
    return marks.substr(0, marks.find_last_of('r') + 1);
  };
  ViewerRun repatterned;
  repatterned.file("alpha\ngamma beta\nbeta\n");
  repatterned.typeAll({"/", "b", "e", "t", "a", "\r", "k", "/", "g", "a", "m", "\r"});
  repatterned.run();
  EXPECT_EQ(repatterned.top(), "gamma beta");
  EXPECT_EQ(reversed(repatterned, 2), "rrr") << "gam, and beta no more";
  EXPECT_EQ(reversed(repatterned, 3), "");

  ViewerRun sideways;
  sideways.settings.chopLongLines = true;
  sideways.file("alpha\n" + std::string(50, '.') + "beta" + std::string(100, '.') + "\n");
  sideways.typeAll({"/", "b", "e", "t", "a", "\r", "k", "\0M"s});
  sideways.run();
  EXPECT_EQ(reversed(sideways, 3), std::string(10, '.') + "rrrr") << "from column 41 on";

  ViewerRun growing;
  growing.source.arrive(milliseconds{0}, "alpha\nxx");
  growing.source.arrive(milliseconds{500}, "a\n");
  growing.source.endAt(milliseconds{600});
  growing.typeAll({"/", "a", "\r", "k"});
  growing.keys.press(milliseconds{2000}, "\x0c");  // a beep, after the text has grown
  growing.run();
  EXPECT_EQ(reversed(growing, 3), "..r") << "the last line's new a";

  ViewerRun narrowed;
  narrowed.settings.chopLongLines = true;
  narrowed.file("alpha\n" + std::string(30, '.') + "beta\n");
  narrowed.typeAll({"/", "b", "e", "t", "a", "\r", "k"});
  narrowed.display.resizeAt(milliseconds{10}, {25, 20});
  narrowed.keys.press(milliseconds{20}, "\x0c");
  narrowed.run();
  EXPECT_EQ(narrowed.display.shown.columns, 20);
  EXPECT_EQ(narrowed.display.shown.at(3, 20).ch, U'\u00BB') << "the line now goes on";
  EXPECT_EQ(reversed(narrowed, 3), "") << "its match is past the window";
}

TEST_F(PagerRun, NAndShiftNRepeatTheSearchBothWays) {
  file("alpha\nbeta\ngamma beta\ndelta\nBETA end\n");
  typeAll({"/", "b", "e", "t", "a", "\r", "n", "n", "N"});
  run();
  EXPECT_EQ(top(), "gamma beta") << "smart case: beta also finds BETA; N goes back one";
}

TEST_F(PagerRun, NotFoundAndABadPatternSayItInTheBarAndLeaveTheWindow) {
  struct Case {
    std::vector<std::string> keys;
    std::string bar;
  };
  std::vector<Case> cases = {
      {{"j", "/", "z", "z", "\r"}, "Pattern not found"},
      {{"j", "/", "(", "\r"}, "missing"},
      {{"j", "?", "z", "\r"}, "Pattern not found"},
      {{"j", "n"}, ""},  // nothing to repeat: a beep
  };
  // A 10 KB pattern, typed key by key.
  std::vector<std::string> longPattern = {"j", "/"};
  longPattern.insert(longPattern.end(), 10240, "x");
  longPattern.push_back("\r");
  cases.push_back({longPattern, "Pattern not found"});
  for (const Case& c : cases) {
    ViewerRun fresh;
    fresh.file(numberedLines(50));
    for (const std::string& key : c.keys) fresh.keys.press(key);
    fresh.run();
    EXPECT_EQ(fresh.top(), "line 2") << ::testing::PrintToString(c.keys);
    EXPECT_NE(fresh.bar().find(c.bar), std::string::npos) << fresh.bar();
    EXPECT_EQ(fresh.end.status, 0);
  }
}

// A pattern that matches the empty string matches every line, and highlights nothing.
TEST_F(PagerRun, APatternThatMatchesTheEmptyStringMatchesEveryLine) {
  file(numberedLines(50));
  typeAll({"/", "q", "*", "\r"});
  run();
  EXPECT_EQ(top(), "line 2");
  for (int c = 1; c <= 80; ++c) EXPECT_FALSE(display.shown.at(2, c).style.reverse) << c;
}

TEST_F(PagerRun, ThePromptIsEditedAndLeftWithoutSearching) {
  file(numberedLines(50));
  // Esc, Ctrl-C and Backspace on an empty prompt each leave it; Backspace takes a whole
  // UTF-8 character.
  typeAll(
      {"/", "x", "\x1b", "/", "\x03", "/", "\b", "/", "1", "\xC3", "\xA9", "\b", "\b", "2", "\r"});
  run();
  EXPECT_EQ(top(), "line 2");
  EXPECT_EQ(display.bells, 0);

  // Backspace takes the last character, of whatever length, and no more; the bar shows what
  // is left (a character past ASCII as a bullet, a byte left of a broken one as one too) as
  // it was painted before the q that ends the run.
  struct Case {
    std::vector<std::string> typed;  // after the "/"
    std::string bar;
  };
  const std::vector<Case> cases = {
      {{"a", "\xC3\xA9", "\b"}, "/a"},             // two bytes
      {{"a", "\xE2\x82\xAC", "\b"}, "/a"},         // three
      {{"a", "\xF0\x9F\x98\x80", "\b"}, "/a"},     // four
      {{"\xC3\xA9", "a", "\b"}, "/\xE2\x80\xA2"},  // one, after a character of two
      {{"\xE2\x82\xAC", "\xC3\xA9", "\b", "\b", "b"}, "/b"},
  };
  for (const Case& c : cases) {
    ViewerRun viewer;
    viewer.file(numberedLines(50));
    viewer.typeAll({"/"});
    for (const std::string& key : c.typed) viewer.typeAll({key});
    viewer.run();
    EXPECT_EQ(viewer.bar(), c.bar) << c.typed.size();
  }
}

TEST_F(PagerRun, ASlowPipeShowsWhatHasComeAndGoesOnReading) {
  source.arrive(milliseconds{0}, numberedLines(5));
  source.arrive(milliseconds{5000}, numberedLines(95).substr(0));
  keys.press(milliseconds{3000}, "\0O"s);  // End before the rest has come
  keys.press(milliseconds{6000}, "\0O"s);  // and after
  keys.press(milliseconds{6001}, "q");
  run();
  // The first screen once the input has paused for 100 ms.
  EXPECT_GE(display.firstPresentAt, FIRST_SCREEN_PAUSE);
  EXPECT_LT(display.firstPresentAt, milliseconds{200});
  EXPECT_EQ(counter(), " Top:  78/ 100+") << "still reading: the count may grow";
  // Silent writer: the viewer blocked rather than looking again and again.
  EXPECT_LE(keys.timedWaits, 5);
  EXPECT_GE(keys.blockingWaits, 2);
}

TEST_F(PagerRun, AFullFirstScreenShowsAtOnce) {
  source.arrive(milliseconds{0}, numberedLines(40));
  keys.press(milliseconds{1000}, "q");
  run();
  EXPECT_LT(display.firstPresentAt, FIRST_SCREEN_PAUSE);
  EXPECT_EQ(top(), "line 1");
}

// /dev/zero as a pipe: one line that never ends and a writer that never pauses. Once the
// line is longer than its row shows, more of it changes nothing: the screen is up, without
// a key.
TEST_F(PagerRun, AnEndlessLineThatNeverPausesStillShowsTheFirstScreen) {
  for (int ms = 0; ms < 400; ++ms) source.arrive(milliseconds{ms}, std::string(64 * 1024, '\0'));
  keys.press(milliseconds{1000}, "q");
  run();
  EXPECT_GE(display.firstPresentAt, milliseconds{0});
  EXPECT_LT(display.firstPresentAt, FIRST_SCREEN_PAUSE);
  EXPECT_EQ(counter(), " Top:   1/   1+");
}

TEST_F(PagerRun, CtrlCStopsTheReadingAndKeepsWhatCame) {
  source.arrive(milliseconds{0}, numberedLines(30));
  source.arrive(milliseconds{5000}, "more\n");
  keys.press(milliseconds{1000}, "\x03");
  keys.press(milliseconds{6000}, "G");
  run();
  EXPECT_TRUE(source.stopped());
  EXPECT_EQ(display.trimmedRow(24), "line 30");
  EXPECT_EQ(counter(), " Top:   8/  30");
}

TEST_F(PagerRun, LongLinesGoSidewaysByHalfTheWindowAndShowTheirMark) {
  std::string longLine;
  for (int i = 0; i < 200; ++i) longLine += static_cast<char>('a' + i % 26);
  settings.chopLongLines = true;
  file("short\n" + longLine + "\n");
  typeAll({"\0M"s});
  run();
  // Half of 80 columns to the right: the long line from its 41st character.
  EXPECT_EQ(display.row(3).substr(0, 5), longLine.substr(40, 5));
  EXPECT_EQ(display.shown.at(3, 80).ch, U'\u00BB');
  EXPECT_EQ(display.trimmedRow(2), "") << "the short line is out of sight";
  EXPECT_EQ(display.bells, 0);

  ViewerRun shortOnly;
  shortOnly.settings.chopLongLines = true;
  shortOnly.file("short\n");
  shortOnly.typeAll({"\0M"s, "\0K"s});
  shortOnly.run();
  EXPECT_EQ(shortOnly.display.bells, 2) << "nothing to the right, nothing to the left";
  EXPECT_EQ(shortOnly.top(), "short");
}

// Chopped, each sideways key moves the first column shown, which the title bar then names.
TEST_F(PagerRun, ChoppedLinesMoveSidewaysByEachKeyAndTheBarShowsTheColumn) {
  std::string longLine;
  for (int i = 0; i < 200; ++i) longLine += static_cast<char>('a' + i % 26);
  const std::string text = "short\n" + longLine + "\n" + std::string(120, '-') + "\n";
  struct Case {
    std::vector<std::string> keys;
    size_t column;  // the first column shown, from 0
    int bells;
  };
  const Case cases[] = {
      {{"\0M"s}, 40, 0},                      // half the window
      {{"5", "\0M"s}, 5, 0},                  // a count: that many columns
      {{"5", "\0M"s, "\0M"s, "\0K"s}, 5, 0},  // and the step from then on
      {{"\x1b)", "\x1b)"}, 2, 0},             // one column
      {{"3", "\x1b)", "\x1b("}, 2, 0},
      {{"\x1b}"}, 120, 0},           // the longest line's end at the edge
      {{"\x1b}", "\x1b{"}, 0, 0},    // back to the first column
      {{"\x1b("}, 0, 1},             // nothing to the left
      {{"\x1b}", "\x1b)"}, 120, 1},  // nothing to the right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    ViewerRun chopped;
    chopped.settings.chopLongLines = true;
    chopped.file(text);
    for (const std::string& key : c.keys) chopped.keys.press(key);
    chopped.run();
    EXPECT_EQ(chopped.display.row(3).substr(0, 10), longLine.substr(c.column, 10));
    EXPECT_EQ(chopped.display.bells, c.bells);
    const std::string title = chopped.display.trimmedRow(1);
    if (c.column == 0) {
      EXPECT_EQ(title.find("Col:"), std::string::npos) << title;
    } else {
      EXPECT_NE(title.find("Col:" + std::to_string(c.column + 1)), std::string::npos) << title;
    }
  }
  // Wrapped, nothing lies past the sides: each sideways key beeps.
  file(text);
  typeAll({"\0M"s, "\x1b}", "\x1b)"});
  run();
  EXPECT_EQ(display.bells, 3);
  EXPECT_EQ(display.row(3).substr(0, 80), longLine.substr(0, 80));
}

TEST_F(PagerRun, ChoppedASearchBringsItsMatchIntoTheWindowSideways) {
  settings.chopLongLines = true;
  file("top\n" + std::string(150, '.') + "needle" + std::string(100, '.') + "\nafter\n");
  typeAll({"/", "n", "e", "e", "d", "l", "e", "\r"});
  run();
  const std::string row = display.row(2);
  const size_t at = row.find("needle");
  ASSERT_NE(at, std::string::npos) << row;
  EXPECT_TRUE(display.shown.at(2, static_cast<int>(at) + 1).style.reverse);
  EXPECT_NE(display.trimmedRow(1).find("Col:"), std::string::npos);
}

// -S and -N, typed as in less, change how the text is shown and say so in the bar.
TEST_F(PagerRun, DashSAndDashNToggleChoppingAndLineNumbers) {
  const std::string longLine(100, 'x');
  file("one\n" + longLine + "\nthree\n");
  typeAll({"-", "S"});
  keys.press(milliseconds{500}, "x");  // checked below: a key that clears the message
  run();
  EXPECT_EQ(display.trimmedRow(3), longLine.substr(0, 79) + "\u2022") << "chopped, marked";
  EXPECT_EQ(display.trimmedRow(4), "three");

  ViewerRun back;
  back.settings.chopLongLines = true;
  back.file("one\n" + longLine + "\nthree\n");
  back.typeAll({"-", "S"});
  back.run();
  EXPECT_EQ(back.display.trimmedRow(3), longLine.substr(0, 80));
  EXPECT_EQ(back.display.trimmedRow(4), longLine.substr(80));
  EXPECT_EQ(back.bar(), "Long lines wrapped");

  ViewerRun numbered;
  numbered.file(numberedLines(12));
  numbered.display.shownSize = {8, 40};
  numbered.typeAll({"-", "N", "j", "j", "j"});
  numbered.run();
  // As wide as the largest number shown (9: one place), then 10 and on: two.
  EXPECT_EQ(numbered.display.trimmedRow(2), "4 line 4");
  EXPECT_EQ(numbered.display.trimmedRow(7), "9 line 9");
  EXPECT_EQ(numbered.display.shown.at(2, 1).style, pcLooks(false).bar);

  ViewerRun wider;
  wider.file(numberedLines(12));
  wider.display.shownSize = {8, 40};
  wider.typeAll({"-", "N", "j", "j", "j", "j", "j", "-", "N", "-", "N"});
  wider.run();
  EXPECT_EQ(wider.display.trimmedRow(2), " 6 line 6");
  EXPECT_EQ(wider.display.trimmedRow(7), "11 line 11");
  EXPECT_EQ(wider.bar(), "Line numbers shown");
}

TEST_F(PagerRun, WrappedRowsHaveTheirLineNumberOnTheFirstRowOnly) {
  settings.lineNumbers = true;
  file("a\n" + std::string(50, 'w') + "\nc\n");
  display.shownSize = {8, 20};
  run();
  EXPECT_EQ(display.trimmedRow(2), "1 a");
  EXPECT_EQ(display.trimmedRow(3), "2 " + std::string(18, 'w'));
  EXPECT_EQ(display.trimmedRow(4), "  " + std::string(18, 'w'));
  EXPECT_EQ(display.trimmedRow(5), "  " + std::string(14, 'w'));
  EXPECT_EQ(display.trimmedRow(6), "3 c");
}

// The numbers of the first screen need no count of the whole text: only as far as it.
TEST_F(PagerRun, LineNumbersShowAtOnceOnALargeText) {
  settings.lineNumbers = true;
  file(numberedLines(2'000'000));  // about 27 MB, counted in several slices
  run();
  FakeGridDisplay first;
  first.shown = display.firstShown;
  EXPECT_EQ(first.trimmedRow(2), " 1 line 1");
  EXPECT_EQ(first.trimmedRow(24), "23 line 23");
  EXPECT_NE(first.trimmedRow(1).find("+"), std::string::npos) << "still counting";
}

TEST_F(PagerRun, AResizeLaysTheScreenOutAgainFromTheSameTopLine) {
  file(numberedLines(100));
  typeAll({" "});
  display.resizeAt(milliseconds{10}, {10, 30});
  keys.press(milliseconds{20}, "j");
  run();
  EXPECT_EQ(display.shown.rows, 10);
  EXPECT_EQ(display.shown.columns, 30);
  EXPECT_EQ(top(), "line 25");
  EXPECT_EQ(display.trimmedRow(9), "line 32");
  EXPECT_NE(bar().find("q=Quit"), std::string::npos) << bar();

  // At the prompt: the prompt stays, and what is typed goes on into it.
  ViewerRun prompting;
  prompting.file(numberedLines(100));
  prompting.typeAll({"/", "l"});
  prompting.display.resizeAt(milliseconds{10}, {40, 120});
  prompting.keys.press(milliseconds{20}, "i");
  prompting.run();
  EXPECT_EQ(prompting.display.shown.rows, 40);
  EXPECT_EQ(prompting.bar(), "/li");
  EXPECT_TRUE(prompting.display.shown.cursorVisible);
}

TEST_F(PagerRun, TinyWindowsStillTakeEveryKey) {
  for (GridSize size : {GridSize{3, 2}, GridSize{2, 2}, GridSize{1, 1}, GridSize{0, 0}}) {
    ViewerRun fresh;
    fresh.display.shownSize = size;
    fresh.file(numberedLines(20) + std::string(300, 'x') + "\n");
    fresh.typeAll({" ", "G", "\0M"s, "\0K"s, "/", "x", "\r", "h", "q", "g"});
    fresh.run();
    EXPECT_EQ(fresh.end.status, 0);
    EXPECT_EQ(fresh.display.shown.rows, size.rows);
  }
}

TEST_F(PagerRun, KeysWhileALongSearchRunsAreAnswered) {
  // 16 MiB with no match: a search of several slices, each followed by a look at the keys.
  std::string big;
  for (int i = 0; i < (1 << 22); ++i) big += "xyz\n";
  file("first\n" + big);
  typeAll({"/", "a", "b", "s", "e", "n", "t", "\r"});
  keys.press(milliseconds{1}, "\x03");  // stops it: the window stays, no message
  keys.press(milliseconds{1}, "j");     // taken after it
  run();
  EXPECT_EQ(top(), "xyz");
  EXPECT_EQ(bar().find("Pattern not found"), std::string::npos);

  ViewerRun quitting;
  quitting.file("first\n" + big);
  quitting.typeAll({"/", "a", "b", "s", "e", "n", "t", "\r"});
  quitting.keys.press(milliseconds{1}, "q");
  quitting.run();
  EXPECT_LE(quitting.time.elapsed(), milliseconds{3}) << "q ends a search and the viewer";

  // A resize while it runs: laid out again at once, and the search goes on to its end.
  ViewerRun resized;
  resized.file("first\n" + big);
  resized.typeAll({"/", "a", "b", "s", "e", "n", "t", "\r"});
  resized.display.resizeAt(milliseconds{1}, {30, 100});
  resized.run();
  EXPECT_EQ(resized.display.shown.rows, 30);
  EXPECT_EQ(resized.bar(), "Pattern not found");
  EXPECT_EQ(resized.top(), "first");
}

TEST_F(PagerRun, KeysTypedDuringASearchGoWhenItIsStoppedAndStayWhenItEnds) {
  std::string big;
  for (int i = 0; i < (1 << 22); ++i) big += "xyz\n";
  struct Case {
    std::string text;
    std::vector<std::string> keys;  // typed at once, one after the other
    std::string top;
  };
  const std::vector<Case> cases = {
      // Stopped: the j typed while it ran goes with it, and the window stays.
      {"first\n" + big, {"/", "a", "b", "\r", "j", "j", "\x1b"}, "first"},
      {"first\n" + big, {"/", "a", "b", "\r", "j", "\x03"}, "first"},
      {numberedLines(1'000'000), {"9", "0", "0", "0", "0", "0", "g", "j", "\x1b"}, "line 1"},
      // Ended by itself: the j is taken after it, from the match.
      {numberedLines(100), {"/", "l", "i", "n", "e", " ", "5", "0", "\r", "j"}, "line 51"},
  };
  for (const Case& c : cases) {
    ViewerRun viewer;
    viewer.file(c.text);
    for (const std::string& key : c.keys) viewer.keys.press(milliseconds{1}, key);
    viewer.run();
    EXPECT_EQ(viewer.top(), c.top) << c.keys.size();
  }
}

// Line N beyond what the index has counted: the count goes on a slice at a time, keys
// typed meanwhile wait for it, and Esc gives up.
TEST_F(PagerRun, ALineNumberNotYetCountedIsReachedBetweenKeys) {
  const std::string big = numberedLines(1'000'000);  // about 13 MB: several slices
  file(big);
  typeAll({"9", "0", "0", "0", "0", "0", "g", "j"});
  run();
  EXPECT_EQ(top(), "line 900001");
  EXPECT_EQ(counter(), " Top:900001/1000000");

  ViewerRun stopped;
  stopped.file(big);
  stopped.typeAll({"9", "0", "0", "0", "0", "0", "g"});
  stopped.keys.press(milliseconds{1}, "\x1b");
  stopped.run();
  EXPECT_EQ(stopped.top(), "line 1");
}

TEST_F(PagerRun, ReadingThatFailsSaysWhyAndEndsWithAStatus) {
  source.arrive(milliseconds{0}, numberedLines(30));
  source.failAt(milliseconds{50}, "standard input: too big for memory");
  keys.press(milliseconds{1000}, "j");
  run();
  EXPECT_EQ(top(), "line 2") << "what came stays in view";
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.problem, "standard input: too big for memory");
}

TEST_F(PagerRun, TheHelpScreenComesFromTheKeyTableAndLeavesOnQ) {
  file(numberedLines(50));
  typeAll({"h"});
  run();
  EXPECT_NE(display.row(4).find("quit"), std::string::npos) << display.row(4);
  ViewerRun back;
  back.file(numberedLines(50));
  back.typeAll({"h", "q", "j"});
  back.run();
  EXPECT_EQ(back.top(), "line 2");

  // In a window of 3 text rows the help moves as the text would: by a line, by a window,
  // by half of one, and no further than its last lines.
  const std::vector<std::string> lines = helpLines();
  const auto helpTopAfter = [&lines](std::initializer_list<std::string> typed, int rows = 5) {
    ViewerRun help;
    help.display.shownSize = {rows, 80};
    help.file(numberedLines(50));
    help.typeAll({"h"});
    help.typeAll(typed);
    help.run();  // the q that ends it leaves the help painted
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = lines[i];
      line.erase(line.find_last_not_of(' ') + 1);
      if (line == help.top()) return static_cast<int>(i);
    }
    return -1;
  };
  EXPECT_EQ(helpTopAfter({"j"}), 1);
  EXPECT_EQ(helpTopAfter({" "}), 3);
  EXPECT_EQ(helpTopAfter({" ", "b", "j"}), 1);
  EXPECT_EQ(helpTopAfter({"d"}), 1);
  EXPECT_EQ(helpTopAfter({" ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ",
                          " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " "}),
            static_cast<int>(lines.size()) - 3);

  // Ctrl-Down and Ctrl-Up (the wheel's keys) move it by three lines, in a window of 10 text
  // rows where that is neither a line, half a window nor a window.
  const std::string ctrlDown = keyString(NamedKey::Down, ShiftKey::Ctrl);
  const std::string ctrlUp = keyString(NamedKey::Up, ShiftKey::Ctrl);
  ASSERT_GT(lines.size(), 16u) << "room below for two steps of three";
  EXPECT_EQ(helpTopAfter({ctrlDown}, 12), 3);
  EXPECT_EQ(helpTopAfter({ctrlDown, ctrlDown}, 12), 6);
  EXPECT_EQ(helpTopAfter({ctrlDown, ctrlDown, ctrlUp}, 12), 3);
  EXPECT_EQ(helpTopAfter({ctrlDown, ctrlUp, ctrlUp}, 12), 0) << "no higher than its first line";
}

// Every key of the table and stray ones, in a long random run over texts of every kind and
// windows of every size: the viewer ends as the keys do, and its top row is always a line
// of the text (or blank past its end).
TEST_F(PagerRun, ARandomRunOfKeysEndsCleanly) {
  std::vector<std::string> typed;
  for (const KeyBinding& binding : keyTable()) {
    if (binding.action == Action::Quit) continue;
    std::string run(binding.keys);
    typed.push_back(run.substr(0, 1) == ":" || run.substr(0, 1) == "Z" ? run.substr(0, 1) : run);
  }
  for (const char* other : {"x", "5", "0", "\b", "\t", "\xC3", "\xA9", "\0;"})
    typed.emplace_back(other);
  const std::string texts[] = {"", "one line, no end", numberedLines(300),
                               "a\tb\x1b[31mred\x1b[0m\r\n" + std::string(500, 'w') + "\n\xff\n"};
  const GridSize sizes[] = {{25, 80}, {3, 20}, {1, 1}, {60, 200}, {4, 2}};
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const std::string& text : texts) {
    for (const GridSize size : sizes) {
      ViewerRun fresh;
      fresh.display.shownSize = size;
      fresh.file(text);
      for (int i = 0; i < 300; ++i) fresh.keys.press(typed[next() % typed.size()]);
      fresh.keys.press("\x1b");  // out of a prompt or the help, and then out
      fresh.keys.press(milliseconds{2000}, "\x1b");
      fresh.run(false);
      EXPECT_EQ(fresh.end.status, 0);
      if (size.rows >= 3 && !fresh.display.shown.empty() && text == numberedLines(300)) {
        // Less its last column, which may hold the long-line mark.
        std::string row = fresh.display.row(2).substr(0, static_cast<size_t>(size.columns - 1));
        row.erase(row.find_last_not_of(' ') + 1);
        row.erase(0, row.find_first_not_of("0123456789 "));  // a line's number, if -N came
        EXPECT_TRUE(row.empty() || text.find(row) != std::string::npos)
            << row << "\n"
            << fresh.display.trimmedRow(1) << "\n"
            << fresh.bar();
      }
    }
  }
}

TEST_F(PagerRun, MouseAndMonochromeReachTheWindow) {
  mouse = true;
  display.mode = 7;
  file(numberedLines(5));
  run();
  EXPECT_TRUE(display.mouse);
  EXPECT_TRUE(display.shown.at(1, 1).style.reverse);
  EXPECT_EQ(display.shown.at(2, 1).style.bg, Colour{});
}

namespace more {

// Each step's keys typed after those of the steps before it, each time from the start, and
// what the window then shows on the top row and in the counter.
struct Step {
  std::vector<std::string> keys;
  std::string top;
  std::string counter;
};
void runSteps(const std::string& text, std::initializer_list<Step> steps) {
  std::vector<std::string> typed;
  for (const Step& step : steps) {
    typed.insert(typed.end(), step.keys.begin(), step.keys.end());
    ViewerRun fresh;
    fresh.file(text);
    for (const std::string& key : typed) fresh.keys.press(key);
    fresh.run();
    EXPECT_EQ(fresh.top(), step.top) << ::testing::PrintToString(typed);
    if (!step.counter.empty()) {
      EXPECT_EQ(fresh.counter(), step.counter) << ::testing::PrintToString(typed);
    }
  }
}

}  // namespace more

TEST_F(PagerRun, FAndPlusFFollowTheEndAsTheTextGrows) {
  for (const bool plusF : {false, true}) {
    ViewerRun run;
    run.settings.follow = plusF;
    run.source.arrive(milliseconds{0}, numberedLines(10));
    if (!plusF) run.keys.press(milliseconds{1000}, "F");
    run.source.arrive(milliseconds{2000}, numberedLines(40, "more"));
    run.keys.press(milliseconds{3000}, "q");
    run.run(false);
    EXPECT_EQ(run.display.trimmedRow(24), "more 40") << plusF;
    EXPECT_EQ(run.top(), "more 18") << plusF;
    EXPECT_NE(run.display.row(1).find("Following"), std::string::npos) << plusF;
    EXPECT_EQ(run.bar(), "Waiting for data... (^C stops)") << plusF;
  }
}

TEST_F(PagerRun, CtrlCStopsFollowingAndTheReadingGoesOn) {
  source.arrive(milliseconds{0}, numberedLines(10));
  keys.press(milliseconds{1000}, "F");
  source.arrive(milliseconds{2000}, numberedLines(40, "more"));
  keys.press(milliseconds{2500}, "\x03");
  source.arrive(milliseconds{3000}, numberedLines(5, "late"));
  run();
  EXPECT_FALSE(source.stopped());
  EXPECT_EQ(display.trimmedRow(24), "more 40");
  EXPECT_EQ(display.row(1).find("Following"), std::string::npos);
  EXPECT_EQ(counter(), " Top:  28/  55+");
}

TEST_F(PagerRun, EndOnATextStillComingStaysAtTheEndUntilAKeyMoves) {
  source.arrive(milliseconds{0}, numberedLines(30));
  keys.press(milliseconds{1000}, "\0O"s);
  source.arrive(milliseconds{2000}, numberedLines(10, "more"));
  keys.press(milliseconds{2500}, "k");
  source.arrive(milliseconds{3000}, numberedLines(10, "late"));
  run();
  // At the end as "more" came; one line up from there, and left there by "late".
  EXPECT_EQ(top(), "line 17");
  EXPECT_EQ(display.row(1).find("Following"), std::string::npos);
}

TEST_F(PagerRun, AFileCutShortWhileFollowedStartsAgainFromItsNewEnd) {
  source.arrive(milliseconds{0}, numberedLines(100));
  keys.press(milliseconds{1000}, "F");
  source.cutAt(milliseconds{2000}, numberedLines(50).size());
  source.arrive(milliseconds{2000}, "new\n");
  keys.press(milliseconds{3000}, "q");
  run(false);
  EXPECT_EQ(display.trimmedRow(24), "new");
  EXPECT_EQ(top(), "line 29");
}

// Wrapped under a filter: the rows are those of the lines it keeps, a long one in as many
// rows as it fills, and Down moves by a kept line, all its rows.
TEST_F(PagerRun, AFilteredLongLineWrapsAndDownMovesPastAllItsRows) {
  std::string text;
  for (int i = 1; i <= 200; ++i)
    text += (i % 4 == 0 ? "kept " + std::to_string(i) + std::string(150, '=') : "hidden") + "\n";
  file(text);
  typeAll({"&", "k", "e", "p", "t", "\r", "j"});
  run();
  EXPECT_EQ(top(), "kept 8" + std::string(74, '='));
  EXPECT_EQ(display.trimmedRow(3), std::string(76, '='));
  EXPECT_EQ(display.trimmedRow(4), "kept 12" + std::string(73, '='));
  EXPECT_EQ(display.trimmedRow(5), std::string(77, '='));
  EXPECT_EQ(display.row(2).find("hidden"), std::string::npos);
}

TEST_F(PagerRun, TheFilterShowsOnlyTheLinesThatMatchAndCountsThem) {
  // Of the lines 1 to 300, 138 have a 1 in them: 1, 10-19, 21, 31, ... 91, 100-199, 201, ...
  more::runSteps(numberedLines(300),
                 {
                     {{}, "line 1", " Top:   1/ 300"},
                     {{"5", "g"}, "line 5", ""},
                     {{"&", "1", "\r"}, "line 10", " Top:   2/ 138"},  // from the top line on
                     {{"j"}, "line 11", " Top:   3/ 138"},
                     {{"G"}, "line 196", " Top: 116/ 138"},
                     {{"/", "line 2", "\r"}, "line 201", ""},           // searched among those kept
                     {{"&", "\r"}, "line 201", " Top: 201/ 300"},       // & alone: every line again
                     {{"&", "(", "\r"}, "line 201", " Top: 201/ 300"},  // a bad one: no change
                     {{"&", "absent", "\r"}, "", " Top:   ?/   0"},
                 });
  ViewerRun bad;
  bad.file(numberedLines(5));
  bad.typeAll({"&", "(", "\r"});
  bad.run();
  EXPECT_EQ(bad.bar(), "missing closing parenthesis at 1");
}

TEST_F(PagerRun, FUnderAFilterFollowsTheLinesItKeeps) {
  source.arrive(milliseconds{0}, numberedLines(30, "drop") + numberedLines(30, "keep"));
  typeAll({"&", "keep", "\r", "F"}, milliseconds{1000});
  source.arrive(milliseconds{2000}, numberedLines(5, "drop") + "keep late\n" + "drop after\n");
  keys.press(milliseconds{3000}, "q");
  run(false);
  EXPECT_EQ(display.trimmedRow(24), "keep late");
  EXPECT_EQ(top(), "keep 9");
  EXPECT_NE(display.row(1).find(" Top:   9/  31+ Following"), std::string::npos) << display.row(1);
}

TEST_F(PagerRun, TheFilterOverTheRowsOfAWindowLaterInALargeText) {
  // A line kept far down: the window is empty until the scan reaches it, then shows it.
  std::string text = numberedLines(200000, "drop");
  text += "keep me\n";
  file(text);
  typeAll({"&", "keep", "\r"});
  run();
  EXPECT_EQ(top(), "keep me");
  EXPECT_EQ(counter(), " Top:   1/   1");
}

TEST_F(PagerRun, MarksGoBackAndTwoQuotesGoBackFromTheLastJump) {
  more::runSteps(numberedLines(100), {
                                         {{"5", "0", "g"}, "line 50", ""},
                                         {{"m", "a"}, "line 50", ""},
                                         {{"g"}, "line 1", ""},
                                         {{"'", "a"}, "line 50", ""},
                                         {{"'", "'"}, "line 1", ""},
                                         {{"'", "'"}, "line 50", ""},
                                         {{"m", "Z", "j", "j"}, "line 52", ""},
                                         {{"'", "Z"}, "line 50", ""},
                                         {{"/", "line 7", "\r"}, "line 70", ""},
                                         {{"'", "'"}, "line 50", ""},
                                     });
  ViewerRun unset;
  unset.file(numberedLines(100));
  unset.typeAll({"m", "1", "'", "b"});
  unset.run();
  EXPECT_EQ(unset.bar(), "Mark not set");
  EXPECT_EQ(unset.display.bells, 1);  // 1 is no mark's name
}

TEST_F(PagerRun, AMarkPastTheEndOfAFileThatShrankGoesToItsEnd) {
  source.arrive(milliseconds{0}, numberedLines(100));
  source.endAt(milliseconds{0});
  typeAll({"8", "0", "g", "m", "a", "g"}, milliseconds{1000});
  source.cutAt(milliseconds{2000}, numberedLines(50).size());
  typeAll({"'", "a"}, milliseconds{3000});
  run();
  EXPECT_EQ(top(), "line 28");
  EXPECT_EQ(display.trimmedRow(24), "line 50");
}

TEST_F(PagerRun, VOpensTheEditorAtTheTopLineAndSaysHowItWent) {
  file(numberedLines(100));
  std::vector<uint64_t> asked;
  edit = [&asked](uint64_t line) {
    asked.push_back(line);
    return std::string("vi exited with status 1");
  };
  typeAll({"3", "0", "g", "v"});
  run();
  EXPECT_EQ(asked, std::vector<uint64_t>{30});
  EXPECT_EQ(bar(), "vi exited with status 1");
  EXPECT_GE(display.repaints, 1);  // the editor had the terminal: all drawn again

  ViewerRun piped;
  piped.file(numberedLines(10));
  piped.typeAll({"v"});
  piped.run();
  EXPECT_EQ(piped.bar(), "Cannot edit standard input");
  EXPECT_EQ(piped.display.bells, 1);
}

TEST_F(PagerRun, RAndCtrlLRepaintTheWholeScreen) {
  file(numberedLines(10));
  typeAll({"r", "\x0c"});
  run();
  EXPECT_EQ(display.repaints, 2);
  EXPECT_EQ(display.bells, 0);
}

}  // namespace
}  // namespace orlimba::pager

namespace orlimba::pager {
namespace {

// A new backward search starts from the window's bottom line, so that a match on the screen
// is found; n and N then go on from the top line, each keeping its way.
TEST_F(PagerRun, BackwardSearchFindsWhatIsShownAndRepeatsKeepTheirWay) {
  file(numberedLines(100));
  typeAll({"?", "l", "i", "n", "e", " ", "1", "[", "0", "5", "]", "$", "\r"});
  keys.press(milliseconds{500}, "n");
  keys.press(milliseconds{1000}, "N");
  keys.press(milliseconds{1500}, "N");
  run();
  EXPECT_EQ(top(), "line 15") << "?, n, N: 15, 10, 15; N again finds none after it";
  EXPECT_EQ(bar(), "Pattern not found");
}

TEST_F(PagerRun, BackwardSearchStepsOneAtATime) {
  file(numberedLines(100));
  typeAll({"?", "l", "i", "n", "e", " ", "1", "[", "0", "5", "]", "$", "\r"});
  keys.press(milliseconds{500}, "n");
  run();
  EXPECT_EQ(top(), "line 10");
}

// +CMD: the keys it stands for, before any typed; a search among them finds the top line too.
TEST_F(PagerRun, StartKeysRunBeforeTheFirstKeyTyped) {
  struct Case {
    std::string keys;
    std::string top;
  };
  for (const Case& c : {Case{"G", "line 78"}, Case{"50g", "line 50"}, Case{"/line 1$\r", "line 1"},
                        Case{"/line 2\r", "line 2"}, Case{"/nowhere\r", "line 1"}}) {
    SCOPED_TRACE(c.keys);
    ViewerRun run;
    run.file(numberedLines(100));
    run.settings.startKeys = c.keys;
    run.run();
    EXPECT_EQ(run.top(), c.top);
  }
}

// -I ignores case even with a capital letter, in a search and in the filter.
TEST_F(PagerRun, IgnoreCaseAlwaysMatchesCapitalsAsLetters) {
  for (const bool ignore : {false, true}) {
    ViewerRun run;
    run.file(numberedLines(50));
    run.settings.ignoreCase = ignore;
    run.typeAll({"/", "L", "I", "N", "E", " ", "3", "0", "\r"});
    run.run();
    EXPECT_EQ(run.top(), ignore ? "line 30" : "line 1") << ignore;
  }
}

TEST_F(PagerRun, CtrlCWithQuitOnInterruptEndsWithStatusTwo) {
  for (const bool quits : {false, true}) {
    ViewerRun run;
    run.file(numberedLines(50));
    run.settings.quitOnInterrupt = quits;
    run.keys.press(milliseconds{200}, "\x03");
    run.keys.press(milliseconds{500}, "j");
    run.run();
    EXPECT_EQ(run.end.status, quits ? 2 : 0);
    EXPECT_EQ(run.top(), quits ? "line 1" : "line 2") << "the key after Ctrl-C";
  }
}

// -E ends once the end is shown; -e at the next move forward from there.
TEST_F(PagerRun, QuitAtEndEndsTheFirstOrTheSecondTimeTheEndIsReached) {
  struct Case {
    AtEnd atEnd;
    std::vector<std::string> keys;
    std::string top;  // the window it ended with
  };
  for (const Case& c :
       {Case{AtEnd::Stay, {"G", "k"}, "line 77"}, Case{AtEnd::QuitFirstTime, {"G", "k"}, "line 78"},
        Case{AtEnd::QuitSecondTime, {"G", "k", "j", "j", "k"}, "line 78"},
        Case{AtEnd::QuitSecondTime, {"G", "k", "k"}, "line 76"}}) {
    SCOPED_TRACE(static_cast<int>(c.atEnd));
    ViewerRun run;
    run.file(numberedLines(100));
    run.settings.atEnd = c.atEnd;
    milliseconds at{0};
    for (const std::string& key : c.keys) run.keys.press(at += milliseconds{200}, key);
    run.run();
    EXPECT_EQ(run.top(), c.top);
    EXPECT_EQ(run.end.status, 0);
  }
  ViewerRun fits;
  fits.file(numberedLines(5));
  fits.settings.atEnd = AtEnd::QuitFirstTime;
  fits.keys.press(milliseconds{500}, "/");
  fits.run(false);
  EXPECT_GT(fits.display.presents, 0) << "shown before it ends";
  EXPECT_NE(fits.bar(), "/") << "it ended before the key";
}

}  // namespace
}  // namespace orlimba::pager

namespace orlimba::pager {
namespace {

// = and ^G: the name, its place among the files, the lines shown of all, the bytes to the
// bottom line's end, the percent; the title bar names the file where the PC look has room.
TEST_F(PagerRun, EqualsSaysWhereTheWindowStandsInTheFile) {
  file(numberedLines(100));  // 63 + 90 * 8 + 9 = 792 bytes; lines 1 to 23 end at 175
  file_ = {"n.txt", 1, 3};
  typeAll({"="});
  keys.press(milliseconds{500}, "\x07");
  run();
  EXPECT_EQ(bar(), "n.txt (file 2 of 3) lines 1-23/100 byte 175/792 22%");
  EXPECT_NE(display.row(1).find("n.txt"), std::string::npos) << display.row(1);
}

TEST_F(PagerRun, FileCommandsEndTheRunForTheFileTheyAskFor) {
  struct Case {
    std::vector<std::string> keys;
    size_t index;
    FileMove move;
    long long count;
    std::string examine;
    std::string bar;  // when it stays
  };
  for (const Case& c : {Case{{":", "n"}, 1, FileMove::Next, 1, "", ""},
                        Case{{"2", ":", "n"}, 0, FileMove::Next, 2, "", ""},
                        Case{{":", "n"}, 2, FileMove::None, 1, "", "No next file"},
                        Case{{":", "p"}, 1, FileMove::Previous, 1, "", ""},
                        Case{{":", "p"}, 0, FileMove::None, 1, "", "No previous file"},
                        Case{{":", "x"}, 2, FileMove::First, 1, "", ""},
                        Case{{":", "e", "b", "\r"}, 1, FileMove::Examine, 1, "b", ""},
                        Case{{":", "e", "\r"}, 1, FileMove::None, 1, "", ""}}) {
    SCOPED_TRACE(c.keys[1] + " from file " + std::to_string(c.index + 1));
    ViewerRun run;
    run.file(numberedLines(50));
    run.file_ = {"n.txt", c.index, 3};
    milliseconds at{0};
    for (const std::string& key : c.keys) run.keys.press(at += milliseconds{100}, key);
    run.run(c.move == FileMove::None);
    EXPECT_EQ(run.end.move, c.move);
    if (c.move == FileMove::None) {
      EXPECT_EQ(run.bar().substr(0, c.bar.size()), c.bar);
      continue;
    }
    EXPECT_EQ(run.end.moveCount, c.count);
    EXPECT_EQ(run.end.examine, c.examine);
  }
}

// The search of the file before goes on in the next: n finds its next match here.
TEST_F(PagerRun, TheLastSearchGoesOnInTheNextFile) {
  file(numberedLines(50));
  pattern_ = "line 4.$";
  typeAll({"n", "n"});
  run();
  EXPECT_EQ(top(), "line 41");
  EXPECT_EQ(end.pattern, "line 4.$");
}

// ESC-u shows the matches plain, and again highlighted; a new search highlights them again.
TEST_F(PagerRun, EscUTogglesTheHighlightOfTheMatches) {
  const std::string altU = std::string("\0", 1) + static_cast<char>(altScanCode('u'));
  const auto highlighted = [](std::vector<std::string> typed) {
    ViewerRun run;
    run.file("alpha beta\ngamma\n");
    run.typeAll({"/", "b", "e", "t", "a", "\r"});
    milliseconds at{100};
    for (const std::string& key : typed) run.keys.press(at += milliseconds{100}, key);
    run.run();
    return run.display.shown.at(2, 7).style.reverse;
  };
  EXPECT_TRUE(highlighted({}));
  EXPECT_FALSE(highlighted({altU}));
  EXPECT_TRUE(highlighted({altU, altU}));
  EXPECT_TRUE(highlighted({altU, "?", "b", "e", "t", "a", "\r"}));
}

}  // namespace
}  // namespace orlimba::pager

namespace orlimba::pager {
namespace {

// -x: tab stops every N columns, in the rows and in the columns of the matches.
TEST_F(PagerRun, TabStopsEveryNColumns) {
  file("a\tb\tcd\n");
  settings.tabWidth = 3;
  typeAll({"?", "c", "d", "\r"});
  run();
  EXPECT_EQ(top(), "a  b  cd");
  EXPECT_TRUE(display.shown.at(2, 7).style.reverse) << "the match where it is shown";
  EXPECT_FALSE(display.shown.at(2, 6).style.reverse);
}

}  // namespace
}  // namespace orlimba::pager
