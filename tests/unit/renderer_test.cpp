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
#include "host/terminal/host_grid_display.h"
#include "shared/text/code_page_437.h"
#include "shared/text/utf8.h"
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
  // queueBell has its bytes taken from here. The tests that forbid control bytes queue no bell, so
  // the 0x07 in this field doesn't disturb them.
  c.bel = "\a";
  c.cr = "\r";
  c.cuf1 = "\x1b[C";
  c.cub1 = "\b";
  c.cud1 = "\n";
  c.cuu1 = "\x1b[A";
  c.el = "\x1b[K";
  c.ind = "\n";
  c.ri = "\x1bM";
  // In terminfo notation %i adds one to both parameters, so the caller passes row and column
  // counted from zero: 9 and 39 give ESC[10;40H.
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.csr = "\x1b[%i%p1%d;%p2%dr";
  // The terminfo conditional picks one of three forms by colour number: below 8 it gives 3n, below
  // 16 it gives 9 followed by n-8, and otherwise 38;5;n. So 4 becomes ESC[34m, 12 becomes ESC[94m
  // and 196 becomes ESC[38;5;196m.
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.cuf = "\x1b[%p1%dC";
  c.cub = "\x1b[%p1%dD";
  c.hpa = "\x1b[%i%p1%dG";
  c.vpa = "\x1b[%i%p1%dd";
  c.colors = 256;
  c.autoMargins = true;
  // With this set, a glyph in the last column leaves the cursor there until the next glyph
  // arrives, so the bottom right cell can be written without a scroll. The test of the bottom
  // right cell turns it off.
  c.eatNewline = true;
  // Says that an erase fills with the current background, which is what allows ESC[K to stand for
  // blanks on a coloured row.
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

// A terminal without colours: the colour strings are empty and the count is -1, the value
// terminfo's tigetnum returns for an absent number. Bold, blink, reverse and underline stay from
// xterm256, so PC attributes can still be told apart by them.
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
  // An empty cr also serves as a mark: the grid tests look for leaked controls only on a terminal
  // whose cr is empty, because elsewhere the renderer may send a carriage return of its own.
  c.cr.clear();
  c.cub1 = "\x1b[D";
  c.cud1 = "\x1b[B";
  // The literal is split because a hex escape takes in every hex digit that follows. Written in
  // one piece, the D would become part of the number instead of the letter after ESC.
  c.ind =
      "\x1b"
      "D";
  return c;
}

// --- Screens --------------------------------------------------------------------------

constexpr uint8_t TEXT = attributeOf(11, 1, false);  // the viewer's colour pair
// Blue on cyan for the first and last rows. It differs from TEXT in both colours, so a bar dragged
// along by a scroll shows up as a mismatch.
constexpr uint8_t BAR = attributeOf(1, 3, false);

// Rows and columns count from 1, and what would pass column 80 is dropped. Cells beside the text
// keep what they held, so callers fill the row first. Each char is stored as one PC byte, so the
// text must not be UTF-8.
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
    // Row 2 shows line top and row 24 line top + 22. Raising top by one therefore makes each text
    // row equal to the old row below it, the pattern a scroll can serve.
    put(image, r, 1, fileLine(top + r - 2), TEXT);
  }
  fillRow(image, 25, BAR);
  put(image, 25, 2, "Up Down PgUp PgDn Home End Esc", BAR);
  return image;
}

// Every byte value in every attribute somewhere on the screen.
ScreenImage everyByteFrame(uint32_t seed) {
  ScreenImage image;
  // The standard fixes the sequence mt19937 gives for a seed, and the code reduces it with %
  // rather than a library distribution, so a failing frame comes back the same on each run and
  // platform.
  std::mt19937 random(seed);
  for (int i = 0; i < SCREEN_ROWS * SCREEN_COLUMNS; ++i) {
    // The byte depends on the cell's place alone and the attribute on the seed. Two seeds thus
    // give the same characters in other colours. The 2000 cells hold the 256 byte values seven
    // times over, with 208 cells left.
    image.cells[static_cast<size_t>(i)].byte = static_cast<uint8_t>(i % 256);
    image.cells[static_cast<size_t>(i)].attribute = static_cast<uint8_t>(random() % 256);
  }
  return image;
}

// The PC screen as the host display hands it to the renderer.
ScreenGrid pcGrid(const ScreenImage& image, const TermCaps& caps) {
  ScreenGrid grid;
  // The same attribute looks different on colour and monochrome terminals, so the grid must be
  // made with the caps the renderer was given.
  PcLooks(caps).toGrid(image, grid);
  return grid;
}

// Joins a renderer to an emulated terminal of the same size. Both keep their state from one show
// to the next, so the first call tests a full draw and later ones test the update from the frame
// before. A test that changes the size must set size and resize vt as well, since neither follows
// the other.
struct Rig {
  Rig(TermCaps c, TermSize s = {25, 80}, bool u = true)
      : caps(c), size(s), utf8(u), renderer(c, u), vt(s.rows, s.columns) {}
  // The bytes of one flush, also fed to the terminal.
  std::string show(const ScreenImage& image) {
    // The string starts empty on each call, so what is returned is exactly the output of this
    // frame and tests can put a limit on its length.
    std::string out;
    renderer.render(pcGrid(image, caps), size, out);
    vt.feed(out);
    return out;
  }
  std::string mismatch(const ScreenImage& image) {
    // An empty result means that the screens agree. A 24-row terminal is compared on 24 rows, and
    // a 30-row one on the PC screen's 25.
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
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansiColour(pc), ansi[pc]) << "PC colour " << pc;
}

TEST(ColourMapping, AttributesOnColourAndMonochromeTerminals) {
  struct Case {
    const char* terminal;
    TermCaps caps;
    uint8_t attribute;
    Sgr want;
    bool invisible;
  };
  // Lets a table row give the flags as 0 or 1, in the order bold, blink, reverse, underline. A
  // colour of -1 means the terminal's own. The casts are needed because braces refuse to narrow an
  // int to int8_t.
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
    // Black on black has no attribute of its own on a monochrome terminal. Its sgr equals that of
    // normal text, so only this flag tells the two apart.
    EXPECT_EQ(look.invisible, c.invisible);
  }
}

TEST(ColourMapping, VideoModeFollowsTheTerminalsColours) {
  EXPECT_EQ(videoModeFor(xterm256()), 3);
  EXPECT_EQ(videoModeFor(screen8()), 3);
  EXPECT_EQ(videoModeFor(mono()), 7);
  // Pins the limit from below: eight colours still give mode 3, seven already give mode 7, as does
  // the -1 of a terminal without colours.
  TermCaps sevenColours = screen8();
  sevenColours.colors = 7;
  EXPECT_EQ(videoModeFor(sevenColours), 7);
}

TEST(Glyphs, EveryByteHasAPrintableGlyphInBothTables) {
  auto glyphTable = [](bool utf8) {
    std::array<std::string, 256> table;
    for (int b = 0; b < 256; ++b)
      text::appendUtf8(table[static_cast<size_t>(b)],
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
    // The second frame holds the same characters in other attributes, so this pass rests on the
    // renderer noticing changes of colour alone.
    rig.show(next);
    EXPECT_EQ(rig.mismatch(next), "");
    // Both frames hold byte 7 in several cells. A bell counted here would mean that one of them
    // was sent raw instead of as its picture.
    EXPECT_EQ(rig.vt.bells, 0);
  }
}

TEST(Renderer, CellContentNeverReachesTheTerminalAsControlBytes) {
  // Only the controls and escapes: a file full of escape sequences and bells.
  ScreenImage image;
  // Holds whole sequences (clear the screen, set the title), lone controls and the eight-bit bytes
  // 0x9b and 0x90. The literal is cut after the last ESC because the c that follows is a hex
  // digit.
  const std::string hostile =
      "\x1b[2J\x1b]0;title\a\x07\x08\x0a\x0d\x0e\x0f\x1b"
      "c\x7f\x9b\x90";
  std::mt19937 random(3);
  for (int i = 0; i < SCREEN_ROWS * SCREEN_COLUMNS; ++i) {
    // Every third cell takes a random byte below 32, and the rest walk through the string by cell
    // number, so controls stand beside text over the whole screen.
    image.cells[static_cast<size_t>(i)].byte =
        static_cast<uint8_t>(i % 3 == 0 ? static_cast<char>(random() % 32)
                                        : hostile[static_cast<size_t>(i) % hostile.size()]);
    image.cells[static_cast<size_t>(i)].attribute = static_cast<uint8_t>(random() % 256);
  }
  for (bool utf8 : {true, false}) {
    // With escapesOnly the renderer has no reason to send a control byte other than ESC for its
    // own moves, so any that turns up in the output must have come from a cell.
    Rig rig(escapesOnly(), {25, 80}, utf8);
    std::string out = rig.show(image);
    ScreenImage changed = image;
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLUMNS; i += 7)
      changed.cells[static_cast<size_t>(i)].byte = 0x1b;
    // The second frame changes scattered cells only, which brings the short moves and partial
    // rewrites under the same check as the full draw.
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
  // The full move ESC[10;40H takes 8 bytes and the glyph one, 9 of the 12 allowed. Rewriting the
  // row would go far beyond that.
  EXPECT_LE(one.size(), 12u) << "one cell: a cursor move and its glyph";
  EXPECT_EQ(rig.mismatch(image), "");

  // Two cells a little apart on one row: the cells between are cheaper than a move.
  image.at(10, 42) = Cell{'%', TEXT};
  image.at(10, 44) = Cell{'&', TEXT};
  const std::string two = rig.show(image);
  // One move and the glyphs of columns 42 to 44 come to 8 + 3 = 11 bytes. Two full moves with a
  // glyph each would be 18, over the limit.
  EXPECT_LE(two.size(), 16u);
  EXPECT_EQ(rig.mismatch(image), "");

  // A change of colour only.
  image.at(3, 1).attribute = attributeOf(14, 4, true);
  // The character in this cell is unchanged, so a comparison by character alone would send nothing
  // and leave the old colours standing.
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
    // The renderer has to remember that the region is set. Setting it again for each line would
    // cost bytes, and setting it also moves the cursor.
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
    // Each pass uses another mark so that rows 2 and 24 really change, and it puts the cursor
    // first above and then below the text rows. Without a change in those rows nothing would be
    // drawn next to the margins.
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
    // Row 2 is the only row that changes, so the drawing ends right below the cursor's target on
    // row 1. With the region set, ESC[A would stop at the margin, and ESC M, which screen8 has as
    // cuu1, would scroll the text down.
    image.at(2, 10) = Cell{'*', TEXT};
    image.cursorVisible = true;
    image.cursorRow = 1;
    image.cursorColumn = 10;
    rig.show(image);
    EXPECT_EQ(rig.mismatch(image), "");
    EXPECT_EQ(rig.vt.cursor(), std::make_pair(1, 10));

    // The same at the lower margin: a line feed from row 24 would scroll the region instead of
    // reaching row 25.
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
  // Three ways to make blanks are covered: a full draw, a scroll by one row that brings in a new
  // line, and a jump of eight lines that shortens some rows.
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
    // The blank between the two words carries the blink attribute in the image itself, so the
    // renderer must drop blink for a blank even where the cell asks for it.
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
  // The window is 23 rows high, so a step of 23 leaves no line on both screens and a scroll has
  // nothing to reuse. Each row differs from its old self only after the fifth column.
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
    // Lengths run from 0 to 12, so empty rows occur too, and each letter is a, b or c. Rows
    // therefore often share a beginning or even a whole line by chance.
    line.resize(random() % 13);
    for (char& c : line) c = static_cast<char>('a' + random() % 3);
  }
  auto frame = [&](int top) {
    ScreenImage image;
    fillRow(image, 1, BAR);
    char counter[32];
    // The fixed width keeps the counter's length the same for each top, so smaller numbers
    // overwrite the digits of larger ones with blanks.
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
      // At either end of the file a key can leave top as it was, so unchanged frames come up among
      // the others. The generator runs on from terminal to terminal, and each gets its own series
      // of keys over the same lines.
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
      // Stops at the first bad frame, because each later one is drawn over it and would only
      // repeat the damage.
      ASSERT_EQ(rig.mismatch(image), "") << "press " << press << " to line " << top;
    }
  }
}

TEST(Renderer, RowsMovedUpAndDownInOneFrameShowAsTheyAre) {
  // Neighbouring rows swapped, runs moved by one either way, a bar moved into the text, the
  // text rows scrolled: each frame mixes rows that moved up with rows that moved down and
  // rows made anew.
  std::mt19937 random(5);
  // The number n decides all of a row: its colours, its start column and its text. Multiples of 5
  // are tested first, so 35 becomes a bar and not a blinking row. Number 62 starts in column 9
  // with 74 characters, and put cuts it at column 80.
  auto rowOf = [&](ScreenImage& image, int r, int n) {
    const uint8_t attribute = n % 5 == 0 ? BAR : n % 7 == 0 ? attributeOf(14, 4, true) : TEXT;
    fillRow(image, r, attribute);
    put(image, r, 1 + n % 9, fileLine(n), attribute);
  };
  // Index 0 stays unused so that an index is a screen row. The array is not reset for the next
  // terminal, whose first frame is whatever order the previous run ended with.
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
        // The range is 1 to 24, so that row r + 1 exists for the swap and for the runs that move.
        const int r = 1 + static_cast<int>(random() % (SCREEN_ROWS - 1));
        switch (random() % 6) {
          case 0:
            std::swap(content[r], content[r + 1]);
            break;
          case 4:  // the text rows move up one, as on Down
            std::rotate(std::begin(content) + 2, std::begin(content) + 3, std::begin(content) + 25);
            // The rotation brings the old row 2 round to row 24, where this number replaces it.
            // The bases 100, 300, 500, 700 and 900 lie 200 apart and step stays below 200, so rows
            // made by different kinds of move never share a number.
            content[24] = 700 + step;
            break;
          case 5:  // the text rows move down one, as on Up
            // Rotating about index 24 takes the last text row to index 2 and shifts the others
            // down by one; the row that came round is then replaced.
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
  // Steps by one and by two, down and up, make the renderer scroll or rewrite on a terminal wider
  // than the picture. Scrolled-in rows and erases to the end of the line reach the terminal's edge
  // at column 100.
  rig.show(viewerFrame(1));
  rig.show(viewerFrame(3));
  rig.show(viewerFrame(2));
  EXPECT_EQ(rig.mismatch(viewerFrame(2)), "");
  for (int r = 1; r <= 30; ++r) {
    for (int c = 81; c <= 100; ++c) {
      // An erase to the end of a row in the text's background would colour these columns, and the
      // comparison with the PC screen does not look past column 80.
      ASSERT_EQ(describeColour(rig.vt.cell(r, c).bg), "default") << "row " << r << " column " << c;
      ASSERT_EQ(rig.vt.glyph(r, c), U' ');
    }
  }
  // The rows below the PC screen must stay clear of its colours too.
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
  // The name with its leading blank takes 12 columns and the gap 53, so the counter starts in
  // column 66, where viewerFrame puts it.
  EXPECT_EQ(rig.vt.text(1), " WELCOME.TXT" + std::string(53, ' ') + "Top:1/500");
  EXPECT_FALSE(rig.vt.cursorVisible) << "the cursor on row 25 is out of sight";
  // Here row 24 is both the last text row and the last row of the terminal, so the move by one
  // line is tested at the very bottom.
  rig.show(viewerFrame(1));
  EXPECT_EQ(rig.mismatch(viewerFrame(1)), "");
}

// Leaving while the notice stands puts back what the console shows, as far as it fits:
// an error's message, or the blank screen after Esc, never the notice.
TEST(Renderer, LeavingATooSmallTerminalShowsTheScreenInsteadOfTheNotice) {
  Rig rig(xterm256(), {20, 60});
  ScreenImage error;
  // Light grey on black maps to the terminal's own colours, so the console's blanks are the
  // terminal's plain blanks.
  for (Cell& cell : error.cells) cell = Cell{' ', 0x07};
  put(error, 1, 1, "Error # 53 ", 0x07);
  put(error, 2, 1, std::string(70, 'x'), 0x07);
  put(error, 20, 1, std::string(80, 'y'), 0x07);
  error.cursorVisible = true;
  error.cursorRow = 6;
  error.cursorColumn = 1;
  rig.show(error);
  // TermSize holds rows first and the notice gives columns first, so {20, 60} reads as 60x20.
  ASSERT_EQ(rig.vt.text(1), "Needs 80x24, not 60x20");
  // While the terminal was too small, render sent only the notice. It must still have kept the
  // console's screen, because leaveBytes is given no image and has to draw it from there.
  rig.vt.feed(rig.renderer.leaveBytes());
  EXPECT_EQ(rig.vt.text(1), "Error # 53");
  EXPECT_EQ(rig.vt.text(2), std::string(60, 'x')) << "cut at the terminal's width";
  // Row 20 is the terminal's last row: the 80 characters are cut to 60, and the last of those is
  // left out as well.
  EXPECT_EQ(rig.vt.text(20), std::string(59, 'y')) << "the last cell is never written";
  EXPECT_EQ(rig.vt.text(3), "");
  EXPECT_EQ(rig.vt.cursor(), (std::pair{6, 1}));
  EXPECT_TRUE(rig.vt.cursorVisible);

  // A blank console sends no text that would cover the notice, so leaving has to clear it. The
  // test sets no cursor here and expects the image's initial place, row 1 and column 1.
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
  // The notice depends on the terminal's size alone, so a new frame at the same size changes
  // nothing on the screen.
  EXPECT_EQ(rig.show(viewerFrame(3)), "") << "the notice is not sent again";

  rig.vt.resize(25, 80);
  // The emulator and the renderer learn of the new size separately. With only one of them changed,
  // the bytes would be made for a screen of another shape.
  rig.size = {25, 80};
  const ScreenImage later = viewerFrame(3);
  rig.show(later);
  EXPECT_EQ(rig.mismatch(later), "");

  rig.vt.resize(24, 79);
  rig.size = {24, 79};
  rig.show(later);
  // At 79x24 only the width falls short, and one missing column is enough. The long wording has 67
  // characters, which fits 79 columns but not the 60 used above, where the short form appears.
  EXPECT_EQ(rig.vt.text(1), "Orlimbascope needs a terminal of at least 80x24; this one is 79x24.");
}

TEST(Renderer, AResizeOrALostScreenIsDrawnWhole) {
  Rig rig(xterm256());
  const ScreenImage image = viewerFrame(4);
  rig.show(image);
  rig.vt.feed("\x1b[2J\x1b[5;5Hjunk");  // someone else wrote on the terminal
  // The same image follows, and by the renderer's own record nothing has changed, so it would send
  // nothing. Dropping that record is what makes it draw the whole screen again.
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
  // A queued bell waits for the next frame and the renderer keeps count, so two calls before one
  // render must ring twice.
  rig.renderer.queueBell();
  rig.renderer.queueBell();
  rig.show(image);
  EXPECT_EQ(rig.vt.cursor(), std::make_pair(5, 10));
  EXPECT_TRUE(rig.vt.cursorVisible);
  EXPECT_EQ(rig.vt.bells, 2);

  image.cursorVisible = false;
  rig.show(image);
  EXPECT_FALSE(rig.vt.cursorVisible);
  // Still two: bells already sent must not go out again with the next frame.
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
  // The exact comparison also shows that a bell brings no cursor move or colour change with it.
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
  // Such a terminal wraps as soon as its last column is written, so a glyph in the bottom right
  // cell would push the whole screen up by one row.
  caps.eatNewline = false;
  Renderer renderer(caps, true);
  ScreenImage image = viewerFrame(0);
  std::string out;
  renderer.render(pcGrid(image, caps), {25, 80}, out);
  image.at(25, 80) = Cell{'X', TEXT};
  out.clear();
  renderer.render(pcGrid(image, caps), {25, 80}, out);
  // The corner is the only cell that differs between the two images, so leaving it alone means an
  // empty output.
  EXPECT_EQ(out, "");
  // With a row to spare below it, it is drawn.
  Renderer taller(caps, true);
  out.clear();
  // In a terminal of 26 rows the wrap after row 25 only takes the cursor to row 26, so the cell
  // can be written without a scroll.
  taller.render(pcGrid(image, caps), {26, 80}, out);
  EXPECT_NE(out.find('X'), std::string::npos);
}

}  // namespace
}  // namespace orlimba::host

namespace orlimba::host {
namespace {

// --- Grids: the Linux viewer's screen ----------------------------------------------------

TermCaps sixteen() {
  TermCaps c = xterm256();
  c.colors = 16;
  return c;
}
TermCaps truecolour() {
  TermCaps c = xterm256();
  c.rgb = true;
  return c;
}
// Scrolling by several rows at once (xterm's entry has it).
TermCaps withIndn(TermCaps caps) {
  caps.indn = "\x1b[%p1%dS";
  return caps;
}

// Three rows leave one text row between the two bars. Rig passes no minimum, and its renderers
// hold to 80x24.
constexpr TermSize GRID_MINIMUM{3, 20};

struct GridRig {
  GridRig(TermCaps c, TermSize s, bool u = true, bool alternateScreen = false,
          Sending sending = Sending::AsThePc)
      : caps(c),
        size(s),
        utf8(u),
        renderer(c, u, GRID_MINIMUM, sending),
        vt(s.rows, s.columns, alternateScreen) {}
  std::string show(const ScreenGrid& grid) {
    std::string out;
    renderer.render(grid, size, out);
    vt.feed(out);
    return out;
  }
  std::string mismatch(const ScreenGrid& grid) {
    const bool wrapsAtOnce = caps.autoMargins && !caps.eatNewline;
    return firstGridMismatch(vt, grid, caps, utf8,
                             wrapsAtOnce && grid.rows >= size.rows && grid.columns >= size.columns);
  }
  TermCaps caps;
  TermSize size;
  bool utf8;
  Renderer renderer;
  VtScreen vt;
};

// Any byte below 0x20 but ESC, DEL, or a C1 control encoded in UTF-8.
bool leaksAControl(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    // At the end of the string 0 stands in for the next byte, which lies outside the C1 range, so
    // a final 0xC2 is not counted as a control.
    const auto next = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0;
    if ((b < 0x20 && b != 0x1b) || b == 0x7f || (b == 0xc2 && next >= 0x80 && next < 0xa0))
      return true;
  }
  return false;
}

// Five combining marks on one character are sent with it, and the terminal keeps them all
// on that cell; the character after it stands in the next column.
TEST(GridRenderer, FiveMarksGoWithTheirCharacter) {
  GridRig rig(xterm256(), TermSize{5, 30});
  ScreenGrid grid;
  grid.resize(5, 30);
  grid.at(2, 3) = GridCell{U'e', {0x301, 0x308, 0x303, 0x323, 0x30A}, Style{}};
  grid.at(2, 4) = GridCell{U'x', {}, Style{}};
  rig.show(grid);
  EXPECT_EQ(rig.mismatch(grid), "");
  const VTermScreenCell cell = rig.vt.cell(2, 3);
  EXPECT_EQ(cell.chars[5], 0x30Au);
  EXPECT_EQ(rig.vt.glyph(2, 4), U'x');
}

// On a terminal that joins grapheme clusters a cluster is sent whole, in the columns the grid
// gives it: a flag's two regional indicators, then the next cell's character straight after,
// for the terminal moved on by two. Elsewhere each takes its own column, and a part that is
// not a combining mark is not sent.
TEST(GridRenderer, AClusterIsSentWholeWhereTheTerminalJoinsThem) {
  ScreenGrid grid;
  grid.resize(5, 30);
  grid.at(2, 1) = GridCell{0x1F1E9, {0x1F1EA}, Style{}};
  grid.at(2, 2) = GridCell{0, {}, Style{}};
  grid.at(2, 3) = GridCell{U'x', {}, Style{}};
  std::string flag;
  text::appendUtf8(flag, 0x1F1E9);
  const std::string second = "\xF0\x9F\x87\xAA";
  for (const bool clusters : {true, false}) {
    SCOPED_TRACE(clusters ? "joined" : "by code point");
    Renderer renderer(xterm256(), true, GRID_MINIMUM, Sending::Fewest);
    renderer.joinClusters(clusters);
    std::string out;
    renderer.render(grid, TermSize{5, 30}, out);
    EXPECT_NE(out.find(clusters ? flag + second + "x" : flag + " x"), std::string::npos);
    EXPECT_EQ(out.find(second) != std::string::npos, clusters);
  }
}

TEST(GridRenderer, EachKindOfCellShowsAsTheTerminalCan) {
  struct Case {
    const char* name;
    TermCaps caps;
    bool utf8;
    std::vector<GridCell> cells;  // from column 1 of row 2; the checked cell is the first
    int column;                   // where they start
    char32_t ch;                  // shown there
    char32_t mark;
    int width;
    int32_t fg, bg;
    bool bold, underline, reverse;
  };
  auto plain = [](char32_t ch) { return GridCell{ch, {}, Style{}}; };
  auto styled = [](char32_t ch, Style s) { return GridCell{ch, {}, s}; };
  auto marked = [](char32_t ch, char32_t mark) { return GridCell{ch, {mark, 0}, Style{}}; };
  // In the 256-colour palette 196 is 16 + 36 * 5, pure red. The table expects it as 9 with 16
  // colours and as 1 with bold where there are only 8.
  const Style red256{Colour::indexed(196), Colour{}};
  // Chosen to show the way down to the palette. (1, 2, 3) goes to 16, the cube's black, and (250,
  // 128, 0) to 16 + 36 * 5 + 6 * 2 = 208, which is (255, 135, 0). With 16 colours the pair becomes
  // 0 and 3.
  const Style rgb{Colour::rgb(1, 2, 3), Colour::rgb(250, 128, 0)};
  // On 8 colours bold can brighten only the foreground, so 9 becomes 1 with bold while the
  // background 12 falls back to its base 4.
  Style brightRed{Colour::indexed(9), Colour::indexed(12)};
  Style underlined{Colour::indexed(196), Colour::indexed(4)};
  underlined.underline = true;
  Style reversed{Colour::indexed(2), Colour{}};
  reversed.reverse = true;
  reversed.bold = true;
  const Case cases[] = {
      {"UTF-8 as itself", escapesOnly(), true, {plain(U'ö')}, 1, U'ö', 0, 1, -1, -1, 0, 0, 0},
      {"ASCII: a PC character's stand-in",
       escapesOnly(),
       false,
       {plain(U'ö')},
       1,
       U'o',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"ASCII: one stand-in for the rest",
       escapesOnly(),
       false,
       {plain(U'€')},
       1,
       U'?',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"ESC as its PC picture", escapesOnly(), true, {plain(0x1b)}, 1, U'←', 0, 1, -1, -1, 0, 0, 0},
      {"ESC in ASCII", escapesOnly(), false, {plain(0x1b)}, 1, U'<', 0, 1, -1, -1, 0, 0, 0},
      {"DEL", escapesOnly(), true, {plain(0x7f)}, 1, U'⌂', 0, 1, -1, -1, 0, 0, 0},
      {"C1 CSI", escapesOnly(), true, {plain(0x9b)}, 1, U'\uFFFD', 0, 1, -1, -1, 0, 0, 0},
      {"a surrogate", escapesOnly(), true, {plain(0xd800)}, 1, U'\uFFFD', 0, 1, -1, -1, 0, 0, 0},
      {"past Unicode", escapesOnly(), true, {plain(0x110000)}, 1, U'\uFFFD', 0, 1, -1, -1, 0, 0, 0},
      {"a wide character",
       escapesOnly(),
       true,
       {plain(U'あ'), plain(0)},
       1,
       U'あ',
       0,
       2,
       -1,
       -1,
       0,
       0,
       0},
      {"a wide character over the edge",
       escapesOnly(),
       true,
       {plain(U'あ'), plain(0)},
       20,
       U' ',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"a right half with no left half",
       escapesOnly(),
       true,
       {plain(0)},
       5,
       U' ',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"a wide character in ASCII",
       escapesOnly(),
       false,
       {plain(U'あ'), plain(0)},
       1,
       U'?',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"a combining mark after its base",
       escapesOnly(),
       true,
       {marked(U'e', 0x301)},
       1,
       U'e',
       0x301,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"a mark that takes a column is dropped",
       escapesOnly(),
       true,
       {marked(U'e', U'x')},
       1,
       U'e',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"a control as a mark is dropped",
       escapesOnly(),
       true,
       {marked(U'e', 0x9b)},
       1,
       U'e',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"marks in ASCII are dropped",
       escapesOnly(),
       false,
       {marked(U'e', 0x301)},
       1,
       U'e',
       0,
       1,
       -1,
       -1,
       0,
       0,
       0},
      {"256 colours", escapesOnly(), true, {styled('x', red256)}, 1, 'x', 0, 1, 196, -1, 0, 0, 0},
      {"256 down to 16", sixteen(), true, {styled('x', red256)}, 1, 'x', 0, 1, 9, -1, 0, 0, 0},
      {"256 down to 8: bold", screen8(), true, {styled('x', red256)}, 1, 'x', 0, 1, 1, -1, 1, 0, 0},
      {"bright on 8: bold, a bright background its base",
       screen8(),
       true,
       {styled('x', brightRed)},
       1,
       'x',
       0,
       1,
       1,
       4,
       1,
       0,
       0},
      {"RGB where the terminal takes it",
       truecolour(),
       true,
       {styled('x', rgb)},
       1,
       'x',
       0,
       1,
       rgbColour(1, 2, 3),
       rgbColour(250, 128, 0),
       0,
       0,
       0},
      {"RGB down to 256", escapesOnly(), true, {styled('x', rgb)}, 1, 'x', 0, 1, 16, 208, 0, 0, 0},
      {"RGB down to 16", sixteen(), true, {styled('x', rgb)}, 1, 'x', 0, 1, 0, 3, 0, 0, 0},
      {"no colours: underline stays",
       mono(),
       true,
       {styled('x', underlined)},
       1,
       'x',
       0,
       1,
       -1,
       -1,
       0,
       1,
       0},
      {"no colours: reverse and bold stay",
       mono(),
       true,
       {styled('x', reversed)},
       1,
       'x',
       0,
       1,
       -1,
       -1,
       1,
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridRig rig(c.caps, {3, 20}, c.utf8);
    ScreenGrid grid;
    // Exactly the minimum size, so the grid is drawn; one row or column fewer would bring up the
    // notice.
    grid.resize(3, 20);
    // Cells past column 20 are dropped. For the wide character placed in column 20 this leaves the
    // left half alone, and a blank is expected there.
    for (size_t i = 0; i < c.cells.size() && c.column + static_cast<int>(i) <= 20; ++i)
      grid.at(2, c.column + static_cast<int>(i)) = c.cells[i];
    const std::string out = rig.show(grid);
    if (c.caps.cr.empty()) {
      EXPECT_FALSE(leaksAControl(out));
    }
    const VTermScreenCell got = rig.vt.cell(2, c.column);
    EXPECT_EQ(VtScreen::glyphOf(got), c.ch);
    // libvterm keeps the base character in chars[0] and combining marks after it, so this reads
    // the first mark, or 0 where none was sent.
    EXPECT_EQ(static_cast<char32_t>(got.chars[1]), c.mark);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(colourValue(got.fg), c.fg);
    EXPECT_EQ(colourValue(got.bg), c.bg);
    EXPECT_EQ(bool(got.attrs.bold), c.bold);
    EXPECT_EQ(bool(got.attrs.underline), c.underline);
    EXPECT_EQ(bool(got.attrs.reverse), c.reverse);
    EXPECT_EQ(rig.mismatch(grid), "");
  }
}

// Random rows of wide characters, marks, controls and colours, each frame over the last:
// every cell a wide character covers or gives up, every mark and every colour must show.
TEST(GridRenderer, FramesOfWideCharactersMarksAndColoursShowExactly) {
  std::mt19937 random(17);
  // The first three entries must stay narrow and printable, because the single cells placed
  // further down are drawn from them. Controls, a surrogate and wide characters follow, so that
  // replaced characters mix with ordinary ones.
  const char32_t characters[] = {U'a',   U'b', U' ',  U'ö',  U'€', 0x1b, 0x9b,
                                 0xd800, U'─', U'あ', U'漢', U'😀', U'e', 0x7f};
  const Style styles[] = {Style{},
                          Style{Colour::indexed(4), Colour::indexed(6)},
                          Style{Colour::indexed(200), Colour{}},
                          Style{Colour::rgb(10, 200, 30), Colour::rgb(90, 0, 0)},
                          Style{Colour{}, Colour::indexed(1), true, true, false, false},
                          Style{Colour::indexed(11), Colour{}, false, false, true, true}};
  auto randomRow = [&](ScreenGrid& grid, int row) {
    for (int c = 1; c <= grid.columns; ++c) {
      const char32_t ch = characters[random() % std::size(characters)];
      GridCell cell{ch, {}, styles[random() % std::size(styles)]};
      // Not in the last column: libvterm's trap (vt_replay.h).
      if (ch == U'e' && c < grid.columns && random() % 2)
        cell.marks = {0x301, random() % 2 ? 0x323u : 0u};
      grid.at(row, c) = cell;
      // This list has to name the wide entries of characters. One added there but not here would
      // be given no right half.
      const bool wide = ch == U'あ' || ch == U'漢' || ch == U'😀';
      // The right half is a cell with character 0 in the same style, and stepping c keeps the loop
      // from overwriting it. A wide character in the last column gets none and must come out as a
      // blank.
      if (wide && c < grid.columns) grid.at(row, ++c) = GridCell{0, {}, cell.style};
    }
  };
  for (const TermCaps& caps : {xterm256(), truecolour(), screen8(), mono(), escapesOnly()}) {
    for (bool utf8 : {true, false}) {
      SCOPED_TRACE(std::to_string(caps.colors) + (utf8 ? " UTF-8" : " ASCII"));
      GridRig rig(caps, {6, 23}, utf8);
      ScreenGrid grid;
      grid.resize(6, 23);
      for (int frame = 0; frame < 150; ++frame) {
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
          randomRow(grid, 1 + static_cast<int>(random() % 6));
        // Now and then one cell alone, so that halves of wide characters get broken.
        const int r = 1 + static_cast<int>(random() % 6), c = 1 + static_cast<int>(random() % 23);
        // The cell may have been either half of a wide character, whose other half then stands
        // alone and must be drawn as a blank. The cursor goes to this cell too, so it stands on a
        // narrow character.
        grid.at(r, c) = GridCell{characters[random() % 3], {}, Style{}};
        grid.cursorVisible = random() % 2;
        grid.cursorRow = r;
        grid.cursorColumn = c;
        const std::string out = rig.show(grid);
        ASSERT_FALSE(caps.cr.empty() && leaksAControl(out)) << "frame " << frame;
        ASSERT_EQ(rig.mismatch(grid), "") << "frame " << frame;
        // While the cursor is hidden the renderer may leave it anywhere, so its place is checked
        // only when it shows.
        if (grid.cursorVisible) {
          ASSERT_EQ(rig.vt.cursor(), std::make_pair(r, c)) << "frame " << frame;
        }
      }
    }
  }
}

// The Linux viewer's window: bars on the first and last rows, text rows between them.
ScreenGrid pagerGrid(int rows, int columns, int top) {
  ScreenGrid grid;
  grid.resize(rows, columns);
  const Style bar = pcColours(attributeOf(1, 3, false));
  const Style text = pcColours(attributeOf(11, 1, false));
  for (int c = 1; c <= columns; ++c) {
    // One letter in column 2 stands for the text of each bar. Neither bar depends on top, so
    // between two windows of one size only the text rows differ.
    grid.at(1, c) = GridCell{c == 2 ? U'T' : U' ', {}, bar};
    grid.at(rows, c) = GridCell{c == 2 ? U'q' : U' ', {}, bar};
  }
  for (int r = 2; r < rows; ++r) {
    const std::string line = fileLine(top + r - 2);
    for (int c = 1; c <= columns; ++c)
      grid.at(r, c) = GridCell{
          c <= static_cast<int>(line.size()) ? char32_t(line[static_cast<size_t>(c - 1)]) : U' ',
          {},
          text};
  }
  return grid;
}

TEST(GridRenderer, TheTextRowsOfAWindowOfAnySizeScrollByOneRow) {
  for (const TermSize size : {TermSize{40, 120}, TermSize{5, 30}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    GridRig rig(xterm256(), size);
    rig.show(pagerGrid(size.rows, size.columns, 0));
    ASSERT_EQ(rig.mismatch(pagerGrid(size.rows, size.columns, 0)), "");
    // The region leaves out the first and last rows: for 40 rows it is ESC[2;39r and for 5 rows
    // ESC[2;4r.
    const std::string region = "\x1b[2;" + std::to_string(size.rows - 1) + "r";
    const std::string down = rig.show(pagerGrid(size.rows, size.columns, 1));
    EXPECT_NE(down.find(region), std::string::npos);
    // The limit grows with the width: 280 bytes at 120 columns and 100 at 30. That leaves room for
    // one new row and the moves around it.
    EXPECT_LT(down.size(), 40u + static_cast<size_t>(size.columns) * 2) << "one row, not all";
    EXPECT_EQ(rig.mismatch(pagerGrid(size.rows, size.columns, 1)), "");
    const std::string up = rig.show(pagerGrid(size.rows, size.columns, 0));
    EXPECT_NE(up.find("\x1bM"), std::string::npos);
    EXPECT_EQ(rig.mismatch(pagerGrid(size.rows, size.columns, 0)), "");
  }
}

// The Linux viewer's window over lines of random letters, as the bench pages through them:
// from one page to the next hardly a cell stays.
ScreenGrid letterGrid(int rows, int columns, int top) {
  ScreenGrid grid = pagerGrid(rows, columns, 0);
  const Style text = pcColours(attributeOf(11, 1, false));
  for (int r = 2; r < rows; ++r) {
    std::mt19937 random(static_cast<uint32_t>(top + r));
    const int length = 10 + static_cast<int>(random() % 5);
    for (int c = 1; c <= columns; ++c)
      grid.at(r, c) = GridCell{c <= length ? char32_t('a' + random() % 26) : U' ', {}, text};
  }
  grid.at(1, 9) = GridCell{char32_t('0' + top % 10), {}, grid.at(1, 9).style};
  return grid;
}

// Pages, jumps and single rows, each frame sent both ways: the Linux viewer's never costs
// more than the PC's way, and the terminal shows every frame exactly. Where erasing keeps
// the window's colour, a new page is erased and only its text written.
TEST(GridRenderer, TheLinuxViewersFramesCostNoMoreThanThePcsAndShowExactly) {
  struct Case {
    const char* name;
    TermCaps caps;
    TermSize size;
    bool erases;  // the window is erased for a new page
  };
  TermCaps wrapsAtOnce = withIndn(xterm256());
  wrapsAtOnce.eatNewline = false;
  const Case cases[] = {
      {"xterm, 80x25", withIndn(xterm256()), {25, 80}, true},
      {"xterm, 200x60", withIndn(xterm256()), {60, 200}, true},
      {"no scrolling by rows", xterm256(), {25, 80}, false},
      {"no erasing in colour", withIndn(screen8()), {25, 80}, false},
      {"escape sequences only", withIndn(escapesOnly()), {25, 80}, true},
      {"wraps at once: no region", wrapsAtOnce, {25, 80}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridRig pc(c.caps, c.size);
    GridRig fewest(c.caps, c.size, true, false, Sending::Fewest);
    const int page = c.size.rows - 2;
    // The window's first line, and whether the frame shows a new page (the first one too).
    const std::pair<int, bool> tops[] = {
        {0, true},         {page, true}, {2 * page, true},   {2 * page + 1, false},
        {2 * page, false}, {900, true},  {900 - page, true}, {0, true},
        {1, false},        {0, false}};
    for (const auto& [top, newPage] : tops) {
      SCOPED_TRACE("top " + std::to_string(top));
      const ScreenGrid grid = letterGrid(c.size.rows, c.size.columns, top);
      const std::string theirs = pc.show(grid);
      const std::string mine = fewest.show(grid);
      ASSERT_EQ(fewest.mismatch(grid), "");
      ASSERT_EQ(pc.mismatch(grid), "");
      EXPECT_LE(mine.size(), theirs.size());
      const std::string erase = "\x1b[" + std::to_string(page) + "S";
      EXPECT_EQ(mine.find(erase) != std::string::npos, newPage && c.erases) << mine;
      if (newPage && c.erases) {
        EXPECT_LT(mine.size(), theirs.size());
      }
    }
  }
}

// A changed cell is reached by writing the unchanged ones before it again where that is
// cheaper than the move, and only where they show right under the current looks.
TEST(GridRenderer, UnchangedCellsAreWrittenAgainWhereThatIsCheaperThanAMove) {
  const Style text = pcColours(attributeOf(11, 1, false));
  const Style other = pcColours(attributeOf(14, 4, false));
  struct Case {
    const char* name;
    std::string before, after;
    bool otherLooks;  // the cells between the changes in another look
    const char* sent;
    const char* notSent;
  };
  const Case cases[] = {
      {"two cells between changes", "abcdef", "xbcyef", false, "xbcy", "\x1b[2C"},
      {"the first cells of the next row", "abcdef", "abydef", false, "\r\naby", "\x1b[3;3H"},
      {"a long run is moved over", "abcdefghijkl", "xbcdefghijky", false, "\x1b[10C", "xbcd"},
      {"cells in another look are moved over", "abcdef", "xbcyef", true, "\x1b[2C", "xbcy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridRig rig(xterm256(), {5, 30}, true, false, Sending::Fewest);
    auto grid = [&](const std::string& row3) {
      ScreenGrid g = pagerGrid(5, 30, 0);
      for (size_t i = 0; i < row3.size(); ++i) {
        const bool between = c.otherLooks && i >= 1 && i <= 2;
        g.at(3, static_cast<int>(i) + 1) = GridCell{char32_t(row3[i]), {}, between ? other : text};
      }
      g.at(2, 5) = GridCell{U'!', {}, text};  // leaves the cursor on the row above
      return g;
    };
    rig.show(grid(c.before));
    ScreenGrid next = grid(c.after);
    next.at(2, 6) = GridCell{U'?', {}, text};
    const std::string out = rig.show(next);
    EXPECT_NE(out.find(c.sent), std::string::npos) << out;
    EXPECT_EQ(out.find(c.notSent), std::string::npos) << out;
    EXPECT_EQ(rig.mismatch(next), "");
  }
}

TEST(GridRenderer, BelowItsMinimumTheNoticeStandsUntilTheGridFits) {
  GridRig rig(xterm256(), {2, 30});
  rig.show(pagerGrid(2, 30, 0));
  EXPECT_EQ(rig.vt.text(1), "Needs 20x3, not 30x2");
  rig.vt.resize(3, 30);
  rig.size = {3, 30};
  rig.show(pagerGrid(3, 30, 0));
  EXPECT_EQ(rig.mismatch(pagerGrid(3, 30, 0)), "");
  // The size is 10 rows by 2 columns, so height alone does not help. The whole second text would
  // be "Needs 20x3, not 19x3", 20 characters, of which 19 fit.
  EXPECT_EQ(sizeNotice({10, 2}, GRID_MINIMUM), "Ne") << "cut at the width";
  EXPECT_EQ(sizeNotice({3, 19}, GRID_MINIMUM), "Needs 20x3, not 19x");
}

TEST(GridRenderer, AGridNotOfTheTerminalsSizeIsDrawnAsFarAsItFits) {
  GridRig rig(xterm256(), {10, 40});
  const ScreenGrid big = pagerGrid(12, 50, 3);  // made for the size before a resize
  rig.show(big);
  // Only the top left 10 rows by 40 columns of the 12x50 grid can show, so its lower bar stays out
  // of sight.
  EXPECT_EQ(rig.mismatch(big), "");
  const ScreenGrid small = pagerGrid(6, 30, 3);
  rig.show(small);
  EXPECT_EQ(rig.mismatch(small), "");
  // The smaller grid leaves a margin that the larger one had coloured: columns 31 to 40 beside its
  // 6 rows and whole rows below them. All of it must go back to the terminal's own background.
  for (int r = 1; r <= 10; ++r)
    for (int c = r > 6 ? 1 : 31; c <= 40; ++c)
      ASSERT_EQ(describeColour(rig.vt.cell(r, c).bg), "default") << r << "," << c;
}

// A window larger than any terminal gets a bounded grid and a row under it for the note;
// one no larger is the grid itself.
TEST(GridRenderer, AWindowBeyondTheBoundGetsABoundedGridAndANote) {
  const struct {
    TermSize window, grid;
  } cases[] = {
      {{25, 80}, {25, 80}},
      {MAX_GRID_SIZE, MAX_GRID_SIZE},
      {{10000, 10000}, MAX_GRID_SIZE},
      {{MAX_GRID_SIZE.rows + 1, 80}, {MAX_GRID_SIZE.rows, 80}},
      {{100, 20000}, {99, MAX_GRID_SIZE.columns}},  // the note's row taken from the window
      {{3, 20000}, {3, MAX_GRID_SIZE.columns}},     // no row to spare: no note
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.columns) + "x" + std::to_string(c.window.rows));
    EXPECT_EQ(gridSizeFor(c.window), c.grid);
    EXPECT_EQ(boundedNote(c.window, c.grid).empty(), c.window == c.grid);
  }
  EXPECT_EQ(boundedNote({10000, 10000}, MAX_GRID_SIZE),
            "Orlimbascope shows at most 1000x400 of this 10000x10000 window.");
}

// The note stands under the grid through every frame: a row's scroll, a page's erase, an
// unchanged frame, which sends it no more; without a note the row is the terminal's again.
TEST(GridRenderer, ANoteUnderTheGridStandsThroughEveryFrame) {
  GridRig rig(withIndn(xterm256()), {12, 60}, true, false, Sending::Fewest);
  rig.renderer.setNote("the note");
  for (int top : {0, 1, 9, 30}) {
    SCOPED_TRACE(top);
    rig.show(pagerGrid(8, 40, top));
    EXPECT_EQ(rig.mismatch(pagerGrid(8, 40, top)), "");
    EXPECT_EQ(rig.vt.text(9), "the note");
  }
  EXPECT_EQ(rig.show(pagerGrid(8, 40, 30)).find("the note"), std::string::npos);
  rig.renderer.setNote("");
  rig.show(pagerGrid(8, 40, 30));
  EXPECT_EQ(rig.vt.text(9), "");
  EXPECT_EQ(rig.mismatch(pagerGrid(8, 40, 30)), "");
}

// --- Frames that say what changed ---------------------------------------------------------

// Scrolling by several rows at once, up and down.
TermCaps withIndnAndRin(TermCaps caps) {
  caps = withIndn(caps);
  caps.rin = "\x1b[%p1%dT";
  return caps;
}

// Paints next over grid as a painter that marks does: the block moved first (noted), then
// each row marked that differs from what the move left there.
void paintMarked(ScreenGrid& grid, const ScreenGrid& next, ScreenGrid::Scroll moved = {}) {
  const ScreenGrid was = grid;
  grid.beginFrame();
  if (moved.by != 0) grid.noteScroll(moved.top, moved.bottom, moved.by);
  for (int r = 1; r <= grid.rows; ++r) {
    const bool inBlock = moved.by != 0 && r >= moved.top && r <= moved.bottom;
    const int from = inBlock ? r + moved.by : r;
    if (inBlock && (from < moved.top || from > moved.bottom)) continue;  // marked by the move
    for (int c = 1; c <= grid.columns; ++c)
      if (!(next.at(r, c) == was.at(from, c))) {
        grid.markRow(r);
        break;
      }
  }
  for (int r = 1; r <= grid.rows; ++r)
    for (int c = 1; c <= grid.columns; ++c) grid.at(r, c) = next.at(r, c);
  grid.cursorRow = next.cursorRow;
  grid.cursorColumn = next.cursorColumn;
  grid.cursorVisible = next.cursorVisible;
}

// The keys of a session over the pager's window, each with the block it moves. Each frame is
// drawn from a marked grid and from a grid that says nothing (every row compared): the
// terminal shows both exactly, and the marked one costs no more.
TEST(MarkedFrames, ShowExactlyAndCostNoMoreThanComparingEveryRow) {
  struct Case {
    const char* name;
    TermCaps caps;
    TermSize size;
  };
  TermCaps wrapsAtOnce = withIndn(xterm256());
  wrapsAtOnce.eatNewline = false;
  TermCaps noRegion = xterm256();
  noRegion.csr.clear();
  const Case cases[] = {
      {"xterm, 80x25", withIndnAndRin(xterm256()), {25, 80}},
      {"xterm, 200x60", withIndnAndRin(xterm256()), {60, 200}},
      {"single steps only", xterm256(), {25, 80}},
      {"no erasing in colour", withIndn(screen8()), {25, 80}},
      {"escape sequences only", withIndnAndRin(escapesOnly()), {25, 80}},
      {"wraps at once", wrapsAtOnce, {25, 80}},
      {"no scroll region", noRegion, {25, 80}},
      {"a taller terminal", withIndnAndRin(xterm256()), {30, 80}},
  };
  struct Key {
    int top;       // the window's first line after it
    bool moves;    // the painter notes the window's move
    int barDigit;  // what the top bar shows
  };
  const Key keys[] = {{0, false, 0}, {1, true, 1},   {2, true, 2},  {1, true, 3},
                      {6, true, 4},  {3, true, 5},   {26, true, 6}, {49, false, 7},
                      {48, true, 8}, {48, false, 9}, {0, false, 0}, {5, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = std::min(c.size.rows, 25 + 35 * (c.size.rows == 60));
    GridRig marked(c.caps, c.size, true, false, Sending::Fewest);
    GridRig whole(c.caps, c.size, true, false, Sending::Fewest);
    ScreenGrid grid;
    int top = 0;
    for (const Key& key : keys) {
      SCOPED_TRACE("top " + std::to_string(key.top));
      ScreenGrid next = pagerGrid(rows, c.size.columns, key.top);
      next.at(1, 9).ch = char32_t('0' + key.barDigit);
      ScreenGrid::Scroll moved;
      if (key.moves && std::abs(key.top - top) < rows - 2) moved = {2, rows - 1, key.top - top};
      if (grid.rows == 0) grid = next;
      paintMarked(grid, next, moved);
      const std::string mine = marked.show(grid);
      const std::string theirs = whole.show(next);
      ASSERT_EQ(marked.mismatch(next), "");
      ASSERT_EQ(whole.mismatch(next), "");
      EXPECT_LE(mine.size(), theirs.size()) << mine;
      top = key.top;
    }
  }
}

TEST(MarkedFrames, RowsScrolledInAfterTheBarsComeInTheTextsBackground) {
  // The bar changed first leaves its colours set; the rows the scroll uncovers are not to
  // come in them, or each would need erasing again.
  for (const int by : {3, -3}) {
    SCOPED_TRACE("by " + std::to_string(by));
    GridRig rig(withIndnAndRin(xterm256()), {25, 80}, true, false, Sending::Fewest);
    ScreenGrid grid = pagerGrid(25, 80, 10);
    rig.show(grid);
    ScreenGrid bar = grid;
    bar.at(1, 9).ch = U'5';
    paintMarked(grid, bar);
    rig.show(grid);
    ScreenGrid next = pagerGrid(25, 80, 10 + by);
    next.at(1, 9).ch = U'7';
    paintMarked(grid, next, {2, 24, by});
    const std::string frame = rig.show(grid);
    EXPECT_EQ(rig.mismatch(next), "");
    EXPECT_EQ(frame.find("\033[K"), std::string::npos) << frame;
  }
}

TEST(MarkedFrames, ANotedMoveOfTheWindowScrollsTheTerminalByThatMany) {
  struct Case {
    const char* name;
    TermCaps caps;
    int by;
    const char* sent;
  };
  const Case cases[] = {
      {"up one: a line feed", withIndnAndRin(xterm256()), 1, "\r\nLine 33"},
      {"up five at once", withIndnAndRin(xterm256()), 5, "\x1b[5S"},
      {"up three by steps", xterm256(), 3, "\n\n\n"},
      {"down one: a reverse index", withIndnAndRin(xterm256()), -1, "\x1bM"},
      {"down four at once", withIndnAndRin(xterm256()), -4, "\x1b[4T"},
      {"down four by steps", xterm256(), -4, "\x1bM\x1bM\x1bM\x1bM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridRig rig(c.caps, {25, 80}, true, false, Sending::Fewest);
    ScreenGrid grid = pagerGrid(25, 80, 10);
    rig.show(grid);
    const ScreenGrid next = pagerGrid(25, 80, 10 + c.by);
    paintMarked(grid, next, {2, 24, c.by});
    const std::string out = rig.show(grid);
    EXPECT_NE(out.find(c.sent), std::string::npos) << testing::PrintToString(out);
    EXPECT_EQ(rig.mismatch(next), "");
    // The rows the move kept are not written again: the new ones and little else.
    EXPECT_LT(out.size(), 60u * static_cast<size_t>(std::abs(c.by)) + 40u) << out;
  }
}

TEST(MarkedFrames, AMovedBlockThatIsNotTheWindowIsComparedInPlace) {
  GridRig rig(withIndnAndRin(xterm256()), {25, 80}, true, false, Sending::Fewest);
  ScreenGrid grid = pagerGrid(25, 80, 0);
  rig.show(grid);
  // Rows 5 to 9 show the lines of rows 7 to 11; the rest stays.
  ScreenGrid next = grid;
  for (int r = 5; r <= 9; ++r)
    for (int c = 1; c <= 80; ++c) next.at(r, c) = grid.at(r + 2, c);
  for (int c = 1; c <= 80; ++c) next.at(8, c).ch = next.at(9, c).ch = U'z';
  paintMarked(grid, next, {5, 9, 2});
  const std::string out = rig.show(grid);
  EXPECT_EQ(out.find("r\x1b"), std::string::npos) << "no scroll region: " << out;
  EXPECT_EQ(out.find("\x1b[5;6H"), 0u) << "no scroll region: " << out;
  EXPECT_EQ(rig.mismatch(next), "");
}

// A painter's marks hold only for the frame after the one the renderer drew; a row changed
// without its mark shows that they are trusted there, and only there.
TEST(MarkedFrames, MarksAreTrustedOnlyAfterTheFrameTheyFollow) {
  struct Case {
    const char* name;
    bool trusted;
    // Between the frame drawn and the frame with the unmarked change.
    void (*between)(GridRig& rig, ScreenGrid& grid);
  };
  const Case cases[] = {
      {"the next frame", true, [](GridRig&, ScreenGrid&) {}},
      {"a frame not drawn", false,
       [](GridRig&, ScreenGrid& grid) {
         grid.beginFrame();
         grid.at(6, 1).ch = U'#';
         grid.markRow(6);
       }},
      {"the terminal written by someone else", false,
       [](GridRig& rig, ScreenGrid&) {
         rig.vt.feed("\x1b[2J");
         rig.renderer.invalidate();
       }},
      {"a new size", false,
       [](GridRig& rig, ScreenGrid&) {
         rig.size = {25, 90};
         rig.vt.resize(25, 90);
       }},
      {"the notice in between", false,
       [](GridRig& rig, ScreenGrid& grid) {
         std::string out;
         rig.renderer.render(grid, {2, 80}, out);
         rig.vt.feed(out);
       }},
      {"a frame drawn again", true, [](GridRig& rig, ScreenGrid& grid) { rig.show(grid); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridRig rig(withIndnAndRin(xterm256()), {25, 80}, true, false, Sending::Fewest);
    ScreenGrid grid = pagerGrid(25, 80, 0);
    grid.beginFrame();
    rig.show(grid);
    c.between(rig, grid);
    grid.beginFrame();
    grid.at(3, 1).ch = U'!';  // not marked
    grid.at(4, 1).ch = U'?';
    grid.markRow(4);
    rig.show(grid);
    EXPECT_EQ(rig.vt.glyph(4, 1), U'?');
    EXPECT_EQ(rig.vt.glyph(3, 1), c.trusted ? U'L' : U'!');
    if (!c.trusted) {
      EXPECT_EQ(rig.mismatch(grid), "");
    }
  }
}

TEST(MarkedFrames, AFrameDrawnAgainDoesNotMoveItsBlockAgain) {
  GridRig rig(withIndnAndRin(xterm256()), {25, 80}, true, false, Sending::Fewest);
  ScreenGrid grid = pagerGrid(25, 80, 0);
  rig.show(grid);
  paintMarked(grid, pagerGrid(25, 80, 2), {2, 24, 2});
  rig.show(grid);
  rig.show(grid);
  EXPECT_EQ(rig.mismatch(pagerGrid(25, 80, 2)), "");
}

TEST(MarkedFrames, AnotherGridIsDrawnWhole) {
  GridRig rig(xterm256(), {25, 80});
  ScreenGrid first = pagerGrid(25, 80, 0);
  first.beginFrame();
  rig.show(first);
  ScreenGrid second = first;  // the same frame number, another grid
  second.beginFrame();
  second.at(3, 1).ch = U'!';
  rig.show(second);
  EXPECT_EQ(rig.mismatch(second), "");
}

// --- Entering and leaving the Linux viewer's screen ---------------------------------------

TEST(GridDisplayBytes, LeavingUndoesWhatEnteringTurnedOn) {
  TermCaps caps = xterm256();
  caps.smcup = "\x1b[?1049h";
  caps.rmcup = "\x1b[?1049l";
  struct Case {
    bool mouse;
    std::vector<std::string> on, off;
  };
  const Case cases[] = {
      {false, {"\x1b[?1049h", "\x1b[?1007h"}, {"\x1b[?1007l", "\x1b[?1049l"}},
      {true,
       {"\x1b[?1049h", "\x1b[?1007h", "\x1b[?1000h", "\x1b[?1006h"},
       {"\x1b[?1007l", "\x1b[?1049l", "\x1b[?1000l", "\x1b[?1006l"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouse ? "mouse" : "no mouse");
    const std::string enter = HostGridDisplay::enterBytes(caps, c.mouse);
    const std::string leave = HostGridDisplay::leaveBytes(caps, c.mouse, 25);
    for (const std::string& s : c.on) EXPECT_NE(enter.find(s), std::string::npos) << s;
    for (const std::string& s : c.off) EXPECT_NE(leave.find(s), std::string::npos) << s;
    // Looking for the sequence in both cases also proves its absence: a run without the mouse must
    // neither turn reporting on nor send the matching off.
    EXPECT_EQ(enter.find("\x1b[?1000h") != std::string::npos, c.mouse);
    EXPECT_EQ(leave.find("\x1b[?1000l") != std::string::npos, c.mouse);
    EXPECT_NE(leave.find(caps.sgr0), std::string::npos);
    EXPECT_NE(leave.find(caps.cnorm), std::string::npos);
    // If the region's reset were missing, find would give npos, which is less than nothing, and
    // the check would fail. The other sequence is known to be there from the loop above.
    EXPECT_LT(leave.find("\x1b[1;25r"), leave.find("\x1b[?1049l")) << "the region, then back";
  }
}

TEST(GridDisplayBytes, TheShellsScreenComesBackOrTheScreenIsCleared) {
  TermCaps withAlternate = xterm256();
  withAlternate.smcup = "\x1b[?1049h";
  withAlternate.rmcup = "\x1b[?1049l";
  for (const TermCaps& caps : {withAlternate, xterm256()}) {
    const bool alternate = !caps.smcup.empty();
    SCOPED_TRACE(alternate ? "smcup" : "no smcup");
    GridRig rig(caps, {25, 80}, true, true);
    // Leaves the cursor after the second prompt, on row 2 and column 3, the place it must return
    // to when the alternate screen is left.
    rig.vt.feed("$ earlier output\r\n$ ");
    rig.vt.feed(HostGridDisplay::enterBytes(caps, false));
    ScreenGrid grid = pagerGrid(25, 80, 0);
    grid.cursorVisible = false;
    rig.show(grid);
    rig.show(pagerGrid(25, 80, 1));  // the text rows scrolled: the region is set
    ASSERT_EQ(rig.mismatch(pagerGrid(25, 80, 1)), "");
    rig.vt.feed(HostGridDisplay::leaveBytes(caps, false, 25));
    EXPECT_TRUE(rig.vt.cursorVisible);
    EXPECT_EQ(describeColour(rig.vt.cell(1, 1).bg), "default");
    if (alternate) {
      EXPECT_EQ(rig.vt.text(1), "$ earlier output");
      EXPECT_EQ(rig.vt.cursor(), std::make_pair(2, 3));
    } else {
      // Without an alternate screen the earlier output was overwritten and cannot come back, so
      // leaving clears the screen and puts the cursor in the top left corner.
      for (int r = 1; r <= 25; ++r) EXPECT_EQ(rig.vt.text(r), "") << "row " << r;
      EXPECT_EQ(rig.vt.cursor(), std::make_pair(1, 1));
    }
    // The whole screen scrolls again.
    rig.vt.feed("\x1b[25;1Hz\n");
    // The line feed on row 25 lifts the z to row 24 only if the whole screen scrolls. With the
    // region still at rows 2 to 24 it would stay on row 25.
    EXPECT_EQ(rig.vt.text(24), "z");
  }
}

}  // namespace
}  // namespace orlimba::host
