#pragma once
// Colours the text asks for, made readable on the PC's window: a foreground too close to the
// background it stands on (the window's blue, most often) is shown in a stand-in. Pure.

#include "seam/screen_grid.h"

namespace orlimba::pager {

// The least contrast a foreground keeps against its background, as WCAG measures it (the
// ratio of their relative luminances, each plus 0.05).
inline constexpr double LEAST_CONTRAST = 1.5;

// The contrast of two colours as the PC shows them: the sixteen in the PC's own (VGA)
// palette, the rest as xterm's 256 and as RGB. 0 when either is the terminal's default, whose
// colour is not known.
double contrastOf(const Colour& a, const Colour& b);

// The style with its foreground brought to LEAST_CONTRAST against its background where it
// falls short: the bright form of the colour (of its nearest of the sixteen), else white or
// black, whichever stands out more. The background stays as it is, and so does a style with
// a default colour.
Style readable(const Style& style);

}  // namespace orlimba::pager
