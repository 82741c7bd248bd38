// The Linux text mode: names as given, line feeds that end lines, a first line like every
// other, tabs turned into blanks, private files still found by their first bytes; the pool
// as the PC has it. And the words an end through an error hands to scripts.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/load/load_file.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"
#include "pc_viewer/view/painter.h"
#include "testkit/fakes/fake_machine.h"
#include "tests/unit/load_run.h"
#include "tests/unit/private_run.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

// loadFile alone in the Linux text mode, on the file the argument names as it stands.
struct LinuxLoad : ::testing::Test {
  FakeMachine m;
  std::unique_ptr<ViewerState> s;
  int outcome = 0;  // 0: loadFile returned; else the error it raised

  void load(const std::string& bytes, const std::string& name = "notes.txt") {
    s.reset();
    m.files.files.clear();
    m.files.add(name, bytes);
    m.system.argument = name;
    outcome = testing_load::loadAlone(s, m.machine, TextMode::linuxText());
  }
  std::vector<std::string> slots() const {
    std::vector<std::string> lines;
    for (int i = 0; i < s->loaded.lineCount; ++i) lines.push_back(s->loaded.lines[i].bytes());
    return lines;
  }
};

struct LinesCase {
  std::string what;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(LinuxLoad, LineEndsAndTheFirstLine) {
  const std::vector<LinesCase> cases = {
      {"line feeds", "alpha\nbeta\n", {"alpha", "beta"}},
      {"CR LF", "alpha\r\nbeta\r\n", {"alpha", "beta"}},
      {"carriage returns", "alpha\rbeta\r", {"alpha", "beta"}},
      {"the three mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR LF LF is an empty line", "a\r\n\nb\n", {"a", "", "b"}},
      {"empty lines", "\n\n\nx\n", {"", "", "", "x"}},
      {"a last line without a line end", "a\nlast", {"a", "last"}},
      {"a line end alone", "\n", {""}},
      {"the first line keeps its commas and blanks",
       "  Hello, world  \nnext\n",
       {"  Hello, world  ", "next"}},
      {"and its quotes", "\"a, b\" c\n", {"\"a, b\" c"}},
      {"a form feed alone is a blank line, the first one too", "\f\n\f\n\fx\n", {" ", " ", "\fx"}},
      {"zero bytes vanish", std::string("a\0b\n\0\n", 6), {"ab", ""}},
      {"a Ctrl-Z ends the text", "a\nb\x1a c\n", {"a", "b"}},
      {"a line of 300 characters, LF ended",
       std::string(300, 'x') + "\ny\n",
       {std::string(300, 'x'), "y"}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.bytes);
    ASSERT_EQ(outcome, 0);
    EXPECT_EQ(slots(), c.lines);
    EXPECT_TRUE(s->loaded.lines[s->loaded.lineCount].empty());
  }
}

TEST_F(LinuxLoad, TabsGoToTheNextTabColumn) {
  const std::vector<LinesCase> cases = {
      {"a tab at the start", "\tx", {"        x"}},
      {"after seven characters one blank", "abcdefg\tx", {"abcdefg x"}},
      {"after eight a whole tab", "abcdefgh\tx", {"abcdefgh        x"}},
      {"two tabs", "a\t\tb", {"a               b"}},
      {"in every line", "a\tb\n\tc\n", {"a       b", "        c"}},
      {"a first line's tab is kept as blanks", "\tfirst", {"        first"}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.bytes);
    ASSERT_EQ(outcome, 0);
    EXPECT_EQ(slots(), c.lines);
  }
}

// /etc/services-like lines: tabs near the end of the row no longer push text onto the next
// one, so every line keeps its row.
TEST_F(LinuxLoad, NoTabPushesTextOntoTheNextRow) {
  const std::string long79(79, 'x');
  load("discard\t\t9/tcp\t\tsink null\n" + long79 + "\tY\nthird\n");
  ASSERT_EQ(outcome, 0);
  drawText(s->console, s->pool, s->colours, s->loaded, s->topLine);
  const ScreenImage& screen = s->console.image();
  std::vector<std::string> rows;
  for (int r = 2; r <= 4; ++r) {
    std::string row;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) row += static_cast<char>(screen.at(r, c).byte);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"discard         9/tcp           sink null", long79,
                                            "third"}));
}

TEST_F(LinuxLoad, TheNameIsTheLinuxPathAsItStands) {
  const std::vector<std::string> names = {
      "Documents/My Notes, 2026.txt",                         // blanks, a comma, capitals
      "CMakeLists.txt",                                       // past 8.3
      "COM1:",                                                // no device names
      "/usr/share/common-licenses/" + std::string(200, 'g'),  // past 129 characters
      ".hidden",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    load("text\n", name);
    ASSERT_EQ(outcome, 0);
    EXPECT_EQ(slots(), std::vector<std::string>{"text"});
  }
  // The block of the open file is charged by the path's length, as a DOS path's is.
  load("x\n", std::string(999, 'n'));
  ASSERT_EQ(outcome, 0);
}

TEST_F(LinuxLoad, NoNameAndAnEmptyFileRaiseWhatThePcRaises) {
  load("x\n", "");
  EXPECT_EQ(outcome, 52);
  load("");
  EXPECT_EQ(outcome, 62);
}

TEST_F(LinuxLoad, APrivateFileIsStillFoundByItsFirstBytes) {
  using namespace testing_private;
  for (const char* k : {"A", "B", "C", "D"}) m.keys.press(k);
  load(HEADER + record("Hello, private world") + record("") + record("last"), "secret.prv");
  ASSERT_EQ(outcome, 0);
  EXPECT_EQ(slots(), (std::vector<std::string>{"Hello, private world", "", "last", ""}));
  EXPECT_EQ(m.display.bells, 1);
}

// The pool is the PC's: with a path of 13 characters, 4,044 lines of 8 characters fit and
// 4,045 do not, whether their line ends are CR LF or LF.
TEST_F(LinuxLoad, ThePoolHoldsWhatItHoldsOnThePc) {
  const std::string path = "work/abcd.txt";
  ASSERT_EQ(path.size(), 13u);
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end == std::string("\n") ? "LF" : "CR LF");
    std::string lines;
    for (int i = 0; i < 4044; ++i) lines += std::string("ABCDEFGH") + end;
    load(lines, path);
    ASSERT_EQ(outcome, 0);
    EXPECT_EQ(s->loaded.lineCount, 4044);
    load(lines + "ABCDEFGH" + end, path);
    EXPECT_EQ(outcome, 14);
  }
}

// The blanks a tab becomes are text like any other: lines of one tab fill the pool where
// lines of one letter do not.
TEST_F(LinuxLoad, TheBlanksOfATabTakeTheirRoom) {
  std::string letters, tabs;
  for (int i = 0; i < 4100; ++i) {
    letters += "x\n";
    tabs += "\t\n";
  }
  load(letters);
  ASSERT_EQ(outcome, 0);
  load(tabs);
  EXPECT_EQ(outcome, 14);
}

// The default is the PC's: the same bytes in the default mode give one slot.
TEST(DefaultMode, AnLfFileIsOneFieldAsOnThePc) {
  FakeMachine m;
  m.openWith("LF.TXT", "alpha\nbeta\n");
  m.keys.endWhenEmpty = true;
  EXPECT_EQ(m.run(), 0);
  EXPECT_EQ(m.display.trimmedRow(2), "alphabeta");
  EXPECT_NE(m.display.trimmedRow(1).find("Top:   1/   1"), std::string::npos);
}

struct ReportCase {
  std::string what;
  std::function<void(FakeMachine&)> setUp;
  int status;
  std::vector<std::string> reports;
};

TEST(ScriptReport, AnEndThroughAnErrorHandsOverTheWordsOnTheScreen) {
  const std::vector<ReportCase> cases = {
      {"Esc",
       [](FakeMachine& m) { m.openWith("A.TXT", "a\r\n"), m.keys.press(fakes::key::Esc); },
       0,
       {}},
      {"the input's end", [](FakeMachine& m) { m.openWith("A.TXT", "a\r\n"); }, 0, {}},
      {"no file", [](FakeMachine& m) { m.system.tail = " missing.txt"; }, 53, {"File not found"}},
      {"no name", [](FakeMachine&) {}, 52, {"Bad File Name or Number"}},
      {"no folder",
       [](FakeMachine& m) { m.system.tail = " nowhere\\a.txt"; },
       76,
       {"Path Not Found"}},
      {"too big",
       [](FakeMachine& m) { m.openWith("A.TXT", std::string(50000, 'x')); },
       14,
       {"File too big (40k max)"}},
      {"an empty file",
       [](FakeMachine& m) { m.openWith("A.TXT", ""); },
       62,
       {"Input past end of file"}},
      {"in the Linux text mode",
       [](FakeMachine& m) {
         m.mode = TextMode::linuxText();
         m.system.argument = "gone.txt";
       },
       53,
       {"File not found"}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine m;
    m.system.stdinConsole = false;  // no prompt to answer
    c.setUp(m);
    EXPECT_EQ(m.run(), c.status);
    EXPECT_EQ(m.system.scriptReports, c.reports);
  }
}

}  // namespace
}  // namespace orlimba
