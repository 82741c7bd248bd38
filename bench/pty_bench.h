#pragma once
// What the terminal benches share: a program started in a pseudo-terminal behind libvterm
// and pressed key by key, the figures /proc keeps of it, and the table they are printed in.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"

namespace orlimba::bench {

using namespace orlimba::e2e;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// --- What /proc says of a process ---------------------------------------------------------

// utime + stime of a process, in milliseconds.
inline double cpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields from the third on: state is 3, utime 14, stime 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::stoull(field);
    if (n == 15) stime = std::stoull(field);
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Nanoseconds spent on a CPU, finer than the clock ticks of stat.
inline double runNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

// One "Name:   N kB" line of /proc/PID/status (VmHWM, RssAnon, RssFile), in KiB; -1 if none.
inline long statusKiB(pid_t pid, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// --- A program at the terminal ------------------------------------------------------------

// The bench's folder: the files, and the programs' HOME (no history or settings of the user's).
using Folder = ScratchDirectory;

struct Program {
  std::string name;
  std::vector<std::string> argv;
  bool quitWithEscape;
  int firstTextRow;  // where the file's first line shows on the first screen
  int rows = 25;
  int cols = 80;
};

inline LaunchOptions launchOptions(const Program& program, const std::string& folder) {
  LaunchOptions options;
  options.argv = program.argv;
  options.workingDirectory = folder;
  options.rows = program.rows;
  options.cols = program.cols;
  // Nothing of the user's: no LESS, no lesskey file, no history written.
  options.environment["HOME"] = folder;
  options.environment["LESSHISTFILE"] = "-";
  return options;
}

struct KeyKind {
  const char* name;
  Key key;
};

inline const std::vector<KeyKind> KEY_KINDS = {
    {"Down", Key::Down},   {"Up", Key::Up},   {"PgDn", Key::PageDown},
    {"PgUp", Key::PageUp}, {"End", Key::End}, {"Home", Key::Home},
};

// A run of presses, every one of which moves the window, so each one redraws: runs of Down,
// Up, PgDn and PgUp from the top and back, then End and Home in turn.
inline std::vector<const KeyKind*> keyRun() {
  auto kind = [](Key key) {
    for (const KeyKind& k : KEY_KINDS)
      if (k.key == key) return &k;
    throw std::logic_error("no such key kind");
  };
  std::vector<const KeyKind*> run;
  for (auto [key, count] :
       {std::pair{Key::Down, 20}, {Key::Up, 20}, {Key::PageDown, 10}, {Key::PageUp, 10}}) {
    for (int i = 0; i < count; ++i) run.push_back(kind(key));
  }
  for (int i = 0; i < 5; ++i) {
    run.push_back(kind(Key::End));
    run.push_back(kind(Key::Home));
  }
  return run;
}

struct KeySample {
  size_t bytes = 0;
  size_t changed = 0;
  std::optional<double> wallMs;   // none when nothing was sent
  std::optional<double> firstMs;  // to the first byte
};

// The snapshot as a person sees it: a blank shows only its background (unless reversed or
// underlined), so its foreground, brightness and blinking are set aside. Otherwise a blank
// row that kept another foreground from an erase would count as 80 changed cells.
inline Snapshot seen(Snapshot snapshot) {
  for (Cell& cell : snapshot.cells) {
    Attributes& a = cell.attributes;
    if (cell.glyph == U' ' && !a.reverse && !a.underline) {
      a.foreground = Colour{};
      a.bold = false;
      a.blink = false;
    }
  }
  return snapshot;
}

// One program under the harness: started, its first screen in, the time that took.
struct Contender {
  const Program& program;
  std::unique_ptr<PtySession> session;
  double startMs = 0;
  bool firstScreenRight = false;

  Contender(const Program& p, const std::string& folder, const std::vector<std::string>& lines,
            Milliseconds quiet)
      : program(p) {
    const auto started = Clock::now();
    session = std::make_unique<PtySession>(launchOptions(program, folder));
    if (!session->waitFor([](const PtySession& s) { return s.bytesReceived() > 0 || s.ended(); }))
      throw std::runtime_error(program.name + " drew nothing");
    session->waitUntilStill(quiet);
    if (session->ended())
      throw std::runtime_error(program.name + " ended at once:\n" + session->screenText());
    startMs = ms(session->lastOutputAt() - started);
    // The first line on its row, and the one on the last text row (the row above the bar).
    const int last = program.rows - 1;
    firstScreenRight =
        session->trimmedRow(program.firstTextRow) == lines[0] &&
        session->trimmedRow(last) == lines[static_cast<size_t>(last - program.firstTextRow)];
  }

  KeySample press(const KeyKind& kind, Milliseconds quiet, std::string* bytes) {
    PtySession& s = *session;
    const Snapshot before = seen(s.snapshot());
    const size_t bytesBefore = s.bytesReceived();
    const auto sent = Clock::now();
    s.press(kind.key);
    // The first bytes, then the rest until the terminal is still.
    s.waitFor([bytesBefore](const PtySession& p) { return p.bytesReceived() > bytesBefore; },
              quiet);
    const auto firstAt = s.lastOutputAt();
    s.waitUntilStill(quiet);
    KeySample sample;
    sample.bytes = s.bytesReceived() - bytesBefore;
    sample.changed = changedCells(before, seen(s.snapshot()));
    if (sample.bytes > 0) {
      sample.wallMs = ms(s.lastOutputAt() - sent);
      sample.firstMs = ms(firstAt - sent);
    }
    if (bytes) *bytes = s.output().substr(bytesBefore);
    return sample;
  }

  // Esc or q; the time to the end, and the status.
  double quit(ExitStatus& status) {
    const auto sent = Clock::now();
    if (program.quitWithEscape)
      session->press(Key::Escape);
    else
      session->type("q");
    const auto ended = session->waitForExit();
    if (!ended) throw std::runtime_error(program.name + " did not end");
    status = *ended;
    return ms(session->endedAt() - sent);
  }
};

// --- Figures and the table ----------------------------------------------------------------

inline double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const auto low = static_cast<size_t>(std::floor(at));
  const auto high = static_cast<size_t>(std::ceil(at));
  return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}
inline double median(const std::vector<double>& v) { return quantile(v, 0.5); }
inline double mean(const std::vector<double>& v) {
  if (v.empty()) return NAN;
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

inline std::string number(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}
inline std::string ratio(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || b == 0) return "-";
  return number(a / b, 2);
}
inline std::string spread(const std::vector<double>& v, int decimals) {
  if (v.empty()) return "-";
  return number(median(v), decimals) + " [" + number(quantile(v, 0.1), decimals) + "-" +
         number(quantile(v, 0.9), decimals) + "]";
}

inline void row(const std::string& figure, const std::string& a, const std::string& b,
                const std::string& r, const std::string& target) {
  std::printf("%-30s %18s %18s %7s  %s\n", figure.c_str(), a.c_str(), b.c_str(), r.c_str(),
              target.c_str());
}

inline std::string verdict(bool met, const std::string& target) {
  return (met ? "met    " : "MISSED ") + target;
}

inline std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace orlimba::bench
