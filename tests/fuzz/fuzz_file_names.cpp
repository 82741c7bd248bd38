// commandTail and resolveFileName on any tail: a full path of at most 129 characters,
// or one of their errors.

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc_viewer/files/command_tail.h"
#include "pc_viewer/files/file_names.h"
#include "pc_viewer/runtime/raise.h"
#include "testkit/fakes/fake_machine.h"

using namespace orlimba;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakes::FakeMachine m;
  const std::string tail(reinterpret_cast<const char*>(data), std::min<size_t>(size, 126));
  const std::string name = fileNameOfTail(tail);
  try {
    const std::string path = resolveFileName(m.files, name);
    if (path.size() > MAX_FULL_PATH_LENGTH || path.size() < 3 || path[1] != ':') __builtin_trap();
  } catch (const RaisedError& e) {
    if (e.number != 52 && e.number != 64 && e.number != 68) __builtin_trap();
  }
  return 0;
}
