// The whole program on the input as the named file: loading, the first paint, the end.

#include <cstddef>
#include <cstdint>
#include <string>

#include "testkit/fakes/fake_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orlimba::fakes::FakeMachine m;
  m.openWith("INPUT.TXT", std::string(reinterpret_cast<const char*>(data), size));
  const int status = m.run();
  if (status < 0 || status > 255) __builtin_trap();
  if (m.files.openHandles != 0) __builtin_trap();  // every end closes the file
  return 0;
}
