#pragma once
// The Linux viewer's painter: the whole window in the PC's look, from what the loop hands it
// (the lines already laid into cells, the counter, the bar's state). Pure: it fills a grid
// and touches nothing else.

#include <optional>
#include <string>
#include <vector>

#include "seam/screen_grid.h"

namespace orlimba::pager {

// The styles the screen is painted in: the PC's blue window and cyan bars, or its
// monochrome looks (no colours on the terminal, or NO_COLOR).
struct Looks {
  Style text;
  Style bar;
  Style mark;             // the mark of a line that goes on past the window
  bool wideCells = true;  // a UTF-8 terminal: wide characters take two cells
};
Looks pcLooks(bool monochrome);

// Columns [first, last) of a text row, from its first column shown.
struct Highlight {
  int first = 0;
  int last = 0;
};

// One text row: the line's cells from the sideways offset on (as many as were laid, more
// than fit or fewer), whether the line goes on past the window, and where matches stand
// (shown reversed). A row past the end of the text has no line.
struct TextRow {
  bool hasLine = false;
  std::vector<GridCell> cells;
  bool goesOn = false;
  std::vector<Highlight> matches;
};

// The counter: the number of the top line (unknown while lines are still being counted)
// and the lines known; more: the text goes on past them (still read, or still counted).
struct Counter {
  std::optional<long long> top;
  long long lines = 0;
  bool more = false;
};

// What the key-help bar shows: the keys, a prompt being typed, or a message.
struct Bar {
  enum class Kind { Keys, Prompt, Message };
  Kind kind = Kind::Keys;
  // UTF-8: the prompt with what is typed ("/word"), or the message. A prompt too long for
  // the bar shows its first character and as much of its end as fits.
  std::string text;
};

struct ScreenView {
  Counter counter;
  std::vector<TextRow> rows;
  Bar bar;
  bool help = false;  // the help screen instead of the text
  int helpTop = 0;    // its first row shown
};

// The text rows of a window of `rows` rows: all but the two bars.
int textRowsOf(int rows);

// The counter's text, as the PC's picture lays it: " Top:" and the top line's number, "/" and
// the lines known, each in at least four places and wider as it needs.
std::string counterText(const Counter& counter);

// The help screen's lines, drawn from the key table.
std::vector<std::string> helpLines();

// Paints the whole grid, which the caller has sized to the window.
void paintScreen(const ScreenView& view, const Looks& looks, ScreenGrid& grid);

}  // namespace orlimba::pager
