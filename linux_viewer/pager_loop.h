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

// The file shown among those named: its name as given ("-" standard input) and its place.
struct FilePlace {
  std::string name;
  size_t index = 0;
  size_t count = 1;
};

// What the viewer is to go on with after it ends: the files' commands end it for them.
enum class FileMove { None, Next, Previous, First, Examine };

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
  FilePlace file{};
  // Said in the bar until the first key (a file passed over, the file's place).
  std::string message{};
  // The last search of the file before, for n and N: its pattern, and whether it went back.
  std::string pattern{};
  bool patternBackward = false;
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
  FileMove move = FileMove::None;
  long long moveCount = 1;  // :n and :p: by so many files
  std::string examine{};    // :e's name
  std::string pattern{};    // the last search, for the next file
  bool patternBackward = false;
};

// Until q, Esc or the end of the keys.
PagerEnd runPager(const PagerSetup& setup);

}  // namespace orlimba::pager
