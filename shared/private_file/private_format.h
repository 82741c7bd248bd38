#pragma once
// The private file's format, for the viewer that reads one and the tool that writes one: the
// magic and its line end, the records (a signed 16-bit little-endian length and that many
// scrambled bytes), how many the viewer has room for, and the scrambling rule. Header-only,
// so that the tool needs nothing else of the viewer.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orlimba {

// The first field of every private file, ended by a carriage return and a line feed: a
// plain file's text reading finds it there. The reader skips the header unread.
constexpr std::string_view PRIVATE_MAGIC = "{xQzNuF}";
constexpr std::string_view PRIVATE_LINE_END = "\r\n";
constexpr int PRIVATE_HEADER_SIZE = 10;
static_assert(static_cast<size_t>(PRIVATE_HEADER_SIZE) ==
              PRIVATE_MAGIC.size() + PRIVATE_LINE_END.size());

// A record: its length, then its bytes. A length is a signed 16-bit number, so a conforming
// record holds at most 32,767 bytes.
constexpr size_t RECORD_LENGTH_SIZE = 2;
constexpr size_t MAX_RECORD_BYTES = 32767;

// The viewer's 5,001 slots hold the records and, after them, the empty line of its last
// pass and the slot the painter shows below the last line.
constexpr size_t MAX_PRIVATE_RECORDS = 4999;

// A record's length field as the reader takes it: negative from 32,768 on.
constexpr int16_t recordLength(const uint8_t (&bytes)[RECORD_LENGTH_SIZE]) {
  return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

// The length field of a record of `length` bytes (at most MAX_RECORD_BYTES).
constexpr void putRecordLength(size_t length, char (&bytes)[RECORD_LENGTH_SIZE]) {
  bytes[0] = static_cast<char>(length & 0xFF);
  bytes[1] = static_cast<char>(length >> 8);
}

// The key byte: 1 x c(1) + 2 x c(2) + 3 x c(3) + 4 x c(4) of the password's character
// codes, modulo 256. Four bytes give at most 2550, so the sum fits 16 bits.
constexpr uint8_t keyByte(std::string_view password) {
  int16_t sum = 0;
  for (size_t i = 0; i < password.size(); ++i)
    sum =
        static_cast<int16_t>(sum + static_cast<int16_t>(i + 1) * static_cast<uint8_t>(password[i]));
  return static_cast<uint8_t>(sum % 256);
}

// One record's bytes in place: positions count from 1 in every record, odd ones are combined
// with the key, even ones with its eight-bit complement. The rule is its own inverse: the
// tool scrambles and the viewer unscrambles with it.
constexpr void applyScrambleRule(uint8_t key, char* bytes, size_t length) {
  const uint8_t odd = key;
  const uint8_t even = static_cast<uint8_t>(255 - key);
  for (size_t j = 0; j < length; ++j)
    bytes[j] = static_cast<char>(static_cast<uint8_t>(bytes[j]) ^ (j % 2 == 0 ? odd : even));
}

}  // namespace orlimba
