// The Linux viewer run for real: the whole window and its bars, less's keys, search, a pipe
// fed slowly, long lines sideways, resizes, a terminal without an alternate screen, a
// window of two columns, the copy to standard output, and the default mode left as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"
#include "tests/support/numbered_lines.h"

namespace orlimba::e2e {
namespace {

using orlimba::support::numberedLines;

LaunchOptions linuxViewer(const ScratchDirectory& dir, std::vector<std::string> arguments,
                          int rows = 25, int cols = 80, std::string term = "xterm-256color") {
  arguments.insert(arguments.begin(), "--linux");
  LaunchOptions o = viewer(std::move(term), rows, cols, std::move(arguments));
  o.workingDirectory = dir.path;
  return o;
}

TEST(Pager, TheWindowFillsTheTerminalAndMovesWithLessKeys) {
  ScratchDirectory dir;
  dir.write("n.txt", numberedLines(200));
  PtySession s(linuxViewer(dir, {"n.txt"}, 40, 120));
  ASSERT_TRUE(firstScreen(s));
  EXPECT_TRUE(s.usedAlternateScreen());
  EXPECT_EQ(s.textAt(1, 1, 15), "  Top:   1/ 200");
  EXPECT_EQ(s.textAt(1, 53, 16), "< Orlimbascope >");
  EXPECT_EQ(s.trimmedRow(39), "line 38");
  EXPECT_NE(s.trimmedRow(40).find("q=Quit"), std::string::npos);
  // The bars across the whole width in the PC's cyan, the text on its blue.
  EXPECT_EQ(s.cell(1, 120).pcBackground(), 3);
  EXPECT_EQ(s.cell(40, 120).pcBackground(), 3);
  EXPECT_EQ(s.cell(20, 120).pcBackground(), 1);
  struct Step {
    const char* keys;
    const char* top;
  };
  // 50%: the line at half of the bytes.
  for (const Step& step : {Step{" ", "line 39"}, Step{"b", "line 1"}, Step{"jjj", "line 4"},
                           Step{"k", "line 3"}, Step{"G", "line 163"}, Step{"g", "line 1"},
                           Step{"50%", "line 107"}, Step{"42g", "line 42"}}) {
    s.type(step.keys);
    EXPECT_TRUE(rowIs(s, 2, step.top)) << step.keys << "\n" << s.screenText();
  }
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_TRUE(quitsOnQ(s));
}

TEST(Pager, SearchFindsHighlightsAndSaysWhatItDidNotFind) {
  ScratchDirectory dir;
  dir.write("s.txt", numberedLines(100) + "a Needle here\n" + numberedLines(100));
  PtySession s(linuxViewer(dir, {"s.txt"}));
  ASSERT_TRUE(firstScreen(s));
  s.type("/needle");
  ASSERT_TRUE(rowIs(s, 25, "/needle")) << s.screenText();
  s.press(Key::Enter);
  ASSERT_TRUE(rowIs(s, 2, "a Needle here")) << s.screenText();
  EXPECT_TRUE(s.cell(2, 3).attributes.reverse) << "the match is highlighted";
  EXPECT_FALSE(s.cell(2, 1).attributes.reverse);
  s.type("/absent\r");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.trimmedRow(25).starts_with("Pattern not found");
  })) << s.screenText();
  EXPECT_EQ(s.trimmedRow(2), "a Needle here") << "the window stayed";
  s.type("/(\r");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.trimmedRow(25).find("parenthesis") != std::string::npos;
  })) << s.screenText();
  EXPECT_FALSE(s.exitStatus());
  EXPECT_TRUE(quitsOnQ(s));
}

// A pattern typed on a UTF-8 terminal is the text's own UTF-8, also for a character the PC
// has no byte for; without a capital letter, case is ignored beyond ASCII too.
TEST(Pager, APatternOfCharactersBeyondAsciiIsFound) {
  ScratchDirectory dir;
  dir.write("c.txt", numberedLines(40) + "2005 J\xC3\xB6rg Hoh\n" + numberedLines(40) +
                         "2000 \xE8\xBE\x9B\xE7\xAB\x8B\xE4\xBB\x81\n" + numberedLines(40));
  PtySession s(linuxViewer(dir, {"c.txt"}));
  ASSERT_TRUE(firstScreen(s));
  s.type("/J\xC3\xB6RG");  // a capital: case as typed, so no match
  ASSERT_TRUE(rowIs(s, 25, "/J\xC3\xB6RG")) << s.screenText();
  s.press(Key::Enter);
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.trimmedRow(25).starts_with("Pattern not found");
  })) << s.screenText();
  s.type("/j\xC3\xB6rg\r");
  ASSERT_TRUE(rowIs(s, 2, "2005 J\xC3\xB6rg Hoh")) << s.screenText();
  EXPECT_TRUE(s.cell(2, 6).attributes.reverse) << "the match is highlighted";
  s.type("/\xE7\xAB\x8B\r");
  // Each wide character's right half reads as a blank.
  ASSERT_TRUE(rowIs(s, 2, "2000 \xE8\xBE\x9B \xE7\xAB\x8B \xE4\xBB\x81")) << s.screenText();
  EXPECT_TRUE(s.cell(2, 8).attributes.reverse);
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_TRUE(quitsOnQ(s));
}

// make 2>&1 | orlimba --linux: what has come shows, the counter grows, End goes to the end
// as it is now, and Ctrl-C stops the reading and keeps what came.
TEST(Pager, ASlowPipeShowsWhatHasComeWhileItIsRead) {
  ScratchDirectory dir;
  LaunchOptions o = linuxViewer(dir, {});
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  s.writeStandardInput(numberedLines(5));
  ASSERT_TRUE(rowIs(s, 6, "line 5")) << s.screenText();
  EXPECT_EQ(s.textAt(1, 1, 16), "  Top:   1/   5+");
  s.writeStandardInput(numberedLines(60));
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.textAt(1, 1, 16) == "  Top:   1/  65+";
  })) << s.screenText();
  s.press(Key::End);
  ASSERT_TRUE(rowIs(s, 24, "line 60")) << s.screenText();
  s.send("\x03");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.textAt(1, 1, 16) == "  Top:  43/  65 ";
  })) << s.screenText();
  s.writeStandardInput(numberedLines(10));
  EXPECT_TRUE(s.waitUntilStill());
  EXPECT_EQ(s.textAt(1, 1, 16), "  Top:  43/  65 ") << "nothing more is read";
  EXPECT_TRUE(quitsOnQ(s));
  // While the writer was silent the viewer waited in the kernel.
  auto status = s.exitStatus();
  ASSERT_TRUE(status);
  EXPECT_LT(status->usage.ru_utime.tv_sec + status->usage.ru_stime.tv_sec, 2);
}

// Standard input that never ends (tail -f, a build that goes on): what has come is viewed
// and moved in while more comes; Ctrl-C stops the reading and keeps the viewer with what came,
// and End goes to the last line read.
TEST(Pager, AnEndlessStandardInputIsViewedWhileReadAndCtrlCKeepsTheViewer) {
  ScratchDirectory dir;
  LaunchOptions o = linuxViewer(dir, {});
  o.argv = {"/bin/bash", "-c",
            "exec \"$0\" --linux < <(i=0; while :; do i=$((i+1)); echo \"line $i\"; sleep 0.02; "
            "done)",
            viewerBinary()};
  PtySession s(o);
  ASSERT_TRUE(rowIs(s, 2, "line 1")) << s.screenText();
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.textAt(1, 16, 1) == "+"; }));
  s.type("j");
  ASSERT_TRUE(rowIs(s, 2, "line 2")) << "a key answered while the input comes";
  s.send("\x03");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.textAt(1, 16, 1) == " "; }))
      << s.screenText();
  const std::string counter = s.textAt(1, 1, 16);
  s.pump(Milliseconds{300});
  EXPECT_EQ(s.textAt(1, 1, 16), counter) << "the reading goes on";
  ASSERT_FALSE(s.exitStatus()) << "Ctrl-C ended the viewer";
  const int lines = std::stoi(counter.substr(counter.find('/') + 1));
  s.press(Key::End);
  EXPECT_TRUE(rowIs(s, 24, "line " + std::to_string(lines))) << s.screenText();
  EXPECT_TRUE(quitsOnQ(s));
}

// A pipe held open with nothing in it: its first bytes are waited for, as less waits, with
// the terminal's keys keeping their signals; Ctrl-C is the way out.
TEST(Pager, AnEmptyPipeHeldOpenIsWaitedForAndCtrlCEndsTheWait) {
  ScratchDirectory dir;
  LaunchOptions o = linuxViewer(dir, {});
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  s.waitUntilStill(Milliseconds{500});
  ASSERT_FALSE(s.exitStatus()) << "it did not wait for the pipe";
  s.send("\x03");
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << "Ctrl-C did not end the wait";
  EXPECT_TRUE(status->killedBy(SIGINT)) << status->describe();
  EXPECT_TRUE(restored(s));
}

TEST(Pager, LongLinesWrapAndOnceChoppedEndInAMarkAndGoSidewaysByHalfTheWindow) {
  ScratchDirectory dir;
  std::string longLine;
  for (int i = 0; i < 300; ++i) longLine += static_cast<char>('a' + i % 26);
  dir.write("wide.txt", "short\n" + longLine + "\nnext\n" + numberedLines(40));
  PtySession s(linuxViewer(dir, {"wide.txt"}));
  ASSERT_TRUE(firstScreen(s));
  // Wrapped, as less shows it: the long line goes on in the rows below.
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(s.trimmedRow(3 + r), longLine.substr(static_cast<size_t>(r) * 80, 80));
  EXPECT_EQ(s.trimmedRow(7), "next");
  // Down moves by a line of the text: the long line, all of its rows, on top.
  s.press(Key::Down);
  ASSERT_TRUE(rowIs(s, 2, longLine.substr(0, 80))) << s.screenText();
  EXPECT_EQ(s.trimmedRow(6), "next");
  s.press(Key::Up);
  ASSERT_TRUE(rowIs(s, 2, "short"));
  // -S, as typed in less: chopped, with the mark.
  s.type("-S");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.textAt(3, 80, 1) == "\u00BB"; }))
      << s.screenText();
  EXPECT_EQ(s.trimmedRow(4), "next");
  EXPECT_EQ(s.textAt(3, 1, 79), longLine.substr(0, 79));
  s.press(Key::Right);
  ASSERT_TRUE(s.waitFor([&](const PtySession& p) {
    return p.textAt(3, 1, 10) == longLine.substr(40, 10);
  })) << s.screenText();
  s.press(Key::Left);
  ASSERT_TRUE(
      s.waitFor([&](const PtySession& p) { return p.textAt(3, 1, 10) == longLine.substr(0, 10); }));
  EXPECT_TRUE(quitsOnQ(s));
}

TEST(Pager, DashNNumbersTheLinesAndACountMovesAChoppedLineByColumns) {
  ScratchDirectory dir;
  dir.write("n.txt", numberedLines(200) + std::string(200, '=') + "\n");
  PtySession s(linuxViewer(dir, {"n.txt"}));
  ASSERT_TRUE(firstScreen(s));
  s.type("-N");
  ASSERT_TRUE(rowIs(s, 2, " 1 line 1")) << s.screenText();
  EXPECT_EQ(s.trimmedRow(24), "23 line 23");
  EXPECT_EQ(s.cell(2, 1).pcBackground(), 3) << "in the bars' colours";
  s.type("95g");
  ASSERT_TRUE(rowIs(s, 2, " 95 line 95")) << "three places once 100 is shown";
  s.type("-N-S");
  ASSERT_TRUE(rowIs(s, 2, "line 95"));
  s.type("G12");
  s.press(Key::Right);
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.trimmedRow(1).find("Col:13") != std::string::npos;
  })) << s.screenText();
  EXPECT_EQ(s.textAt(24, 1, 5), "=====");
  EXPECT_TRUE(quitsOnQ(s));
}

TEST(Pager, AResizeLaysTheWindowOutAgainFromTheSameTopLine) {
  ScratchDirectory dir;
  dir.write("n.txt", numberedLines(200));
  PtySession s(linuxViewer(dir, {"n.txt"}));
  ASSERT_TRUE(firstScreen(s));
  s.type("10g");
  ASSERT_TRUE(rowIs(s, 2, "line 10"));
  s.type("/lin");  // at the prompt
  s.resize(40, 120);
  ASSERT_TRUE(rowIs(s, 40, "/lin")) << s.screenText();
  EXPECT_EQ(s.trimmedRow(2), "line 10");
  EXPECT_EQ(s.trimmedRow(39), "line 47");
  EXPECT_EQ(s.textAt(1, 53, 16), "< Orlimbascope >");
  s.press(Key::Escape);
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.trimmedRow(40).find("q=Quit") != std::string::npos;
  })) << "Esc leaves the prompt";
  EXPECT_TRUE(quitsOnQ(s));
}

// A terminal that reports mode 2027 set joins grapheme clusters: a family of three, five
// characters, is one glyph of two columns, and fifteen of them fit on one row of 80, the next
// line on the row below. A terminal that does not answer gets them a character at a time,
// six columns each, and the line wraps onto the next row. (libvterm joins nothing: what the
// viewer sent is read, not what libvterm makes of it.) The answer is no key; q quits.
TEST(Pager, ATerminalThatJoinsClustersGetsThemAsOneGlyph) {
  ScratchDirectory dir;
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  std::string families;
  for (int i = 0; i < 15; ++i) families += family;
  dir.write("f.txt", families + "\nend\n");
  for (const bool joins : {true, false}) {
    SCOPED_TRACE(joins ? "answers 2027 set" : "does not answer");
    PtySession s(linuxViewer(dir, {"f.txt"}));
    // Typed ahead, the answer is read when the question is asked.
    if (joins) s.send("\x1b[?2027;3$y");
    ASSERT_TRUE(firstScreen(s));
    EXPECT_EQ(s.output().find(families + "\r\nend") != std::string::npos, joins);
    EXPECT_TRUE(quitsOnQ(s));
  }
}

TEST(Pager, ATerminalWithoutAnAlternateScreenAndAWindowOfTwoColumns) {
  ScratchDirectory dir;
  dir.write("n.txt", numberedLines(50));
  {
    // vt100: no smcup, no colours: the PC's monochrome looks.
    PtySession s(linuxViewer(dir, {"n.txt"}, 24, 80, "vt100"));
    ASSERT_TRUE(firstScreen(s));
    EXPECT_FALSE(s.usedAlternateScreen());
    EXPECT_EQ(s.trimmedRow(2), "line 1");
    EXPECT_TRUE(s.cell(1, 40).attributes.reverse);
    EXPECT_TRUE(quitsOnQ(s));
  }
  {
    PtySession s(linuxViewer(dir, {"n.txt"}, 25, 2));
    ASSERT_TRUE(firstScreen(s));
    s.type("-S");
    s.type("G");
    s.press(Key::Right);
    EXPECT_TRUE(s.waitUntilStill());
    s.resize(25, 80);
    // The sideways step of a window of 2 is one column.
    ASSERT_TRUE(rowIs(s, 24, "ine 50")) << s.screenText();
    EXPECT_TRUE(quitsOnQ(s));
  }
}

TEST(Pager, MouseReportsScrollWithMouseAndAreNothingWithout) {
  ScratchDirectory dir;
  dir.write("n.txt", numberedLines(50));
  const std::string wheelDown = "\x1b[<65;10;10M";
  {
    PtySession s(linuxViewer(dir, {"--mouse", "n.txt"}));
    ASSERT_TRUE(firstScreen(s));
    EXPECT_NE(s.output().find("\x1b[?1006h"), std::string::npos) << "SGR reports asked for";
    s.send(wheelDown);
    ASSERT_TRUE(rowIs(s, 2, "line 4")) << s.screenText();
    EXPECT_TRUE(quitsOnQ(s));
  }
  {
    PtySession s(linuxViewer(dir, {"n.txt"}));
    ASSERT_TRUE(firstScreen(s));
    s.send(wheelDown);
    EXPECT_TRUE(s.waitUntilStill());
    EXPECT_EQ(s.trimmedRow(2), "line 1");
    EXPECT_EQ(s.bells(), 0u);
    EXPECT_TRUE(quitsOnQ(s));
  }
}

// As less and more do: with standard output not a terminal, the input goes there unchanged.
TEST(Pager, OutputThatIsNotATerminalGetsTheInputUnchanged) {
  ScratchDirectory dir;
  std::string bytes = "plain\r\n\x1b[31mred\x1b[0m\n";
  bytes += std::string("\0\x1a\xff", 3) + "no end";
  dir.write("raw.txt", bytes);
  {
    LaunchOptions o = linuxViewer(dir, {"raw.txt"});
    o.standardOutput = Redirect::pipe();
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << status->describe();
    EXPECT_EQ(s.standardOutput(), bytes);
    EXPECT_EQ(s.bytesReceived(), 0u) << "nothing on the terminal";
  }
  {
    LaunchOptions o = linuxViewer(dir, {});
    o.standardInput = Redirect::pipe();
    o.standardOutput = Redirect::pipe();
    PtySession s(o);
    s.writeStandardInput(bytes);
    s.closeStandardInput();
    auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << status->describe();
    EXPECT_EQ(s.standardOutput(), bytes);
  }
}

// No name, with the keys' terminal on standard input: the PC's bad name, whether standard
// output is the terminal or not.
TEST(Pager, NoNameEndsAsOnThePcAlsoWithOutputRedirected) {
  ScratchDirectory dir;
  for (const bool redirected : {false, true}) {
    LaunchOptions o = linuxViewer(dir, {});
    if (redirected) o.standardOutput = Redirect::pipe();
    PtySession s(o);
    auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(52)) << status->describe() << (redirected ? " redirected" : "");
    EXPECT_EQ(s.trimmedRow(1), "Bad File Name or Number");
    EXPECT_EQ(s.standardOutput(), "");
    EXPECT_TRUE(restored(s));
  }
}

// The default mode is the PC's: q beeps, and the screen stays 80 by 25 in a larger window;
// a name that Linux opens and DOS cannot gets a pointer to --linux on standard error.
TEST(Pager, TheDefaultModeKeepsThePcsKeysAndSize) {
  PtySession s(viewer("xterm-256color", 40, 120));
  ASSERT_TRUE(firstScreen(s));
  EXPECT_FALSE(s.usedAlternateScreen());
  expectEachBeepsOnce(s, {{"q", [](PtySession& p) { p.type("q"); }}});
  EXPECT_EQ(s.trimmedRow(26), "");
  EXPECT_EQ(s.cell(25, 80).pcBackground(), 3) << "the key-help bar on row 25";
  EXPECT_TRUE(s.cell(25, 81).attributes.background.isDefault());
  EXPECT_TRUE(s.cell(1, 81).attributes.background.isDefault());
  EXPECT_TRUE(endsOnEsc(s));

  ScratchDirectory dir;
  dir.write("CMakeLists.txt", "x\n");
  LaunchOptions o = viewer("xterm-256color", 25, 80, {"CMakeLists.txt"});
  o.workingDirectory = dir.path;
  o.standardInput = Redirect::file("/dev/null");
  o.standardError = Redirect::file(dir.path + "/err");
  PtySession bad(o);
  auto status = bad.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(64)) << status->describe();
  std::string err(4096, '\0');
  FILE* f = std::fopen((dir.path + "/err").c_str(), "rb");
  ASSERT_TRUE(f);
  err.resize(std::fread(err.data(), 1, err.size(), f));
  std::fclose(f);
  EXPECT_NE(err.find("orlimba --linux 'CMakeLists.txt'"), std::string::npos) << err;
}

// Bytes added to the end of a file, as a log grows.
void appendTo(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string counterOf(const PtySession& s) { return s.trimmedRow(1).substr(0, 40); }

bool following(const PtySession& s) { return counterOf(s).find("Following") != std::string::npos; }

TEST(Pager, FFollowsAGrowingFileAsTailFDoesUntilCtrlC) {
  ScratchDirectory dir;
  const std::string path = dir.write("log.txt", numberedLines(5));
  PtySession s(linuxViewer(dir, {"log.txt"}));
  ASSERT_TRUE(firstScreen(s));
  s.type("F");
  ASSERT_TRUE(s.waitFor(following)) << s.screenText();
  appendTo(path, numberedLines(40));
  ASSERT_TRUE(rowIs(s, 24, "line 40")) << s.screenText();
  // Cut short while followed: from its new end.
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  appendTo(path, "fresh 1\nfresh 2\n");
  ASSERT_TRUE(rowIs(s, 3, "fresh 2")) << s.screenText();
  EXPECT_EQ(s.trimmedRow(2), "fresh 1");
  // Renamed away, another put in its place, and deleted: still followed by what the viewer
  // has open, as tail -f does, and the bar says so.
  ASSERT_EQ(::rename(path.c_str(), (dir.path + "/old.txt").c_str()), 0);
  appendTo(dir.path + "/old.txt", "after rename\n");
  ASSERT_TRUE(rowIs(s, 4, "after rename")) << s.screenText();
  EXPECT_TRUE(rowIs(s, 25, "Waiting for data... (^C stops); log.txt is gone: its text is followed"))
      << s.screenText();
  dir.write("log.txt", "a new file\n");
  EXPECT_TRUE(
      rowIs(s, 25, "Waiting for data... (^C stops); log.txt was replaced: the old one is followed"))
      << s.screenText();
  ASSERT_EQ(::unlink((dir.path + "/old.txt").c_str()), 0);
  appendTo(dir.path + "/log.txt", "not this one\n");
  EXPECT_TRUE(s.waitUntilStill());
  EXPECT_EQ(s.trimmedRow(5), "");
  s.send("\x03");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return !following(p); })) << s.screenText();
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_TRUE(quitsOnQ(s));
}

TEST(Pager, PlusFFollowsFromTheStart) {
  ScratchDirectory dir;
  const std::string path = dir.write("log.txt", numberedLines(50));
  PtySession s(linuxViewer(dir, {"+F", "log.txt"}));
  ASSERT_TRUE(s.waitFor(following)) << s.screenText();
  EXPECT_EQ(s.trimmedRow(24), "line 50");
  appendTo(path, "line 51\n");
  EXPECT_TRUE(rowIs(s, 24, "line 51")) << s.screenText();
  s.send("\x03");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return !following(p); })) << s.screenText();
  EXPECT_TRUE(quitsOnQ(s));
}

TEST(Pager, EndOnAPipeStillComingStaysAtItsEndAsItGrows) {
  ScratchDirectory dir;
  LaunchOptions o = linuxViewer(dir, {});
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  s.writeStandardInput(numberedLines(30));
  ASSERT_TRUE(rowIs(s, 24, "line 23")) << s.screenText();
  s.press(Key::End);
  ASSERT_TRUE(rowIs(s, 24, "line 30")) << s.screenText();
  s.writeStandardInput(numberedLines(50).substr(numberedLines(30).size()));
  ASSERT_TRUE(rowIs(s, 24, "line 50")) << s.screenText();
  s.type("k");
  ASSERT_TRUE(rowIs(s, 24, "line 49")) << s.screenText();
  s.writeStandardInput("line 51\n");
  EXPECT_TRUE(s.waitUntilStill());
  EXPECT_EQ(s.trimmedRow(24), "line 49") << "a key moved it: it stays";
  s.type("v");  // standard input: no file to edit
  EXPECT_TRUE(rowIs(s, 25, "Cannot edit standard input")) << s.screenText();
  EXPECT_EQ(s.bells(), 1u);
  EXPECT_TRUE(quitsOnQ(s));
}

TEST(Pager, TheFilterShowsOnlyMatchingLinesAndMarksGoBack) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 1; i <= 300; ++i)
    text += (i % 10 == 0 ? "tens " : "line ") + std::to_string(i) + "\n";
  dir.write("f.txt", text);
  PtySession s(linuxViewer(dir, {"f.txt"}));
  ASSERT_TRUE(firstScreen(s));
  s.type("&Tens|line 15$");  // a capital: case as typed, so "tens" lines stay out
  ASSERT_TRUE(rowIs(s, 25, "&Tens|line 15$")) << s.screenText();
  s.press(Key::Enter);
  ASSERT_TRUE(rowIs(s, 2, "line 15")) << s.screenText();
  EXPECT_EQ(s.trimmedRow(3), "") << "line 150 goes on past the 15";
  EXPECT_EQ(s.textAt(1, 1, 16), "  Top:   1/   1 ");
  s.type("&tens");  // no capital: any case
  s.press(Key::Enter);
  ASSERT_TRUE(rowIs(s, 2, "tens 20")) << s.screenText();
  EXPECT_EQ(s.textAt(1, 1, 16), "  Top:   2/  30 ");
  s.type("ma&");
  s.press(Key::Enter);  // every line again, from the same top
  ASSERT_TRUE(s.waitFor([](const PtySession& p) {
    return p.textAt(1, 1, 16) == "  Top:  20/ 300 ";
  })) << s.screenText();
  s.type("G'a");
  ASSERT_TRUE(rowIs(s, 2, "tens 20")) << s.screenText();
  s.type("''");
  EXPECT_TRUE(rowIs(s, 2, "line 278")) << s.screenText();
  // r and ^L send the whole window again, though nothing in it changed.
  for (const char* key : {"r", "\x0c"}) {
    ASSERT_TRUE(s.waitUntilStill());
    const size_t before = s.output().size();
    s.type(key);
    ASSERT_TRUE(s.waitUntilStill());
    const std::string sent = s.output().substr(before);
    EXPECT_NE(sent.find("line 299"), std::string::npos) << key << ": " << sent.size() << " bytes";
    EXPECT_NE(sent.find("Orlimbascope"), std::string::npos) << key;
  }
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_TRUE(quitsOnQ(s));
}

// An editor that writes down its arguments, one a line.
std::string recordingEditor(const ScratchDirectory& dir) {
  const std::string path =
      dir.write("editor.sh", "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string readAll(const std::string& path) {
  std::string bytes(65536, '\0');
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "(none)";
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

TEST(Pager, VGivesTheTerminalToTheEditorAndNoShellReadsTheName) {
  ScratchDirectory dir;
  const std::string editor = recordingEditor(dir);
  const std::string name = "-a b;$(touch pwned)'`x`.txt";
  dir.write(name, numberedLines(100));
  struct Case {
    std::string visual, editor;
    std::string recorded;  // the editor's arguments, one a line
  };
  const Case cases[] = {
      {"", editor, "+30\n./" + name + "\n"},
      {editor + " --wait", "ignored", "--wait\n+30\n./" + name + "\n"},  // as git runs it
  };
  for (const Case& c : cases) {
    LaunchOptions o = linuxViewer(dir, {"--", name});
    o.environment["VISUAL"] = c.visual;
    o.environment["EDITOR"] = c.editor;
    o.environment["RECORD"] = dir.path + "/record";
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    s.type("30g");
    ASSERT_TRUE(rowIs(s, 2, "line 30")) << s.screenText();
    s.type("v");
    ASSERT_TRUE(
        s.waitFor([&](const PtySession&) { return readAll(dir.path + "/record") != "(none)"; }));
    // The screen taken back, whole, and the viewer goes on.
    ASSERT_TRUE(rowIs(s, 2, "line 30")) << s.screenText();
    EXPECT_TRUE(rowIs(s, 24, "line 52")) << s.screenText();
    EXPECT_EQ(readAll(dir.path + "/record"), c.recorded) << c.visual;
    EXPECT_TRUE(quitsOnQ(s));
    ::unlink((dir.path + "/record").c_str());
  }
  EXPECT_NE(::access((dir.path + "/pwned").c_str(), F_OK), 0) << "a shell read the name";
}

// Ctrl-C in an editor that leaves the terminal's signals on reaches the editor, and only it.
TEST(Pager, CtrlCInTheEditorEndsTheEditorAndNotTheViewer) {
  ScratchDirectory dir;
  dir.write("t.txt", numberedLines(10));
  const std::string editor = dir.write("waits.sh", "#!/bin/sh\ntouch \"$RECORD\"\nexec sleep 30\n");
  ::chmod(editor.c_str(), 0755);
  LaunchOptions o = linuxViewer(dir, {"t.txt"});
  o.environment["EDITOR"] = editor;
  o.environment["RECORD"] = dir.path + "/started";
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  s.type("v");
  ASSERT_TRUE(s.waitFor(
      [&](const PtySession&) { return ::access((dir.path + "/started").c_str(), F_OK) == 0; }));
  s.send("\x03");
  EXPECT_TRUE(rowIs(s, 25, editor + " ended by signal 2")) << s.screenText();
  EXPECT_EQ(s.trimmedRow(2), "line 1");
  EXPECT_TRUE(quitsOnQ(s));
}

TEST(Pager, AnEditorMissingOrFailingSaysSoAndTheViewerGoesOn) {
  ScratchDirectory dir;
  dir.write("t.txt", numberedLines(10));
  const std::pair<std::string, std::string> cases[] = {
      {dir.path + "/no-such-editor", dir.path + "/no-such-editor: No such file or directory"},
      {"false", "false exited with status 1"},
      {"exit 3;", "exit 3; exited with status 3"},
  };
  for (const auto& [editor, message] : cases) {
    LaunchOptions o = linuxViewer(dir, {"t.txt"});
    o.environment["EDITOR"] = editor;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    s.type("v");
    EXPECT_TRUE(rowIs(s, 25, message)) << s.screenText();
    EXPECT_EQ(s.trimmedRow(2), "line 1");
    EXPECT_TRUE(quitsOnQ(s));
  }
}

}  // namespace
}  // namespace orlimba::e2e
