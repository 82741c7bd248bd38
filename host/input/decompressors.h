#pragma once
// The compressed files the Linux viewer shows as their text: gzip, xz, zstd and bzip2, known
// by their first bytes and decompressed as a stream, a piece at a time, so that what a small
// input gives out is never more than the room it is given. Sees seam/ and shared/text/.

#include <cstddef>
#include <memory>
#include <string_view>

namespace orlimba::host {

class Decompressor {
 public:
  enum class Status {
    Going,      // more may come out, as more goes in
    Ended,      // the last stream ended where the input did
    Corrupt,    // the input is not what the format says
    Truncated,  // the input ended inside a stream
    Missing,    // the library that reads the format cannot be loaded
  };
  struct Step {
    size_t written = 0;
    Status status = Status::Going;
  };
  virtual ~Decompressor() = default;
  // Decompresses from in, dropping what it takes from the front, into out, at most room
  // bytes. inputEnded: in holds the last of the input. Streams that follow each other (a
  // file joined from several) are one text.
  virtual Step run(std::string_view& in, char* out, size_t room, bool inputEnded) = 0;
  // The format's name, for a message: "gzip".
  virtual const char* name() const = 0;
  // The shared library that reads it, for a message: "libz.so.1".
  virtual const char* library() const = 0;
};

// The decompressor for an input that begins with these bytes (at least MAGIC_BYTES of them
// when it is that long), or nothing for any other.
inline constexpr size_t MAGIC_BYTES = 6;
std::unique_ptr<Decompressor> decompressorFor(std::string_view first);

}  // namespace orlimba::host
