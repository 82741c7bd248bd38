#pragma once
// The Linux viewer's painter: the whole window in the PC's look, from what the loop hands it
// (the lines already laid into cells, the counter, the bar's state). It fills a grid and
// touches nothing else, but for the thread's locale, which the shared width of a character
// switches to UTF-8 for the moment it reads it and then gives back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "seam/screen_grid.h"

namespace orlimba::pager {

// The styles the screen is painted in: the PC's blue window and cyan bars, or its
// monochrome looks (no colours on the terminal, or NO_COLOR). With terminalText
// (--colours=terminal) the text rows take the terminal's own colours, and the bars stay the
// PC's.
struct Looks {
  Style text;
  Style bar;
  Style mark;             // the mark of a line that goes on past the window
  bool wideCells = true;  // a UTF-8 terminal: wide characters take two cells
  bool clusters = false;  // the terminal joins grapheme clusters: widths as it draws them
};
Looks pcLooks(bool monochrome, bool terminalText = false);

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
  bool following = false;  // F: the end followed as the text grows
};

// What the key-help bar shows: the keys, a prompt being typed, or a message.
struct Bar {
  enum class Kind { Keys, Prompt, Message };
  Kind kind = Kind::Keys;
  // UTF-8: the prompt with what is typed ("/word"), or the message. A prompt too long for
  // the bar shows its first character and as much of its end as fits.
  std::string text;
  bool operator==(const Bar&) const = default;
};

struct ScreenView {
  Counter counter;
  // The file's name, in the title bar after the title where it fits; empty: none.
  std::string_view fileName;
  // The first column shown, from 1, when the text is moved sideways: shown after the counter.
  std::optional<long long> column;
  std::span<const TextRow> rows;  // from the top; rows past them show nothing
  Bar bar;
  bool help = false;  // the help screen instead of the text
  int helpTop = 0;    // its first row shown
  // Line numbers: the number of each row's line where the row is its first (0: none), in
  // numberWidth places before the text and a blank; 0 places: no numbers.
  std::span<const uint64_t> numbers;
  int numberWidth = 0;
};

// The text rows of a window of `rows` rows: all but the two bars.
int textRowsOf(int rows);

// The counter's text, as the PC's picture lays it: " Top:" and the top line's number, "/" and
// the lines known, each in at least four places and wider as it needs.
std::string counterText(const Counter& counter);

// The help screen's lines, drawn from the key table.
std::vector<std::string> helpLines();

// Paints the whole grid, which the caller has sized to the window, and marks it all.
void paintScreen(const ScreenView& view, const Looks& looks, ScreenGrid& grid);

// How the text rows changed since the frame before: moved up by `moved` rows (down where
// negative), and for each row whether it is new since (its cells to be painted).
struct RowChanges {
  int moved = 0;
  std::span<const uint8_t> fresh;
};

// The loop's painter: each frame into the grid that holds the last, painting and marking
// only what changed: a bar whose text is the same stays as it is, the text rows kept are
// moved as the window moved (the scroll noted), and only the new rows are painted. The
// first frame, one of a new size, and the help screen coming or going are painted whole.
class Painter {
 public:
  void paint(const ScreenView& view, const RowChanges& changes, const Looks& looks,
             ScreenGrid& grid);

 private:
  static uint64_t numberOf(const ScreenView& view, size_t row);
  uint64_t numberShown(size_t row) const;
  // The numbers shown move with their rows.
  void moveNumbers(int moved);

  bool painted_ = false;
  int rows_ = 0, columns_ = 0;
  bool help_ = false;
  int helpTop_ = 0;
  std::string counter_;
  Bar bar_;
  int numberWidth_ = 0;
  std::vector<uint64_t> numbers_;  // as shown, by row
};

}  // namespace orlimba::pager
