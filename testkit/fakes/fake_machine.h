#pragma once
// An in-memory PC: scripted keys, a DOS drive that can refuse or fail on command, a screen
// to inspect cell by cell. runProgram runs on it from start to end inside a test.

#include <chrono>
#include <deque>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pc_viewer/state/text_mode.h"
#include "seam/machine.h"
#include "seam/screen_image.h"

namespace orlimba::fakes {

class FakeDisplay : public Display {
 public:
  uint8_t mode = 3;
  ScreenImage shown;  // what the last present showed
  int presents = 0;
  int bells = 0;
  // The present with this number (1 the first) runs out of memory, as a host's may.
  int outOfMemoryAtPresent = 0;

  uint8_t videoMode() override { return mode; }
  void present(const ScreenImage& image) override {
    if (++presents == outOfMemoryAtPresent) throw std::bad_alloc();
    shown = image;
  }
  void bell() override { ++bells; }

  // Row text as bytes, 80 of them.
  std::string row(int r) const;
  // Row text with trailing blanks cut.
  std::string trimmedRow(int r) const;
  uint8_t attribute(int r, int c) const { return shown.at(r, c).attribute; }
};

// Keys as pollKey strings. When the script runs out, the source reports the end of
// redirected input when endWhenEmpty is set, and otherwise fails the test's run.
class FakeKeys : public KeySource {
 public:
  std::deque<std::string> script;
  bool endWhenEmpty = true;
  int discards = 0;
  int waits = 0;
  // Polls that find nothing before each key, to exercise the poll loops.
  int emptyPollsBeforeEachKey = 0;

  void press(std::string key) { script.push_back(std::move(key)); }
  Poll poll(std::string& key) override;
  void wait() override { ++waits; }
  void discardTypedAhead() override;
  // Keys pressed after a discard survive it: the end prompt's key.
  std::deque<std::string> afterDiscard;

 private:
  int emptyPolls_ = 0;
};

struct FakeFile {
  std::string bytes;
  bool characterDevice = false;
  std::optional<DosFault> openFault;
  // A fetch that starts at or beyond this offset fails with readFault.
  std::optional<size_t> failReadsFrom;
  DosFault readFault;
  // Largest count a single read returns (to exercise short reads).
  size_t readLimit = SIZE_MAX;
  // The file's size when it is larger than bytes: zero bytes follow them up to it, never
  // held in memory (a sparse file, /dev/zero).
  size_t zerosUpTo = 0;
  // A fetch that starts at or beyond this offset runs out of memory (std::bad_alloc).
  std::optional<size_t> outOfMemoryFrom;
};

// Paths are full DOS paths in capitals: "C:\\WORK\\README.TXT"; in the Linux text mode,
// Linux paths as given ("notes.txt" is in a folder that exists).
class FakeDosFiles : public DosFiles {
 public:
  char drive = 'C';
  std::map<char, std::string> directories{{'C', "WORK"}};
  std::map<std::string, FakeFile> files;
  // Folders that exist; a path under a missing folder is "path not found".
  std::vector<std::string> folders{"C:\\", "C:\\WORK"};
  std::vector<DosAccess> opensAsked;  // every access asked for, in order
  int openHandles = 0;
  int closes = 0;

  FakeFile& add(const std::string& fullPath, std::string bytes);

  char currentDrive() override { return drive; }
  std::optional<std::string> currentDirectory(char d) override;
  DosOpenResult open(const std::string& fullPath, DosAccess access) override;
  bool isCharacterDevice(int handle) override;
  DosFault seek(int handle, uint32_t position) override;
  DosReadResult read(int handle, uint8_t* buffer, size_t count) override;
  void close(int handle) override;

 private:
  struct Open {
    std::string path;
    size_t position = 0;
  };
  std::map<int, Open> open_;
  int nextHandle_ = 5;
};

class FakeDosSystem : public DosSystem {
 public:
  std::string tail;
  std::string argument;  // the file's argument, for the Linux text mode
  std::vector<std::string> scriptReports;
  bool stdinConsole = true;
  bool stdoutConsole = true;
  std::string standardOutput;
  std::vector<std::chrono::milliseconds> pauses;

  std::string commandTail() override { return tail; }
  std::string fileArgument() override { return argument; }
  bool standardInputIsConsole() override { return stdinConsole; }
  bool standardOutputIsConsole() override { return stdoutConsole; }
  void writeStandardOutput(std::string_view bytes) override { standardOutput += bytes; }
  void pause(std::chrono::milliseconds length) override { pauses.push_back(length); }
  void reportToScripts(std::string_view message) override { scriptReports.emplace_back(message); }
};

struct FakeMachine {
  FakeDisplay display;
  FakeKeys keys;
  FakeDosFiles files;
  FakeDosSystem system;
  Machine machine{display, keys, files, system};
  TextMode mode = TextMode::pc();

  // A plain file in the current directory, named on the command tail.
  FakeFile& openWith(const std::string& name, std::string bytes);
  int run();
};

// The PC key strings.
namespace key {
inline const std::string Up{"\0H", 2}, Down{"\0P", 2}, PgUp{"\0I", 2}, PgDn{"\0Q", 2},
    Home{"\0G", 2}, End{"\0O", 2}, Left{"\0K", 2}, Right{"\0M", 2}, Delete{"\0S", 2}, F1{"\0;", 2},
    AltF4{"\0k", 2}, Esc{"\x1b"}, Enter{"\r"}, Backspace{"\b"}, Tab{"\t"};
}

}  // namespace orlimba::fakes
