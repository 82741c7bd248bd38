// orlimba and less side by side: each program in a pseudo-terminal of 80x25 behind libvterm,
// on the same generated file, with the same keys. Prints a table of what each key costs
// (bytes, cells that really changed, wall time), the start, the end, idle CPU and memory.
// It measures and prints; it judges nothing but marks where a figure meets its target.
//
//   terminal_bench [--runs N] [--quiet MS] [--show-bytes]

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace {

using namespace orlimba::e2e;
using std::chrono::duration;

constexpr int LINES = 3000;
constexpr Milliseconds IDLE{3000};

double ms(Clock::duration d) { return duration<double, std::milli>(d).count(); }

// Lines of 8 to 10 random small letters, CR LF ended: short, and unlike each other, so that
// a page holds new cells almost everywhere its text stands.
std::vector<std::string> makeLines() {
  std::mt19937 random(1987);
  std::uniform_int_distribution<int> length(8, 10), letter('a', 'z');
  std::vector<std::string> lines;
  for (int i = 0; i < LINES; ++i) {
    std::string line(static_cast<size_t>(length(random)), ' ');
    for (char& c : line) c = static_cast<char>(letter(random));
    lines.push_back(line);
  }
  return lines;
}

struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/orlimba-bench-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    path = name;
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

struct Program {
  std::string name;
  std::vector<std::string> argv;
  bool quitWithEscape;
  int firstTextRow;  // where the file's first line shows on the first screen
};

struct KeyKind {
  const char* name;
  Key key;
};

const std::vector<KeyKind> KEY_KINDS = {
    {"Down", Key::Down},   {"Up", Key::Up},   {"PgDn", Key::PageDown},
    {"PgUp", Key::PageUp}, {"End", Key::End}, {"Home", Key::Home},
};

// A run of presses, every one of which moves the window, so each one redraws: runs of Down,
// Up, PgDn and PgUp from the top and back, then End and Home in turn.
std::vector<const KeyKind*> keyRun() {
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
  std::optional<double> wallMs;  // none when nothing was sent
};

struct RunResult {
  std::map<std::string, std::vector<KeySample>> keys;
  double startMs = 0;
  bool firstScreenRight = false;
  double endMs = 0;
  double idleCpuMs = 0;
  double idleRunNs = -1;  // from schedstat, where the kernel keeps it
  double keyRunNs = -1;   // on-CPU time per press, from schedstat
  long peakRssKiB = 0;
  std::map<std::string, std::vector<std::string>> sampleBytes;  // of two presses of each kind
};

// utime + stime of a process, in milliseconds.
double cpuMs(pid_t pid) {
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
double runNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

long vmHwmKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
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

RunResult runOnce(const Program& program, const Folder& folder,
                  const std::vector<std::string>& lines, Milliseconds quiet) {
  LaunchOptions options;
  options.argv = program.argv;
  options.workingDirectory = folder.path;
  // Nothing of the user's: no LESS, no lesskey file, no history written.
  options.environment["HOME"] = folder.path;
  options.environment["LESSHISTFILE"] = "-";
  RunResult result;

  const auto started = Clock::now();
  PtySession session(options);
  if (!session.waitFor([](const PtySession& s) { return s.bytesReceived() > 0 || s.ended(); }))
    throw std::runtime_error(program.name + " drew nothing");
  session.waitUntilStill(quiet);
  if (session.ended())
    throw std::runtime_error(program.name + " ended at once:\n" + session.screenText());
  result.startMs = ms(session.lastOutputAt() - started);
  result.firstScreenRight = session.trimmedRow(program.firstTextRow) == lines[0] &&
                            session.trimmedRow(program.firstTextRow + 22) == lines[22];

  const double keysStartNs = runNs(session.pid());
  const std::vector<const KeyKind*> presses = keyRun();
  for (const KeyKind* kind : presses) {
    {
      const Snapshot before = session.snapshot();
      const size_t bytesBefore = session.bytesReceived();
      const auto sent = Clock::now();
      session.press(kind->key);
      session.waitUntilStill(quiet);
      KeySample sample;
      sample.bytes = session.bytesReceived() - bytesBefore;
      sample.changed = changedCells(before, session.snapshot());
      if (sample.bytes > 0) sample.wallMs = ms(session.lastOutputAt() - sent);
      auto& samples = result.sampleBytes[kind->name];
      if (result.keys[kind->name].size() >= 2 && samples.size() < 2)
        samples.push_back(session.output().substr(bytesBefore));
      result.keys[kind->name].push_back(sample);
    }
  }

  if (keysStartNs >= 0)
    result.keyRunNs = (runNs(session.pid()) - keysStartNs) / static_cast<double>(presses.size());

  // Idle: no key for a while, the terminal read all along.
  const double cpuBefore = cpuMs(session.pid());
  const double nsBefore = runNs(session.pid());
  const auto idleUntil = Clock::now() + IDLE;
  while (Clock::now() < idleUntil)
    session.pump(std::chrono::duration_cast<Milliseconds>(idleUntil - Clock::now()));
  result.idleCpuMs = cpuMs(session.pid()) - cpuBefore;
  if (nsBefore >= 0) result.idleRunNs = runNs(session.pid()) - nsBefore;
  result.peakRssKiB = vmHwmKiB(session.pid());

  const auto quit = Clock::now();
  if (program.quitWithEscape)
    session.press(Key::Escape);
  else
    session.type("q");
  const auto status = session.waitForExit();
  if (!status) throw std::runtime_error(program.name + " did not end");
  result.endMs = ms(session.endedAt() - quit);
  if (status->usage.ru_maxrss > result.peakRssKiB) result.peakRssKiB = status->usage.ru_maxrss;
  return result;
}

// --- Figures ----------------------------------------------------------------------------

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const auto low = static_cast<size_t>(std::floor(at));
  const auto high = static_cast<size_t>(std::ceil(at));
  return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}
double median(const std::vector<double>& v) { return quantile(v, 0.5); }
double mean(const std::vector<double>& v) {
  if (v.empty()) return NAN;
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

struct Figures {
  std::map<std::string, std::vector<double>> bytes, changed, wall;
  std::vector<double> start, end, idleCpu, idleRun, keyRun, rss;
  bool firstScreensRight = true;

  void add(const RunResult& r) {
    for (const auto& [kind, samples] : r.keys) {
      for (const KeySample& s : samples) {
        bytes[kind].push_back(static_cast<double>(s.bytes));
        changed[kind].push_back(static_cast<double>(s.changed));
        if (s.wallMs) wall[kind].push_back(*s.wallMs);
      }
    }
    start.push_back(r.startMs);
    end.push_back(r.endMs);
    idleCpu.push_back(r.idleCpuMs);
    if (r.idleRunNs >= 0) idleRun.push_back(r.idleRunNs);
    if (r.keyRunNs >= 0) keyRun.push_back(r.keyRunNs);
    rss.push_back(static_cast<double>(r.peakRssKiB));
    firstScreensRight = firstScreensRight && r.firstScreenRight;
  }
};

std::string number(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}
std::string ratio(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || b == 0) return "-";
  return number(a / b, 2);
}
std::string spread(const std::vector<double>& v, int decimals) {
  if (v.empty()) return "-";
  return number(median(v), decimals) + " [" + number(quantile(v, 0.1), decimals) + "-" +
         number(quantile(v, 0.9), decimals) + "]";
}

void row(const std::string& figure, const std::string& a, const std::string& b,
         const std::string& r, const std::string& target) {
  std::printf("%-30s %18s %18s %7s  %s\n", figure.c_str(), a.c_str(), b.c_str(), r.c_str(),
              target.c_str());
}

std::string verdict(bool met, const std::string& target) {
  return (met ? "met    " : "MISSED ") + target;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  Milliseconds quiet{60};
  bool showBytes = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--quiet" && i + 1 < argc) {
      quiet = Milliseconds{std::max(10, std::atoi(argv[++i]))};
    } else if (arg == "--show-bytes") {
      showBytes = true;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--quiet MS] [--show-bytes]\n", argv[0]);
      return 2;
    }
  }

  try {
    Folder folder;
    const std::vector<std::string> lines = makeLines();
    {
      std::ofstream file(folder.path + "/bench.txt", std::ios::binary);
      for (const std::string& line : lines) file << line << "\r\n";
    }
    // less as a fair peer: its defaults (no LESS, no lesskey), which draw every line it
    // shows and let CR LF end a line. Its first text row is 1, the viewer's 2.
    const Program orlimba{"orlimba", {ORLIMBA_BINARY, "bench.txt"}, true, 2};
    const Program less{"less", {"less", "bench.txt"}, false, 1};

    Figures mine, theirs;
    std::map<std::string, std::vector<std::string>> mySamples, theirSamples;
    for (int run = 0; run < runs; ++run) {
      // Who goes first takes turns, so that neither has the warmer machine every time.
      const bool mineFirst = run % 2 == 0;
      for (int k = 0; k < 2; ++k) {
        const bool isMine = (k == 0) == mineFirst;
        const RunResult r = runOnce(isMine ? orlimba : less, folder, lines, quiet);
        (isMine ? mine : theirs).add(r);
        if (run == 0) (isMine ? mySamples : theirSamples) = r.sampleBytes;
      }
      std::fprintf(stderr, "run %d of %d done\n", run + 1, runs);
    }

    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("orlimba against less: pty of 80x25 behind libvterm, TERM=xterm-256color,\n");
    std::printf("%d lines of 8 to 10 characters ended by CR LF, %d runs, quiet %lld ms;\n", LINES,
                runs, static_cast<long long>(quiet.count()));
    std::printf("nproc %ld, %s. Wall times: median [10th-90th percentile] over every press.\n\n",
                cores, today().c_str());
    row("figure", "orlimba", "less", "ratio", "target");
    row("------", "-------", "----", "-----", "------");

    for (const KeyKind& kind : KEY_KINDS) {
      const double b1 = mean(mine.bytes[kind.name]), b2 = mean(theirs.bytes[kind.name]);
      row(std::string("bytes per key, ") + kind.name, number(b1, 1), number(b2, 1), ratio(b1, b2),
          verdict(b1 <= b2, "at most less's"));
    }
    for (const KeyKind& kind : KEY_KINDS) {
      const double c1 = mean(mine.changed[kind.name]), c2 = mean(theirs.changed[kind.name]);
      row(std::string("changed cells per key, ") + kind.name, number(c1, 1), number(c2, 1),
          ratio(c1, c2), "(the floor)");
    }
    for (const KeyKind& kind : KEY_KINDS) {
      const double r1 = mean(mine.bytes[kind.name]) / mean(mine.changed[kind.name]);
      const double r2 = mean(theirs.bytes[kind.name]) / mean(theirs.changed[kind.name]);
      const bool paging = kind.key == Key::PageDown || kind.key == Key::PageUp;
      row(std::string("bytes per changed cell, ") + kind.name, number(r1, 2), number(r2, 2),
          ratio(r1, r2), paging ? verdict(r1 <= 1.3, "at most 1.3 for orlimba") : "");
    }
    for (const KeyKind& kind : KEY_KINDS) {
      const auto& w1 = mine.wall[kind.name];
      const auto& w2 = theirs.wall[kind.name];
      row(std::string("wall ms per key, ") + kind.name, spread(w1, 3), spread(w2, 3),
          ratio(median(w1), median(w2)), verdict(median(w1) <= median(w2), "at most less's"));
    }
    if (!mine.keyRun.empty() && !theirs.keyRun.empty())
      row("on-CPU per key, us", number(median(mine.keyRun) / 1000, 1),
          number(median(theirs.keyRun) / 1000, 1),
          ratio(median(mine.keyRun), median(theirs.keyRun)), "(schedstat)");
    row("start to first screen, ms", spread(mine.start, 2), spread(theirs.start, 2),
        ratio(median(mine.start), median(theirs.start)),
        verdict(median(mine.start) <= median(theirs.start), "at most less's"));
    row("Esc (q) to the end, ms", spread(mine.end, 2), spread(theirs.end, 2),
        ratio(median(mine.end), median(theirs.end)),
        verdict(quantile(mine.end, 1.0) <= 50, "within 50 ms, every run"));
    row("CPU over 3 s idle, ms", number(quantile(mine.idleCpu, 1.0), 1),
        number(quantile(theirs.idleCpu, 1.0), 1), "-",
        verdict(quantile(mine.idleCpu, 1.0) == 0, "none (worst run, clock ticks)"));
    if (!mine.idleRun.empty() && !theirs.idleRun.empty())
      row("on-CPU over 3 s idle, us", number(quantile(mine.idleRun, 1.0) / 1000, 1),
          number(quantile(theirs.idleRun, 1.0) / 1000, 1), "-", "(worst run, schedstat)");
    row("peak resident memory, KiB", number(median(mine.rss), 0), number(median(theirs.rss), 0),
        ratio(median(mine.rss), median(theirs.rss)), "");
    if (!mine.firstScreensRight || !theirs.firstScreensRight)
      std::printf(
          "\nWARNING: a first screen did not show the file's first lines where expected "
          "(orlimba %s, less %s)\n",
          mine.firstScreensRight ? "right" : "wrong", theirs.firstScreensRight ? "right" : "wrong");

    if (showBytes) {
      std::printf("\nThe bytes of two presses of each kind (first run):\n");
      for (const KeyKind& kind : KEY_KINDS) {
        for (const std::string& bytes : mySamples[kind.name])
          std::printf("orlimba %-5s %s\n", kind.name, escaped(bytes).c_str());
        for (const std::string& bytes : theirSamples[kind.name])
          std::printf("less    %-5s %s\n", kind.name, escaped(bytes).c_str());
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terminal_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
