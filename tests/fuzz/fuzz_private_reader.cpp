// A private file made of the input: its first four bytes are typed into the password
// field, the rest follows the magic and its line end.

#include <cstddef>
#include <cstdint>
#include <string>

#include "testkit/fakes/fake_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orlimba::fakes::FakeMachine m;
  const size_t keys = std::min<size_t>(size, 4);
  for (size_t i = 0; i < keys; ++i) m.keys.press(std::string(1, static_cast<char>(data[i])));
  std::string file = "{xQzNuF}\r\n";
  file.append(reinterpret_cast<const char*>(data + keys), size - keys);
  m.openWith("SECRET.PRV", file);
  const int status = m.run();
  if (status < 0 || status > 255) __builtin_trap();
  if (m.files.openHandles != 0) __builtin_trap();
  return 0;
}
