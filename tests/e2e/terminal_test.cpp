// The built viewer in a real terminal emulator: what a person at the terminal sees, and
// what the terminal is left with after every kind of end.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"
#include "tests/support/code_page_437.h"

namespace orlimba::e2e {
namespace {

// Text rows 2 to 24 hold the text colours in every cell, whatever the file shows. A blank
// shows no foreground (an erased cell has none), so only glyphs are held to it.
TEST(Terminal, StartsInLightCyanOnBlueOnAColourTerminal) {
  for (const char* term : {"xterm-256color", "xterm"}) {
    PtySession s(viewer(term));
    ASSERT_TRUE(firstScreen(s)) << term;
    for (int row = 2; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        Cell c = s.cell(row, col);
        if (c.glyph != U' ') {
          ASSERT_EQ(shownForeground(c), 11) << term << " at " << row << "," << col;
        }
        ASSERT_EQ(c.pcBackground(), 1) << term << " at " << row << "," << col;
        ASSERT_FALSE(c.attributes.reverse || c.attributes.blink) << term;
      }
    EXPECT_FALSE(s.usedAlternateScreen()) << term;
  }
}

TEST(Terminal, StartsInNormalVideoOnAMonochromeTerminal) {
  for (const char* term : {"xterm-mono", "vt100"}) {
    PtySession s(viewer(term));
    ASSERT_TRUE(firstScreen(s)) << term;
    for (int row = 2; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const Attributes& a = s.cell(row, col).attributes;
        ASSERT_TRUE(a.foreground.isDefault() && a.background.isDefault())
            << term << " at " << row << "," << col;
        ASSERT_FALSE(a.reverse || a.blink || a.bold || a.underline)
            << term << " at " << row << "," << col;
      }
  }
}

TEST(Terminal, EscLeavesABlankScreenAndTheTerminalAsItWas) {
  for (const char* term : {"xterm-256color", "xterm-mono"}) {
    PtySession s(viewer(term));
    ASSERT_TRUE(firstScreen(s)) << term;
    s.press(Key::Escape);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << term << ": still running after Esc";
    EXPECT_TRUE(status->exitedWith(0)) << term << ": " << status->describe();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(s.trimmedRow(row), "") << term << " row " << row;
      for (int col = 1; col <= 80; ++col) {
        auto bg = s.cell(row, col).pcBackground();
        ASSERT_TRUE(!bg || *bg == 0)
            << term << ": background " << *bg << " at " << row << "," << col;
      }
    }
    EXPECT_EQ(s.cursor().row, 1) << term;
    EXPECT_EQ(s.cursor().col, 1) << term;
    EXPECT_TRUE(restored(s)) << term;
    EXPECT_FALSE(s.usedAlternateScreen()) << term;
  }
}

// The PC's light grey on black is the terminal's own colours: the screen left after Esc
// looks like the rest of the terminal, on a light background as on a dark one.
TEST(Terminal, TheScreenLeftAfterEscIsInTheTerminalsOwnColours) {
  for (const char* term : {"xterm-256color", "xterm", "linux"}) {
    PtySession s(viewer(term));
    ASSERT_TRUE(firstScreen(s)) << term;
    s.press(Key::Escape);
    ASSERT_TRUE(s.waitForExit()) << term << ": still running after Esc";
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        const Attributes& a = s.cell(row, col).attributes;
        ASSERT_TRUE(a.foreground.isDefault() && a.background.isDefault())
            << term << " at " << row << "," << col;
      }
  }
}

TEST(Terminal, AnEndingSignalRestoresTheTerminalFirst) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
    PtySession s(viewer());
    ASSERT_TRUE(firstScreen(s)) << strsignal(sig);
    s.signal(sig);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << strsignal(sig) << ": still running";
    EXPECT_TRUE(status->killedBy(sig)) << strsignal(sig) << ": " << status->describe();
    EXPECT_TRUE(restored(s)) << strsignal(sig);
  }
}

TEST(Terminal, EndsWhenItsTerminalIsGone) {
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  s.closeTerminal();
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << "still running without a terminal";
  EXPECT_TRUE(status->killedBy(SIGHUP) || status->exitedWith(0)) << status->describe();
}

// Keys that are signals or sequences elsewhere arrive as one key each: every one beeps once
// and none ends the viewer.
TEST(Terminal, KeysReachTheViewerAsKeys) {
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  expectEachBeepsOnce(s, {
                             {"x", [](PtySession& p) { p.type("x"); }},
                             {"F1", [](PtySession& p) { p.press(Key::F1); }},
                             {"Enter", [](PtySession& p) { p.press(Key::Enter); }},
                             {"Ctrl-C", [](PtySession& p) { p.type("c", {.ctrl = true}); }},
                             {"Ctrl-Z", [](PtySession& p) { p.type("z", {.ctrl = true}); }},
                             {"Ctrl-\\", [](PtySession& p) { p.send("\x1c"); }},
                             {"Alt-F4", [](PtySession& p) { p.press(Key::F4, {.alt = true}); }},
                             {"Insert", [](PtySession& p) { p.press(Key::Insert); }},
                         });
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

// The most common terminal hides only the key-help bar: rows 1 to 24 are those of a
// terminal of 25 rows.
TEST(Terminal, ATerminalOf24RowsShowsRows1To24) {
  PtySession full(viewer("xterm-256color", 25));
  PtySession short24(viewer("xterm-256color", 24));
  ASSERT_TRUE(firstScreen(full));
  ASSERT_TRUE(firstScreen(short24));
  Snapshot whole = full.snapshot(), shown = short24.snapshot();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(shown.at(row, col), whole.at(row, col)) << "at " << row << "," << col << "\n"
                                                        << short24.screenText();
}

// Cells that a person tells apart. A blank shows no foreground, so the colour and
// brightness a blank was drawn in depend on the frames before it, not on what it shows.
size_t visiblyChangedCells(const Snapshot& before, const Snapshot& after) {
  size_t changed = 0;
  for (size_t i = 0; i < before.cells.size(); ++i) {
    Cell a = before.cells[i], b = after.cells[i];
    for (Cell* c : {&a, &b})
      if (c->glyph == U' ' && !c->attributes.reverse && !c->attributes.underline) {
        c->attributes.foreground = Colour{};
        c->attributes.bold = false;
      }
    changed += a != b;
  }
  return changed;
}

// A terminal too small gets one line saying what is needed; once it is large enough the
// whole screen appears as if it had been large from the start.
TEST(Terminal, ATerminalTooSmallShowsTheSizeNeededUntilResized) {
  PtySession reference(viewer("xterm-256color", 25));
  ASSERT_TRUE(firstScreen(reference));
  Snapshot expected = reference.snapshot();

  PtySession s(viewer("xterm-256color", 20));
  ASSERT_TRUE(firstScreen(s));
  int lines = 0;
  std::string notice;
  for (int row = 1; row <= 20; ++row)
    if (!s.trimmedRow(row).empty()) {
      ++lines;
      notice = s.trimmedRow(row);
    }
  EXPECT_EQ(lines, 1) << s.screenText();
  EXPECT_NE(notice.find("80x24"), std::string::npos) << notice;

  s.resize(25, 80);
  EXPECT_TRUE(s.waitFor([&](const PtySession& p) {
    return visiblyChangedCells(p.snapshot(), expected) == 0;
  })) << s.screenText();
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

// Redirected standard input: its bytes are the keys, and its end ends the viewer.
TEST(Terminal, RedirectedInputIsTheKeysAndItsEndTheEnd) {
  LaunchOptions o = viewer();
  o.standardInput = Redirect::pipe();
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  s.writeStandardInput("ab");
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.bells() >= 2; }));
  s.closeStandardInput();
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << "still running after its input ended";
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
  EXPECT_EQ(s.bells(), 2u);
  EXPECT_TRUE(restored(s));
}

// Redirected standard output: the screen still goes to the terminal.
TEST(Terminal, RedirectedOutputLeavesTheScreenOnTheTerminal) {
  LaunchOptions o = viewer();
  o.standardOutput = Redirect::pipe();
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(s.cell(12, 40).pcBackground(), 1);
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
  EXPECT_EQ(s.standardOutput(), "");
  EXPECT_TRUE(restored(s));
}

}  // namespace
}  // namespace orlimba::e2e

namespace orlimba::e2e {
namespace {

// Every byte that a line can carry onto the screen as a cell: all but NUL (dropped), Ctrl-Z
// (the end of the text), CR and LF (line ends) and those the console acts on (BEL, TAB, VT,
// FF, 28 to 31). One row of the file for each 32 byte values, after a first line.
struct ByteRows {
  std::vector<std::vector<unsigned char>> rows;
  ByteRows() {
    const std::string acted{"\x00\x07\x09\x0a\x0b\x0c\x0d\x1a\x1c\x1d\x1e\x1f", 12};
    for (int first = 0; first < 256; first += 32) {
      rows.emplace_back();
      for (int b = first; b < first + 32; ++b)
        if (acted.find(static_cast<char>(b)) == std::string::npos)
          rows.back().push_back(static_cast<unsigned char>(b));
    }
  }
  std::string file() const {
    std::string text = "bytes\r\n";
    for (const auto& row : rows) text += std::string(row.begin(), row.end()) + "\r\n";
    return text;
  }
};

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The file's bytes are shown, never sent: the terminal gets the glyphs and the renderer's
// own sequences only, and no byte of the file acts on the terminal.
TEST(Terminal, EveryByteOfAFileReachesTheTerminalAsAGlyph) {
  ByteRows bytes;
  ScratchDirectory dir;
  dir.write("bytes.txt", bytes.file());
  LaunchOptions o = viewer("xterm-256color", 25, 80, {"bytes.txt"});
  o.workingDirectory = dir.path;
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(strayControlBytes(s.output()), std::vector<unsigned char>{});
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_EQ(s.textAt(1, 33, 16), "< Orlimbascope >");  // nothing moved the cursor
  EXPECT_EQ(s.textAt(25, 71, 8), "Esc=Quit");
  EXPECT_EQ(s.trimmedRow(2), "bytes");

  std::map<char32_t, int> byteOfGlyph;
  for (size_t r = 0; r < bytes.rows.size(); ++r) {
    const int row = 3 + static_cast<int>(r);
    const auto& values = bytes.rows[r];
    for (size_t i = 0; i < values.size(); ++i) {
      const int col = 1 + static_cast<int>(i);
      char32_t glyph = s.cell(row, col).glyph;
      EXPECT_FALSE(isControl(glyph)) << "byte " << int(values[i]) << " shows as a control";
      if (values[i] != ' ') {
        EXPECT_NE(glyph, U' ') << "byte " << int(values[i]) << " is blank";
      }
      auto [it, fresh] = byteOfGlyph.emplace(glyph, values[i]);
      EXPECT_TRUE(fresh) << "bytes " << it->second << " and " << int(values[i])
                         << " show the same glyph U+" << std::hex << uint32_t(glyph);
      EXPECT_EQ(uint32_t(glyph), uint32_t(support::pcCharacter(values[i])))
          << "byte " << int(values[i]);
    }
    EXPECT_EQ(
        s.textAt(row, static_cast<int>(values.size()) + 1, 80 - static_cast<int>(values.size())),
        std::string(80 - values.size(), ' '))
        << "row " << row << " is not one column a byte";
  }
}

// Without a UTF-8 locale the same bytes show as plain ASCII stand-ins.
TEST(Terminal, WithoutUtf8TheBytesShowAsAsciiStandIns) {
  ByteRows bytes;
  ScratchDirectory dir;
  dir.write("bytes.txt", bytes.file());
  LaunchOptions o = viewer("xterm-256color", 25, 80, {"bytes.txt"});
  o.workingDirectory = dir.path;
  o.environment["LANG"] = "C";
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  for (char c : s.output())
    ASSERT_LT(static_cast<unsigned char>(c), 0x80)
        << "a byte outside ASCII reached a terminal that is not UTF-8";
  EXPECT_EQ(strayControlBytes(s.output()), std::vector<unsigned char>{});
  for (size_t r = 0; r < bytes.rows.size(); ++r)
    for (size_t i = 0; i < bytes.rows[r].size(); ++i) {
      unsigned char b = bytes.rows[r][i];
      char32_t glyph = s.cell(3 + static_cast<int>(r), 1 + static_cast<int>(i)).glyph;
      EXPECT_TRUE(glyph >= 0x20 && glyph < 0x7F) << "byte " << int(b);
      if (b >= 0x20 && b < 0x7F) {
        EXPECT_EQ(glyph, char32_t(b)) << "byte " << int(b);
      }
    }
  EXPECT_EQ(s.textAt(1, 33, 16), "< Orlimbascope >");
}

}  // namespace
}  // namespace orlimba::e2e
