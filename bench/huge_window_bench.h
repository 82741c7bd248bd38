#pragma once
// The `huge` part of the Linux bench: orlimba --linux and less in a window of 10000 by 10000,
// larger than any terminal. No emulator holds such a window, so each program runs in a bare
// pty whose bytes are read and dropped: until its first screen has come (the output quiet
// for 200 ms), its peak memory then (VmHWM), and q until it has ended.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "bench/pty_bench.h"

namespace orlimba::bench {

struct HugeResult {
  double firstScreenMs = -1;  // -1: never
  double quitMs = -1;
  long peakKiB = 0;
};

// Reads and drops what comes until `quiet` passes with nothing; when the last byte came.
inline Clock::time_point drainUntilQuiet(int master, Milliseconds quiet, Milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  Clock::time_point last = Clock::now();
  char buffer[1 << 16];
  while (Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
    if (read(master, buffer, sizeof buffer) <= 0) break;
    last = Clock::now();
  }
  return last;
}

inline HugeResult hugeRun(const std::vector<std::string>& argv, const std::string& home) {
  winsize size{};
  size.ws_row = size.ws_col = 10000;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("HOME", home.c_str(), 1);
    unsetenv("LESS");
    unsetenv("LESSOPEN");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  HugeResult result;
  if (pid < 0) return result;
  const Clock::time_point shown = drainUntilQuiet(master, Milliseconds{200}, Milliseconds{60000});
  result.firstScreenMs = ms(shown - start);
  result.peakKiB = statusKiB(pid, "VmHWM");
  const Clock::time_point asked = Clock::now();
  if (write(master, "q", 1) == 1) {
    for (int waited = 0; waitpid(pid, &waited, WNOHANG) == 0;) {
      if (Clock::now() - asked > Milliseconds{60000}) break;
      drainUntilQuiet(master, Milliseconds{1}, Milliseconds{5});
    }
  }
  if (kill(pid, 0) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  } else {
    result.quitMs = ms(Clock::now() - asked);
  }
  close(master);
  return result;
}

inline void benchHugeWindow(const std::string& binary, const std::string& file,
                            const std::string& home, int runs) {
  std::printf("\nA window of 10000x10000, larger than any terminal, on %s: medians of %d runs\n",
              file.c_str(), runs);
  std::vector<double> first[2], quit[2], peak[2];
  const std::vector<std::string> argvs[2] = {{binary, "--linux", file}, {"less", file}};
  for (int run = 0; run < runs; ++run) {
    for (int p = 0; p < 2; ++p) {
      const HugeResult r = hugeRun(argvs[p], home);
      first[p].push_back(r.firstScreenMs);
      quit[p].push_back(r.quitMs);
      peak[p].push_back(static_cast<double>(r.peakKiB) / 1024.0);
    }
  }
  row("figure", "orlimba --linux", "less", "ratio", "target");
  row("------", "---------------", "----", "-----", "------");
  row("first screen, ms", number(median(first[0]), 1), number(median(first[1]), 1),
      ratio(median(first[0]), median(first[1])), "");
  row("q answered, ms", number(median(quit[0]), 1), number(median(quit[1]), 1),
      ratio(median(quit[0]), median(quit[1])), verdict(median(quit[0]) <= 50, "within 50"));
  row("peak memory, MiB", number(quantile(peak[0], 1.0), 1), number(quantile(peak[1], 1.0), 1),
      ratio(quantile(peak[0], 1.0), quantile(peak[1], 1.0)),
      verdict(quantile(peak[0], 1.0) <= 64, "within 64"));
}

}  // namespace orlimba::bench
