#include "host/memory/memory_reserve.h"

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace orlimba::host {

namespace {

// Address space, not memory: a mapping that is never touched. Under a limit on the address
// space (ulimit -v) it is what lets malloc, and the runtime's own exception allocation,
// grow again once it is given back.
constexpr size_t RESERVE_SIZE = 256 * 1024;
void* g_reserve = nullptr;

void onAllocationFailure() {
  lendMemoryReserve();
  // No retry: the program is out of memory, and ends through its error path in the room
  // just given back.
  throw std::bad_alloc();
}

}  // namespace

bool lendMemoryReserve() {
  if (g_reserve == nullptr) return false;
  ::munmap(g_reserve, RESERVE_SIZE);
  g_reserve = nullptr;
  return true;
}

bool holdMemoryReserve() {
  if (g_reserve != nullptr) return true;
  void* reserve = ::mmap(nullptr, RESERVE_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserve == MAP_FAILED) return false;
  g_reserve = reserve;
  std::set_new_handler(onAllocationFailure);
  return true;
}

}  // namespace orlimba::host
