#pragma once
// File 1: the one file the viewer has open at a time, in text or in binary mode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc_viewer/runtime/text_pool.h"
#include "seam/dos_files.h"

namespace orlimba {

constexpr int FILE_BUFFER_SIZE = 512;
// The largest file the PC's disks could hold: reading past it is a file too big (14), so
// that no load goes on for ever.
constexpr uint64_t MAX_FILE_BYTES = 0xFFFF'FFFF;
// Zero bytes, which text mode drops, are skipped in fetches this large: a long run of them
// costs a scan of memory, not a step and a fetch of 512 bytes for each of them.
constexpr size_t ZERO_RUN_FETCH = 64 * 1024;

enum class FileMode { Text, Binary };

class FileOne {
 public:
  FileOne(DosFiles& dos, TextPool& pool) : dos_(dos), pool_(pool) {}
  FileOne(const FileOne&) = delete;
  FileOne& operator=(const FileOne&) = delete;
  ~FileOne() { close(); }

  // Open the resolved full path; raise the error of a refusal or a device failure.
  void openText(const std::string& fullPath);
  void openBinary(const std::string& fullPath);
  // Closing a closed file does nothing.
  void close();

  bool isOpen() const { return handle_ >= 0; }
  FileMode mode() const { return mode_; }
  bool isCharacterDevice() const { return characterDevice_; }
  const std::string& fullPath() const { return fullPath_; }
  bool endFlag() const { return endFlag_; }

  // Text mode: the next byte through the 512-byte buffer, or nothing at the end (the end
  // flag, a fetch of no bytes, or a Ctrl-Z on a handle that is not a character device).
  std::optional<uint8_t> takeByte();
  // Text mode: the next takeByte returns the byte just taken again (only right after a take
  // that gave one).
  void putBack();
  // Text mode: the bytes already in the buffer that takeByte would give next, one by one,
  // without a fetch (up to a Ctrl-Z that ends the text); skip(n) takes n of them at once.
  std::string_view bufferedText() const;
  void skip(size_t count);
  // Text mode: takes every zero byte up to the next byte that is not one (or the end),
  // fetching as many as the buffer holds at a time; nothing to put back afterwards.
  void skipZeros();

  // Binary mode: read count bytes at the position; a short read zero-fills the rest and
  // sets the end flag, a full one clears it, a read of nothing leaves it as it was.
  void readBinary(uint8_t* destination, size_t count);

 private:
  void open(const std::string& fullPath, FileMode mode);
  // Text mode: the buffer refilled with up to count bytes; false, with the end flag set,
  // when none came.
  bool fetch(size_t count);
  // Raises 14 once more than MAX_FILE_BYTES have come since the open.
  void countFetched(size_t count);
  [[noreturn]] void raiseFetchFailure(const DosFault& fault);

  DosFiles& dos_;
  TextPool& pool_;
  int handle_ = -1;
  FileMode mode_ = FileMode::Text;
  bool characterDevice_ = false;
  std::string fullPath_;
  PoolCharge block_;
  bool endFlag_ = false;
  uint64_t fetched_ = 0;  // bytes fetched since the open
  // FILE_BUFFER_SIZE bytes of it are fetched at a time, as on the PC; all of it only by
  // skipZeros.
  std::array<uint8_t, ZERO_RUN_FETCH> buffer_;  // left as it is: only what was fetched is read
  size_t buffered_ = 0;
  size_t position_ = 0;
  size_t textEnd_ = 0;     // where the buffer's text ends: its end, or its first Ctrl-Z
  bool tookByte_ = false;  // the last take gave a byte, which putBack may return
};

// The error numbers of the file layer's refusals and device failures.
int openRefusalError(const DosFault& fault);
int fetchFailureError(const DosFault& fault, bool characterDevice);
int deviceFailureError(const DosFault& fault);

}  // namespace orlimba
