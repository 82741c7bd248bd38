// Start-up as runProgram begins it: the display set up for the video mode, an empty store.

#include "pc_viewer/app/startup.h"

#include <gtest/gtest.h>

#include <utility>

#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

// Each mode gets a fresh machine and dirties its screen first, so the blank cells and the cursor
// back at 1,1 show setupDisplay's work.
TEST(StartUp, ColourPairFromTheVideoModeByteAndTheScreenClearedTwice) {
  struct Case {
    uint8_t mode;
    int16_t text, back;
  };
  // Mode 7 alone gives 7 on 0; mode 2 shares mode 3's pair, 11 on 1.
  for (Case c : {Case{7, 7, 0}, Case{3, 11, 1}, Case{2, 11, 1}}) {
    FakeMachine m;
    m.display.mode = c.mode;
    ViewerState s(m.machine);
    s.console.locate(25, 70);
    s.console.writeText("left over");
    s.colours = setupDisplay(s.console);
    EXPECT_EQ(s.colours.textColor, c.text);
    EXPECT_EQ(s.colours.backColor, c.back);
    // Blanks must carry the new pair too, so clearing before the colours are set would fail here.
    for (const Cell& cell : s.console.image().cells)
      ASSERT_EQ(cell, (Cell{' ', attributeOf(c.text, c.back, false)}));
    EXPECT_EQ((std::pair{s.console.row(), s.console.column()}), (std::pair{1, 1}));
    EXPECT_EQ(s.loaded.lineCount, 0);
    EXPECT_EQ(s.topLine, 0);
    EXPECT_TRUE(s.loaded.lines[0].empty() && s.loaded.lines[MAX_LINE_INDEX].empty());
  }
}

}  // namespace
}  // namespace orlimba
