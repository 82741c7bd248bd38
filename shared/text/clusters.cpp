/*
 * Grows a grapheme cluster one character at a time and keeps the columns it takes. The constructor
 * measures the first character; each call of joins then asks utf8proc whether a boundary lies
 * between the last character taken and the next. A refused character changes nothing, so the
 * caller can begin a new Cluster with it.
 */
#include "shared/text/clusters.h"

#include <utf8proc.h>

#include <algorithm>

#include "shared/text/cell_widths.h"

namespace orlimba::text {

namespace {

constexpr char32_t VARIATION_SELECTOR_16 = 0xFE0F;

bool regionalIndicator(char32_t ch) { return ch >= 0x1F1E6 && ch <= 0x1F1FF; }

// What variation selector 16 turns into an emoji of two columns: a pictograph, or a keycap's
// digit, '#' or '*'.
bool takesEmojiForm(char32_t ch) {
  if ((ch >= U'0' && ch <= U'9') || ch == U'#' || ch == U'*') return true;
  const auto boundClass = utf8proc_get_property(static_cast<utf8proc_int32_t>(ch))->boundclass;
  return boundClass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC ||
         boundClass == UTF8PROC_BOUNDCLASS_E_BASE || boundClass == UTF8PROC_BOUNDCLASS_E_BASE_GAZ ||
         boundClass == UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ ||
         boundClass == UTF8PROC_BOUNDCLASS_E_ZWG;
}

}  // namespace

int clusterCellsOf(char32_t ch) {
  // The locale decides first whether the character has a width at all; utf8proc's number counts
  // only after that.
  if (cellsOf(ch) < 0) return -1;
  if (widthDisputed(ch)) return 1;
  return std::clamp(utf8proc_charwidth(static_cast<utf8proc_int32_t>(ch)), 0, 2);
}

Cluster::Cluster(char32_t first)
    : last_(first),
      cells_(std::max(clusterCellsOf(first), 0)),
      regional_(regionalIndicator(first)),
      emoji_(takesEmojiForm(first)) {}

bool Cluster::joins(char32_t next) {
  const int cells = clusterCellsOf(next);
  if (cells < 0 || widthDisputed(next) || widthDisputed(last_)) return false;
  // The break test works on a copy, so that a refusal leaves state_ as it was.
  utf8proc_int32_t state = state_;
  const bool breaks = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(last_),
                                                       static_cast<utf8proc_int32_t>(next), &state);
  if (breaks) return false;
  state_ = state;
  cells_ = std::max(cells_, cells);
  // The digit '1' begins with 1 column, and U+FE0F after it makes 2.
  if ((next == VARIATION_SELECTOR_16 && emoji_) || (regional_ && regionalIndicator(next)))
    cells_ = 2;
  last_ = next;
  return true;
}

}  // namespace orlimba::text
