// The decompressors on any input: the first byte picks the format (its magic put in front,
// so that the fuzzer reaches past the header), the second the size of the pieces the rest
// goes in, with little room for what comes out. A call never gives out more than its room
// nor takes more than it is given, and every run ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/input/decompressors.h"

using orlimba::host::Decompressor;
using orlimba::host::decompressorFor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const std::string_view magics[] = {std::string_view("\x1f\x8b", 2),
                                            std::string_view("\xfd"
                                                             "7zXZ\0",
                                                             6),
                                            std::string_view("\x28\xb5\x2f\xfd", 4), "BZh9"};
  const std::string_view magic = magics[data[0] % 4];
  const size_t piece = 1 + data[1] % 64;
  std::string input(magic);
  input.append(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto decompressor = decompressorFor(input);
  if (!decompressor) __builtin_trap();
  char out[97];
  std::string_view left = input;
  size_t produced = 0;
  constexpr size_t MOST = size_t{8} << 20;  // a bomb is bounded as a pipe is: by what is wanted
  // A call that takes nothing and gives nothing ends the run, as it ends the pipe's reading;
  // so the calls are bounded by the input and the output.
  for (size_t calls = 0; calls <= input.size() + MOST / sizeof out + 1; ++calls) {
    std::string_view in = left.substr(0, piece);
    const size_t before = in.size();
    const bool last = in.size() == left.size();
    const Decompressor::Step step = decompressor->run(in, out, sizeof out, last);
    if (step.written > sizeof out || in.size() > before) __builtin_trap();
    left.remove_prefix(before - in.size());
    produced += step.written;
    if (step.status != Decompressor::Status::Going) return 0;
    if (produced > MOST) return 0;
    if (step.written == 0 && in.size() == before && (last || before == 0)) return 0;
  }
  __builtin_trap();  // neither ended nor went on
}
