// orlimba and less side by side: each program in a pseudo-terminal (80x25, or --size) behind
// libvterm, on the same generated file, with the same keys. Prints a table of what each key costs
// (bytes, cells whose look really changed, wall time), the start, the end, idle CPU and
// memory.
// The two run side by side and take turns at each press, so that whatever else the machine
// does weighs on both alike. It measures and prints; it only marks where a figure meets its
// target.
//
//   terminal_bench [--runs N] [--starts N] [--quiet MS] [--orlimba PATH] [--show-bytes]
//                  [--lines N] [--length MIN-MAX] [--linux] [--size COLSxROWS]

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_file.h"
#include "bench/pty_bench.h"

namespace {

using namespace orlimba::bench;

// The idle rows of the table say "3 s" in plain text, so a change here needs the same change
// there.
constexpr Milliseconds IDLE{3000};

// One program's figures from one run. A -1 left in either schedstat field means that no figure
// could be read, and Figures::add leaves it out instead of counting it as a time.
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

// Both programs side by side, each in a terminal of its own, the same presses in turn: what
// else runs on the machine meanwhile weighs on both alike.
std::array<RunResult, 2> runPaired(const std::array<const Program*, 2>& programs,
                                   const Folder& folder, const std::vector<std::string>& lines,
                                   Milliseconds quiet, int run) {
  // The index is a program's place in the caller's array, whichever goes first in a turn; main
  // relies on this when it reads r[0] as orlimba and r[1] as less.
  std::array<RunResult, 2> results;
  std::vector<std::unique_ptr<Contender>> contenders(2);
  // Even runs start and quit program 0 first, odd runs program 1, so that over several runs going
  // first does not always fall to the same one.
  const size_t first = static_cast<size_t>(run % 2);
  for (size_t k : {first, 1 - first}) {
    contenders[k] = std::make_unique<Contender>(*programs[k], folder.path, lines, quiet);
    results[k].startMs = contenders[k]->startMs;
    results[k].firstScreenRight = contenders[k]->firstScreenRight;
  }

  // runNs gives -1 without schedstat. This first reading is tested before it is subtracted, since
  // a difference taken from -1 would pass for a real time.
  std::array<double, 2> keysStartNs{};
  for (size_t k = 0; k < 2; ++k) keysStartNs[k] = runNs(contenders[k]->session->pid());
  const std::vector<const KeyKind*> presses = keyRun();
  for (size_t n = 0; n < presses.size(); ++n) {
    const KeyKind& kind = *presses[n];
    // The lead changes with each press and again with each run: press 0 goes to program 0 first in
    // run 0 and to program 1 first in run 1. Without the run number, the same program would lead
    // at a given press in every run.
    const size_t lead = (n + static_cast<size_t>(run)) % 2;
    for (size_t k : {lead, 1 - lead}) {
      auto& kept = results[k].sampleBytes[kind.name];
      std::string bytes;
      // Counted before this press is added, so the third and fourth presses of a kind are kept and
      // the first two passed over. Even End and Home, with five presses each, supply both samples.
      const bool keep = results[k].keys[kind.name].size() >= 2 && kept.size() < 2;
      results[k].keys[kind.name].push_back(
          contenders[k]->press(kind, quiet, keep ? &bytes : nullptr));
      if (keep) kept.push_back(bytes);
    }
  }
  // The CPU time from before the first press to after the last, waits for stillness included,
  // divided by the 70 presses of keyRun.
  for (size_t k = 0; k < 2; ++k) {
    if (keysStartNs[k] >= 0)
      results[k].keyRunNs = (runNs(contenders[k]->session->pid()) - keysStartNs[k]) /
                            static_cast<double>(presses.size());
  }

  // Idle: no key for a while, both terminals read all along.
  std::array<double, 2> cpuBefore{}, nsBefore{};
  // The baselines are read after the last press has gone still, which keeps its redraw out of the
  // idle figures.
  for (size_t k = 0; k < 2; ++k) {
    cpuBefore[k] = cpuMs(contenders[k]->session->pid());
    nsBefore[k] = runNs(contenders[k]->session->pid());
  }
  const auto idleUntil = Clock::now() + IDLE;
  // One loop serves both sessions, so the same span counts as idle time for both programs.
  while (Clock::now() < idleUntil) {
    for (auto& c : contenders) c->session->pump(Milliseconds{5});
  }
  // Read before either program is told to quit, because /proc drops a process once it has ended
  // and been waited for. A missing VmHWM comes back as -1 and is raised to 0, so the figure taken
  // at the end wins over it.
  for (size_t k = 0; k < 2; ++k) {
    const pid_t pid = contenders[k]->session->pid();
    results[k].idleCpuMs = cpuMs(pid) - cpuBefore[k];
    if (nsBefore[k] >= 0) results[k].idleRunNs = runNs(pid) - nsBefore[k];
    results[k].peakRssKiB = std::max(statusKiB(pid, "VmHWM"), 0L);
  }

  for (size_t k : {first, 1 - first}) {
    ExitStatus status;
    results[k].endMs = contenders[k]->quit(status);
    // On Linux ru_maxrss is in KiB, as VmHWM is, so the two can be compared directly and the
    // larger one kept.
    results[k].peakRssKiB = std::max(results[k].peakRssKiB, status.usage.ru_maxrss);
  }
  return results;
}

// One program's samples pooled over the runs, with the maps keyed by the name of the key kind. A
// press that sent nothing adds a 0 to bytes but no entry to wall or first, so those lists can be
// shorter.
struct Figures {
  std::map<std::string, std::vector<double>> bytes, changed, wall, first;
  std::vector<double> start, end, idleCpu, idleRun, keyRun, rss;
  bool firstScreensRight = true;

  void add(const RunResult& r) {
    for (const auto& [kind, samples] : r.keys) {
      for (const KeySample& s : samples) {
        bytes[kind].push_back(static_cast<double>(s.bytes));
        changed[kind].push_back(static_cast<double>(s.changed));
        if (s.wallMs) wall[kind].push_back(*s.wallMs);
        if (s.firstMs) first[kind].push_back(*s.firstMs);
      }
    }
    start.push_back(r.startMs);
    end.push_back(r.endMs);
    idleCpu.push_back(r.idleCpuMs);
    if (r.idleRunNs >= 0) idleRun.push_back(r.idleRunNs);
    if (r.keyRunNs >= 0) keyRun.push_back(r.keyRunNs);
    rss.push_back(static_cast<double>(r.peakRssKiB));
    // One wrong first screen in any run turns this false for good.
    firstScreensRight = firstScreensRight && r.firstScreenRight;
  }
};

}  // namespace

// All measuring comes before the table, so an exception on the way leaves no half-filled table.
// The exit status is 2 for bad arguments, 1 for an exception and 0 otherwise, even when targets
// are missed.
int main(int argc, char** argv) {
  int runs = 5;
  Milliseconds quiet{60};
  int starts = 20;
  std::string binary = ORLIMBA_BINARY;
  bool showBytes = false;
  bool linuxMode = false;
  // The --size branch parses into these inside its own condition, which is why its body is empty:
  // 100x30 gives cols 100 and rows 30. A size below 80x25 fails the condition, matches no later
  // branch and ends at the usage text.
  int rows = 25, cols = 80;  // --size
  // --length fills shortest and longest in the same way, also with an empty body: 10-60 is taken,
  // while 60-10 ends at the usage text.
  orlimba::bench::BenchFile shape;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, so "--runs x" means one run.
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--quiet" && i + 1 < argc) {
      quiet = Milliseconds{std::max(10, std::atoi(argv[++i]))};
    } else if (arg == "--starts" && i + 1 < argc) {
      starts = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--orlimba" && i + 1 < argc) {
      binary = argv[++i];
    } else if (arg == "--show-bytes") {
      showBytes = true;
    } else if (arg == "--linux") {
      linuxMode = true;
    } else if (arg == "--size" && i + 1 < argc &&
               std::sscanf(argv[++i], "%dx%d", &cols, &rows) == 2 && cols >= 80 && rows >= 25) {
    } else if (arg == "--lines" && i + 1 < argc) {
      shape.lines = std::max(23, std::atoi(argv[++i]));
    } else if (arg == "--length" && i + 1 < argc &&
               std::sscanf(argv[++i], "%d-%d", &shape.shortest, &shape.longest) == 2 &&
               shape.shortest >= 1 && shape.longest >= shape.shortest) {
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--runs N] [--starts N] [--quiet MS] [--orlimba PATH] [--show-bytes]\n"
          "       [--lines N] [--length MIN-MAX] [--linux] [--size COLSxROWS]\n",
          argv[0]);
      return 2;
    }
  }

  try {
    Folder folder;
    // The expected lines and the file come from the same shape; Contender compares the first
    // screen with these lines, so the two must not drift apart.
    const std::vector<std::string> lines = orlimba::bench::benchLines(shape);
    folder.write("bench.txt", orlimba::bench::benchFileBytes(shape));
    // less as a fair peer: its defaults (no LESS, no lesskey), which draw every line it
    // shows and let CR LF end a line. Its first text row is 1, the viewer's 2.
    // --linux: the Linux viewer, which q leaves as it leaves less.
    const Program orlimba =
        linuxMode ? Program{"orlimba", {binary, "--linux", "bench.txt"}, false, 2, rows, cols}
                  : Program{"orlimba", {binary, "bench.txt"}, true, 2, rows, cols};
    // The false makes quit type q instead of pressing Escape. Contender keeps a reference to its
    // Program, so both of these must outlive every contender.
    const Program less{"less", {"less", "bench.txt"}, false, 1, rows, cols};

    Figures mine, theirs;
    std::map<std::string, std::vector<std::string>> mySamples, theirSamples;
    for (int run = 0; run < runs; ++run) {
      const auto r = runPaired({&orlimba, &less}, folder, lines, quiet, run);
      mine.add(r[0]);
      theirs.add(r[1]);
      if (run == 0) {
        mySamples = r[0].sampleBytes;
        theirSamples = r[1].sampleBytes;
      }
      // Progress goes to stderr, which leaves only the report on standard output when that is
      // redirected.
      std::fprintf(stderr, "run %d of %d done\n", run + 1, runs);
    }
    // More starts, in turns: a start is short and its figure noisy.
    for (int n = 0; n < starts; ++n) {
      for (int k : {n % 2, 1 - n % 2}) {
        // Only the start time is pooled from these extra launches. The quit below still matters:
        // it waits for the program to end, so the next start does not share the machine with it.
        Contender c(k == 0 ? orlimba : less, folder.path, lines, quiet);
        (k == 0 ? mine : theirs).start.push_back(c.startMs);
        ExitStatus status;
        c.quit(status);
      }
    }

    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("orlimba%s against less: pty of %dx%d behind libvterm, TERM=xterm-256color,\n",
                linuxMode ? " --linux" : "", cols, rows);
    std::printf("%d lines of %d to %d letters ended by CR LF; %d runs of %zu presses, the\n",
                shape.lines, shape.shortest, shape.longest, runs, keyRun().size());
    std::printf("programs taking turns at each press; %d more starts; quiet %lld ms.\n",
                runs + starts, static_cast<long long>(quiet.count()));
    std::printf("nproc %ld, %s. Times: median [10th-90th percentile].\n\n", cores, today().c_str());
    row("figure", "orlimba", "less", "ratio", "target");
    row("------", "-------", "----", "-----", "------");

    for (const KeyKind& kind : KEY_KINDS) {
      // These means include presses that sent nothing, as 0 bytes.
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
      // A ratio of means, not a mean of ratios. Presses of 10 bytes for 5 cells and 90 bytes for
      // 95 cells give 50 / 50 = 1.0, so large redraws weigh more and a single press that changed
      // no cell causes no division by zero.
      const double r1 = mean(mine.bytes[kind.name]) / mean(mine.changed[kind.name]);
      const double r2 = mean(theirs.bytes[kind.name]) / mean(theirs.changed[kind.name]);
      const bool paging = kind.key == Key::PageDown || kind.key == Key::PageUp;
      row(std::string("bytes per changed cell, ") + kind.name, number(r1, 2), number(r2, 2),
          ratio(r1, r2), paging ? verdict(r1 <= 1.3, "at most 1.3 for orlimba") : "");
    }
    for (const KeyKind& kind : KEY_KINDS) {
      // If no press of a kind sent anything, its list is empty and its median is NaN. The table
      // then shows "-", and since a comparison with NaN is false, the verdict reads MISSED.
      const auto& w1 = mine.wall[kind.name];
      const auto& w2 = theirs.wall[kind.name];
      row(std::string("wall ms per key, ") + kind.name, spread(w1, 3), spread(w2, 3),
          ratio(median(w1), median(w2)), verdict(median(w1) <= median(w2), "at most less's"));
    }
    for (const KeyKind& kind : KEY_KINDS) {
      const auto& f1 = mine.first[kind.name];
      const auto& f2 = theirs.first[kind.name];
      row(std::string("ms to first byte, ") + kind.name, spread(f1, 3), spread(f2, 3),
          ratio(median(f1), median(f2)), "");
    }
    // Printed only when both programs have schedstat figures. They are in nanoseconds, hence the
    // division by 1000.
    if (!mine.keyRun.empty() && !theirs.keyRun.empty())
      row("on-CPU per key, us", number(median(mine.keyRun) / 1000, 1),
          number(median(theirs.keyRun) / 1000, 1),
          ratio(median(mine.keyRun), median(theirs.keyRun)), "(schedstat)");
    row("start to first screen, ms", spread(mine.start, 2), spread(theirs.start, 2),
        ratio(median(mine.start), median(theirs.start)),
        verdict(median(mine.start) <= median(theirs.start), "at most less's"));
    // The quantile at 1.0 is the largest value, so a single quit of 51 ms misses the target even
    // if the median is far below it.
    row("Esc (q) to the end, ms", spread(mine.end, 2), spread(theirs.end, 2),
        ratio(median(mine.end), median(theirs.end)),
        verdict(quantile(mine.end, 1.0) <= 50, "within 50 ms, every run"));
    // Comparing with exactly 0 works because the figure comes from whole clock ticks: equal tick
    // counts before and after give equal doubles. A single tick in the worst run misses the
    // target.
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

    // The samples pass through escaped, so that their control sequences are shown as text and do
    // not act on the reader's terminal.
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
