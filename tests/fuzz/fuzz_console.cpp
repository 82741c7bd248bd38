// The console under a stream of operations decoded from the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc_viewer/console/console.h"
#include "pc_viewer/runtime/raise.h"
#include "testkit/fakes/fake_machine.h"

using namespace orlimba;

// Replays the input as a run of console calls on one fake machine. Bit 0 of the first byte sets
// whether stdout is a console, and each later step takes an operation byte modulo 8, then its
// arguments. State carries over from step to step, and the cursor bounds are checked after each
// one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakes::FakeMachine m;
  m.system.stdoutConsole = size > 0 && data[0] & 1;
  Console console(m.display, m.keys, m.system);
  size_t i = 1;
  // Gives 0 once the input is used up, so an operation cut short still runs: a final byte of 2
  // calls setColor(-1, 0).
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    const int op = next() % 8;
    try {
      switch (op) {
        case 0: {
          const size_t length = std::min(static_cast<size_t>(next()), size - i);
          console.writeText(std::string(reinterpret_cast<const char*>(data + i), length));
          i += length;
          break;
        }
        case 1:
          // Out-of-range arguments are part of the input: they must raise 5, nothing else.
          console.locate(next() % 27, next() % 82,
                         next() % 3 == 2 ? std::nullopt : std::optional<int>(next() % 3));
          break;
        case 2:
          // Colours run from -1 to 32 and 0 to 16.
          console.setColor(next() % 34 - 1, next() % 17);
          break;
        case 3: {
          const size_t length = std::min(static_cast<size_t>(next()), size - i);
          console.rawWrite(std::string(reinterpret_cast<const char*>(data + i), length));
          i += length;
          break;
        }
        case 4:
          console.rawLineEnd();
          break;
        case 5:
          // Two bytes fill all 16 bits, so 0xFF 0xFF gives -1 and counts can outgrow the
          // four-digit fields.
          console.writeCounter(" Top:####/####", static_cast<int16_t>(next() << 8 | next()),
                               static_cast<int16_t>(next() << 8 | next()));
          break;
        case 6:
          console.clearScreen();
          break;
        case 7:
          console.writeLine("");
          break;
      }
    } catch (const RaisedError& e) {
      // Error 5 is swallowed and the run goes on, so the bounds below must hold after a refused
      // call too.
      if (e.number != 5) __builtin_trap();
    }
    const ScreenImage& image = console.image();
    // The console's column may be 81, one past the last cell, but the image's cursor must stay
    // within 80.
    if (console.row() < 1 || console.row() > 25 || console.column() < 1 || console.column() > 81 ||
        image.cursorRow < 1 || image.cursorRow > 25 || image.cursorColumn < 1 ||
        image.cursorColumn > 80)
      __builtin_trap();
  }
  return 0;
}
