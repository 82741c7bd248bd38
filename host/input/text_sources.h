#pragma once
// What the Linux viewer reads, on Linux: a regular file mapped read-only, or a pipe (a fifo,
// a device, standard input that is not a file) held in memory as it arrives. Sees seam/.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/decompressors.h"
#include "seam/mapping_guard.h"
#include "seam/text_source.h"

namespace orlimba::host {

// A text source that the host can also wait on.
class InputSource : public TextSource {
 public:
  // The descriptor take() reads, while it may find more; -1 when there is nothing to read (a
  // file, or a pipe that has ended or failed).
  virtual int fd() const = 0;
  // The same, for the key wait to watch beside the terminal: also -1 while the bytes are
  // read as far as they are wanted.
  virtual int readableFd() const { return fd(); }
  // True for a regular file: all of it is there from the start.
  virtual bool isFile() const = 0;
};

// A regular file, mapped read-only and shared, never copied, with no advice: scans go both
// ways, and the long ones read the file itself (copy). Each take() looks at the
// file's size again: grown, it is mapped anew (More); cut short, bytes() is cut to the new
// size (More). A page that a truncation takes away while it is read reads as zeros instead
// of ending the program with SIGBUS (the guard it is given), and the next take() gives the
// new size.
// Since all of the file is there, take() gives End when the size is the same as before:
// "nothing more now"; a later take() looks again.
class FileSource : public InputSource {
 public:
  // Takes the descriptor (open, for reading, on a regular file) and owns it. On failure,
  // a null pointer and why in problem, and the descriptor stays the caller's.
  static std::unique_ptr<FileSource> open(int fd, MappingGuard& guard, std::string& problem);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::string_view bytes() const override;
  // Read from the file (pread); what it no longer holds reads as zeros, as the mapping does.
  size_t copy(size_t offset, char* buffer, size_t length) const override;
  Take take(size_t budget) override;
  void stop() override;
  const std::string& problem() const override { return problem_; }
  int fd() const override { return -1; }
  bool isFile() const override { return true; }

 private:
  FileSource(int fd, MappingGuard& guard);
  bool map(size_t size);
  void unmap();

  int fd_;
  MappingGuard& guard_;
  const char* base_ = nullptr;
  size_t mapped_ = 0;  // bytes mapped (0: nothing is)
  size_t size_ = 0;    // bytes shown: at most mapped_
  bool stopped_ = false;
  std::string problem_;
};

// A pipe, a fifo, a device or a socket, read without waiting (poll, then read), and only as
// far as the viewer wants (want()). What came is kept in a file with no name in the
// temporary folder (TMPDIR, else /tmp), mapped shared like a file, so that it costs no
// memory of the program's own, and nothing of it is left on disk after any end. Where that
// folder takes no file, what comes is kept in memory, up to MEMORY_LIMIT, and the problem at
// that limit says why the folder took none. Reading stops with
// Failed and a clear problem() when the folder is full, the next growth would pass the
// limit (by default half of what the address space allows), or the system refuses it: what
// came stays viewable, and the program is not killed for it.
class PipeSource : public InputSource {
 public:
  static constexpr size_t DEFAULT_LIMIT = 0;
  static constexpr size_t MEMORY_LIMIT = size_t{64} << 20;
  // Takes the descriptor and owns it (not closing standard input, which it only reads).
  // folder: where to keep what comes (empty: TMPDIR, else /tmp). With a decompressor, what
  // the descriptor gives is decompressed, and its text is what comes.
  explicit PipeSource(int fd, size_t limit = DEFAULT_LIMIT, const std::string& folder = {},
                      std::unique_ptr<Decompressor> decompressor = nullptr);
  ~PipeSource() override;
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  std::string_view bytes() const override { return {base_, size_}; }
  // Read from its file, when it is kept in one: as a file's, its pages stay out of the
  // program's memory.
  size_t copy(size_t offset, char* buffer, size_t length) const override;
  Take take(size_t budget) override;
  void want(size_t offset) override { wanted_ = offset; }
  void stop() override;
  const std::string& problem() const override { return problem_; }
  int fd() const override { return done_ ? -1 : fd_; }
  int readableFd() const override { return done_ || size_ >= wanted_ ? -1 : fd_; }
  bool isFile() const override { return false; }
  size_t limit() const { return limit_; }
  // Whether what came is kept in a file of the temporary folder (else in memory).
  bool keptInAFile() const { return store_ >= 0; }

 private:
  static constexpr size_t READ_SIZE = 256 * 1024;
  bool grow(size_t needed);
  ssize_t readSome(size_t want);
  // At most want bytes of the text into out: read, or decompressed from what was read. 0 at
  // the end, -1 on failure (problem_, or errno).
  ssize_t bring(char* out, size_t want);
  ssize_t decompress(char* out, size_t want);

  int fd_;
  size_t limit_;
  int store_ = -1;            // the file what came is kept in, or -1: memory
  std::string noStore_;       // why the temporary folder took no file (else empty)
  std::vector<char> buffer_;  // what a read brings, on its way to the file
  std::unique_ptr<Decompressor> decompressor_;
  std::vector<char> compressed_;  // what was read, for the decompressor
  std::string_view unused_;       // what of it the decompressor has not taken yet
  bool readAll_ = false;          // the descriptor has given all it has
  char* base_ = nullptr;
  size_t capacity_ = 0;  // bytes mapped
  size_t size_ = 0;      // bytes read
  size_t wanted_ = SIZE_MAX;
  bool done_ = false;  // ended, failed or stopped
  std::string problem_;
};

// Opens the named input: "-" is standard input (refused when it is a terminal); a regular file is
// mapped, anything else read as a pipe (so is a kernel file of /proc or /sys, which tells no
// size or cannot be mapped). The name is opened as given, for reading only, without
// becoming the controlling terminal and without waiting for a fifo's writer. On failure, a
// null pointer and why in problem, without the name ("No such file or directory", "Is a
// directory"): the caller puts the name before it, made safe for a message.
std::unique_ptr<InputSource> openTextSource(const std::string& name, std::string& problem,
                                            MappingGuard& guard,
                                            size_t pipeLimit = PipeSource::DEFAULT_LIMIT);

}  // namespace orlimba::host
