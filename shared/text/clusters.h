#pragma once
// Grapheme clusters as the terminals that join them draw them (those that set mode 2027:
// foot, WezTerm, Contour): a character and what joins it (combining marks, zero width
// joiners and the emoji after them, variation selectors, skin tone modifiers, the second
// regional indicator of a flag) in the columns of one glyph. Boundaries and widths are
// utf8proc's, of the Unicode such terminals follow.

namespace orlimba::text {

// The columns a single character takes on such a terminal: 0, 1 or 2, or -1 where it
// takes none of its own (a control, a surrogate, a code point the locale does not know; as
// cellsOf). A disputed character (widthDisputed) takes 1, as its stand-in, as everywhere,
// and joins nothing.
int clusterCellsOf(char32_t ch);

// One cluster, read a character at a time.
class Cluster {
 public:
  explicit Cluster(char32_t first);
  // Whether next belongs to this cluster: then it is taken in.
  bool joins(char32_t next);
  // The columns the cluster takes: its widest character's, and 2 for an emoji shown as one
  // (variation selector 16 after a pictograph or a keycap's digit) and for a flag.
  int cells() const { return cells_; }

 private:
  char32_t last_;
  int state_ = 0;  // utf8proc's, across the cluster
  int cells_;
  bool regional_;  // it began with a regional indicator
  bool emoji_;     // it began with what variation selector 16 shows as an emoji
};

}  // namespace orlimba::text
