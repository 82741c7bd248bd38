#pragma once
// The Linux viewer's loop, runPager: reads the text as it comes, answers keys, searches and
// counts lines a slice at a time between them, and paints the window. Sees the outside only
// through seam/ (the window, the keys, the text).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "linux_viewer/pager_scheduler.h"
#include "linux_viewer/pager_settings.h"
#include "seam/grid_display.h"
#include "seam/key_source.h"
#include "seam/text_source.h"

namespace orlimba::pager {

struct PagerSetup {
  GridDisplay& display;
  KeySource& keys;
  TextSource& source;
  bool colours = true;        // false for NO_COLOR: the monochrome looks, and no SGR colours
  bool terminalText = false;  // --colours=terminal: the text in the terminal's own colours
  bool mouse = false;         // --mouse: the wheel reported by every terminal
  bool wideCells = true;      // a UTF-8 terminal
  bool clusters = false;      // it joins grapheme clusters (mode 2027)
  PagerSettings settings{};
  // Ctrl-Z: the viewer stopped, the terminal given back, until the shell continues it; on
  // return the window is shown again. Empty: Ctrl-Z beeps.
  std::function<void()> suspend = nullptr;
  // v: the editor run on the named file at that line (from 1), the terminal given to it;
  // what to say in the bar after (empty when it went well). Empty: the text is standard
  // input, which v cannot edit.
  std::function<std::string(uint64_t line)> edit = nullptr;
  // While F follows a named file: what to say when its name no longer leads to the file being
  // read (deleted, or replaced by a rename), which F goes on following; empty while it does.
  std::function<std::string()> followedNote = nullptr;
  // The clock that times the first screen's wait; tests give their own.
  std::function<std::chrono::steady_clock::time_point()> now = &std::chrono::steady_clock::now;
};

struct PagerEnd {
  int status = 0;
  std::string problem;  // why reading failed, for a line on standard error; empty if it did not
};

// Until q, Esc or the end of the keys.
PagerEnd runPager(const PagerSetup& setup);

}  // namespace orlimba::pager
