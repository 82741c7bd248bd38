#include "host/input/text_sources.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orlimba::host {

namespace {

size_t pageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::string describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// The most a pipe keeps in its file: half of what the address space allows.
size_t defaultPipeLimit() {
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
    return std::max(static_cast<size_t>(space.rlim_cur) / 2, pageSize());
  return size_t{1} << 46;
}

// TMPDIR when it names a folder, else /tmp.
std::string temporaryFolder(const std::string& asked) {
  if (!asked.empty()) return asked;
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// A file in folder with no name: never one (O_TMPFILE), or one removed at once where the
// file system cannot make such files. -1 when the folder takes none.
int unnamedFile(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = folder + "/orlimba-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

// FileSource

FileSource::FileSource(int fd, MappingGuard& guard) : fd_(fd), guard_(guard) {}

FileSource::~FileSource() {
  unmap();
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FileSource> FileSource::open(int fd, MappingGuard& guard, std::string& problem) {
  std::unique_ptr<FileSource> file(new FileSource(fd, guard));
  struct stat status {};
  if (fstat(fd, &status) != 0 || !file->map(static_cast<size_t>(status.st_size))) {
    problem = file->problem_.empty() ? describe("cannot read the file", errno) : file->problem_;
    file->fd_ = -1;  // still the caller's
    return nullptr;
  }
  return file;
}

bool FileSource::map(size_t size) {
  if (size == 0) {
    unmap();
    return true;
  }
  // The new mapping first: where it cannot be made, what was mapped stays viewable.
  void* at = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (at == MAP_FAILED) {
    problem_ = describe("cannot map the file", errno);
    return false;
  }
  guard_.guard(at, size);
  if (mapped_ > 0) munmap(const_cast<char*>(base_), mapped_);
  base_ = static_cast<const char*>(at);
  mapped_ = size;
  size_ = size;
  return true;
}

void FileSource::unmap() {
  if (mapped_ == 0) return;
  guard_.guard(nullptr, 0);
  munmap(const_cast<char*>(base_), mapped_);
  base_ = nullptr;
  mapped_ = 0;
  size_ = 0;
}

std::string_view FileSource::bytes() const { return {base_, size_}; }

namespace {

// At most length bytes of fd from offset, up to size: the rest, if the file holds less,
// as zeros.
size_t readAt(int fd, size_t size, size_t offset, char* buffer, size_t length) {
  if (offset >= size) return 0;
  length = std::min(length, size - offset);
  size_t done = 0;
  while (done < length) {
    const ssize_t got =
        ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  std::memset(buffer + done, 0, length - done);
  return length;
}

}  // namespace

size_t FileSource::copy(size_t offset, char* buffer, size_t length) const {
  return readAt(fd_, size_, offset, buffer, length);  // zeros: cut short since it was mapped
}

TextSource::Take FileSource::take(size_t) {
  if (stopped_) return Take::End;
  struct stat status {};
  if (fstat(fd_, &status) != 0) {
    problem_ = describe("cannot read the file", errno);
    return Take::Failed;
  }
  const size_t now = static_cast<size_t>(status.st_size);
  if (now == size_) return Take::End;
  // Mapped anew either way: a shrink may have left zero pages where the file was.
  if (!map(now)) return Take::Failed;
  return Take::More;
}

void FileSource::stop() { stopped_ = true; }

// PipeSource

PipeSource::PipeSource(int fd, size_t limit, const std::string& folder,
                       std::unique_ptr<Decompressor> decompressor)
    : fd_(fd),
      limit_(limit == DEFAULT_LIMIT ? defaultPipeLimit() : limit),
      decompressor_(std::move(decompressor)) {
  const std::string where = temporaryFolder(folder);
  store_ = unnamedFile(where);
  // No folder to keep it in: kept in memory, as much as a pipe may take there.
  if (store_ < 0) {
    noStore_ = std::string("temporary folder: ") + std::strerror(errno);
    limit_ = std::min(limit_, MEMORY_LIMIT);
  }
}

PipeSource::~PipeSource() {
  if (base_) munmap(base_, capacity_);
  if (store_ >= 0) ::close(store_);
  if (fd_ > STDERR_FILENO) ::close(fd_);
}

bool PipeSource::grow(size_t needed) {
  if (needed <= capacity_) return true;
  size_t capacity = std::max(capacity_, size_t{1} << 20);
  while (capacity < needed) capacity *= 2;
  capacity = std::min(capacity, limit_);
  void* at = MAP_FAILED;
  if (base_) {
    at = mremap(base_, capacity_, capacity, MREMAP_MAYMOVE);
  } else if (store_ >= 0) {
    at = mmap(nullptr, capacity, PROT_READ, MAP_SHARED, store_, 0);
  } else {
    at = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (at == MAP_FAILED) {
    problem_ = "out of memory after " + mebibytes(size_) + " of input: " + std::strerror(errno);
    return false;
  }
  base_ = static_cast<char*>(at);
  capacity_ = capacity;
  return true;
}

ssize_t PipeSource::bring(char* out, size_t want) {
  return decompressor_ ? decompress(out, want) : ::read(fd_, out, want);
}

ssize_t PipeSource::decompress(char* out, size_t want) {
  using Status = Decompressor::Status;
  for (;;) {
    if (unused_.empty() && !readAll_) {
      compressed_.resize(READ_SIZE);
      const ssize_t got = ::read(fd_, compressed_.data(), compressed_.size());
      if (got < 0) return -1;
      readAll_ = got == 0;
      unused_ = {compressed_.data(), static_cast<size_t>(got)};
    }
    const size_t before = unused_.size();
    const Decompressor::Step step = decompressor_->run(unused_, out, want, readAll_);
    if (step.written > 0) return static_cast<ssize_t>(step.written);
    if (step.status == Status::Ended) return 0;
    Status status = step.status;
    if (status == Status::Going) {
      if (unused_.size() < before || (unused_.empty() && !readAll_)) continue;
      // Nothing taken and nothing given: it can go no further.
      status = readAll_ && unused_.empty() ? Status::Truncated : Status::Corrupt;
    }
    const std::string format = decompressor_->name();
    if (status == Status::Missing) {
      problem_ = "cannot show " + format + " data: " + decompressor_->library() + " is missing";
      return -1;
    }
    problem_ = status == Status::Corrupt ? "the " + format + " data is corrupt: the first " +
                                               mebibytes(size_) + " of its text are shown"
                                         : "the " + format + " data ends too soon: the first " +
                                               mebibytes(size_) + " of its text are shown";
    return -1;
  }
}

// Reads once into the bytes kept: the count read, 0 at the end, -1 on failure (errno).
ssize_t PipeSource::readSome(size_t want) {
  if (store_ < 0) return bring(base_ + size_, want);
  buffer_.resize(READ_SIZE);
  const ssize_t got = bring(buffer_.data(), std::min(want, READ_SIZE));
  if (got <= 0) return got;
  for (size_t kept = 0; kept < static_cast<size_t>(got);) {
    const ssize_t put = ::pwrite(store_, buffer_.data() + kept, static_cast<size_t>(got) - kept,
                                 static_cast<off_t>(size_ + kept));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int error = put < 0 ? errno : ENOSPC;
      size_ += kept;
      // Short enough for the bar of an 80-column window.
      problem_ = "temporary folder: " + std::string(std::strerror(error)) + ": the first " +
                 mebibytes(size_) + " are shown";
      return -1;
    }
    kept += static_cast<size_t>(put);
  }
  return got;
}

size_t PipeSource::copy(size_t offset, char* buffer, size_t length) const {
  if (store_ < 0) return TextSource::copy(offset, buffer, length);
  return readAt(store_, size_, offset, buffer, length);
}

TextSource::Take PipeSource::take(size_t budget) {
  if (done_) return problem_.empty() ? Take::End : Take::Failed;
  const size_t before = size_;
  while (size_ - before < std::max(budget, size_t{1}) && size_ < wanted_) {
    pollfd ready{fd_, POLLIN, 0};
    // A compressed file is always there to read.
    if (!decompressor_ && ::poll(&ready, 1, 0) <= 0) break;  // nothing has come for now
    if (size_ >= limit_) {
      problem_ = noStore_.empty() ? "the input is larger than the " + mebibytes(limit_) +
                                        " it may take: the first " + mebibytes(size_) + " are shown"
                                  : noStore_ + ": the first " + mebibytes(size_) + " are shown";
    }
    const size_t want = std::min(READ_SIZE, limit_ - std::min(size_, limit_));
    if (!problem_.empty() || !grow(size_ + want)) {
      // What came stays; the next take() gives Failed.
      done_ = true;
      return size_ > before ? Take::More : Take::Failed;
    }
    errno = 0;
    const ssize_t got = readSome(want);
    if (got > 0) {
      size_ += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) {
      done_ = true;
      return size_ > before ? Take::More : Take::End;
    }
    if (problem_.empty() && (errno == EINTR || errno == EAGAIN)) break;
    if (problem_.empty()) problem_ = describe("cannot read the input", errno);
    done_ = true;
    return size_ > before ? Take::More : Take::Failed;
  }
  return size_ > before ? Take::More : Take::Nothing;
}

void PipeSource::stop() { done_ = true; }

// Opening

std::unique_ptr<InputSource> openTextSource(const std::string& name, std::string& problem,
                                            MappingGuard& guard, size_t pipeLimit) {
  int fd = STDIN_FILENO;
  if (name == "-" && isatty(fd)) {
    // Its bytes are the keys; there is nothing to read.
    problem = "standard input is a terminal: name a file, or pipe text in";
    return nullptr;
  }
  if (name != "-") {
    // Not waiting for a fifo's writer; the reads that follow wait only in poll.
    fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      problem = std::strerror(errno);
      return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    problem = std::strerror(errno);
    if (fd != STDIN_FILENO) ::close(fd);
    return nullptr;
  }
  if (S_ISDIR(status.st_mode)) {
    problem = std::strerror(EISDIR);
    if (fd != STDIN_FILENO) ::close(fd);
    return nullptr;
  }
  if (S_ISREG(status.st_mode)) {
    // The file source owns its descriptor; standard input is given a copy, so that
    // closing the file leaves it open.
    const int own = fd == STDIN_FILENO ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd;
    if (own < 0) {
      problem = std::strerror(errno);
      return nullptr;
    }
    // A file of the kernel's (/proc, /sys) tells no size, or cannot be mapped: it is read
    // as a pipe is.
    char first = 0;
    std::string why;
    if (status.st_size == 0 && pread(own, &first, 1, 0) > 0)
      return std::make_unique<PipeSource>(own, pipeLimit);
    // A compressed file is shown as its text, which comes as a pipe's does.
    char magic[MAGIC_BYTES] = {};
    const ssize_t got = pread(own, magic, sizeof magic, 0);
    if (auto decompressor = decompressorFor({magic, got > 0 ? static_cast<size_t>(got) : 0}))
      return std::make_unique<PipeSource>(own, pipeLimit, std::string(), std::move(decompressor));
    if (auto file = FileSource::open(own, guard, why)) return file;
    return std::make_unique<PipeSource>(own, pipeLimit);
  }
  return std::make_unique<PipeSource>(fd, pipeLimit);
}

}  // namespace orlimba::host
