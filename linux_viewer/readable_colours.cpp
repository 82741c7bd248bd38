#include "linux_viewer/readable_colours.h"

#include <cmath>

namespace orlimba::pager {

namespace {

// The PC's sixteen colours in ANSI order (1 red, 4 blue), as VGA shows them.
constexpr Rgb SIXTEEN[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                             {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                             {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                             {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
constexpr int WHITE = 15, BLACK = 0;

Rgb rgbOf(const Colour& c) {
  if (c.kind == Colour::Kind::Rgb) return {c.r, c.g, c.b};
  return c.r < 16 ? SIXTEEN[c.r] : cubeOrGrey(c.r);
}

double linear(int v) {
  // The VGA colours' levels, those of the viewer's own looks, without the power function:
  // its tables would otherwise be read in for the first screen.
  switch (v) {
    case 0:
      return 0;
    case 85:
      return 0.09084171118340768;
    case 170:
      return 0.4019777798321958;
    case 255:
      return 1;
    default:
      break;
  }
  const double s = v / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(Rgb c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

}  // namespace

double contrastOf(const Colour& a, const Colour& b) {
  if (a.kind == Colour::Kind::Default || b.kind == Colour::Kind::Default) return 0;
  return contrast(rgbOf(a), rgbOf(b));
}

Style readable(const Style& style) {
  if (style.fg.kind == Colour::Kind::Default || style.bg.kind == Colour::Kind::Default ||
      contrastOf(style.fg, style.bg) >= LEAST_CONTRAST)
    return style;
  const Rgb background = rgbOf(style.bg);
  Style shown = style;
  // The same colour, brighter: the hue stays.
  const Colour bright = Colour::indexed(nearestOfSixteen(SIXTEEN, rgbOf(style.fg)) | 8);
  if (contrast(rgbOf(bright), background) >= LEAST_CONTRAST) {
    shown.fg = bright;
    return shown;
  }
  const bool white = contrast(SIXTEEN[WHITE], background) >= contrast(SIXTEEN[BLACK], background);
  shown.fg = Colour::indexed(white ? WHITE : BLACK);
  return shown;
}

}  // namespace orlimba::pager
