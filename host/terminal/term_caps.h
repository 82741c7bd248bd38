#pragma once
// The terminal capabilities the renderer uses, read once from terminfo, and why a terminal
// cannot be drawn on at all.

#include <string>

namespace orlimba::host {

struct TermCaps {
  // Plain strings, padding removed.
  std::string clear, sgr0, bold, blink, rev, smul, civis, cnorm, bel, cr, cuf1, cub1, cud1, cuu1,
      el, ind, ri, smcup, rmcup;
  // Parameterised strings, formatted with formatCap.
  std::string cup, csr, setaf, setab, setf, setb, cuf, cub, hpa, vpa, indn, rin;
  int colors = -1;
  bool autoMargins = false;     // am: writing the last column may wrap
  bool eatNewline = false;      // xenl: the wrap waits for the next glyph
  bool backColorErase = false;  // bce: erasing fills with the current background
  // Any RGB colour is shown: the entry's RGB or Tc flag, or COLORTERM=truecolor or 24bit.
  bool rgb = false;

  // A terminal without these cannot be drawn on.
  bool usable() const { return !clear.empty() && !cup.empty(); }
  bool hasColours() const {
    return colors >= 8 && !(setaf.empty() && setf.empty()) && !(setab.empty() && setb.empty());
  }
};

// Reads TERM's terminfo entry for the terminal on fd; false when there is none.
bool setupTerminfo(int fd);
// A numeric capability of that entry ("lines", "cols"); -1 when it has none.
int terminfoNumber(const char* name);

// The capabilities of the terminal set up with setupTerminfo (the current terminfo entry).
// With NO_COLOR set and not empty, colours count as absent. COLORTERM is read here, once.
TermCaps loadTermCaps();

// Why the terminal cannot be drawn on, as one line that names TERM and what is needed:
// hasEntry, whether TERM's entry was set up; caps, what it gave. Empty when it can (cursor
// addressing and clear).
std::string termProblem(bool hasEntry, const TermCaps& caps);

// TERM's entry for the terminal on fd, read once: what it can do, and why it cannot be drawn
// on (empty when it can).
struct TermEntry {
  TermCaps caps;
  std::string problem;
};
TermEntry readTermEntry(int fd);

// A parameterised capability with its parameters filled in, padding removed.
std::string formatCap(const std::string& cap, int p1, int p2 = 0);

// A capability string without its "$<...>" padding.
std::string withoutPadding(const char* cap);

}  // namespace orlimba::host
