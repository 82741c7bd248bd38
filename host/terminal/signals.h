#pragma once
// The signal handlers that give the terminal back, and all they touch: the terminal's modes
// as they were, the bytes leaving sends, the frame being written; and the guard of a mapped
// file's pages. Only the Terminal calls the first; the guard is handed to the file sources.

#include <termios.h>

#include <string_view>

#include "seam/mapping_guard.h"

namespace orlimba::host::signals {

// The handlers in, with nothing yet to give back, before any mode is changed: an ending
// signal or a crash gives the terminal back and then ends the program as the signal would;
// a stop gives it back until the program is continued; a resize or a continue asks for a
// redraw and writes a byte to wakeFd (-1: none). The handlers are the whole process's: one
// terminal at a time.
void install(int wakeFd);

// A terminal's mode as it was and its raw mode. Every mode is kept before any is set; at most
// two terminals, given back in the reverse order.
void keepMode(int fd, const termios& original, const termios& raw);
// Every kept terminal in its raw mode; while keysSignal, the terminal's interrupt, quit and
// suspend keys still send their signals. The handlers set the same again after a stop.
void setRawModes(bool keysSignal);
bool keysSignal();

// The terminal that leaving writes to (-1: none, or none any more), and what it sends.
void setLeaveFd(int fd);
void setLeaveBytes(std::string_view bytes);
std::string_view leaveBytes();

// Around each frame written: a stop that comes meanwhile gives the rest of the frame up
// (frameCutByStop), and an ending signal cancels what the frame left half sent.
void frameBegins();
bool frameCutByStop();
void frameEnds();
// True once after each resize or continue: the terminal must be drawn whole.
bool takeRedraw();
// The terminal lent to a program this one runs and waits for (the editor): the leave bytes
// sent and every mode given back, as a stop does, and no handler touches it until it is
// taken back, in raw mode again and to be drawn whole (takeGivenBack, takeRedraw).
void lend();
void takeBack();
// True once after a stop that sent the leave bytes: what entering sent must be sent again.
bool takeGivenBack();

// The program's own end, once the leave bytes are written: every kept mode back, then the
// handlers back. An ending signal's handler gives the terminal back itself; after either,
// restored() is true.
void restore();
bool restored();

// The one guard of mapped files' pages: a fault in the guarded range maps a page of zeros
// there; any other fault goes on to the handler that was below the guard, or to the
// default action. The guard puts itself on top of whatever handler is there at each guard().
MappingGuard& mappingGuard();

}  // namespace orlimba::host::signals
