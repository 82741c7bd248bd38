#pragma once
// The controlling terminal: found, put into raw mode, sized, written, and given back as it
// was. The handlers of signals.h give it back on the ends that do not come through here.

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>

#include "host/terminal/renderer.h"
#include "host/terminal/term_caps.h"

namespace orlimba::host {

// Raw mode for keys: no echo, no line editing, no signals from Ctrl-C, Ctrl-Z or Ctrl-\,
// no flow control, carriage return kept as 13, output sent as it is.
termios rawMode(const termios& original);

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8; the process keeps its own.
bool localeIsUtf8();

class Terminal {
 public:
  // Installs the handlers that give the terminal back, opens /dev/tty and reads TERM's
  // terminfo entry, then puts every terminal in use into raw mode; not when the entry
  // cannot draw on it (see problem()). Without any terminal nothing is drawn, and the
  // program still runs. keysFromTty: standard input is not for keys
  // (it is the file), so keys are read from /dev/tty.
  explicit Terminal(bool keysFromTty = false);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool drawable() const { return ttyFd_ >= 0 && caps_.usable() && !broken_; }
  // Why the terminal found cannot be drawn on (TERM names no usable entry, or no descriptor
  // is free to open it or its entry); empty when it can, or when there is none. A refused
  // terminal is left as it was.
  const std::string& problem() const { return problem_; }
  // The problem is the want of a descriptor, not the terminal's kind.
  bool noDescriptor() const { return noDescriptor_; }
  const TermCaps& caps() const { return caps_; }
  bool utf8() const { return utf8_; }
  TermSize size() const { return size_; }

  // True once after each resize or continue: the terminal must be drawn whole.
  bool takeRedraw();
  // True once after a stop gave the terminal back: what entering sent (the alternate
  // screen, mouse modes) must be sent again before the next frame.
  static bool takeGivenBack();
  // Readable after a resize or continue, so that a wait for keys ends.
  int wakeFd() const { return wakeRead_; }

  // While a file loads no key is read, so the terminal's interrupt, quit and suspend keys
  // keep their signals (Ctrl-C, Ctrl-\, Ctrl-Z): from the start, and again before each read
  // of a file, until keys are next looked for. Both only change the modes when they must.
  static void keysSignalWhileLoading();
  static void keysAreLookedFor();

  // The terminal given to a program this one waits for (the editor), and taken back (see
  // signals::lend): the next frame enters again and is drawn whole.
  static void lend();
  static void takeBack();

  // Standard input when it is a terminal (in raw mode), or /dev/tty when keys come from
  // there; else -1.
  int keyFd() const { return keyFd_; }
  // The erase character of the key terminal, taken as Backspace.
  char erase() const { return erase_; }

  // Sends bytes with one write() where the terminal takes them at once; short writes and
  // interruptions continue the same buffer.
  void write(std::string_view bytes);
  // What leaving sends to the terminal, kept ready for a signal handler.
  void setLeaveBytes(std::string_view bytes);
  // Leaves the terminal: the leave bytes, every kept mode back, handlers back. Once only.
  // An ending signal does the same at any time: a frame it cuts short is given up, and a
  // terminal that takes no bytes is not waited for.
  void restore();

 private:
  void refreshSize();
  // Keeps fd's mode for the way back, and its erase character when it is the key terminal.
  void keep(int fd);

  int ttyFd_ = -1;
  int keyFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  TermCaps caps_;
  std::string problem_;
  bool utf8_ = false;
  bool broken_ = false;
  bool noDescriptor_ = false;
  char erase_ = 0x7f;
  TermSize size_{};
};

}  // namespace orlimba::host
