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

// Memory the system says it can give without swapping, or 0 when it does not say.
size_t availableMemory() {
  FILE* info = std::fopen("/proc/meminfo", "re");
  if (!info) return 0;
  char line[128];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, info)) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(info);
  return static_cast<size_t>(kib) * 1024;
}

// Half of physical memory, three quarters of what is free now at most (so that the input
// does not push the system into killing a process), and no more than the address-space
// limit leaves room for.
size_t defaultPipeLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  size_t limit = pages > 0 ? static_cast<size_t>(pages) / 2 * pageSize() : size_t{1} << 30;
  const size_t available = availableMemory();
  if (available > 0) limit = std::min(limit, std::max(available / 4 * 3, size_t{64} << 20));
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    limit = std::min(limit, static_cast<size_t>(space.rlim_cur) / 2);
  }
  return std::max(limit, pageSize());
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
  unmap();
  if (size == 0) return true;
  void* at = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (at == MAP_FAILED) {
    problem_ = describe("cannot map the file", errno);
    return false;
  }
  base_ = static_cast<const char*>(at);
  mapped_ = size;
  size_ = size;
  guard_.guard(base_, mapped_);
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

size_t FileSource::copy(size_t offset, char* buffer, size_t length) const {
  if (offset >= size_) return 0;
  length = std::min(length, size_ - offset);
  size_t done = 0;
  while (done < length) {
    const ssize_t got =
        ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  std::memset(buffer + done, 0, length - done);  // cut short since it was mapped
  return length;
}

TextSource::Take FileSource::take(size_t) {
  if (stopped_) return Take::End;
  guard_.guard(base_, mapped_);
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

PipeSource::PipeSource(int fd, size_t limit)
    : fd_(fd), limit_(limit == DEFAULT_LIMIT ? defaultPipeLimit() : limit) {}

PipeSource::~PipeSource() {
  if (base_) munmap(base_, capacity_);
  if (fd_ > STDERR_FILENO) ::close(fd_);
}

bool PipeSource::grow(size_t needed) {
  if (needed <= capacity_) return true;
  size_t capacity = std::max(capacity_, size_t{1} << 20);
  while (capacity < needed) capacity *= 2;
  capacity = std::min(capacity, limit_);
  void* at =
      base_ ? mremap(base_, capacity_, capacity, MREMAP_MAYMOVE)
            : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) {
    problem_ = "out of memory after " + mebibytes(size_) + " of input: " + std::strerror(errno);
    return false;
  }
  base_ = static_cast<char*>(at);
  capacity_ = capacity;
  return true;
}

TextSource::Take PipeSource::take(size_t budget) {
  if (done_) return problem_.empty() ? Take::End : Take::Failed;
  const size_t before = size_;
  constexpr size_t READ_SIZE = 256 * 1024;
  while (size_ - before < std::max(budget, size_t{1})) {
    pollfd ready{fd_, POLLIN, 0};
    const int n = ::poll(&ready, 1, 0);
    if (n < 0 && errno == EINTR) break;
    if (n <= 0) break;  // nothing has come for now
    if (size_ >= limit_) {
      problem_ = "the input is larger than the " + mebibytes(limit_) +
                 " of memory it may take: the first " + mebibytes(size_) + " are shown";
    }
    const size_t want = std::min(READ_SIZE, limit_ - std::min(size_, limit_));
    if (!problem_.empty() || !grow(size_ + want)) {
      // What came stays; the next take() gives Failed.
      done_ = true;
      return size_ > before ? Take::More : Take::Failed;
    }
    const ssize_t got = ::read(fd_, base_ + size_, want);
    if (got > 0) {
      size_ += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) {
      done_ = true;
      return size_ > before ? Take::More : Take::End;
    }
    if (errno == EINTR || errno == EAGAIN) break;
    problem_ = describe("cannot read the input", errno);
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
    if (auto file = FileSource::open(own, guard, why)) return file;
    return std::make_unique<PipeSource>(own, pipeLimit);
  }
  return std::make_unique<PipeSource>(fd, pipeLimit);
}

}  // namespace orlimba::host
