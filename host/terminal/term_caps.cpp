#include "host/terminal/term_caps.h"

// term.h defines macros for every capability name; it is kept to this file.
#include <curses.h>
#include <term.h>

namespace orlimba::host {

std::string withoutPadding(const char* cap) {
  std::string result;
  if (cap == nullptr) return result;
  for (const char* p = cap; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end && *end != '>') ++end;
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
std::string stringCap(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return withoutPadding(value);
}
bool flagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }
}  // namespace

bool setupTerminfo(int fd) {
  int status = 0;
  return setupterm(nullptr, fd, &status) == OK;
}

int terminfoNumber(const char* name) {
  if (!cur_term) return -1;
  return tigetnum(const_cast<char*>(name));
}

TermCaps loadTermCaps() {
  TermCaps caps;
  caps.clear = stringCap("clear");
  caps.sgr0 = stringCap("sgr0");
  caps.bold = stringCap("bold");
  caps.blink = stringCap("blink");
  caps.rev = stringCap("rev");
  caps.smul = stringCap("smul");
  caps.civis = stringCap("civis");
  caps.cnorm = stringCap("cnorm");
  caps.bel = stringCap("bel");
  caps.cr = stringCap("cr");
  caps.cuf1 = stringCap("cuf1");
  caps.cub1 = stringCap("cub1");
  caps.cud1 = stringCap("cud1");
  caps.cuu1 = stringCap("cuu1");
  caps.home = stringCap("home");
  caps.el = stringCap("el");
  caps.ind = stringCap("ind");
  caps.ri = stringCap("ri");
  caps.cup = stringCap("cup");
  caps.csr = stringCap("csr");
  caps.setaf = stringCap("setaf");
  caps.setab = stringCap("setab");
  caps.setf = stringCap("setf");
  caps.setb = stringCap("setb");
  caps.cuf = stringCap("cuf");
  caps.cub = stringCap("cub");
  caps.cud = stringCap("cud");
  caps.cuu = stringCap("cuu");
  caps.hpa = stringCap("hpa");
  caps.vpa = stringCap("vpa");
  caps.ech = stringCap("ech");
  caps.indn = stringCap("indn");
  caps.rin = stringCap("rin");
  caps.colors = tigetnum(const_cast<char*>("colors"));
  caps.autoMargins = flagCap("am");
  caps.eatNewline = flagCap("xenl");
  caps.backColorErase = flagCap("bce");
  return caps;
}

std::string formatCap(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return {};
  const char* formatted = tiparm(cap.c_str(), p1, p2);
  return withoutPadding(formatted);
}

}  // namespace orlimba::host
