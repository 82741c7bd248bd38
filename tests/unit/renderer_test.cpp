// The host renderer: its bytes are read back through libvterm, a real terminal emulator,
// and the cells it shows are compared with the PC screen they should show.

#include "host/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/cp437.h"
#include "platform/code_page_437.h"
#include "tests/support/vt_replay.h"

namespace orlimba::host {
namespace {

// --- Terminal descriptions as terminfo gives them -------------------------------------

TermCaps xterm256() {
  TermCaps c;
  c.clear = "\x1b[H\x1b[2J";
  c.sgr0 = "\x1b(B\x1b[m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.rev = "\x1b[7m";
  c.smul = "\x1b[4m";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?12l\x1b[?25h";
  c.bel = "\a";
  c.cr = "\r";
  c.cuf1 = "\x1b[C";
  c.cub1 = "\b";
  c.cud1 = "\n";
  c.cuu1 = "\x1b[A";
  c.el = "\x1b[K";
  c.ind = "\n";
  c.ri = "\x1bM";
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.csr = "\x1b[%i%p1%d;%p2%dr";
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.cuf = "\x1b[%p1%dC";
  c.cub = "\x1b[%p1%dD";
  c.hpa = "\x1b[%i%p1%dG";
  c.vpa = "\x1b[%i%p1%dd";
  c.colors = 256;
  c.autoMargins = true;
  c.eatNewline = true;
  c.backColorErase = true;
  return c;
}

// Like screen or tmux: 8 colours, no erasing in the current background.
TermCaps screen8() {
  TermCaps c = xterm256();
  c.sgr0 = "\x1b[m";
  c.setaf = "\x1b[3%p1%dm";
  c.setab = "\x1b[4%p1%dm";
  c.colors = 8;
  c.backColorErase = false;
  c.cuu1 = "\x1bM";  // reverse index: scrolls at the top margin
  return c;
}

TermCaps mono() {
  TermCaps c = xterm256();
  c.sgr0 = "\x1b[m";
  c.setaf.clear();
  c.setab.clear();
  c.colors = -1;
  c.backColorErase = false;
  return c;
}

// Every motion by escape sequence: any other control byte in the output would be a leak.
TermCaps escapesOnly() {
  TermCaps c = xterm256();
  c.cr.clear();
  c.cub1 = "\x1b[D";
  c.cud1 = "\x1b[B";
  c.ind =
      "\x1b"
      "D";
  return c;
}

// --- Screens --------------------------------------------------------------------------

constexpr uint8_t TEXT = attributeOf(11, 1, false);  // the viewer's colour pair
constexpr uint8_t BAR = attributeOf(1, 3, false);

void put(ScreenImage& image, int row, int column, std::string_view text, uint8_t attribute) {
  for (char ch : text) {
    if (column > SCREEN_COLUMNS) break;
    image.at(row, column++) = Cell{static_cast<uint8_t>(ch), attribute};
  }
}
void fillRow(ScreenImage& image, int row, uint8_t attribute) {
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) image.at(row, c) = Cell{' ', attribute};
}

std::string fileLine(int n) {
  std::string line = "Line " + std::to_string(n) + ":";
  for (int i = 0; i < n % 7; ++i) line += " some words";
  return line;
}

// The viewer's screen with the window at line top.
ScreenImage viewerFrame(int top) {
  ScreenImage image;
  fillRow(image, 1, BAR);
  put(image, 1, 2, "WELCOME.TXT", BAR);
  put(image, 1, 66, "Top:" + std::to_string(top + 1) + "/500", BAR);
  for (int r = 2; r <= 24; ++r) {
    fillRow(image, r, TEXT);
    put(image, r, 1, fileLine(top + r - 2), TEXT);
  }
  fillRow(image, 25, BAR);
  put(image, 25, 2, "Up Down PgUp PgDn Home End Esc", BAR);
  return image;
}

// Every byte value in every attribute somewhere on the screen.
ScreenImage everyByteFrame(uint32_t seed) {
  ScreenImage image;
  std::mt19937 random(seed);
  for (int i = 0; i < SCREEN_ROWS * SCREEN_COLUMNS; ++i) {
    image.cells[static_cast<size_t>(i)].byte = static_cast<uint8_t>(i % 256);
    image.cells[static_cast<size_t>(i)].attribute = static_cast<uint8_t>(random() % 256);
  }
  return image;
}

// The PC screen as the host display hands it to the renderer.
ScreenGrid pcGrid(const ScreenImage& image, const TermCaps& caps) {
  ScreenGrid grid;
  PcLooks(caps).toGrid(image, grid);
  return grid;
}

struct Rig {
  Rig(TermCaps c, TermSize s = {25, 80}, bool u = true)
      : caps(c), size(s), utf8(u), renderer(c, u), vt(s.rows, s.columns) {}
  // The bytes of one flush, also fed to the terminal.
  std::string show(const ScreenImage& image) {
    std::string out;
    renderer.render(pcGrid(image, caps), size, out);
    vt.feed(out);
    return out;
  }
  std::string mismatch(const ScreenImage& image) {
    return firstMismatch(vt, image, caps, utf8, std::min(size.rows, SCREEN_ROWS));
  }
  TermCaps caps;
  TermSize size;
  bool utf8;
  Renderer renderer;
  VtScreen vt;
};

// --- Colours and glyphs ----------------------------------------------------------------

TEST(ColourMapping, PcColoursTakeTheirAnsiNumbers) {
  // PC: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey, 8-15 bright.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansiColor(pc), ansi[pc]) << "PC colour " << pc;
}

TEST(ColourMapping, AttributesOnColourAndMonochromeTerminals) {
  struct Case {
    const char* terminal;
    TermCaps caps;
    uint8_t attribute;
    Sgr want;
    bool invisible;
  };
  auto sgr = [](int fg, int bg, bool bold, bool blink, bool reverse, bool underline) {
    return Sgr{static_cast<int8_t>(fg), static_cast<int8_t>(bg), bold, blink, reverse, underline};
  };
  const Case cases[] = {
      {"256", xterm256(), attributeOf(11, 1, false), sgr(14, 4, 0, 0, 0, 0), false},
      {"256", xterm256(), attributeOf(1, 3, false), sgr(4, 6, 0, 0, 0, 0), false},
      {"256", xterm256(), attributeOf(14, 4, true), sgr(11, 1, 0, 1, 0, 0), false},
      {"256", xterm256(), attributeOf(6, 7, false), sgr(3, 7, 0, 0, 0, 0), false},
      {"256", xterm256(), attributeOf(0, 0, false), sgr(0, 0, 0, 0, 0, 0), false},
      // The PC's normal light grey on black is the terminal's own colours; no other is.
      {"256", xterm256(), attributeOf(7, 0, false), sgr(-1, -1, 0, 0, 0, 0), false},
      {"256", xterm256(), attributeOf(7, 0, true), sgr(-1, -1, 0, 1, 0, 0), false},
      {"256", xterm256(), attributeOf(8, 0, false), sgr(8, 0, 0, 0, 0, 0), false},
      {"256", xterm256(), attributeOf(7, 1, false), sgr(7, 4, 0, 0, 0, 0), false},
      {"8", screen8(), attributeOf(7, 0, false), sgr(-1, -1, 0, 0, 0, 0), false},
      // Eight colours: a bright foreground is bold on its base colour.
      {"8", screen8(), attributeOf(11, 1, false), sgr(6, 4, 1, 0, 0, 0), false},
      {"8", screen8(), attributeOf(12, 0, true), sgr(1, 0, 1, 1, 0, 0), false},
      {"8", screen8(), attributeOf(4, 6, false), sgr(1, 3, 0, 0, 0, 0), false},
      // Monochrome: normal, reverse, bold, underline, blink.
      {"mono", mono(), attributeOf(7, 0, false), sgr(-1, -1, 0, 0, 0, 0), false},
      {"mono", mono(), attributeOf(0, 7, false), sgr(-1, -1, 0, 0, 1, 0), false},
      {"mono", mono(), attributeOf(15, 0, false), sgr(-1, -1, 1, 0, 0, 0), false},
      {"mono", mono(), attributeOf(1, 0, false), sgr(-1, -1, 0, 0, 0, 1), false},
      {"mono", mono(), attributeOf(9, 0, false), sgr(-1, -1, 1, 0, 0, 1), false},
      {"mono", mono(), attributeOf(7, 0, true), sgr(-1, -1, 0, 1, 0, 0), false},
      {"mono", mono(), attributeOf(0, 0, false), sgr(-1, -1, 0, 0, 0, 0), true},
  };
  for (const Case& c : cases) {
    const CellLook look = lookOf(c.attribute, c.caps);
    SCOPED_TRACE(std::string(c.terminal) + " attribute " + std::to_string(c.attribute));
    EXPECT_EQ(look.sgr.fg, c.want.fg);
    EXPECT_EQ(look.sgr.bg, c.want.bg);
    EXPECT_EQ(look.sgr.bold, c.want.bold);
    EXPECT_EQ(look.sgr.blink, c.want.blink);
    EXPECT_EQ(look.sgr.reverse, c.want.reverse);
    EXPECT_EQ(look.sgr.underline, c.want.underline);
    EXPECT_EQ(look.invisible, c.invisible);
  }
}

TEST(ColourMapping, VideoModeFollowsTheTerminalsColours) {
  EXPECT_EQ(videoModeFor(xterm256()), 3);
  EXPECT_EQ(videoModeFor(screen8()), 3);
  EXPECT_EQ(videoModeFor(mono()), 7);
  TermCaps sevenColours = screen8();
  sevenColours.colors = 7;
  EXPECT_EQ(videoModeFor(sevenColours), 7);
}

TEST(Glyphs, EveryByteHasAPrintableGlyphInBothTables) {
  auto glyphTable = [](bool utf8) {
    std::array<std::string, 256> table;
    for (int b = 0; b < 256; ++b)
      appendUtf8(table[static_cast<size_t>(b)],
                 sentCharacter(cp437CodePoint(static_cast<uint8_t>(b)), utf8));
    return table;
  };
  for (bool utf8 : {true, false}) {
    const auto table = glyphTable(utf8);
    for (int b = 0; b < 256; ++b) {
      const std::string& g = table[static_cast<size_t>(b)];
      ASSERT_FALSE(g.empty()) << b;
      for (size_t i = 0; i < g.size(); ++i) {
        const auto u = static_cast<uint8_t>(g[i]);
        EXPECT_TRUE(u >= 0x20 && u != 0x7f) << "byte " << b << (utf8 ? " utf8" : " ascii");
        if (u == 0xc2 && i + 1 < g.size()) {
          EXPECT_FALSE(static_cast<uint8_t>(g[i + 1]) < 0xa0) << "C1 control for byte " << b;
        }
      }
      if (!utf8) {
        EXPECT_EQ(g.size(), 1u) << b;
      }
    }
  }
  const auto utf8 = glyphTable(true);
  EXPECT_EQ(utf8[0], " ");
  EXPECT_EQ(utf8[1], "\u263A");
  EXPECT_EQ(utf8[24], "\u2191");
  EXPECT_EQ(utf8[25], "\u2193");
  EXPECT_EQ(utf8[27], "\u2190");
  EXPECT_EQ(utf8[127], "\u2302");
  EXPECT_EQ(utf8[128], "\u00C7");
  EXPECT_EQ(utf8['A'], "A");
}

// --- Drawing ---------------------------------------------------------------------------

TEST(Renderer, TheFirstFrameShowsEveryCellOnEachKindOfTerminal) {
  struct Case {
    const char* name;
    TermCaps caps;
    bool utf8;
  };
  const Case cases[] = {{"xterm-256color", xterm256(), true},
                        {"screen", screen8(), true},
                        {"monochrome", mono(), true},
                        {"ascii locale", xterm256(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.caps, {25, 80}, c.utf8);
    const ScreenImage image = everyByteFrame(7);
    rig.show(image);
    EXPECT_EQ(rig.mismatch(image), "");
    // And a second, unrelated frame over it.
    const ScreenImage next = everyByteFrame(8);
    rig.show(next);
    EXPECT_EQ(rig.mismatch(next), "");
    EXPECT_EQ(rig.vt.bells, 0);
  }
}

TEST(Renderer, CellContentNeverReachesTheTerminalAsControlBytes) {
  // Only the controls and escapes: a file full of escape sequences and bells.
  ScreenImage image;
  const std::string hostile =
      "\x1b[2J\x1b]0;title\a\x07\x08\x0a\x0d\x0e\x0f\x1b"
      "c\x7f\x9b\x90";
  std::mt19937 random(3);
  for (int i = 0; i < SCREEN_ROWS * SCREEN_COLUMNS; ++i) {
    image.cells[static_cast<size_t>(i)].byte =
        static_cast<uint8_t>(i % 3 == 0 ? static_cast<char>(random() % 32)
                                        : hostile[static_cast<size_t>(i) % hostile.size()]);
    image.cells[static_cast<size_t>(i)].attribute = static_cast<uint8_t>(random() % 256);
  }
  for (bool utf8 : {true, false}) {
    Rig rig(escapesOnly(), {25, 80}, utf8);
    std::string out = rig.show(image);
    ScreenImage changed = image;
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLUMNS; i += 7)
      changed.cells[static_cast<size_t>(i)].byte = 0x1b;
    out += rig.show(changed);
    for (char ch : out) {
      const auto b = static_cast<uint8_t>(ch);
      ASSERT_TRUE(b >= 0x20 || b == 0x1b) << "control byte " << int(b) << " sent";
    }
    EXPECT_EQ(rig.mismatch(changed), "");
    EXPECT_EQ(rig.vt.bells, 0);
  }
}

TEST(Renderer, OnlyWhatChangedIsSent) {
  Rig rig(xterm256());
  ScreenImage image = viewerFrame(0);
  rig.show(image);
  EXPECT_EQ(rig.show(image), "") << "an unchanged frame sends nothing";

  image.at(10, 40) = Cell{'#', TEXT};
  const std::string one = rig.show(image);
  EXPECT_NE(one.find('#'), std::string::npos);
  EXPECT_LE(one.size(), 12u) << "one cell: a cursor move and its glyph";
  EXPECT_EQ(rig.mismatch(image), "");

  // Two cells a little apart on one row: the cells between are cheaper than a move.
  image.at(10, 42) = Cell{'%', TEXT};
  image.at(10, 44) = Cell{'&', TEXT};
  const std::string two = rig.show(image);
  EXPECT_LE(two.size(), 16u);
  EXPECT_EQ(rig.mismatch(image), "");

  // A change of colour only.
  image.at(3, 1).attribute = attributeOf(14, 4, true);
  rig.show(image);
  EXPECT_EQ(rig.mismatch(image), "");
}

TEST(Renderer, MovingTheWindowByOneRowScrollsTheTextRows) {
  for (const TermCaps& caps : {xterm256(), screen8()}) {
    SCOPED_TRACE(caps.colors == 256 ? "xterm-256color" : "screen");
    Rig rig(caps);
    rig.show(viewerFrame(0));
    const std::string down = rig.show(viewerFrame(1));
    EXPECT_NE(down.find("\x1b[2;24r"), std::string::npos) << "scroll region rows 2 to 24";
    EXPECT_LT(down.size(), 250u) << "not a rewrite of 23 rows";
    EXPECT_EQ(rig.mismatch(viewerFrame(1)), "");

    const std::string again = rig.show(viewerFrame(2));
    EXPECT_EQ(again.find("\x1b[2;24r"), std::string::npos) << "the region is kept";
    EXPECT_LT(again.size(), 250u);
    EXPECT_EQ(rig.mismatch(viewerFrame(2)), "");

    const std::string up = rig.show(viewerFrame(1));
    EXPECT_NE(up.find("\x1bM"), std::string::npos) << "reverse index at the top of the region";
    EXPECT_LT(up.size(), 250u);
    EXPECT_EQ(rig.mismatch(viewerFrame(1)), "");

    // A bigger jump, and back home.
    rig.show(viewerFrame(5));
    EXPECT_EQ(rig.mismatch(viewerFrame(5)), "");
    rig.show(viewerFrame(0));
    EXPECT_EQ(rig.mismatch(viewerFrame(0)), "");
  }
}

TEST(Renderer, CursorMovesNeverCrossTheMarginsOfTheScrollRegion) {
  // Up from row 2 or down from row 24 would stop at, or scroll, the region's margin.
  for (const TermCaps& caps : {xterm256(), screen8()}) {
    SCOPED_TRACE(caps.colors == 256 ? "xterm-256color" : "screen");
    Rig rig(caps);
    // The same moves made first while the region is the whole screen, where they may cross
    // rows 2 and 24.
    ScreenImage image = viewerFrame(0);
    rig.show(image);
    for (const char mark : {'+', '-'}) {
      image.at(2, 10) = Cell{static_cast<uint8_t>(mark), TEXT};
      image.at(24, 10) = Cell{static_cast<uint8_t>(mark), TEXT};
      image.cursorVisible = true;
      image.cursorRow = mark == '+' ? 1 : 25;
      image.cursorColumn = 10;
      rig.show(image);
      ASSERT_EQ(rig.mismatch(image), "");
    }
    image = viewerFrame(1);  // scrolled: the region is set
    rig.show(image);
    image.at(2, 10) = Cell{'*', TEXT};
    image.cursorVisible = true;
    image.cursorRow = 1;
    image.cursorColumn = 10;
    rig.show(image);
    EXPECT_EQ(rig.mismatch(image), "");
    EXPECT_EQ(rig.vt.cursor(), std::make_pair(1, 10));

    image.at(24, 10) = Cell{'*', TEXT};
    image.cursorRow = 25;
    rig.show(image);
    EXPECT_EQ(rig.mismatch(image), "");
    EXPECT_EQ(rig.vt.cursor(), std::make_pair(25, 10));
  }
}

TEST(Renderer, BlanksOnAColourAreErasedOnlyWhereErasingKeepsTheColour) {
  // libvterm erases in the current background whatever terminfo says, so the bytes tell.
  Rig plain(screen8());
  std::string out = plain.show(viewerFrame(0));
  out += plain.show(viewerFrame(1));
  out += plain.show(viewerFrame(9));
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << "erase to end of line";

  Rig bce(xterm256());
  out = bce.show(viewerFrame(0));
  EXPECT_NE(out.find("\x1b[K"), std::string::npos);
  EXPECT_EQ(bce.mismatch(viewerFrame(0)), "");
}

// Where a terminal cannot blink it shows blink as a bright background (the Linux console),
// blanks included: a blank must never be left blinking, neither one written or erased
// after blinking text nor one that took the place of blinking text.
TEST(Renderer, BlanksNeverBlink) {
  for (const TermCaps& caps : {xterm256(), screen8()}) {
    Rig rig(caps);
    ScreenImage loading;
    for (int r = 1; r <= SCREEN_ROWS; ++r) fillRow(loading, r, TEXT);
    put(loading, 2, 1, "loading file...", attributeOf(11, 1, true));
    ScreenImage view = viewerFrame(0);
    for (const ScreenImage* frame : {&loading, &view}) {
      rig.show(*frame);
      ASSERT_EQ(rig.mismatch(*frame), "");  // the notice's glyphs blink, the view's do not
      for (int r = 1; r <= SCREEN_ROWS; ++r)
        for (int c = 1; c <= SCREEN_COLUMNS; ++c)
          if (rig.vt.glyph(r, c) == U' ') {
            ASSERT_FALSE(rig.vt.cell(r, c).attrs.blink)
                << caps.colors << " colours: a blinking blank at " << r << "," << c;
          }
    }
  }
}

TEST(Renderer, PagingRewritesOnlyTheCellsThatDiffer) {
  Rig rig(xterm256());
  rig.show(viewerFrame(0));
  const ScreenImage next = viewerFrame(23);
  const std::string out = rig.show(next);
  EXPECT_EQ(rig.mismatch(next), "");
  // Lines 0 and 23 start alike ("Line "): those cells are not sent again.
  EXPECT_EQ(out.find("Line "), std::string::npos);
}

// The viewer's keys over a file of short lines drawn from few letters, so that old and new
// rows often share cells: every cheap form (moves from outside the scroll region, home and
// down, rewriting a row's first cells, blanks written or erased) must still leave the
// terminal showing each frame exactly.
TEST(Renderer, KeysOverShortLinesShowEveryFrame) {
  std::mt19937 random(11);
  std::vector<std::string> lines(300);
  for (std::string& line : lines) {
    line.resize(random() % 13);
    for (char& c : line) c = static_cast<char>('a' + random() % 3);
  }
  auto frame = [&](int top) {
    ScreenImage image;
    fillRow(image, 1, BAR);
    char counter[32];
    std::snprintf(counter, sizeof counter, " Top:%4d/%4d", top + 1, 300);
    put(image, 1, 2, counter, BAR);
    for (int r = 2; r <= 24; ++r) {
      fillRow(image, r, TEXT);
      put(image, r, 1, lines[static_cast<size_t>(top + r - 2)], TEXT);
    }
    fillRow(image, 25, BAR);
    put(image, 25, 2, "Up Down PgUp PgDn Home End Esc", BAR);
    return image;
  };
  const int last = 300 - 23;
  for (const TermCaps& caps : {xterm256(), screen8(), escapesOnly(), mono()}) {
    SCOPED_TRACE(caps.colors);
    Rig rig(caps);
    int top = 0;
    rig.show(frame(top));
    for (int press = 0; press < 150; ++press) {
      switch (random() % 6) {
        case 0:
          top = std::min(top + 1, last);
          break;
        case 1:
          top = std::max(top - 1, 0);
          break;
        case 2:
          top = std::min(top + 23, last);
          break;
        case 3:
          top = std::max(top - 23, 0);
          break;
        case 4:
          top = 0;
          break;
        default:
          top = last;
          break;
      }
      const ScreenImage image = frame(top);
      rig.show(image);
      ASSERT_EQ(rig.mismatch(image), "") << "press " << press << " to line " << top;
    }
  }
}

TEST(Renderer, RowsMovedUpAndDownInOneFrameShowAsTheyAre) {
  // Neighbouring rows swapped, runs moved by one either way, a bar moved into the text, the
  // text rows scrolled: each frame mixes rows that moved up with rows that moved down and
  // rows made anew.
  std::mt19937 random(5);
  auto rowOf = [&](ScreenImage& image, int r, int n) {
    const uint8_t attribute = n % 5 == 0 ? BAR : n % 7 == 0 ? attributeOf(14, 4, true) : TEXT;
    fillRow(image, r, attribute);
    put(image, r, 1 + n % 9, fileLine(n), attribute);
  };
  int content[SCREEN_ROWS + 1] = {};
  for (int r = 1; r <= SCREEN_ROWS; ++r) content[r] = r;
  auto frame = [&] {
    ScreenImage image;
    for (int r = 1; r <= SCREEN_ROWS; ++r) rowOf(image, r, content[r]);
    return image;
  };
  for (const TermCaps& caps : {xterm256(), screen8(), mono()}) {
    SCOPED_TRACE(caps.colors);
    Rig rig(caps);
    rig.show(frame());
    for (int step = 0; step < 200; ++step) {
      const int moves = 1 + static_cast<int>(random() % 4);
      for (int m = 0; m < moves; ++m) {
        const int r = 1 + static_cast<int>(random() % (SCREEN_ROWS - 1));
        switch (random() % 6) {
          case 0:
            std::swap(content[r], content[r + 1]);
            break;
          case 4:  // the text rows move up one, as on Down
            std::rotate(std::begin(content) + 2, std::begin(content) + 3, std::begin(content) + 25);
            content[24] = 700 + step;
            break;
          case 5:  // the text rows move down one, as on Up
            std::rotate(std::begin(content) + 2, std::begin(content) + 24,
                        std::begin(content) + 25);
            content[2] = 900 + step;
            break;
          case 1:  // rows r+1 onwards move up one, a new row at the bottom
            std::rotate(std::begin(content) + r, std::begin(content) + r + 1, std::end(content));
            content[SCREEN_ROWS] = 100 + step;
            break;
          case 2:  // rows r onwards move down one, a new row at r
            std::rotate(std::begin(content) + r, std::end(content) - 1, std::end(content));
            content[r] = 300 + step;
            break;
          default:
            content[r] = 500 + step;
            break;
        }
      }
      const ScreenImage image = frame();
      rig.show(image);
      ASSERT_EQ(rig.mismatch(image), "") << "step " << step;
    }
  }
}

TEST(Renderer, AWiderTerminalKeepsItsOwnColoursBesideTheScreen) {
  Rig rig(xterm256(), {30, 100});
  rig.show(viewerFrame(0));
  rig.show(viewerFrame(1));
  rig.show(viewerFrame(3));
  rig.show(viewerFrame(2));
  EXPECT_EQ(rig.mismatch(viewerFrame(2)), "");
  for (int r = 1; r <= 30; ++r) {
    for (int c = 81; c <= 100; ++c) {
      ASSERT_EQ(describeColour(rig.vt.cell(r, c).bg), "default") << "row " << r << " column " << c;
      ASSERT_EQ(rig.vt.glyph(r, c), U' ');
    }
  }
  for (int r = 26; r <= 30; ++r) ASSERT_EQ(describeColour(rig.vt.cell(r, 1).bg), "default");
}

TEST(Renderer, A24RowTerminalShowsRows1To24) {
  Rig rig(xterm256(), {24, 80});
  ScreenImage image = viewerFrame(0);
  image.cursorVisible = true;
  image.cursorRow = 25;
  image.cursorColumn = 1;
  rig.show(image);
  EXPECT_EQ(rig.mismatch(image), "");  // rows 1 to 24
  EXPECT_EQ(rig.vt.text(1), " WELCOME.TXT" + std::string(53, ' ') + "Top:1/500");
  EXPECT_FALSE(rig.vt.cursorVisible) << "the cursor on row 25 is out of sight";
  rig.show(viewerFrame(1));
  EXPECT_EQ(rig.mismatch(viewerFrame(1)), "");
}

// Leaving while the notice stands puts back what the console shows, as far as it fits:
// an error's message, or the blank screen after Esc, never the notice.
TEST(Renderer, LeavingATooSmallTerminalShowsTheScreenInsteadOfTheNotice) {
  Rig rig(xterm256(), {20, 60});
  ScreenImage error;
  for (Cell& cell : error.cells) cell = Cell{' ', 0x07};
  put(error, 1, 1, "Error # 53 ", 0x07);
  put(error, 2, 1, std::string(70, 'x'), 0x07);
  put(error, 20, 1, std::string(80, 'y'), 0x07);
  error.cursorVisible = true;
  error.cursorRow = 6;
  error.cursorColumn = 1;
  rig.show(error);
  ASSERT_EQ(rig.vt.text(1), "Needs 80x24, not 60x20");
  rig.vt.feed(rig.renderer.leaveBytes());
  EXPECT_EQ(rig.vt.text(1), "Error # 53");
  EXPECT_EQ(rig.vt.text(2), std::string(60, 'x')) << "cut at the terminal's width";
  EXPECT_EQ(rig.vt.text(20), std::string(59, 'y')) << "the last cell is never written";
  EXPECT_EQ(rig.vt.text(3), "");
  EXPECT_EQ(rig.vt.cursor(), (std::pair{6, 1}));
  EXPECT_TRUE(rig.vt.cursorVisible);

  Rig esc(xterm256(), {20, 60});
  ScreenImage blank;
  for (Cell& cell : blank.cells) cell = Cell{' ', 0x07};
  esc.show(blank);
  esc.vt.feed(esc.renderer.leaveBytes());
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(esc.vt.text(r), "") << "row " << r;
  EXPECT_EQ(esc.vt.cursor(), (std::pair{1, 1}));
}

TEST(Renderer, ATooSmallTerminalShowsTheNoticeUntilItIsLargeEnough) {
  Rig rig(xterm256(), {20, 60});
  const ScreenImage image = viewerFrame(0);
  rig.show(image);
  EXPECT_EQ(rig.vt.text(1), "Needs 80x24, not 60x20");
  EXPECT_EQ(rig.vt.text(2), "");
  EXPECT_EQ(rig.show(viewerFrame(3)), "") << "the notice is not sent again";

  rig.vt.resize(25, 80);
  rig.size = {25, 80};
  const ScreenImage later = viewerFrame(3);
  rig.show(later);
  EXPECT_EQ(rig.mismatch(later), "");

  rig.vt.resize(24, 79);
  rig.size = {24, 79};
  rig.show(later);
  EXPECT_EQ(rig.vt.text(1), "Orlimbascope needs a terminal of at least 80x24; this one is 79x24.");
}

TEST(Renderer, AResizeOrALostScreenIsDrawnWhole) {
  Rig rig(xterm256());
  const ScreenImage image = viewerFrame(4);
  rig.show(image);
  rig.vt.feed("\x1b[2J\x1b[5;5Hjunk");  // someone else wrote on the terminal
  rig.renderer.invalidate();
  rig.show(image);
  EXPECT_EQ(rig.mismatch(image), "");

  rig.vt.feed("\x1b[2J");
  rig.vt.resize(26, 81);
  rig.size = {26, 81};
  rig.show(image);  // the new size alone redraws
  EXPECT_EQ(rig.mismatch(image), "");
}

TEST(Renderer, CursorAndBellsGoOutWithTheFrame) {
  Rig rig(xterm256());
  ScreenImage image = viewerFrame(0);
  image.cursorVisible = true;
  image.cursorRow = 5;
  image.cursorColumn = 10;
  rig.renderer.queueBell();
  rig.renderer.queueBell();
  rig.show(image);
  EXPECT_EQ(rig.vt.cursor(), std::make_pair(5, 10));
  EXPECT_TRUE(rig.vt.cursorVisible);
  EXPECT_EQ(rig.vt.bells, 2);

  image.cursorVisible = false;
  rig.show(image);
  EXPECT_FALSE(rig.vt.cursorVisible);
  EXPECT_EQ(rig.vt.bells, 2);
  image.cursorVisible = true;
  image.cursorRow = 25;
  image.cursorColumn = 80;
  rig.show(image);
  EXPECT_TRUE(rig.vt.cursorVisible);
  EXPECT_EQ(rig.vt.cursor(), std::make_pair(25, 80));
  image.cursorVisible = false;
  rig.show(image);

  // A bell alone, with nothing else changed, still goes out.
  rig.renderer.queueBell();
  EXPECT_EQ(rig.show(image), "\a");
}

TEST(Renderer, LeavingResetsTheRegionAndShowsTheCursorAtTheConsoleCursor) {
  Rig rig(xterm256());
  rig.show(viewerFrame(0));
  ScreenImage last = viewerFrame(1);  // scrolled: the region is set
  last.cursorVisible = false;
  last.cursorRow = 7;
  last.cursorColumn = 3;
  rig.show(last);
  rig.vt.feed(rig.renderer.leaveBytes());
  EXPECT_EQ(rig.vt.cursor(), std::make_pair(7, 3));
  EXPECT_TRUE(rig.vt.cursorVisible);
  EXPECT_EQ(rig.mismatch(last), "") << "the screen keeps what it shows";
  // With the region reset, a line feed on the last row scrolls the whole screen.
  rig.vt.feed("\x1b[25;1H\n");
  EXPECT_EQ(rig.vt.text(1), fileLine(1));
}

TEST(Renderer, TheBottomRightCellIsLeftAloneWhereWritingItWouldScroll) {
  TermCaps caps = xterm256();
  caps.eatNewline = false;
  Renderer renderer(caps, true);
  ScreenImage image = viewerFrame(0);
  std::string out;
  renderer.render(pcGrid(image, caps), {25, 80}, out);
  image.at(25, 80) = Cell{'X', TEXT};
  out.clear();
  renderer.render(pcGrid(image, caps), {25, 80}, out);
  EXPECT_EQ(out, "");
  // With a row to spare below it, it is drawn.
  Renderer taller(caps, true);
  out.clear();
  taller.render(pcGrid(image, caps), {26, 80}, out);
  EXPECT_NE(out.find('X'), std::string::npos);
}

}  // namespace
}  // namespace orlimba::host
