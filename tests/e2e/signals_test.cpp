// Ends that come from outside: an ending signal, or the terminal going away, while the file
// is still loading (a pipe the test feeds slowly), while the password field waits, in the
// view and at the error prompt, and in the Linux viewer while it views a file or its help,
// reads a pipe or an endless standard input, waits for an empty pipe's first bytes, searches
// and prompts for a pattern; the terminal's interrupt and quit keys during a load that never
// ends; a stop from outside; an end while the terminal takes no bytes. Each gives the
// terminal back as it was before the program ends, and none leaves the program waiting on a
// terminal that is gone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/process_probe.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

const char* const PROMPT = "Private File! Please enter password: [xxxx]";

// Where the program stands when the end comes from outside.
struct Phase {
  const char* name;
  // Starts the viewer (through `launcher`, if any) and brings it to the phase.
  std::function<::testing::AssertionResult(std::unique_ptr<PtySession>&,
                                           const std::vector<std::string>& launcher)>
      reach;
  // What lets the program go on to its end by itself once the phase is over.
  std::function<void()> release;
  // False while the terminal is not taken yet, nor any handler in: a signal's own default
  // ends the program (in a sanitized build, the sanitizer's report ends a crash signal's).
  bool terminalTaken = true;
};

// The viewer in the test's folder on `name`, started through `launcher`.
LaunchOptions viewerOn(const ScratchDirectory& dir, const std::string& name,
                       const std::vector<std::string>& launcher) {
  LaunchOptions o = viewer("xterm-256color", 25, 80, {name});
  o.argv.insert(o.argv.begin(), launcher.begin(), launcher.end());
  o.workingDirectory = dir.path;
  return o;
}

// Loading waits inside the first line of a pipe that holds no line end yet; the notice is
// on the screen meanwhile.
::testing::AssertionResult reachLoading(std::unique_ptr<PtySession>& s, const ScratchDirectory& dir,
                                        FedFifo& fifo, const std::vector<std::string>& launcher) {
  fifo.feed("The first line, not yet end");
  s = std::make_unique<PtySession>(viewerOn(dir, "slow.txt", launcher));
  if (!s->waitForRow(2, "loading file..."))
    return ::testing::AssertionFailure() << "no loading notice while the file is read\n"
                                         << s->screenText();
  if (!s->waitUntilStill()) return ::testing::AssertionFailure() << "the screen never settled";
  if (auto status = s->exitStatus())
    return ::testing::AssertionFailure() << "ended while loading: " << status->describe();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult reachPassword(std::unique_ptr<PtySession>& s,
                                         const ScratchDirectory& dir,
                                         const std::vector<std::string>& launcher) {
  s = std::make_unique<PtySession>(viewerOn(dir, "secret.prv", launcher));
  if (!s->waitForRow(1, PROMPT))
    return ::testing::AssertionFailure() << "no password prompt\n" << s->screenText();
  if (!s->waitUntilStill()) return ::testing::AssertionFailure() << "the screen never settled";
  if (auto status = s->exitStatus())
    return ::testing::AssertionFailure() << "ended at the prompt: " << status->describe();
  if (!s->cursor().visible || s->cursor().row != 1 || s->cursor().col != 39)
    return ::testing::AssertionFailure() << "the field's cursor is not at its first position";
  return ::testing::AssertionSuccess();
}

// A private file that comes through a pipe: its magic first, so that the password field
// opens; once the password is in, the records are read from the pipe again, and reading
// waits there with its notice on the screen.
::testing::AssertionResult reachPrivateLoading(std::unique_ptr<PtySession>& s,
                                               const ScratchDirectory& dir, FedFifo& fifo,
                                               const std::vector<std::string>& launcher) {
  fifo.feed("{xQzNuF}\r\n");
  s = std::make_unique<PtySession>(viewerOn(dir, "slow.prv", launcher));
  if (!s->waitForRow(1, PROMPT))
    return ::testing::AssertionFailure() << "no password prompt\n" << s->screenText();
  s->type("ABCD");
  if (!s->waitForRow(1, "Loading file..."))
    return ::testing::AssertionFailure() << "no loading notice while the records are read\n"
                                         << s->screenText();
  if (!s->waitUntilStill()) return ::testing::AssertionFailure() << "the screen never settled";
  if (auto status = s->exitStatus())
    return ::testing::AssertionFailure() << "ended while loading: " << status->describe();
  return ::testing::AssertionSuccess();
}

// A folder with both kinds of file: a pipe to load slowly and a private file.
struct Files {
  ScratchDirectory dir;
  FedFifo fifo{dir.path, "slow.txt"};
  FedFifo privateFifo{dir.path, "slow.prv"};
  FedFifo linuxFifo{dir.path, "slow.log"};
  Files() {
    std::ifstream sample(std::string(ORLIMBA_SOURCE_DIR) + "/samples/secret.prv", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    dir.write("secret.prv", bytes);
  }
  std::vector<Phase> phases() {
    return {
        {"loading",
         [this](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           return reachLoading(s, dir, fifo, launcher);
         },
         [this] {
           fifo.feed("ed.\r\nA second line.\r\n");
           fifo.close();
         }},
        {"loading a private file",
         [this](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           return reachPrivateLoading(s, dir, privateFifo, launcher);
         },
         [this] {
           privateFifo.feed(
               std::string("{xQzNuF}\r\n\x03\x00"
                           "abc",
                           15));
           privateFifo.close();
         }},
        {"the password field",
         [this](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           return reachPassword(s, dir, launcher);
         },
         [] {}},
    };
  }
  // The Linux viewer's own: a pipe still being read while it is viewed, a search that runs
  // (through a 1 GiB line with no line end, a sparse file), the search prompt, and those at
  // rest and on standard input below.
  std::vector<Phase> linuxPhases() {
    auto linuxViewer = [this](const std::string& name, const std::vector<std::string>& launcher) {
      LaunchOptions o = viewerOn(dir, name, launcher);
      o.argv.insert(o.argv.begin() + static_cast<std::ptrdiff_t>(launcher.size()) + 1, "--linux");
      return o;
    };
    std::vector<Phase> phases = {
        {"the Linux viewer reading a pipe",
         [this, linuxViewer](std::unique_ptr<PtySession>& s,
                             const std::vector<std::string>& launcher) {
           linuxFifo.feed("line 1\nline 2\n");
           s = std::make_unique<PtySession>(linuxViewer("slow.log", launcher));
           if (!s->waitForRow(3, "line 2"))
             return ::testing::AssertionFailure() << "nothing shown\n" << s->screenText();
           return ::testing::AssertionSuccess();
         },
         [this] { linuxFifo.close(); }},
        {"a search",
         [this, linuxViewer](std::unique_ptr<PtySession>& s,
                             const std::vector<std::string>& launcher) {
           if (::truncate(dir.write("zeros", "first\n").c_str(), 1L << 30) != 0)
             return ::testing::AssertionFailure() << "no sparse file";
           s = std::make_unique<PtySession>(linuxViewer("zeros", launcher));
           if (!firstScreen(*s)) return ::testing::AssertionFailure() << "no first screen";
           s->type("/absent\r");
           if (!s->waitFor(
                   [](const PtySession& p) { return p.trimmedRow(25).starts_with("Searching"); }))
             return ::testing::AssertionFailure() << "no search running\n" << s->screenText();
           return ::testing::AssertionSuccess();
         },
         [] {}},
        {"the search prompt",
         [linuxViewer](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           LaunchOptions o = linuxViewer(ORLIMBA_SOURCE_DIR "/" + std::string(SAMPLE), launcher);
           s = std::make_unique<PtySession>(o);
           if (!firstScreen(*s)) return ::testing::AssertionFailure() << "no first screen";
           s->type("/abc");
           if (!s->waitForRow(25, "/abc"))
             return ::testing::AssertionFailure() << "no prompt\n" << s->screenText();
           return ::testing::AssertionSuccess();
         },
         [] {}},
    };
    for (Phase& phase : linuxRestingPhases()) phases.push_back(std::move(phase));
    return phases;
  }
  // The Linux viewer's view of a file and its help screen; standard input that is endless
  // (a slow writer that never stops) while it is viewed, and a pipe held open and empty,
  // whose first bytes are waited for before anything is drawn.
  std::vector<Phase> linuxRestingPhases() {
    auto started = [this](std::vector<std::string> argv, const std::vector<std::string>& launcher,
                          bool emptyPipe) {
      LaunchOptions o = viewer();
      argv.insert(argv.begin(), launcher.begin(), launcher.end());
      o.argv = std::move(argv);
      o.workingDirectory = dir.path;
      if (emptyPipe) o.standardInput = Redirect::pipe();
      return std::make_unique<PtySession>(o);
    };
    auto viewing = [this, started](std::unique_ptr<PtySession>& s,
                                   const std::vector<std::string>& launcher) {
      dir.write("lines.txt", "line 1\nline 2\n");
      s = started({viewerBinary(), "--linux", "lines.txt"}, launcher, false);
      return firstScreen(*s);
    };
    return {
        {"the Linux viewer's view", viewing, [] {}},
        {"the help screen",
         [viewing](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           if (auto shown = viewing(s, launcher); !shown) return shown;
           s->type("h");
           if (!s->waitFor([](const PtySession& p) {
                 return p.screenText().find("Keys of the viewer") != std::string::npos;
               }) ||
               !s->waitUntilStill())
             return ::testing::AssertionFailure() << "no help\n" << s->screenText();
           return ::testing::AssertionSuccess();
         },
         [] {}},
        {"an endless standard input",
         [started](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           s = started({"/bin/bash", "-c",
                        "exec \"$0\" --linux < <(while :; do echo 'an endless line'; sleep 0.05; "
                        "done)",
                        viewerBinary()},
                       launcher, false);
           if (!s->waitForRow(3, "an endless line"))
             return ::testing::AssertionFailure() << "nothing shown\n" << s->screenText();
           return ::testing::AssertionSuccess();
         },
         [] {}},
        {"loading an empty pipe",  // its first bytes waited for, the keys keeping their signals
         [started](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           s = started({viewerBinary(), "--linux"}, launcher, true);
           s->waitUntilStill(Milliseconds{500});
           if (auto status = s->exitStatus())
             return ::testing::AssertionFailure() << "ended: " << status->describe();
           if (s->bytesReceived() != 0)
             return ::testing::AssertionFailure() << "drawn before the first byte came";
           return ::testing::AssertionSuccess();
         },
         [] {}, false},
    };
  }
  // The phases before the view, then the view and the error prompt.
  std::vector<Phase> everyPhase() {
    std::vector<Phase> all = phases();
    all.push_back({"the view",
                   [](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
                     LaunchOptions o = viewer();
                     o.argv.insert(o.argv.begin(), launcher.begin(), launcher.end());
                     s = std::make_unique<PtySession>(o);
                     return firstScreen(*s);
                   },
                   [] {}});
    all.push_back(
        {"the error prompt",
         [this](std::unique_ptr<PtySession>& s, const std::vector<std::string>& launcher) {
           s = std::make_unique<PtySession>(viewerOn(dir, "missing.txt", launcher));
           if (!s->waitForRow(4, "Hit any key to return to system"))
             return ::testing::AssertionFailure() << "no prompt\n" << s->screenText();
           // Past the pause before the key wait.
           if (!s->waitUntilStill(Milliseconds{800}))
             return ::testing::AssertionFailure() << "the screen never settled";
           if (s->exitStatus()) return ::testing::AssertionFailure() << "ended";
           return ::testing::AssertionSuccess();
         },
         [] {}});
    return all;
  }
};

// The signal, sent in each phase, ends the program by that signal with the terminal as it
// was before.
void expectEachPhaseEndedBy(int sig, const std::vector<Phase>& phases) {
  for (const Phase& phase : phases) {
    SCOPED_TRACE(std::string(strsignal(sig)) + " during " + phase.name);
    std::unique_ptr<PtySession> s;
    ASSERT_TRUE(phase.reach(s, {}));
    s->signal(sig);
    auto status = s->waitForExit();
    ASSERT_TRUE(status) << "still running";
    const bool reported = SANITIZED && !phase.terminalTaken &&
                          (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE) &&
                          status->exitedWith(1);
    EXPECT_TRUE(status->killedBy(sig) || reported) << status->describe();
    EXPECT_TRUE(restored(*s));
  }
}

TEST(Signals, AnEndingSignalBeforeTheViewRestoresTheTerminalFirst) {
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT}) {
    Files files;
    expectEachPhaseEndedBy(sig, files.phases());
  }
}

// A program that ignores hang-ups (started under nohup, say) gets no signal when its
// terminal goes: it must see the terminal's end itself and not spin on it.
const std::vector<std::string> IGNORING_HANGUPS = {"/bin/sh", "-c", "trap '' HUP; exec \"$@\"",
                                                   "sh"};

TEST(Signals, ALostTerminalBeforeTheViewEndsTheProgram) {
  for (bool ignoresHangUps : {false, true}) {
    Files files;
    for (const Phase& phase : files.phases()) {
      SCOPED_TRACE(std::string(phase.name) + (ignoresHangUps ? ", hang-ups ignored" : ""));
      std::unique_ptr<PtySession> s;
      ASSERT_TRUE(phase.reach(s, ignoresHangUps ? IGNORING_HANGUPS : std::vector<std::string>{}));
      s->closeTerminal();
      // Loading waits for the file, not for the terminal: once the file is in, the view
      // finds no keys and the program ends.
      phase.release();
      auto status = s->waitForExit();
      ASSERT_TRUE(status) << "still running without a terminal";
      const auto& usage = status->usage;
      std::printf("[ %s%s ] %s, CPU %ld.%06ld s user, %ld.%06ld s system\n", phase.name,
                  ignoresHangUps ? ", hang-ups ignored" : "", status->describe().c_str(),
                  usage.ru_utime.tv_sec, usage.ru_utime.tv_usec, usage.ru_stime.tv_sec,
                  usage.ru_stime.tv_usec);
      if (ignoresHangUps) {
        EXPECT_TRUE(status->exitedWith(0)) << status->describe();
      } else {
        EXPECT_TRUE(status->killedBy(SIGHUP)) << status->describe();
      }
    }
  }
}

// Every signal whose default action ends the process, faults included.
std::vector<int> endingSignals() {
  return {SIGHUP,   SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,   SIGXCPU,
          SIGXFSZ,  SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGPWR,  SIGSTKFLT, SIGRTMIN,
          SIGRTMAX, SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, RestoresTheTerminalFirstInEveryPhase) {
  Files files;
  expectEachPhaseEndedBy(GetParam(), files.everyPhase());
}

TEST_P(EndingSignal, RestoresTheTerminalFirstInTheLinuxViewersPhases) {
  Files files;
  expectEachPhaseEndedBy(GetParam(), files.linuxPhases());
}

std::string signalName(const ::testing::TestParamInfo<int>& info) {
  if (info.param == SIGRTMIN) return "RTMIN";
  if (info.param == SIGRTMAX) return "RTMAX";
  return sigabbrev_np(info.param);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(endingSignals()), signalName);

// Loads that never end by themselves: the view never comes, and no key is read meanwhile.
// (A pipe that nobody has opened to write is an empty file, read at once.)
struct StuckLoad {
  const char* name;
  std::function<std::string(ScratchDirectory&)> make;  // the name to give the viewer
};

// (/dev/zero and a huge sparse file end by themselves, past 4 GiB: see the bad input.)
std::vector<StuckLoad> stuckLoads() {
  return {
      {"the terminal itself", [](ScratchDirectory&) { return std::string("/dev/tty"); }},
  };
}

TEST(Signals, TheInterruptAndQuitKeysEndALoadThatNeverEnds) {
  const struct {
    const char* name;
    const char* bytes;
    int sig;
  } keys[] = {{"Ctrl-C", "\x03", SIGINT}, {"Ctrl-\\", "\x1c", SIGQUIT}};
  for (const auto& key : keys) {
    // A pipe whose writer stays silent, before the password and after it.
    {
      Files files;
      std::vector<Phase> phases = files.phases();
      for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(std::string(key.name) + " while " + phases[i].name);
        std::unique_ptr<PtySession> s;
        ASSERT_TRUE(phases[i].reach(s, {}));
        s->send(key.bytes);
        auto status = s->waitForExit(Milliseconds{3000});
        if (!status) {
          ADD_FAILURE() << "still running";
          continue;
        }
        EXPECT_TRUE(status->killedBy(key.sig)) << status->describe();
        EXPECT_TRUE(restored(*s));
      }
    }
    for (const StuckLoad& load : stuckLoads()) {
      SCOPED_TRACE(std::string(key.name) + " while loading " + load.name);
      ScratchDirectory dir;
      const std::string name = load.make(dir);
      ASSERT_FALSE(name.empty()) << "could not make the file";
      PtySession s(viewerOn(dir, name, {}));
      ASSERT_TRUE(s.waitForRow(2, "loading file...")) << s.screenText();
      ASSERT_TRUE(s.waitUntilStill());
      ASSERT_FALSE(s.exitStatus()) << "the load ended by itself";
      s.send(key.bytes);
      auto status = s.waitForExit(Milliseconds{3000});
      if (!status) {
        ADD_FAILURE() << "still running";
        continue;
      }
      EXPECT_TRUE(status->killedBy(key.sig)) << status->describe();
      EXPECT_TRUE(restored(s));
    }
  }
}

// The state letter of a process: R, S, T (stopped), Z (ended, not yet reaped), ...
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool waitForState(pid_t pid, char state, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (processState(pid) != state) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(Milliseconds{5});
  }
  return true;
}

// Runs the program in a process group of its own in the terminal's foreground, as a shell
// with job control does: stop signals stop only a group that a parent in the session can
// continue.
const std::vector<std::string> IN_THE_FOREGROUND = {"perl", "-MPOSIX", "-e", R"(
  my $pid = fork // die "fork: $!";
  if (!$pid) {
    setpgid(0, 0);
    $SIG{TTOU} = 'IGNORE';
    tcsetpgrp(0, $$);
    $SIG{TTOU} = 'DEFAULT';
    exec @ARGV or die "exec: $!";
  }
  waitpid($pid, 0);
  exit($? & 127 ? 128 + ($? & 127) : $? >> 8);
)"};

// The program the launcher started.
pid_t childOf(pid_t launcher) {
  const std::string path =
      "/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) + "/children";
  const auto deadline = Clock::now() + DEFAULT_TIMEOUT;
  while (Clock::now() < deadline) {
    std::ifstream in(path);
    pid_t child = 0;
    if (in >> child && child > 0) return child;
    std::this_thread::sleep_for(Milliseconds{5});
  }
  return -1;
}

// Ctrl-Z in the Linux viewer is that stop, from the key: the shell's screen until the
// continue, then the viewer's window where it was.
TEST(Signals, CtrlZInTheLinuxViewerStopsItAsAStopFromOutsideDoes) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("lines.txt", text);
  LaunchOptions o = viewerOn(dir, "lines.txt", IN_THE_FOREGROUND);
  o.argv.insert(o.argv.begin() + static_cast<std::ptrdiff_t>(IN_THE_FOREGROUND.size()) + 1,
                "--linux");
  PtySession s(o);
  ASSERT_TRUE(s.waitForRow(2, "line 1"));
  const pid_t program = childOf(s.pid());
  ASSERT_GT(program, 0);
  s.type("j");
  ASSERT_TRUE(s.waitForRow(2, "line 2"));
  const std::string shown = s.screenText();
  const termios running = s.currentTermios();
  s.type("\x1a");
  ASSERT_TRUE(waitForState(program, 'T', DEFAULT_TIMEOUT)) << "not stopped";
  s.waitUntilStill();
  EXPECT_TRUE(restored(s));
  const size_t before = s.bytesReceived();
  ASSERT_EQ(kill(program, SIGCONT), 0);
  ASSERT_TRUE(s.waitUntilStill());
  EXPECT_EQ(termiosDifference(running, s.currentTermios()), "") << "not in raw mode again";
  EXPECT_NE(s.output().find("\x1b[?1049h", before), std::string::npos)
      << "not on the alternate screen again";
  EXPECT_EQ(s.screenText(), shown);
  EXPECT_EQ(s.bells(), 0u);
  s.type("q");
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

// A stop from outside gives the terminal back as it was; a continue takes it again and
// draws the whole screen anew.
TEST(Signals, AStopGivesTheTerminalBackAndAContinueDrawsAgain) {
  Files files;
  std::vector<Phase> phases = files.everyPhase();
  // The Linux viewer's, but a search, whose end may change the screen meanwhile, and the
  // endless input, which does.
  for (const Phase& phase : files.linuxPhases()) {
    const std::string name = phase.name;
    if (name != "a search" && name != "an endless standard input") phases.push_back(phase);
  }
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    std::unique_ptr<PtySession> s;
    ASSERT_TRUE(phase.reach(s, IN_THE_FOREGROUND));
    const pid_t program = childOf(s->pid());
    ASSERT_GT(program, 0);
    const std::string shown = s->screenText();
    const termios running = s->currentTermios();
    ASSERT_EQ(kill(program, SIGTSTP), 0);
    ASSERT_TRUE(waitForState(program, 'T', DEFAULT_TIMEOUT)) << "not stopped";
    s->waitUntilStill();
    EXPECT_TRUE(restored(*s));
    const size_t before = s->bytesReceived();
    ASSERT_EQ(kill(program, SIGCONT), 0);
    ASSERT_TRUE(s->waitUntilStill());
    ASSERT_FALSE(s->exitStatus()) << "ended on the continue";
    EXPECT_EQ(termiosDifference(running, s->currentTermios()), "") << "not in raw mode again";
    const bool loading = std::string(phase.name).starts_with("loading");
    if (!loading) {  // a load draws again with its next frame
      // xterm's clear: the whole screen is drawn from nothing.
      EXPECT_NE(s->output().find("\x1b[2J", before), std::string::npos)
          << "the screen was not drawn again";
      EXPECT_EQ(s->screenText(), shown);
    }
    // The Linux viewer's screen is drawn where it was: on the alternate screen again, with
    // the wheel's mode.
    if (s->usedAlternateScreen()) {
      EXPECT_NE(s->output().find("\x1b[?1049h", before), std::string::npos)
          << "not on the alternate screen again";
      EXPECT_NE(s->output().find("\x1b[?1007h", before), std::string::npos);
    }
    kill(program, SIGTERM);
    EXPECT_TRUE(s->waitForExit());
  }
}

// Whether the process is blocked in write(): the system call it is in, as /proc tells.
bool inWrite(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  in >> number;
  return number == SYS_write;
}

// A terminal that stops reading: frames fill its buffer and the program blocks in write().
// An ending signal then ends it at once, and once the terminal reads again it finds the
// terminal given back.
TEST(Signals, AnEndDoesNotWaitOnATerminalThatTakesNoBytes) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    PtySession s(viewer());
    ASSERT_TRUE(firstScreen(s));
    // Resizes through the program's own side of the pty, so the harness reads nothing.
    const int slave = ::open(("/proc/" + std::to_string(s.pid()) + "/fd/0").c_str(),
                             O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    bool blocked = false;
    for (int i = 0; i < 2000 && !blocked; ++i) {
      winsize size{};
      size.ws_row = static_cast<unsigned short>(i % 2 ? 25 : 60);
      size.ws_col = static_cast<unsigned short>(i % 2 ? 80 : 200);
      ioctl(slave, TIOCSWINSZ, &size);
      std::this_thread::sleep_for(Milliseconds{2});
      blocked = inWrite(s.pid()) && processState(s.pid()) == 'S';
    }
    ::close(slave);
    ASSERT_TRUE(blocked) << "the program never blocked in write()";
    s.signal(sig);
    EXPECT_TRUE(waitForState(s.pid(), 'Z', Milliseconds{3000})) << "the end waited on the terminal";
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->killedBy(sig)) << status->describe();
    EXPECT_TRUE(restored(s));
    // The frame was cut: CAN ends whatever sequence it left half sent, then the way back.
    const size_t cancel = s.output().rfind('\x18');
    ASSERT_NE(cancel, std::string::npos) << "no CAN before the leave bytes";
    EXPECT_NE(s.output().find("\x1b[?25h", cancel), std::string::npos);
  }
}

// Until the process blocks the signal, as it does while that signal's handler runs.
bool waitForBlocked(pid_t pid, int sig) {
  const auto deadline = Clock::now() + DEFAULT_TIMEOUT;
  while (Clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:") &&
          (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1)
        return true;
    }
    std::this_thread::sleep_for(Milliseconds{1});
  }
  return false;
}

// The terminal's output queue filled from outside while the program waits for a key: the
// restore after an ending signal finds no room and waits a moment; a second ending signal
// then must not cut the restore short and leave the terminal raw.
TEST(Signals, ASecondEndDuringTheRestoreDoesNotCutItShort) {
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  const int slave = ::open(("/proc/" + std::to_string(s.pid()) + "/fd/0").c_str(),
                           O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  // Full once a round finds no room: the pty moves what it holds on to the reader's side
  // of its own accord until that is full too.
  const std::string filler(4096, 'x');
  for (bool room = true; room;) {
    room = false;
    while (::write(slave, filler.data(), filler.size()) > 0) room = true;
    std::this_thread::sleep_for(Milliseconds{10});
  }
  ::close(slave);
  s.signal(SIGTERM);
  ASSERT_TRUE(waitForBlocked(s.pid(), SIGTERM)) << "the handler never ran";
  s.signal(SIGHUP);
  EXPECT_TRUE(waitForState(s.pid(), 'Z', Milliseconds{3000})) << "the end waited on the terminal";
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->killedBy(SIGTERM)) << "the second end cut in: " << status->describe();
  EXPECT_TRUE(restored(s));
}

// The start as the program's system calls show it: every ending handler is in, blocking
// the other ending signals, before the first change of the terminal's modes; a signal in
// between would otherwise leave the terminal raw.
TEST(Signals, TheHandlersComeBeforeRawModeAndBlockTheOtherEnds) {
  ScratchDirectory dir;
  const std::string trace = dir.path + "/trace";
  LaunchOptions o = viewer();
  const std::vector<std::string> strace = {"strace", "-qq", "-e", "trace=rt_sigaction,ioctl",
                                           "-o",     trace};
  o.argv.insert(o.argv.begin(), strace.begin(), strace.end());
  // LeakSanitizer cannot work under a tracer.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    o.environment["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status && status->exitedWith(0)) << (status ? status->describe() : "running");

  std::ifstream in(trace);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  ASSERT_FALSE(calls.empty()) << "strace traced nothing";
  size_t firstModeChange = calls.size();
  for (size_t i = 0; i < calls.size() && firstModeChange == calls.size(); ++i)
    if (calls[i].find("TCSETS") != std::string::npos) firstModeChange = i;
  ASSERT_LT(firstModeChange, calls.size()) << "the modes were never set";
  for (const char* name : {"HUP", "INT", "QUIT", "TERM", "USR1", "ALRM", "SEGV", "ABRT"}) {
    SCOPED_TRACE(name);
    const std::string call = std::string("rt_sigaction(SIG") + name + ", {sa_handler=0x";
    // The last one before the modes change: a sanitizer puts in handlers of its own first.
    size_t at = firstModeChange;
    while (at > 0 && !calls[at - 1].starts_with(call)) --at;
    ASSERT_GT(at, 0u) << "no handler before the modes change";
    --at;
    // strace shows a mask as its signals, or as ~ and the signals it leaves out.
    const std::string& line = calls[at];
    const size_t open = line.find('[', line.find("sa_mask="));
    ASSERT_NE(open, std::string::npos) << line;
    const bool complement = line[open - 1] == '~';
    const std::string names = " " + line.substr(open + 1, line.find(']', open) - open - 1) + " ";
    for (const char* other : {"HUP", "INT", "TERM", "TSTP"}) {
      if (std::strcmp(other, name) == 0) continue;
      const bool named = names.find(std::string(" ") + other + " ") != std::string::npos;
      EXPECT_NE(named, complement) << other << " not blocked: " << line;
    }
  }
}

}  // namespace
}  // namespace orlimba::e2e
