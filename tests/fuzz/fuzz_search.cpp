// Search on any pattern and text: it compiles or says why, every search ends, in slices,
// both ways, and a line it finds holds a match of its shown text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "linux_viewer/line_cells.h"
#include "linux_viewer/search.h"
#include "testkit/fakes/fake_text_source.h"

using namespace orlimba;
using namespace orlimba::pager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: the pattern's length (the bytes after it); the text is the rest.
  const size_t length = std::min<size_t>(data[0] % 32, size - 1);
  const std::string pattern(reinterpret_cast<const char*>(data + 1), length);
  const std::string text(reinterpret_cast<const char*>(data + 1 + length), size - 1 - length);
  std::string error;
  auto compiled = Pattern::compile(pattern, error);
  if (!compiled) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  fakes::FakeTextSource source(text);
  Document d(source);
  d.take(text.size());
  for (auto direction : {Search::Direction::Forward, Search::Direction::Backward}) {
    Search search(d, *compiled, direction == Search::Direction::Forward ? 0 : d.size(), direction);
    Search::Step step = Search::Step::Running;
    for (int i = 0; i < 100000 && step == Search::Step::Running; ++i) step = search.step(4096);
    if (step == Search::Step::Running) __builtin_trap();
    if (step == Search::Step::Found) {
      const size_t line = search.foundLine();
      if (d.lineStartBefore(line) != line) __builtin_trap();
      ShownText shown;
      const std::string_view bytes = d.lineAt(line);
      showText(bytes, shown, false);
      if (!compiled->find(shown.text, 0) && !compiled->find(bytes, 0)) __builtin_trap();
    }
  }
  return 0;
}
