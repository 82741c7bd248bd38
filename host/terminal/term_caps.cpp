/*
 * Asks terminfo what the user's terminal can do, and turns the answers into a TermCaps or into one
 * line saying why nothing can be drawn. readTermEntry runs the whole path: the entry is set up, a
 * table of names and member pointers is walked to fill the struct, and the result is judged. The
 * current entry is state inside the terminfo library, so setup must succeed before capabilities
 * are loaded.
 */
#include "host/terminal/term_caps.h"

#include <cstdlib>
#include <cstring>

// term.h defines macros for every capability name; it is kept to this file.
#include <curses.h>
#include <term.h>

#include "shared/text/visible_text.h"

namespace orlimba::host {

std::string withoutPadding(const char* cap) {
  std::string result;
  if (cap == nullptr) return result;
  for (const char* p = cap; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end && *end != '>') ++end;
      // Landing on '>' lets the loop's ++p step past it: "ab$<5>c" gives "abc". A "$<" that is
      // never closed is kept as ordinary text.
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    result += *p;
  }
  return result;
}

namespace {

// Each capability the renderer uses, by its terminfo name, and the member it is read into.
struct Code {
  const char* name;
  std::string TermCaps::*text = nullptr;
  bool TermCaps::*flag = nullptr;
  int TermCaps::*number = nullptr;
};

constexpr Code CODES[] = {
    {.name = "clear", .text = &TermCaps::clear},
    {.name = "sgr0", .text = &TermCaps::sgr0},
    {.name = "bold", .text = &TermCaps::bold},
    {.name = "blink", .text = &TermCaps::blink},
    {.name = "rev", .text = &TermCaps::rev},
    {.name = "smul", .text = &TermCaps::smul},
    {.name = "civis", .text = &TermCaps::civis},
    {.name = "cnorm", .text = &TermCaps::cnorm},
    {.name = "bel", .text = &TermCaps::bel},
    {.name = "cr", .text = &TermCaps::cr},
    {.name = "cuf1", .text = &TermCaps::cuf1},
    {.name = "cub1", .text = &TermCaps::cub1},
    {.name = "cud1", .text = &TermCaps::cud1},
    {.name = "cuu1", .text = &TermCaps::cuu1},
    {.name = "el", .text = &TermCaps::el},
    {.name = "ind", .text = &TermCaps::ind},
    {.name = "ri", .text = &TermCaps::ri},
    {.name = "smcup", .text = &TermCaps::smcup},
    {.name = "rmcup", .text = &TermCaps::rmcup},
    {.name = "cup", .text = &TermCaps::cup},
    {.name = "csr", .text = &TermCaps::csr},
    {.name = "setaf", .text = &TermCaps::setaf},
    {.name = "setab", .text = &TermCaps::setab},
    {.name = "setf", .text = &TermCaps::setf},
    {.name = "setb", .text = &TermCaps::setb},
    {.name = "cuf", .text = &TermCaps::cuf},
    {.name = "cub", .text = &TermCaps::cub},
    {.name = "hpa", .text = &TermCaps::hpa},
    {.name = "vpa", .text = &TermCaps::vpa},
    {.name = "indn", .text = &TermCaps::indn},
    {.name = "rin", .text = &TermCaps::rin},
    {.name = "colors", .number = &TermCaps::colors},
    {.name = "am", .flag = &TermCaps::autoMargins},
    {.name = "xenl", .flag = &TermCaps::eatNewline},
    {.name = "bce", .flag = &TermCaps::backColorErase},
    {.name = "RGB", .flag = &TermCaps::rgb},
    {.name = "Tc", .flag = &TermCaps::rgb},
};

std::string stringCap(const char* name) {
  char* value = tigetstr(name);
  // tigetstr gives -1 for a name that is no string capability and null for one the entry lacks;
  // both become empty, which usable() and hasColours() test for.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return withoutPadding(value);
}

}  // namespace

bool setupTerminfo(int fd) {
  int status = 0;
  // A null name means TERM is used. Passing &status makes setupterm return its error; with a null
  // pointer there it would print a message and exit.
  return setupterm(nullptr, fd, &status) == OK;
}

int terminfoNumber(const char* name) {
  // Terminal may ask for its size with no terminal found, so with no entry set up; -1 then sends
  // it to its default size.
  if (!cur_term) return -1;
  return tigetnum(name);
}

TermCaps loadTermCaps() {
  TermCaps caps;
  for (const Code& code : CODES) {
    if (code.text) caps.*code.text = stringCap(code.name);
    // RGB and Tc fill the same member, so a flag already true must survive the later row.
    // tigetflag can return -1, hence the test for above zero.
    if (code.flag) caps.*code.flag = caps.*code.flag || tigetflag(code.name) > 0;
    if (code.number) caps.*code.number = tigetnum(code.name);
  }
  // Terminals that take RGB colours often say so only in the environment.
  if (const char* colourTerm = std::getenv("COLORTERM"))
    caps.rgb = caps.rgb || std::strcmp(colourTerm, "truecolor") == 0 ||
               std::strcmp(colourTerm, "24bit") == 0;
  // NO_COLOR set and not empty asks for no colours: the looks of a terminal without them.
  if (const char* noColour = std::getenv("NO_COLOR"); noColour && *noColour) caps.colors = 0;
  return caps;
}

std::string termProblem(bool hasEntry, const TermCaps& caps) {
  if (hasEntry && caps.usable()) return {};
  const char* term = std::getenv("TERM");
  std::string problem;
  if (term == nullptr) {
    problem = "TERM is not set: ";
  } else if (*term == '\0') {
    problem = "TERM is empty: ";
  } else {
    // The name goes to the user's terminal: no control byte of it is passed on.
    problem = "TERM=" + visibleText(term);
    // An entry without clear or cup gives "TERM=dumb: needs a terminal..."; the longer text is for
    // a name with no entry.
    problem += hasEntry ? ": " : ": no terminfo entry; ";
  }
  return problem + "needs a terminal with cursor addressing (set TERM, e.g. TERM=xterm)";
}

TermEntry readTermEntry(int fd) {
  TermEntry entry;
  const bool hasEntry = setupTerminfo(fd);
  if (hasEntry) entry.caps = loadTermCaps();
  entry.problem = termProblem(hasEntry, entry.caps);
  return entry;
}

std::string formatCap(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return {};
  // tiparm's result lies in a buffer the library reuses, so it is copied at once. With xterm's
  // cup, 4 and 9 give row 5, column 10 in the sequence, as its %i adds one to both.
  const char* formatted = tiparm(cap.c_str(), p1, p2);
  return withoutPadding(formatted);
}

}  // namespace orlimba::host
