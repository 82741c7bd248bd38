#pragma once
// The program's global state, made once by start-up and handed to every routine.

#include <array>
#include <cstdint>

#include "console/console.h"
#include "errors/error_state.h"
#include "files/file_one.h"
#include "files/text_pool.h"
#include "platform/machine.h"

namespace orlimba {

constexpr int MAX_LINE_INDEX = 5000;
constexpr int VIEW_ROWS = 23;
constexpr int PASSWORD_LENGTH = 4;

// Slots 0 to MAX_LINE_INDEX; every other index is a fault of the caller.
class LineStore {
 public:
  Text& operator[](int index) { return slots_.at(static_cast<size_t>(index)); }
  const Text& operator[](int index) const { return slots_.at(static_cast<size_t>(index)); }

 private:
  std::array<Text, MAX_LINE_INDEX + 1> slots_;
};

struct ViewerState {
  explicit ViewerState(Machine& m)
      : machine(m), console(m.display, m.keys, m.system), file1(m.files, pool) {}
  ViewerState(const ViewerState&) = delete;
  ViewerState& operator=(const ViewerState&) = delete;

  Machine& machine;
  Console console;
  ErrorState errors;
  TextPool pool;  // before everything that holds text
  FileOne file1;
  LineStore lines;
  int16_t lineCount = 0;
  int16_t topLine = 0;
  int16_t textColor = 7;
  int16_t backColor = 0;
  Text password;
};

}  // namespace orlimba
