#pragma once
// less's options that the Linux viewer takes, under less's letters and long names, with
// their meanings: from the command line, ORLIMBA and LESS (which git sets to FRX).

#include <string>
#include <string_view>

namespace orlimba::host {

struct PagerOptions {
  bool quitIfOneScreen = false;  // -F: a text that fits the window is written out
  bool noInit = false;           // -X: no alternate screen; the window stays after q
  bool chopLongLines = false;    // -S: long lines chopped, not wrapped
  bool lineNumbers = false;      // -N
  bool ignoreCase = false;       // -I: case ignored always; -i is smart case, the default
  bool quitOnInterrupt = false;  // -K: Ctrl-C quits
  enum class AtEnd { Stay, QuitSecondTime, QuitFirstTime };
  AtEnd atEnd = AtEnd::Stay;  // -e, -E
  int tabWidth = 8;           // -x N, --tabs=N
  // +CMD as the keys that do it, run once the first file is up: +G "G", +120 "120g",
  // +/x "/x\r" (the search also finds the first line), +F "F". Empty: none.
  std::string startKeys;

  bool operator==(const PagerOptions&) const = default;
};

// The widest tab stop -x takes.
inline constexpr int MAX_TAB_WIDTH = 1000;

// One word of less's options, from the command line or ORLIMBA: "-FRX", "-x4", "-x" with its
// value in `next`, "-+S" (back to the default), "--chop-long-lines", "--tabs=4", "+G".
// usedNext says whether `next` was taken. False at the first letter or name it does not
// know, or a value it cannot take, with why in error ("unknown option '-j'").
bool applyPagerWord(std::string_view word, const std::string* next, PagerOptions& options,
                    bool& usedNext, std::string& error);

// LESS, as less reads it: one string of option letters where each word's dash may be left
// out (git sets LESS=FRX), a string value (-P's prompt, +'s command) runs to the next '$',
// and a number to the first character that is not one. Letters and names this viewer does
// not know are passed over with their values; less's --mouse sets mouse.
void readLessVariable(std::string_view text, PagerOptions& options, bool& mouse);

// Whether the word is one of less's options as a form: "-" and a letter or "+", "--" and a
// name, or "+" and a command. "-" alone and "--" alone are not.
bool looksLikePagerWord(std::string_view word);

}  // namespace orlimba::host
