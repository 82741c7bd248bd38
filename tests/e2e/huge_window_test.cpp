// The Linux viewer in a window larger than any real terminal, 10000 by 10000: it draws a
// bounded grid at the top left and a note under it, its memory goes by that grid and not by
// the window's area, and q ends it. No terminal emulator could hold such a window, so the
// pty's bytes are read as they come, not drawn.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <string>

#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/process_probe.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

struct HugeRun {
  std::string output;
  int waited = 0;
  struct rusage usage {};
};

// Reads what the program sends until it has been quiet for `quiet`, or has ended.
void readUntilQuiet(int master, std::string& output, Milliseconds quiet) {
  const auto deadline = Clock::now() + DEFAULT_TIMEOUT;
  while (Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return;
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    output.append(buffer, static_cast<size_t>(n));
  }
}

HugeRun runInAHugeWindow(const std::string& folder, const std::string& name) {
  winsize size{};
  size.ws_row = size.ws_col = 10000;
  int master = -1;
  const std::string binary = viewerBinary();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execl(binary.c_str(), binary.c_str(), "--linux", name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  HugeRun run;
  if (pid < 0) return run;
  readUntilQuiet(master, run.output, Milliseconds{300});
  if (write(master, "q", 1) != 1) kill(pid, SIGKILL);
  readUntilQuiet(master, run.output, DEFAULT_TIMEOUT);
  // Still running once its output has ended: the key was not answered.
  const auto deadline = Clock::now() + DEFAULT_TIMEOUT;
  pid_t ended = 0;
  while (ended == 0 && Clock::now() < deadline) {
    ended = wait4(pid, &run.waited, WNOHANG, &run.usage);
    if (ended == 0) poll(nullptr, 0, 10);
  }
  if (ended != pid) {
    kill(pid, SIGKILL);
    wait4(pid, nullptr, 0, nullptr);
    run.waited = -1;
  }
  close(master);
  return run;
}

TEST(HugeWindow, ABoundedGridIsDrawnAndSaysSoAndQEndsIt) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("lines.txt", text);
  const HugeRun run = runInAHugeWindow(dir.path, "lines.txt");
  ASSERT_TRUE(run.waited >= 0 && WIFEXITED(run.waited)) << "not ended by q";
  EXPECT_EQ(WEXITSTATUS(run.waited), 0);
  EXPECT_NE(run.output.find("Orlimbascope shows at most 1000x400 of this 10000x10000 window."),
            std::string::npos);
  // Every cursor address lies in the grid or on the note's row under it.
  const std::regex address("\x1b\\[([0-9]+);([0-9]+)H");
  int lowest = 0, rightmost = 0;
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), address), end; it != end;
       ++it) {
    lowest = std::max(lowest, std::stoi((*it)[1]));
    rightmost = std::max(rightmost, std::stoi((*it)[2]));
  }
  EXPECT_EQ(lowest, 401);
  EXPECT_LE(rightmost, 1000);
  EXPECT_NE(run.output.find("line 398"), std::string::npos) << "the last text row";
  EXPECT_EQ(run.output.find("line 399"), std::string::npos) << "a row under the grid";
  // A fault guard, not the target (the bench has that): a grid of the window's area takes
  // gigabytes.
  EXPECT_LT(run.usage.ru_maxrss, (SANITIZED ? 1024L : 256L) * 1024) << "KiB";
}

}  // namespace
}  // namespace orlimba::e2e
