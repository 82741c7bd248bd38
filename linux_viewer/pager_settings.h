#pragma once
// How the Linux viewer shows the text, as less's options set it (-S, -N) and as the same
// commands typed in the viewer change it.

namespace orlimba::pager {

struct PagerSettings {
  bool chopLongLines = false;  // -S: a long line is cut at the window's edge, not continued
  bool lineNumbers = false;    // -N: each line's number in front of it
  bool follow = false;         // +F: the end followed from the start, as F does
};

}  // namespace orlimba::pager
