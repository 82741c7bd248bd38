// The password field: what each key sequence stores, which keys beep, and what the field
// shows while it is open.

#include "pc_viewer/load/password.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;
namespace key = fakes::key;

// Each test scripts some keys, builds a ViewerState on the fixture's fake machine and calls
// readPassword directly. WatchedKeys passes the script on to the field and copies the console
// image as each key is taken, so a test can see the screen before that key has its effect. The
// first two tests go through enter(); the last two set up by hand, because they need other colours
// or a pool reading taken just before the call. The display is set up before the call, which needs
// the resulting colours.
const std::string PROMPT = "Private File! Please enter password: [xxxx]";

// Keys from a script; the screen and the BIOS byte are noted as each key is taken.
struct WatchedKeys : KeySource {
  fakes::FakeKeys script;
  // Not owned. While it is null no images are kept; enter() sets it once the console exists.
  const Console* console = nullptr;
  std::vector<ScreenImage> screens;  // as each key was taken

  // Only a poll that yields a key adds an image; empty polls leave no trace, so screens.size()
  // equals the number of keys taken.
  Poll poll(std::string& k) override {
    const Poll got = script.poll(k);
    if (got == Poll::Key && console) screens.push_back(console->image());
    return got;
  }
  void wait() override {}
  void discardTypedAhead() override { script.discardTypedAhead(); }
};

struct PasswordFixture : ::testing::Test {
  FakeMachine m;
  WatchedKeys keys;
  // Members are initialised in declaration order, so m and keys must stand above this line. The
  // state comes last and is therefore destroyed before the machine it runs on.
  Machine machine{m.display, keys, m.files, m.system};
  std::unique_ptr<ViewerState> s;

  // Runs the field as the private reader does: under the prompt on row 1.
  void enter(std::vector<std::string> typed) {
    keys.script.endWhenEmpty = false;  // a wait beyond the script fails the test
    // One poll finds nothing before each key, so the field must ask again instead of relying on a
    // key being ready.
    keys.script.emptyPollsBeforeEachKey = 1;
    for (auto& k : typed) keys.script.press(k);
    s = std::make_unique<ViewerState>(machine);
    s->colours = setupDisplay(s->console);
    keys.console = &s->console;
    s->console.clearScreen();
    s->console.writeLine(PROMPT);
    s->loaded.password = readPassword(s->console, s->pool, s->colours);
  }
  std::string field(const ScreenImage& image) const {
    std::string text;
    // In PROMPT the opening bracket is character 38 and the closing one 43, which puts the four
    // positions in columns 39 to 42.
    for (int c = 39; c <= 42; ++c) text += static_cast<char>(image.at(1, c).byte);
    return text;
  }
};

TEST_F(PasswordFixture, KeySequencesGiveThePasswordAndTheBeeps) {
  // The explicit length keeps the h: built from the bare literal, the string would stop at the NUL
  // and be empty.
  const std::string nulLowerH{"\0h", 2};  // upper-cased to the Up arrow
  struct Case {
    const char* what;
    std::vector<std::string> typed;
    std::string password;
    int beeps;
    size_t keysLeft;  // keys after the field ended by itself
  };
  // Example: A and B fill positions 1 and 2, Backspace returns to 2, C replaces B, then D and E
  // fill 3 and 4, giving ACDE. The neighbours case tries the codes just outside the digits, the
  // capitals, the small letters and the blank, eight in all, hence eight beeps.
  const Case cases[] = {
      {"capitals and digits", {"Q", "7", "Z", "0"}, "Q7Z0", 0, 0},
      {"lower case is stored as capitals", {"a", "b", "y", "z"}, "ABYZ", 0, 0},
      {"the blank fills a position", {" ", "A", " ", " "}, " A  ", 0, 0},
      {"the fourth position ends the field", {"A", "B", "C", "D", "E", "F"}, "ABCD", 0, 2},
      {"Backspace at position 1 beeps", {key::Backspace, "W", "X", "Y", "Z"}, "WXYZ", 1, 0},
      {"Left at position 1 beeps", {key::Left, key::Left, "W", "X", "Y", "Z"}, "WXYZ", 2, 0},
      {"Backspace steps back, the next key overwrites",
       {"A", "B", key::Backspace, "C", "D", "E"},
       "ACDE",
       0,
       0},
      {"Left steps back twice", {"A", "B", "C", key::Left, key::Left, "X", "Y", "Z"}, "AXYZ", 0, 0},
      {"Alt+F4 steps back like Left", {"A", "B", key::AltF4, "C", "D", "E"}, "ACDE", 0, 0},
      {"Alt+F4 at position 1 beeps", {key::AltF4, "1", "2", "3", "4"}, "1234", 1, 0},
      {"Esc after some keys gives four blanks", {"A", "B", "C", key::Esc, "D"}, "    ", 0, 1},
      {"Esc at once gives four blanks", {key::Esc}, "    ", 0, 0},
      {"Enter and Tab beep", {"A", key::Enter, key::Tab, "B", "C", "D"}, "ABCD", 2, 0},
      {"Right, Delete, Up and F1 beep",
       {key::Right, "A", key::Delete, key::Up, nulLowerH, key::F1, "B", "C", "D"},
       "ABCD",
       5,
       0},
      {"codes 128 and up beep", {"\x80", "\xA0", "\xFF", "1", "2", "3", "4"}, "1234", 3, 0},
      {"the neighbours of the accepted ranges beep",
       {"/", ":", "@", "[", "`", "{", "\x1f", "!", "9", "A", "Z", "0"},
       "9AZ0",
       8,
       0},
      {"a NUL alone beeps", {std::string(1, '\0'), "1", "2", "3", "4"}, "1234", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The machine is shared by all the cases, so the count must start again for each one.
    m.display.bells = 0;
    // Assigned in place: machine still refers to this same object, while the old script, images
    // and console pointer are dropped.
    keys = WatchedKeys{};
    enter(c.typed);
    EXPECT_EQ(s->loaded.password.bytes(), c.password);
    EXPECT_EQ(m.display.bells, c.beeps);
    EXPECT_EQ(keys.script.script.size(), c.keysLeft);
  }
}

TEST_F(PasswordFixture, TheFieldShowsBlanksNeverTheTypedCharacters) {
  enter({"a", "b", key::Backspace, "c", "d", "e"});
  ASSERT_EQ(keys.screens.size(), 6u);
  // After a and b the cursor is in column 41. Backspace takes it to 40 but leaves both blanks, c
  // covers column 40 again, and d blanks 41. The effect of the last key is not recorded.
  struct Seen {
    std::string field;
    int cursorColumn;
  };
  // Before each key: the field and the cursor. Stepping back does not bring the "x" back.
  const Seen seen[] = {
      {"xxxx", 39}, {" xxx", 40}, {"  xx", 41}, {"  xx", 40}, {"  xx", 41}, {"   x", 42},
  };
  for (size_t i = 0; i < keys.screens.size(); ++i) {
    SCOPED_TRACE(i);
    const ScreenImage& screen = keys.screens[i];
    EXPECT_EQ(field(screen), seen[i].field);
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, seen[i].cursorColumn);
    EXPECT_TRUE(screen.cursorVisible);
    // The brackets must survive each step: the field may write only between them.
    EXPECT_EQ(static_cast<char>(screen.at(1, 38).byte), '[');
    EXPECT_EQ(static_cast<char>(screen.at(1, 43).byte), ']');
  }
  EXPECT_EQ(s->loaded.password.bytes(), "ACDE");
}

TEST_F(PasswordFixture, TheFieldEndsWithAClearScreenInTheTextColours) {
  m.display.mode = 3;  // colour: 11 on 1
  keys.script.endWhenEmpty = false;
  for (const char* k : {"1", "2", "3", "4"}) keys.script.press(k);
  s = std::make_unique<ViewerState>(machine);
  s->colours = setupDisplay(s->console);
  s->console.writeLine(PROMPT);
  s->console.setColor(4, 2);  // not the text colours: the field must set them back
  s->loaded.password = readPassword(s->console, s->pool, s->colours);
  const ScreenImage& screen = s->console.image();
  const uint8_t textColours = attributeOf(11, 1, false);
  for (int r = 1; r <= SCREEN_ROWS; ++r)
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
      ASSERT_EQ(screen.at(r, c), (Cell{' ', textColours})) << r << "," << c;
  EXPECT_EQ(s->console.attribute(), textColours);
  EXPECT_EQ(s->console.row(), 1);
  EXPECT_EQ(s->console.column(), 1);
  EXPECT_TRUE(s->console.cursorVisible());
}

TEST_F(PasswordFixture, ThePasswordTakesSixBytesOfThePool) {
  keys.script.endWhenEmpty = false;
  for (const char* k : {"1", "2", "3", "4"}) keys.script.press(k);
  s = std::make_unique<ViewerState>(machine);
  s->colours = setupDisplay(s->console);
  // Read after the setup, so that the difference holds only what readPassword leaves in the pool:
  // four characters and two bytes more.
  const int before = s->pool.used();
  s->loaded.password = readPassword(s->console, s->pool, s->colours);
  EXPECT_EQ(s->pool.used() - before, 6);
}

}  // namespace
}  // namespace orlimba
