// Ends that come from outside before the view: an ending signal, or the terminal going
// away, while the file is still loading (a pipe the test feeds slowly) and while the
// password field waits. Each gives the terminal back as it was before the program ends,
// and none leaves the program waiting on a terminal that is gone.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/process_probe.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/scratch_directory.h"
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
};

TEST(Signals, AnEndingSignalBeforeTheViewRestoresTheTerminalFirst) {
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT}) {
    Files files;
    for (const Phase& phase : files.phases()) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " during " + phase.name);
      std::unique_ptr<PtySession> s;
      ASSERT_TRUE(phase.reach(s, {}));
      s->signal(sig);
      auto status = s->waitForExit();
      ASSERT_TRUE(status) << "still running";
      EXPECT_TRUE(status->killedBy(sig)) << status->describe();
      EXPECT_TRUE(restored(*s));
    }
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

}  // namespace
}  // namespace orlimba::e2e
