/*
 * Turns a mark letter into an array slot and a remembered offset into the start of a line in the
 * document as it is now; an offset never set stays empty.
 */
#include "linux_viewer/marks.h"

#include <algorithm>

namespace orlimba::pager {

std::optional<size_t> Marks::slotOf(std::string_view key) {
  if (key.size() != 1) return std::nullopt;
  const char c = key[0];
  if (c >= 'a' && c <= 'z') return static_cast<size_t>(c - 'a');
  // Capitals follow the small letters: a is 0, z 25, A 26, Z 51.
  if (c >= 'A' && c <= 'Z') return static_cast<size_t>(26 + c - 'A');
  return std::nullopt;
}

std::optional<size_t> Marks::within(std::optional<size_t> offset, const Document& document) {
  if (!offset) return std::nullopt;
  return document.lineStartBefore(std::min(*offset, document.size()));
}

std::optional<size_t> Marks::get(size_t slot, const Document& document) const {
  return within(marks_.at(slot), document);
}

std::optional<size_t> Marks::lastJump(const Document& document) const {
  return within(lastJump_, document);
}

}  // namespace orlimba::pager
