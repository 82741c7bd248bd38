// The harness itself, checked against ordinary programs whose behaviour is known: if it
// misread colours, keys or modes, every test of the viewer built on it would mislead.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"

namespace orlimba::e2e {
namespace {

// Runs small sh scripts on a pseudo-terminal and compares what the harness reports, such as cells,
// cursor, modes, output bytes and exit status, with values written out by hand. The tests build
// LaunchOptions, mostly through shell, start a PtySession from them and wait for some text or for
// the exit before judging the result. A script that has to be met while it runs prints a marker
// such as "ready" first, so that keys or signals arrive after its setup.
LaunchOptions shell(std::string script) {
  LaunchOptions o;
  o.argv = {"/bin/sh", "-c", std::move(script)};
  return o;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Harness, ReadsGlyphsColoursAndAttributesOfCells) {
  // Backgrounds in ANSI order 0..7, then bright cyan on blue, then every attribute at once.
  PtySession s(shell(
      "printf '\\033[40m0\\033[41m1\\033[42m2\\033[43m3\\033[44m4\\033[45m5\\033[46m6\\033[47m7"
      "\\033[0m\\033[2;1H\\033[44;96mA\\033[0m\\033[1;4;5;7m\\342\\226\\272\\033[0m'"));
  ASSERT_TRUE(s.waitForExit());
  // PC colour numbers swap the red and blue bits of the ANSI ones: ANSI 1 (red) is PC 4 and ANSI 3
  // (yellow) is PC 6, while 0, 2, 5 and 7 stay the same.
  const int pcOfAnsi[8] = {0, 4, 2, 6,
                           1, 5, 3, 7};  // black red green yellow blue magenta cyan white
  for (int ansi = 0; ansi < 8; ++ansi) {
    Cell c = s.cell(1, ansi + 1);
    EXPECT_EQ(c.glyph, static_cast<char32_t>('0' + ansi));
    EXPECT_EQ(c.pcBackground(), pcOfAnsi[ansi]) << "ANSI background " << ansi;
    EXPECT_TRUE(c.attributes.foreground.isDefault());
  }
  Cell a = s.cell(2, 1);
  // Code 96 is bright ANSI 6; cyan is 3 on the PC, and brightness adds 8, which gives 11.
  EXPECT_EQ(a.pcForeground(), 11);  // light cyan
  EXPECT_EQ(a.pcBackground(), 1);   // blue
  // A bright foreground must not be reported as bold, although both can look alike on a screen.
  EXPECT_FALSE(a.attributes.bold || a.attributes.blink || a.attributes.reverse);
  Cell arrow = s.cell(2, 2);
  EXPECT_EQ(arrow.glyph, U'\u25BA');
  EXPECT_TRUE(arrow.attributes.bold && arrow.attributes.underline && arrow.attributes.blink &&
              arrow.attributes.reverse);
  EXPECT_TRUE(arrow.attributes.background.isDefault());
  EXPECT_EQ(s.trimmedRow(2), "A\u25BA");
  EXPECT_EQ(s.textAt(2, 2, 2), "\u25BA ");
  // Sizes are in bytes: A takes one and the arrow three in UTF-8, but they fill only two of the 80
  // cells, so 78 blanks follow and the row has 82 bytes.
  EXPECT_EQ(s.rowText(2).size(), std::string("A\u25BA").size() + 78);
  EXPECT_EQ(s.cell(3, 1).glyph, U' ');
  EXPECT_FALSE(s.usedAlternateScreen());
}

TEST(Harness, TracksCursorPenAlternateScreenTitleAndBells) {
  PtySession s(shell(
      "printf '\\a\\033[?1049h\\033[5;10H\\033[?25l\\033[1;31m\\a\\a\\033]2;shown\\033\\\\'"));
  ASSERT_TRUE(s.waitForExit());
  Cursor c = s.cursor();
  EXPECT_EQ(c.row, 5);
  EXPECT_EQ(c.col, 10);
  EXPECT_FALSE(c.visible);
  EXPECT_TRUE(s.pen().bold);
  EXPECT_EQ(s.pen().foreground.pc(), 4);  // red
  // One bell rings before the switch to the alternate screen and two after it. The title ends with
  // ST, so it adds none.
  EXPECT_EQ(s.bells(), 3u);
  EXPECT_TRUE(s.usedAlternateScreen());
  EXPECT_EQ(s.title(), "shown");

  PtySession plain(shell("printf 'x'"));
  ASSERT_TRUE(plain.waitForExit());
  EXPECT_TRUE(plain.cursor().visible);
  EXPECT_EQ(plain.pen(), Attributes{});
  EXPECT_EQ(plain.bells(), 0u);
  EXPECT_FALSE(plain.title());
}

TEST(Harness, KeepsEveryByteThatReachedTheTerminal) {
  // The script prints no newline, which the terminal's output processing could turn into CR LF and
  // so spoil the exact comparison.
  PtySession s(shell("printf 'A\\001\\033[31mB\\tC'"));
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.output(), "A\001\033[31mB\tC");
  EXPECT_EQ(s.bytesReceived(), s.output().size());
  // A tab counts as stray unless the caller allows it; the ESC that begins the colour sequence
  // does not.
  EXPECT_EQ(strayControlBytes(s.output()), (std::vector<unsigned char>{0x01, 0x09}));
}

TEST(Harness, FindsControlBytesOutsideEscapeSequences) {
  struct Case {
    std::string output;
    std::vector<unsigned char> stray;
  };
  // The first case shows that CR, LF, BS and BEL pass by default. The string with a NUL gives its
  // length, 3, because it would otherwise end after the a.
  const Case cases[] = {
      {"\033[1;31mA\r\n\b\a", {}},
      {"\033]0;title\007x\033]2;t\033\\y", {}},  // OSC ended by BEL and by ST
      {"\033(B\0337\0338\033M", {}},             // charset, save, restore, reverse index
      {"\033[?25l\033[12;40H\033[38;5;12m", {}},
      {std::string("a\0b", 3), {0x00}},
      {"\x0e\x0f\x7f\x1a", {0x0e, 0x0f, 0x7f, 0x1a}},
      {"\033[3\001m", {0x01}},  // a control byte inside a sequence still acts
      {"x\033", {0x1b}},        // an escape cut short
  };
  for (const Case& c : cases) EXPECT_EQ(strayControlBytes(c.output), c.stray) << c.output;
  // The second argument names the bytes to let through: SI, reported in the table above, passes
  // here.
  EXPECT_TRUE(strayControlBytes("\x0f", "\x0f").empty());
}

TEST(Harness, ReportsExitCodesAndEndingSignals) {
  PtySession three(shell("exit 3"));
  auto s3 = three.waitForExit();
  ASSERT_TRUE(s3);
  EXPECT_TRUE(s3->exitedWith(3)) << s3->describe();

  PtySession killed(shell("kill -TERM $$"));
  auto sk = killed.waitForExit();
  ASSERT_TRUE(sk);
  EXPECT_TRUE(sk->killedBy(SIGTERM)) << sk->describe();

  // A signal sent through the harness reaches the program with its default action.
  PtySession sleeper(shell("echo ready; exec sleep 60"));
  // Since exec puts sleep in the shell's place, the signal ends the very process whose status is
  // awaited.
  ASSERT_TRUE(sleeper.waitForRow(1, "ready"));
  sleeper.signal(SIGQUIT);
  auto sq = sleeper.waitForExit();
  ASSERT_TRUE(sq);
  EXPECT_TRUE(sq->killedBy(SIGQUIT)) << sq->describe();

  // A program that cannot be started shows as an exception from the constructor, so there is no
  // session to ask for a status.
  LaunchOptions missing;
  missing.argv = {"/nonexistent/program"};
  EXPECT_THROW(PtySession{missing}, std::runtime_error);
}

TEST(Harness, ComparesTheModesLeftBehindWithThoseAtTheStart) {
  PtySession tidy(shell("stty -echo; stty echo"));
  ASSERT_TRUE(tidy.waitForExit());
  EXPECT_EQ(termiosDifference(tidy.termiosAtStart(), tidy.currentTermios()), "");
  // The script ends with echo on, so the empty difference above needs ECHO to have been on at the
  // start too.
  EXPECT_TRUE(tidy.termiosAtStart().c_lflag & ECHO);

  PtySession raw(shell("stty raw -echo"));
  ASSERT_TRUE(raw.waitForExit());
  // Raw mode changes more flags than these three, so each is looked for within the text instead of
  // comparing the whole.
  std::string diff = termiosDifference(raw.termiosAtStart(), raw.currentTermios());
  EXPECT_NE(diff.find("c_lflag ECHO was on, now off"), std::string::npos) << diff;
  EXPECT_NE(diff.find("c_lflag ICANON was on, now off"), std::string::npos) << diff;
  EXPECT_NE(diff.find("c_iflag ICRNL was on, now off"), std::string::npos) << diff;
}

// The bytes a program reads for each key, shown by od.
TEST(Harness, SendsKeysAsTheTerminalDoesInEachCursorKeyMode) {
  struct Case {
    const char* setup;  // printed before reading: the cursor key mode
    Key key;
    Modifiers modifiers;
    const char* bytes;  // as od -An -tx1 shows them
  };
  const Case cases[] = {
      {"", Key::Up, {}, "1b 5b 41"},
      {"\\033[?1h", Key::Up, {}, "1b 4f 41"},
      {"", Key::PageDown, {}, "1b 5b 36 7e"},
      {"", Key::F1, {}, "1b 4f 50"},
      {"", Key::Escape, {}, "1b"},
      {"", Key::Enter, {}, "0d"},
      {"", Key::Right, {.ctrl = true}, "1b 5b 31 3b 35 43"},
  };
  for (const Case& c : cases) {
    // Each byte is two digits and a space, except that the last has no space: "1b 5b 41" has 8
    // characters, and (8 + 1) / 3 = 3. With the exact count head ends by itself, as raw mode has
    // no end-of-file key.
    std::string count = std::to_string((std::string(c.bytes).size() + 1) / 3);
    PtySession s(shell(std::string("stty raw -echo; printf '") + c.setup + "ready'; head -c " +
                       count + " | od -An -tx1"));
    // The mode sequence is printed before "ready", so once that shows, the harness has also seen
    // the mode by which it must encode the key.
    ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.trimmedRow(1).ends_with("ready"); }));
    s.press(c.key, c.modifiers);
    ASSERT_TRUE(s.waitForExit());
    EXPECT_NE(s.screenText().find(c.bytes), std::string::npos) << "expected " << c.bytes << "\n"
                                                               << s.screenText();
  }

  // Raw mode delivers Ctrl+C as the byte 03 instead of a signal. Alt+x sends ESC and then x, but
  // head stops at three bytes, so only the ESC is seen.
  PtySession typed(shell("stty raw -echo; echo ready; head -c 3 | od -An -tx1"));
  ASSERT_TRUE(typed.waitForRow(1, "ready"));
  typed.type("a");
  typed.type("c", {.ctrl = true});
  typed.type("x", {.alt = true});
  ASSERT_TRUE(typed.waitForExit());
  EXPECT_NE(typed.screenText().find("61 03 1b"), std::string::npos) << typed.screenText();
}

TEST(Harness, ResizesTheTerminalAndTellsTheProgram) {
  // The shell runs the trap once its current sleep has ended, so the short sleep bounds the delay
  // to about a second. The trap's exit is what ends the loop.
  PtySession s(shell("trap 'stty size; exit 0' WINCH; stty size; while :; do sleep 1; done"));
  ASSERT_TRUE(s.waitForRow(1, "25 80"));
  s.resize(20, 60);
  EXPECT_EQ(s.rows(), 20);
  EXPECT_EQ(s.cols(), 60);
  ASSERT_TRUE(s.waitForRow(2, "20 60")) << s.screenText();
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0));
}

TEST(Harness, ClosingTheTerminalHangsUpTheProgram) {
  PtySession s(shell("echo ready; exec sleep 60"));
  ASSERT_TRUE(s.waitForRow(1, "ready"));
  s.closeTerminal();
  EXPECT_FALSE(s.terminalOpen());
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->killedBy(SIGHUP)) << status->describe();
}

TEST(Harness, RedirectsStandardStreamsWhileTheTerminalStaysThePty) {
  LaunchOptions piped = shell("cat; [ -t 0 ] || echo 'not a terminal' >/dev/tty");
  piped.standardInput = Redirect::pipe();
  piped.standardOutput = Redirect::pipe();
  PtySession s(piped);
  s.writeStandardInput("hello\nworld");
  // The cat in the script ends only at the end of its input; without this the wait below would run
  // out.
  s.closeStandardInput();
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.standardOutput(), "hello\nworld");
  EXPECT_EQ(s.trimmedRow(1), "not a terminal");

  ScratchDirectory dir;
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // program opens it.
  std::ofstream(dir.path + "/in") << "from a file\n";
  LaunchOptions files = shell("cat; echo drawn >/dev/tty");
  files.standardInput = Redirect::file(dir.path + "/in");
  files.standardOutput = Redirect::file(dir.path + "/out");
  PtySession f(files);
  ASSERT_TRUE(f.waitForExit());
  EXPECT_EQ(readFile(dir.path + "/out"), "from a file\n");
  EXPECT_EQ(f.trimmedRow(1), "drawn");
}

TEST(Harness, StartsWithTheGivenTermEnvironmentDirectoryAndSize) {
  ScratchDirectory dir;
  LaunchOptions o = shell("echo \"$TERM $LANG $EXTRA\"; pwd; stty size");
  o.term = "vt100";
  o.environment["EXTRA"] = "given";
  o.workingDirectory = dir.path;
  o.rows = 24;
  o.cols = 100;
  PtySession s(o);
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.trimmedRow(1), "vt100 C.UTF-8 given");
  // The path must fit in the 100 columns set above, or it would wrap and push the size off row 3.
  EXPECT_EQ(s.trimmedRow(2), dir.path);
  EXPECT_EQ(s.trimmedRow(3), "24 100");
  EXPECT_EQ(s.rows(), 24);
  EXPECT_EQ(s.cols(), 100);
}

TEST(Harness, CountsTheCellsThatChangedBetweenSnapshots) {
  // The first read holds the script until the snapshot is taken, and the second keeps it alive for
  // the next one. Echo is off so that the typed Enter does not act on the screen.
  PtySession s(
      shell("stty -echo; printf ABC; read x; printf '\\033[1;2HX\\033[3;1H\\033[41m '; read x"));
  ASSERT_TRUE(s.waitForRow(1, "ABC"));
  Snapshot before = s.snapshot();
  s.press(Key::Enter);
  // The red blank is printed last, so when it shows, the X is in place as well.
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.cell(3, 1).pcBackground() == 4; }));
  Snapshot after = s.snapshot();
  EXPECT_EQ(changedCells(before, after), 2u);  // the X, and a blank that turned red
  EXPECT_EQ(after.at(1, 2).glyph, U'X');
  EXPECT_EQ(changedCells(after, after), 0u);
  s.press(Key::Enter);
  ASSERT_TRUE(s.waitForExit());
}

}  // namespace
}  // namespace orlimba::e2e
