#pragma once
// The Linux viewer's marks: a letter for a top line (m), the way back to it ('), and the
// place the last jump started from (''). Pure: offsets in, offsets out.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "linux_viewer/document.h"

namespace orlimba::pager {

// A mark holds the offset of the line that was on top. The document may have been cut short
// or changed since: going back gives the start of the line that now holds that offset, or
// the last line when it is past the end.
class Marks {
 public:
  // A letter a to z or A to Z, as less takes them; nothing for any other key.
  static std::optional<size_t> slotOf(std::string_view key);

  void set(size_t slot, size_t top) { marks_[slot] = top; }
  // Where the mark now stands, or nothing when it was never set.
  std::optional<size_t> get(size_t slot, const Document& document) const;
  // A jump (a search, a mark, g, G, %) is about to leave from top: '' comes back here.
  void jumpFrom(size_t top) { lastJump_ = top; }
  // Where '' goes, once a jump has been made.
  std::optional<size_t> lastJump(const Document& document) const;

 private:
  static std::optional<size_t> within(std::optional<size_t> offset, const Document& document);
  std::array<std::optional<size_t>, 52> marks_{};
  std::optional<size_t> lastJump_;
};

}  // namespace orlimba::pager
