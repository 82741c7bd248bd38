#pragma once
// The bytes the Linux viewer shows: a file, mapped and never copied, or a pipe, kept as it
// arrives and read only as far as it is wanted. Read without waiting; the key wait also ends
// when more has come.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace orlimba {

class TextSource {
 public:
  enum class Take {
    Nothing,  // nothing new for now
    More,     // bytes() has grown (or, for a file, shrunk: it was cut short)
    End,      // nothing more will come
    Failed,   // reading failed, or memory could not hold more: see problem()
  };
  virtual ~TextSource() = default;
  // Every byte that has arrived, in one piece; valid until the next take().
  virtual std::string_view bytes() const = 0;
  // Copies at most length of bytes() from offset into buffer; how many it copied. A long
  // scan reads through here: a mapped file's own reads then leave none of its pages resident
  // in the viewer.
  virtual size_t copy(size_t offset, char* buffer, size_t length) const {
    const std::string_view all = bytes();
    if (offset >= all.size()) return 0;
    length = std::min(length, all.size() - offset);
    std::memcpy(buffer, all.data() + offset, length);
    return length;
  }
  // How far the bytes are wanted: a pipe is read to about offset and then left (its writer
  // waiting) until more is wanted; SIZE_MAX, as at the start, reads on to its end. A file
  // holds every byte already.
  virtual void want(size_t offset) { static_cast<void>(offset); }
  // Reads what has arrived, without waiting, at most about budget bytes.
  virtual Take take(size_t budget) = 0;
  // Stops reading (Ctrl-C while a pipe runs): what came stays, and take() gives End.
  virtual void stop() = 0;
  // Why the last take() failed, in a line for the user.
  virtual const std::string& problem() const = 0;
};

}  // namespace orlimba
