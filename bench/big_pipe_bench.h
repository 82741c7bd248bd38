#pragma once
// The `bigpipe` part of the Linux bench: orlimba --linux and less reading a pipe (a fifo in
// the scratch folder, so that the pty's program is the viewer itself):
//   - the 1 GiB file through `cat`, End until its last line shows, beside `cat FILE | wc -l`
//     from the same page cache, and the anonymous memory then;
//   - `yes`, no key for 3 s: the anonymous memory then.
// It prints, and marks where a figure meets its goal.

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_file.h"
#include "bench/pty_bench.h"

namespace orlimba::bench {

struct BigPipeResult {
  std::optional<double> endMs;  // nothing: not within the wait
  long anonKiB = -1;
};

// writer (a shell command) writes into a new fifo, which is the program's standard input;
// with End, until the last line shows, else 3 s of no key; the anonymous memory then.
inline BigPipeResult bigPipeRun(const Program& program, const std::string& folder,
                                const std::string& writer, bool end, Milliseconds wait) {
  const std::string fifo = folder + "/pipe";
  ::unlink(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + fifo);
  // The writer waits for the reader, and ends with it (SIGPIPE) or at its end.
  if (std::system((writer + " > '" + fifo + "' 2>/dev/null &").c_str()) != 0)
    throw std::runtime_error("cannot start: " + writer);
  LaunchOptions options = launchOptions(program, folder);
  options.argv.pop_back();  // the file's name: the fifo comes as standard input
  options.standardInput = Redirect::file(fifo);
  PtySession session(options);
  session.waitFor([](const PtySession& s) { return s.bytesReceived() > 0 || s.ended(); });
  session.waitUntilStill(Milliseconds{100}, Milliseconds{5000});
  BigPipeResult result;
  if (end) {
    const auto sent = Clock::now();
    session.press(Key::End);
    const int last = program.rows - 1;
    if (session.waitFor([&](const PtySession& s) { return s.trimmedRow(last) == LAST_LINE; }, wait))
      result.endMs = ms(session.lastOutputAt() - sent);
  } else {
    const auto until = Clock::now() + Milliseconds{3000};
    while (Clock::now() < until) session.pump(Milliseconds{10});
  }
  result.anonKiB = statusKiB(session.pid(), "RssAnon");
  session.type("q");
  session.waitForExit(Milliseconds{5000});
  ::unlink(fifo.c_str());
  return result;
}

// The wall time of a shell command, in ms.
inline double shellMs(const std::string& command) {
  const auto started = Clock::now();
  if (std::system((command + " >/dev/null").c_str()) != 0)
    throw std::runtime_error("failed: " + command);
  return ms(Clock::now() - started);
}

inline void benchBigPipe(const std::string& binary, const std::string& file,
                         const std::string& folder, int runs, Milliseconds wait) {
  const std::array<Program, 2> pair = {Program{"orlimba", {binary, "--linux", "-"}, false, 2},
                                       Program{"less", {"less", "-"}, false, 1}};
  const std::string cat = "cat '" + file + "'";
  shellMs(cat);  // into the page cache
  std::vector<double> wc;
  std::array<std::vector<double>, 2> ends, endAnon, yesAnon;
  std::array<int, 2> missed{};
  for (int n = 0; n < runs; ++n) {
    wc.push_back(shellMs(cat + " | wc -l"));
    for (size_t k : {static_cast<size_t>(n % 2), static_cast<size_t>(1 - n % 2)}) {
      const BigPipeResult e = bigPipeRun(pair[k], folder, cat, true, wait);
      if (e.endMs)
        ends[k].push_back(*e.endMs);
      else
        ++missed[k];
      endAnon[k].push_back(static_cast<double>(e.anonKiB) / 1024);
      const BigPipeResult y = bigPipeRun(pair[k], folder, "yes", false, wait);
      yesAnon[k].push_back(static_cast<double>(y.anonKiB) / 1024);
    }
  }
  std::printf("A 1 GiB pipe and an endless one (yes), through a fifo; %d runs, medians.\n\n", runs);
  row("figure", "orlimba --linux", "less", "ratio", "goal");
  row("------", "---------------", "----", "-----", "----");
  auto endText = [&](size_t k) {
    return missed[k] ? "> " + std::to_string(wait.count() / 1000) + " s (" +
                           std::to_string(missed[k]) + " runs)"
                     : number(median(ends[k]), 1);
  };
  row("End on the 1 GiB pipe, ms", endText(0), endText(1),
      missed[0] || missed[1] ? "-" : ratio(median(ends[0]), median(ends[1])),
      verdict(!missed[0] && median(ends[0]) <= 2 * median(wc),
              "within 2x cat | wc -l (" + number(median(wc), 1) + " ms)"));
  row("RssAnon after that End, MiB", number(quantile(endAnon[0], 1.0), 1),
      number(quantile(endAnon[1], 1.0), 1), "-",
      verdict(quantile(endAnon[0], 1.0) <= 64, "at most 64 MiB (worst run)"));
  row("yes |, RssAnon after 3 s, MiB", number(quantile(yesAnon[0], 1.0), 1),
      number(quantile(yesAnon[1], 1.0), 1), "-",
      verdict(quantile(yesAnon[0], 1.0) <= 64, "at most 64 MiB (worst run)"));
  std::printf("\n");
}

}  // namespace orlimba::bench
