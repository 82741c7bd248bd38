#pragma once
// What a signal that ends orlimba-scramble undoes first: the terminal's echo, turned off for
// the password, and the temporary file that is not yet the output. A stop at the prompt
// turns the echo on while stopped, and off again on the continue.

#include <signal.h>
#include <termios.h>

#include <cstddef>

namespace orlimba::scramble {

// Every signal whose default ends the process, crashes aside, undoes the above first;
// SIGXFSZ is ignored instead, so that a write past the file size limit fails and is cleaned
// up like any other. A signal ignored from the start (nohup) stays ignored.
void installSignalHandlers();

// The terminal fd, whose modes were `saved`, is about to be made `quiet` (no echo).
void noteQuietTerminal(int fd, const termios& saved, const termios& quiet);
// Its modes are back: nothing to undo.
void forgetQuietTerminal();

// The ending signals held back for as long as this lives: a temporary file is made and
// noted with none of them in between.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The longest temporary file's name that can be noted, its terminating zero included.
size_t temporaryNameRoom();
// The temporary file of this name (shorter than temporaryNameRoom()) is removed by an
// ending signal, until it is forgotten: removed or renamed into place.
void noteTemporary(const char* name);
void forgetTemporary();

}  // namespace orlimba::scramble
