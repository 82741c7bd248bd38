// The errors layer as the user sees it on the screen: the load-error handler, the run-time
// error report, the table of messages and the end steps.

#include <gtest/gtest.h>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/errors/error_messages.h"
#include "pc_viewer/errors/load_error_handler.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

// Runs the end of the program on a fake machine. SetUp builds a fresh ViewerState, a test brings
// the screen to the state an error would find, and raise sends an error through
// dispatchRaisedError and turns the ProgramEnded it throws into a status to compare.
struct EndFixture : ::testing::Test {
  FakeMachine m;
  std::unique_ptr<ViewerState> s;

  // Also called again to start a new run inside a table test.
  void SetUp() override {
    // Keeps an empty key queue from counting as the end of input while the prompt waits.
    m.keys.endWhenEmpty = false;
    m.keys.afterDiscard.assign(1, "x");  // the key that answers the prompt
    m.system = fakes::FakeDosSystem{};
    m.display.bells = 0;
    // Destroys the old state before the new one is built, so two never share the machine.
    s.reset();
    s = std::make_unique<ViewerState>(m.machine);
    s->colours = setupDisplay(s->console);
  }
  // As loadFile leaves the screen when the open fails.
  void showLoadingNotice() {
    // Adding 16 to the foreground makes the notice blink; the plain colours are set again before
    // the handler is armed.
    s->console.setColor(s->colours.textColor + 16, s->colours.backColor);
    s->console.locate(2, 1);
    s->console.writeText("loading file...");
    s->console.setColor(s->colours.textColor, s->colours.backColor);
    armLoadErrorHandler(s->errors);
  }
  int raise(int number) {
    try {
      // The two hex numbers are the address that the report prints as 1A2B:0042.
      dispatchRaisedError(s->ending, RaisedError{number, 0x1A2B, 0x0042});
    } catch (const ProgramEnded& end) {
      return end.status;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }
  std::string row(int r) { return m.display.trimmedRow(r); }
  std::pair<int, int> cursor() { return {m.display.shown.cursorRow, m.display.shown.cursorColumn}; }
};

TEST_F(EndFixture, AMissingFileGivesTheErrorRowTheReportAndThePrompt) {
  showLoadingNotice();
  EXPECT_EQ(raise(53), 53);
  EXPECT_EQ(row(1), "Error # 53");
  // row() drops trailing blanks, so the untrimmed row is needed to see that a blank follows the
  // number.
  EXPECT_EQ(m.display.row(1).substr(0, 11), "Error # 53 ");
  EXPECT_EQ(row(2), "File not found in module ORLIMBA  at address 1A2B:0042");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "Hit any key to return to system");
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(cursor(), (std::pair{6, 1}));
  EXPECT_TRUE(m.display.shown.cursorVisible);
  EXPECT_EQ(m.display.attribute(1, 1), 0x07) << "white on black";
  EXPECT_EQ(m.display.attribute(2, 1), 0x07);
  EXPECT_EQ(m.display.bells, 1);
  EXPECT_EQ(m.keys.discards, 1) << "typed-ahead keys are dropped before the wait";
  ASSERT_EQ(m.system.pauses.size(), 1u);
  EXPECT_LT(m.system.pauses[0].count(), 1000);
  EXPECT_TRUE(m.keys.afterDiscard.empty()) << "one key answered the prompt";
}

TEST_F(EndFixture, AReportAfterTheVisibleCursorOfThePasswordFieldStartsARowLower) {
  // The private reader's state at a negative record length.
  armLoadErrorHandler(s->errors);
  // The report starts with a line end at the hardware cursor. A hidden one stays on row 1, which
  // puts the report on row 2; this visible one follows the error row down to row 2, so the report
  // lands on row 3.
  s->console.locate(1, 42, 1);
  s->console.clearScreen();
  s->console.writeLine("Loading file...");
  EXPECT_EQ(raise(5), 5);
  EXPECT_EQ(row(1), "Error # 5");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), "Illegal function call in module ORLIMBA  at address 1A2B:0042");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), "Hit any key to return to system");
  EXPECT_EQ(cursor(), (std::pair{6, 1}));
}

TEST_F(EndFixture, TheHandlersOwnMessagesEndWithoutReportOrPrompt) {
  struct Case {
    int number;
    const char* message;
  };
  for (Case c : {Case{14, "File too big (40k max)"}, Case{52, "Bad File Name or Number"},
                 Case{71, "Disk Not Ready"}, Case{76, "Path Not Found"}}) {
    // Gives each case a new state and one unused key; that key still being there at the end shows
    // that nothing waited for it.
    SetUp();
    showLoadingNotice();
    EXPECT_EQ(raise(c.number), c.number);
    EXPECT_EQ(row(1), c.message);
    EXPECT_EQ(row(2), "") << c.number;
    EXPECT_EQ(row(4), "") << "no prompt for " << c.number;
    EXPECT_EQ(cursor(), (std::pair{2, 1}));
    EXPECT_TRUE(m.system.pauses.empty());
    EXPECT_EQ(m.keys.afterDiscard.size(), 1u) << "no key wait for " << c.number;
  }
}

TEST_F(EndFixture, NoPromptWhenStandardInputOrOutputIsNotTheConsole) {
  for (auto [in, out] : {std::pair{false, true}, std::pair{true, false}}) {
    SetUp();
    m.system.stdinConsole = in;
    m.system.stdoutConsole = out;
    showLoadingNotice();
    EXPECT_EQ(raise(53), 53);
    EXPECT_EQ(row(1), "Error # 53");
    EXPECT_TRUE(m.system.pauses.empty());
    EXPECT_EQ(m.keys.afterDiscard.size(), 1u) << "no key wait";
    // Row 1 is drawn on the screen in both cases, while the report follows standard output, so
    // only a redirected output moves it off row 2.
    if (!out) {
      EXPECT_EQ(m.system.standardOutput,
                "\r\nFile not found in module ORLIMBA  at address 1A2B:0042\r\n");
      EXPECT_EQ(row(2), "") << "the report went to standard output";
    } else {
      EXPECT_EQ(row(2), "File not found in module ORLIMBA  at address 1A2B:0042");
      EXPECT_EQ(row(4), "");
    }
  }
}

TEST_F(EndFixture, AnErrorWithoutTheHandlerGoesStraightToTheReport) {
  s->console.locate(1, 16);  // where drawFrame leaves the cursor, hidden
  s->console.setPrintScreenLock(1);
  // 14 has a message of the handler's own, File too big; with no handler armed the general text
  // from the table is shown in its place.
  EXPECT_EQ(raise(14), 14);
  EXPECT_EQ(row(2), "Out of string space in module ORLIMBA  at address 1A2B:0042");
  EXPECT_EQ(row(4), "Hit any key to return to system");
  EXPECT_EQ(s->console.bios().printScreenStatus, 0) << "every end frees Print Screen";
}

TEST_F(EndFixture, AnErrorRaisedInsideTheHandlerGoesToTheReport) {
  armLoadErrorHandler(s->errors);
  // Set by hand as if the handler were already at work: a further error must not enter it again,
  // so it goes to the report.
  s->errors.running = true;
  EXPECT_EQ(raise(62), 62);
  EXPECT_EQ(row(2).substr(0, 22), "Input past end of file");
}

TEST_F(EndFixture, EscapeEndsWithStatusZeroAndTheCursorVisibleAtTheConsoleCursor) {
  s->console.setPrintScreenLock(1);
  s->console.setColor(7, 0);
  s->console.clearScreen();
  // Stays -1 if endProgram returns without throwing, and the check for 0 then fails.
  int status = -1;
  try {
    endProgram(s->ending);
  } catch (const ProgramEnded& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cursor(), (std::pair{1, 1}));
  EXPECT_TRUE(m.display.shown.cursorVisible);
  EXPECT_EQ(s->console.bios().printScreenStatus, 0);
  EXPECT_TRUE(m.system.pauses.empty());
}

TEST(ErrorMessages, EveryRowAndTheFallback) {
  EXPECT_EQ(errorMessage(5), "Illegal function call");
  EXPECT_EQ(errorMessage(69), "Communication-buffer overflow");
  EXPECT_EQ(errorMessage(75), "Path/File access error");
  EXPECT_EQ(errorMessage(255), "Unprintable error");
  // 1 and 200 have no text of their own, so they get the same fallback that 255 shows.
  EXPECT_EQ(errorMessage(1), "Unprintable error");
  EXPECT_EQ(errorMessage(200), "Unprintable error");
}

}  // namespace
}  // namespace orlimba
