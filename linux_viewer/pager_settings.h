#pragma once
// How the Linux viewer shows the text, as less's options set it (-S, -N) and as the same
// commands typed in the viewer change it; and the rest of less's options it takes.

#include <string>

namespace orlimba::pager {

// -e and -E: the viewer ends the second time a forward move is asked at the end, or as soon
// as the end is shown.
enum class AtEnd { Stay, QuitSecondTime, QuitFirstTime };

struct PagerSettings {
  bool chopLongLines = false;    // -S: a long line is cut at the window's edge, not continued
  bool lineNumbers = false;      // -N: each line's number in front of it
  bool follow = false;           // +F: the end followed from the start, as F does
  bool ignoreCase = false;       // -I: searches ignore case even with a capital letter
  bool quitOnInterrupt = false;  // -K: Ctrl-C ends the viewer, with status 2
  AtEnd atEnd = AtEnd::Stay;
  size_t tabWidth = 8;  // -x: tab stops every so many columns
  // +CMD: keys answered before the first one typed (+G "G", +/x "/x\r"). A search among them
  // also finds the top line.
  std::string startKeys;
};

}  // namespace orlimba::pager
