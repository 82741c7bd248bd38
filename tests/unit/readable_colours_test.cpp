// Colours the text asks for, made readable on the PC's window.

#include "linux_viewer/readable_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "linux_viewer/line_cells.h"
#include "linux_viewer/pager_screen.h"

namespace orlimba::pager {
namespace {

const Style WINDOW = pcLooks(false).text;

// Everything but the two colours keeps its default, so comparing two such styles compares just the
// colours.
Style on(const Colour& fg, const Colour& bg) {
  Style s;
  s.fg = fg;
  s.bg = bg;
  return s;
}

TEST(ReadableColours, ColoursTooCloseToTheWindowsBlueGetAStandIn) {
  struct Case {
    const char* what;
    Colour fg;
    bool changes;
  };
  const Case cases[] = {
      {"ANSI blue", Colour::indexed(4), true},
      {"palette 17", Colour::indexed(17), true},
      {"palette 18", Colour::indexed(18), true},
      {"palette 19", Colour::indexed(19), true},
      {"a dark RGB blue", Colour::rgb(0, 0, 128), true},
      {"navy grey", Colour::rgb(20, 20, 100), true},
      {"the window's own text", WINDOW.fg, false},
      {"red", Colour::indexed(1), false},
      {"bright blue", Colour::indexed(12), false},
      {"white", Colour::rgb(255, 255, 255), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Style asked = on(c.fg, WINDOW.bg);
    const Style shown = readable(asked);
    EXPECT_EQ(shown.fg != asked.fg, c.changes);
    EXPECT_EQ(shown.bg, asked.bg);
  }
  // Blue keeps its hue: bright blue.
  EXPECT_EQ(readable(on(Colour::indexed(4), WINDOW.bg)).fg, Colour::indexed(12));
}

TEST(ReadableColours, EveryColourOnEveryBackgroundReachesTheLeastContrast) {
  std::vector<Colour> backgrounds;
  for (int n = 0; n < 256; ++n) backgrounds.push_back(Colour::indexed(n));
  // A colour given by RGB values, so that backgrounds outside the palette are tried as well.
  backgrounds.push_back(Colour::rgb(0, 0, 90));
  for (const Colour& bg : backgrounds) {
    for (int n = 0; n < 256; ++n) {
      Style asked = on(Colour::indexed(n), bg);
      // Odd numbers are asked for in bold, so both settings pass through and must come back
      // unchanged.
      asked.bold = n % 2 == 1;
      const Style shown = readable(asked);
      ASSERT_GE(contrastOf(shown.fg, shown.bg), LEAST_CONTRAST) << n << " on " << int(bg.r);
      ASSERT_EQ(shown.bg, bg);
      ASSERT_EQ(shown.bold, asked.bold);
    }
  }
}

// The sixteen colours' contrasts, worked out here from the sRGB formula; the viewer keeps
// their levels ready made.
TEST(ReadableColours, TheSixteenColoursContrastAsTheFormulaSays) {
  // In ANSI order, not the PC's: 1 is red and 4 is blue.
  const int levels[16][3] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                             {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                             {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                             {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
  auto luminance = [](const int* rgb) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      const double s = rgb[i] / 255.0;
      // Each level is made linear before it is weighted: small values by a plain division, the
      // others by the power curve.
      sum += weights[i] * (s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      const double la = luminance(levels[a]), lb = luminance(levels[b]);
      // The lighter colour goes on top, so the order of the pair does not matter. Equal colours
      // give 1, and white on black gives 1.05 / 0.05 = 21.
      const double want = (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
      // Allows only a few units in the last place, so the viewer's ready-made levels need full
      // double precision.
      EXPECT_DOUBLE_EQ(contrastOf(Colour::indexed(a), Colour::indexed(b)), want) << a << "," << b;
    }
}

TEST(ReadableColours, TheTerminalsOwnColoursAreLeftAlone) {
  // Their colour is not known: nothing to weigh.
  EXPECT_EQ(readable(on(Colour::indexed(4), Colour{})), on(Colour::indexed(4), Colour{}));
  // It is enough that one side is unknown: the style comes back whole, whichever side that is.
  EXPECT_EQ(readable(on(Colour{}, Colour::indexed(4))), on(Colour{}, Colour::indexed(4)));
}

TEST(ReadableColours, LsDirectoriesOnTheWindow) {
  // ls --color's directories, bold blue, and an explicit blue background the text sets.
  CellLooks looks;
  // The style that a reset in the text returns to, as cells 1 and 3 show.
  looks.base = WINDOW;
  std::vector<GridCell> cells(8);
  // The escape sequences take no cells: d, the blank, x and z land in cells 0 to 3.
  layLine("\x1b[01;34md\x1b[0m \x1b[44;37mx\x1b[0mz", 0, cells, looks);
  EXPECT_EQ(cells[0].style.fg, Colour::indexed(12));
  EXPECT_TRUE(cells[0].style.bold);
  EXPECT_EQ(cells[0].style.bg, WINDOW.bg);
  EXPECT_EQ(cells[1].style, WINDOW);  // after the reset, the window's own looks
  // Grey on blue is readable already, so both colours stay as the text set them.
  EXPECT_EQ(cells[2].style.fg, Colour::indexed(7));
  EXPECT_EQ(cells[2].style.bg, Colour::indexed(4));
  EXPECT_EQ(cells[3].style, WINDOW);
}

}  // namespace
}  // namespace orlimba::pager
