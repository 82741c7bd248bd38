#pragma once
// The program's global state, made once by start-up; each routine is handed the parts of it
// that it uses.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "pc_viewer/console/console.h"
#include "pc_viewer/runtime/file_one.h"
#include "pc_viewer/runtime/text_pool.h"
#include "pc_viewer/state/error_state.h"
#include "pc_viewer/state/text_mode.h"
#include "seam/machine.h"
#include "shared/look/pc_look.h"

namespace orlimba {

constexpr int MAX_LINE_INDEX = 5000;
constexpr int VIEW_ROWS = 23;
constexpr int PASSWORD_LENGTH = 4;

// Slots 0 to MAX_LINE_INDEX, each empty until filled; every other index is a fault of the
// caller. A slot is made when first asked for, in room reserved for all of them at once:
// slots never move, and a short file never touches the room of the slots it leaves unused.
class LineStore {
 public:
  LineStore() { slots_.reserve(MAX_LINE_INDEX + 1); }
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;

  Text& operator[](int index) {
    check(index);
    while (slots_.size() <= static_cast<size_t>(index)) slots_.emplace_back();
    return slots_[static_cast<size_t>(index)];
  }
  const Text& operator[](int index) const {
    check(index);
    static const Text empty;
    return static_cast<size_t>(index) < slots_.size() ? slots_[static_cast<size_t>(index)] : empty;
  }

 private:
  static void check(int index) {
    if (index < 0 || index > MAX_LINE_INDEX) throw std::out_of_range("no such line slot");
  }
  std::vector<Text> slots_;
};

// The colour pair setupDisplay picks.
using look::ColourPair;

// What loading leaves: the slots, how many of them are lines, and the password a private
// file was read with (its text keeps its room in the pool for the rest of the run). Filled
// once by loading, rewritten in place only by unscrambling.
struct LoadedFile {
  LineStore lines;
  int16_t lineCount = 0;
  Text password;
};

// The named file as loading reaches it: the command tail that names it, the file services
// that resolve the name, file 1 that reads it, the pool its texts take room from, and the
// rules it is read by.
struct NamedFile {
  DosSystem& system;
  DosFiles& dos;
  FileOne& file1;
  TextPool& pool;
  const TextMode mode;
};

// What every end of the program touches: the console (Print Screen, the exit prompt, the
// cursor), file 1 (closed), the platform (its console tests, the words for scripts) and the
// error mechanism's state.
struct Ending {
  Console& console;
  FileOne& file1;
  DosSystem& system;
  ErrorState& errors;
};

struct ViewerState {
  explicit ViewerState(Machine& m, TextMode textMode = TextMode::pc())
      : machine(m), mode(textMode), console(m.display, m.keys, m.system), file1(m.files, pool) {}
  ViewerState(const ViewerState&) = delete;
  ViewerState& operator=(const ViewerState&) = delete;

  Machine& machine;
  const TextMode mode;
  Console console;
  ErrorState errors;
  TextPool pool;  // before everything that holds text
  FileOne file1;
  LoadedFile loaded;
  int16_t topLine = 0;
  ColourPair colours;
  // The parts above as loading and the ends take them.
  NamedFile named{machine.system, machine.files, file1, pool, mode};
  Ending ending{console, file1, machine.system, errors};
};

}  // namespace orlimba
