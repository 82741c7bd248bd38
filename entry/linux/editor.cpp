#include "entry/linux/editor.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/terminal/terminal.h"
#include "shared/text/visible_text.h"

extern char** environ;

namespace orlimba::host {

namespace {

// Any of these in the setting, and it is a command for the shell (git's list).
constexpr const char* SHELL_SYNTAX = "|&;<>()$`\\\"' \t\n*?[#~=%";

std::string chosenEditor(const char* visual, const char* editor) {
  if (visual && *visual) return visual;
  if (editor && *editor) return editor;
  return "vi";
}

// The signals that the viewer catches or ignores for itself and that the editor should
// have as they come by default; those ignored from the start (nohup) stay ignored.
struct SignalsForTheEditor {
  struct sigaction interrupt {
  }, quit{};
  sigset_t defaults;

  SignalsForTheEditor() {
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // While the editor runs, the terminal's Ctrl-C and Ctrl-\ reach both: only it answers.
    sigaction(SIGINT, &ignore, &interrupt);
    sigaction(SIGQUIT, &ignore, &quit);
    if (interrupt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  }
  ~SignalsForTheEditor() {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
  }
};

std::string howItEnded(const std::string& name, int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return name + " exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return name + " ended by signal " + std::to_string(WTERMSIG(status));
  return name + " ended";
}

// Spawns and waits; the status as waitpid gives it, or -errno when it could not start.
int spawnAndWait(const EditorCommand& command, int keyFd) {
  std::vector<char*> argv;
  for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const SignalsForTheEditor signals;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &signals.defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its keys from the terminal, also when the viewer's standard input is not one.
  if (!isatty(STDIN_FILENO) && keyFd >= 0) posix_spawn_file_actions_adddup2(&actions, keyFd, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return -failed;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -errno;
  }
  return status;
}

}  // namespace

EditorCommand editorCommand(const char* visual, const char* editor, uint64_t line,
                            const std::string& file) {
  EditorCommand command;
  command.name = chosenEditor(visual, editor);
  std::string at = std::to_string(line);
  at.insert(at.begin(), '+');
  std::string path = file.starts_with('-') ? "./" : "";
  path += file;
  if (command.name.find_first_of(SHELL_SYNTAX) == std::string::npos) {
    command.argv = {command.name, at, path};
  } else {
    command.argv = {"sh", "-c", command.name + " \"$@\"", command.name, at, path};
  }
  return command;
}

std::string runEditor(Terminal& terminal, const EditorCommand& command) {
  Terminal::lend();
  const int status = spawnAndWait(command, terminal.keyFd());
  Terminal::takeBack();
  const std::string name = visibleText(command.name);
  if (status < 0) return name + ": " + std::strerror(-status);
  return howItEnded(name, status);
}

}  // namespace orlimba::host
