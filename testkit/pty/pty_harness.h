#pragma once
// A program run in a pseudo-terminal behind libvterm: what a person at that terminal would
// see (cells, colours, cursor, bells), what reached the terminal byte for byte, and what
// the program left behind (termios modes, exit status).
//
// Rows and columns are 1-based, as on the PC screen. Every wait has an overall timeout and
// returns false (or nothing) when it runs out; none of them asserts on time.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace orlimba::e2e {

using Milliseconds = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Generous bounds: the tests run in parallel, sometimes under the sanitizers.
inline constexpr Milliseconds DEFAULT_TIMEOUT{10000};
// No output for this long counts as a still screen.
inline constexpr Milliseconds DEFAULT_QUIET{200};

// Where a standard stream of the program goes. The controlling terminal is the pty in
// every case.
struct Redirect {
  enum class Kind { Terminal, File, Pipe, Closed };
  Kind kind = Kind::Terminal;
  std::string path;  // for File: read for standard input, created or truncated for output

  static Redirect terminal() { return {}; }
  static Redirect file(std::string path) { return {Kind::File, std::move(path)}; }
  static Redirect pipe() { return {Kind::Pipe, {}}; }
  // Not open at all, as `<&-` leaves it.
  static Redirect closed() { return {Kind::Closed, {}}; }
};

struct LaunchOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // The whole environment is PATH, HOME and LANG (C.UTF-8) of a plain session, TERM from
  // `term` (none without it), the sanitizers' options if the tests have them, then these
  // entries added or replacing.
  std::optional<std::string> term = "xterm-256color";
  std::map<std::string, std::string> environment;
  std::string workingDirectory;  // empty: the test's own
  int rows = 25;
  int cols = 80;
  Redirect standardInput;
  Redirect standardOutput;
  Redirect standardError;  // the terminal, a file, or closed
};

struct Colour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  uint8_t index = 0;                     // Indexed
  uint8_t red = 0, green = 0, blue = 0;  // Rgb

  bool isDefault() const { return kind == Kind::Default; }
  // The PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
  // 7 light grey, 8 to 15 their bright forms) of one of the 16 ANSI colours; nothing for
  // the default colour, the 256-colour cube and RGB.
  std::optional<int> pc() const;
  bool operator==(const Colour&) const = default;
};

struct Attributes {
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  Colour foreground, background;
  bool operator==(const Attributes&) const = default;
};

struct Cell {
  char32_t glyph = U' ';  // an empty cell reads as a blank
  Attributes attributes;
  bool operator==(const Cell&) const = default;

  std::optional<int> pcForeground() const { return attributes.foreground.pc(); }
  std::optional<int> pcBackground() const { return attributes.background.pc(); }
};

struct Cursor {
  int row = 1;
  int col = 1;
  bool visible = true;
};

struct ExitStatus {
  bool exited = false;  // normal exit with `code`
  int code = 0;
  bool signalled = false;  // ended by `signal`
  int signal = 0;
  bool coreDumped = false;
  struct rusage usage {};  // CPU time and peak memory of the program

  bool exitedWith(int c) const { return exited && code == c; }
  bool killedBy(int s) const { return signalled && signal == s; }
  std::string describe() const;
};

// Special keys, sent as the terminal would send them in its current key mode (normal or
// application cursor keys).
enum class Key {
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  Insert,
  Delete,
  Escape,
  Enter,
  Tab,
  Backspace,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// The whole screen at one moment, row by row.
struct Snapshot {
  int rows = 0;
  int cols = 0;
  std::vector<Cell> cells;
  const Cell& at(int row, int col) const {
    return cells[static_cast<size_t>((row - 1) * cols + (col - 1))];
  }
};

// Cells that differ between two snapshots of the same size: the least any renderer must
// redraw to get from one to the other.
size_t changedCells(const Snapshot& before, const Snapshot& after);

// The control bytes (below 32, and 127) that stand outside any escape sequence and are not
// in `allowed`: what a program let through from the data it shows. Escape sequences are CSI
// (ESC [ ... final), OSC, DCS, APC, PM and SOS (up to BEL or ESC \), and ESC followed by
// intermediates and one final byte. Terminals whose sgr0 ends in SI (vt100) need it allowed.
std::vector<unsigned char> strayControlBytes(std::string_view output,
                                             std::string_view allowed = "\r\n\b\a");

// The modes that differ between two termios states, as readable text; empty when the same.
std::string termiosDifference(const termios& before, const termios& after);

class PtySession {
 public:
  explicit PtySession(LaunchOptions options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // Output -------------------------------------------------------------------------------
  // Feeds what arrives within `wait` to the emulator; true when some bytes arrived.
  bool pump(Milliseconds wait);
  // Until nothing arrives for `quiet` (or the terminal can send no more).
  bool waitUntilStill(Milliseconds quiet = DEFAULT_QUIET, Milliseconds timeout = DEFAULT_TIMEOUT);
  // Until `condition` holds, checked after every arrival.
  bool waitFor(const std::function<bool(const PtySession&)>& condition,
               Milliseconds timeout = DEFAULT_TIMEOUT);
  // Until the row, trailing blanks dropped, reads `text`.
  bool waitForRow(int row, std::string_view text, Milliseconds timeout = DEFAULT_TIMEOUT);
  // Until the program has ended and its last output is in; the status once it has.
  std::optional<ExitStatus> waitForExit(Milliseconds timeout = DEFAULT_TIMEOUT);
  // The status if the program has ended, without waiting.
  std::optional<ExitStatus> exitStatus();
  // Whether the program was seen to end by the last wait or pump.
  bool ended() const { return status_.has_value(); }
  // When the end was seen: at once where the kernel can report it (pidfd), else within a
  // poll interval.
  Clock::time_point endedAt() const { return endedAt_; }

  // Input --------------------------------------------------------------------------------
  void send(std::string_view bytes);
  void press(Key key, Modifiers modifiers = {});
  void type(std::string_view utf8, Modifiers modifiers = {});
  void signal(int signal);
  void resize(int rows, int cols);
  // Closes the terminal's side of the pty: the program's terminal is gone (a hang-up).
  void closeTerminal();
  bool terminalOpen() const { return master_ >= 0; }
  // With Redirect::pipe() for standard input.
  void writeStandardInput(std::string_view bytes);
  void closeStandardInput();

  // What the terminal shows --------------------------------------------------------------
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell cell(int row, int col) const;
  // The row as UTF-8, one glyph a column.
  std::string rowText(int row) const;
  // The same without its trailing blanks.
  std::string trimmedRow(int row) const;
  // `length` columns of the row from `col`, as UTF-8.
  std::string textAt(int row, int col, int length) const;
  // Every row trimmed, joined by line feeds: for failure messages.
  std::string screenText() const;
  Snapshot snapshot() const;
  Cursor cursor() const;
  // The attributes the terminal would draw the next character in.
  Attributes pen() const;
  size_t bells() const { return bells_; }
  // Whether the program ever switched to the alternate screen.
  bool usedAlternateScreen() const { return usedAlternateScreen_; }
  // The last window title the program set; nothing if it never set one.
  const std::optional<std::string>& title() const { return title_; }

  // What reached the terminal ------------------------------------------------------------
  const std::string& output() const { return output_; }
  size_t bytesReceived() const { return output_.size(); }
  Clock::time_point lastOutputAt() const { return lastOutputAt_; }
  // With Redirect::pipe() for standard output: what the program wrote there.
  const std::string& standardOutput() const { return standardOutput_; }

  // The terminal's modes -----------------------------------------------------------------
  const termios& termiosAtStart() const { return termiosAtStart_; }
  // The modes now (also after the program has ended, while the terminal is open).
  termios currentTermios() const;

 private:
  void start();
  void feed(const char* bytes, size_t length);
  bool readAvailable();
  void flushToProgram();
  void queueToProgram(const char* bytes, size_t length);
  void reap(bool wait);

  friend struct VTermCallbacks;

  LaunchOptions options_;
  int rows_, cols_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;

  pid_t pid_ = -1;
  int master_ = -1;
  int heldSlave_ = -1;  // the terminal's other side, held for a program with a closed stream
  int stdinPipe_ = -1;
  int stdoutPipe_ = -1;
  int pidfd_ = -1;  // readable once the program has ended
  Clock::time_point endedAt_{};
  bool terminalEnded_ = false;  // the pty can send nothing more
  std::optional<ExitStatus> status_;

  termios termiosAtStart_{};
  std::string output_;
  std::string standardOutput_;
  std::string toProgram_;
  bool flushing_ = false;
  Clock::time_point lastOutputAt_{};
  size_t bells_ = 0;
  bool cursorVisible_ = true;
  bool usedAlternateScreen_ = false;
  std::optional<std::string> title_;
};

}  // namespace orlimba::e2e
