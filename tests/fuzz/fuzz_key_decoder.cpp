// The key decoder on any byte stream, cut into reads and spaced in time by the input:
// every key it gives is a PC key string, and the same bytes in one read give the same keys.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/key_decoder.h"

using namespace orlimba::host;

namespace {
// One character, NUL and a scan code, or Esc and a printable character.
bool isPcKey(const std::string& key) {
  return key.size() == 1 ||
         (key.size() == 2 &&
          (key[0] == '\0' || (key[0] == '\x1b' && key[1] >= 0x20 && key[1] < 0x7f)));
}

std::vector<std::string> drain(KeyDecoder& decoder, KeyClock::time_point now) {
  std::vector<std::string> keys;
  while (auto key = decoder.next(now)) {
    if (!isPcKey(*key)) __builtin_trap();
    keys.push_back(*key);
  }
  return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks where reads are cut; the rest is the stream.
  const uint8_t cuts = data[0];
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder split;
  KeyClock::time_point now{};
  std::vector<std::string> keys;
  size_t i = 0;
  while (i < stream.size()) {
    const size_t length = 1 + (cuts + i) % 7;
    split.feed(std::string_view(stream).substr(i, length), now);
    i += length;
    for (auto& key : drain(split, now)) keys.push_back(key);
  }
  // Reads all at one instant, as when no gap is ever long enough for a lone Esc.
  now += std::chrono::seconds(1);
  for (auto& key : drain(split, now)) keys.push_back(key);

  KeyDecoder whole;
  whole.feed(stream, KeyClock::time_point{});
  std::vector<std::string> wholeKeys = drain(whole, KeyClock::time_point{});
  for (auto& key : drain(whole, KeyClock::time_point{} + std::chrono::seconds(1)))
    wholeKeys.push_back(key);
  if (keys != wholeKeys) __builtin_trap();
  return 0;
}
