/*
 * Restores the terminal's modes and removes an unfinished temporary file when a signal ends the
 * process. Callers note what is pending in static variables, since a handler is given only the
 * signal number; the ending and stop handlers act on those notes, then raise the signal again with
 * its default action.
 */
#include "ending_signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orlimba::scramble {

namespace {

// What the handlers may need to undo.
volatile sig_atomic_t ttyRestorePending = 0;
int ttyDescriptor = -1;
struct termios ttySaved;
struct termios ttyQuiet;
volatile sig_atomic_t temporaryPending = 0;
char temporaryPath[PATH_MAX];

const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGPIPE};

void onEndingSignal(int signal) {
  if (ttyRestorePending) tcsetattr(ttyDescriptor, TCSANOW, &ttySaved);
  if (temporaryPending) unlink(temporaryPath);
  ::signal(signal, SIG_DFL);
  // Blocked while its own handler runs, the raised signal waits for the return and then ends the
  // process, so the parent sees the real signal as the cause.
  raise(signal);
}

void onStop(int) {
  if (ttyRestorePending) tcsetattr(ttyDescriptor, TCSANOW, &ttySaved);
  ::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

// Reverses onStop, which left SIGTSTP at its default: without the handler put back, a second stop
// would leave the echo off.
void onContinue(int) {
  const int savedErrno = errno;  // this one returns into the interrupted code
  if (ttyRestorePending) tcsetattr(ttyDescriptor, TCSANOW, &ttyQuiet);
  ::signal(SIGTSTP, onStop);
  errno = savedErrno;
}

}  // namespace

void installSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // With all of them masked, a second ending signal cannot interrupt a handler halfway.
  for (int s : ENDING_SIGNALS) sigaddset(&action.sa_mask, s);
  action.sa_handler = onEndingSignal;
  for (int s : ENDING_SIGNALS) {
    struct sigaction previous {};
    sigaction(s, &action, &previous);
    if (previous.sa_handler == SIG_IGN) sigaction(s, &previous, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
  action.sa_handler = onStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = onContinue;
  sigaction(SIGCONT, &action, nullptr);
}

void noteQuietTerminal(int fd, const termios& saved, const termios& quiet) {
  ttySaved = saved;
  ttyQuiet = quiet;
  ttyDescriptor = fd;
  ttyRestorePending = 1;
}

void forgetQuietTerminal() { ttyRestorePending = 0; }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : ENDING_SIGNALS) sigaddset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  const int savedErrno = errno;  // what the held call failed with stays for its caller
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
  errno = savedErrno;
}

size_t temporaryNameRoom() { return sizeof temporaryPath; }

void noteTemporary(const char* name) {
  // The last byte is never written and stays zero from static initialisation, so the path is
  // always terminated.
  std::strncpy(temporaryPath, name, sizeof temporaryPath - 1);
  temporaryPending = 1;
}

void forgetTemporary() { temporaryPending = 0; }

}  // namespace orlimba::scramble
