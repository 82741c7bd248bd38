// The document's lines and its index on any bytes, arriving in any pieces and cut short
// once: walking forward and backward give the same line starts, and the index, counted in
// small slices, numbers them the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linux_viewer/document.h"
#include "testkit/fakes/fake_text_source.h"

using namespace orlimba;
using namespace orlimba::pager;

namespace {
void check(Document& d, size_t budget) {
  std::vector<size_t> forward;
  for (std::optional<size_t> at = 0; at; at = d.nextLineStart(*at)) {
    if (!forward.empty() && *at <= forward.back()) __builtin_trap();
    forward.push_back(*at);
  }
  std::vector<size_t> backward;
  for (std::optional<size_t> at = d.lastLineStart(); at; at = d.previousLineStart(*at)) {
    backward.insert(backward.begin(), *at);
  }
  if (forward != backward) __builtin_trap();
  while (d.countSome(budget)) {
  }
  if (!d.counted() || d.linesCounted() != forward.size()) __builtin_trap();
  for (size_t n = 0; n < forward.size(); ++n) {
    if (d.lineStartOf(n) != forward[n] || d.lineNumberOf(forward[n]) != n) __builtin_trap();
    if (d.lineStartBefore(forward[n]) != forward[n]) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first bytes: the size of the pieces, the counting budget, and where to cut.
  const size_t piece = 1 + data[0] % 16;
  const size_t budget = 1 + data[1] % 32;
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const size_t cut = bytes.empty() ? 0 : data[2] % (bytes.size() + 1);

  fakes::FakeTextSource source("", false);
  Document d(source);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    source.arrive(bytes.substr(at, piece));
    d.take(piece);
    d.countSome(budget);
  }
  source.end();
  d.take(1);
  check(d, budget);
  source.cutTo(cut);
  d.take(1);
  check(d, budget);
  return 0;
}
