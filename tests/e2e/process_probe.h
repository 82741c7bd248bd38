#pragma once
// What a running viewer does to the files around it, seen from /proc: the descriptors it
// holds on a file and their access, the bytes it read in all, its peak memory; and a FIFO
// that the test feeds by hand, so that loading waits as long as the test likes.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/pty/pty_harness.h"

namespace orlimba::e2e {

// A build with AddressSanitizer: the program under test carries the sanitizer's runtime,
// whose shadow memory counts in its peak memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
#else
inline constexpr bool SANITIZED = false;
#endif

// A fault guard, not a target: the viewer holds at most a 64 KB data area of the PC's, so
// anything near this means it kept what it should have dropped or refused.
inline constexpr long PEAK_MEMORY_BOUND_KB = SANITIZED ? 64 * 1024 : 32 * 1024;

// The peak memory of the viewer alone. The session's rusage counts, besides the program,
// the image of the test that it was forked from, so the viewer is started through GNU
// time, which forks it from a small process of its own and writes its ru_maxrss to a
// file. Without GNU time the session's figure stands: a bound, not the viewer's own.
class PeakMemory {
 public:
  explicit PeakMemory(const std::string& folder) : file_(folder + "/.peak-memory") {}
  static bool measurable() { return ::access(TIME, X_OK) == 0; }
  // Programs to start the viewer through; empty when it cannot be measured alone.
  std::vector<std::string> launcher() const {
    if (!measurable()) return {};
    return {TIME, "--quiet", "--format=%M", "--output=" + file_, "--"};
  }
  // In kilobytes, and whether that is the viewer's own figure.
  std::pair<long, bool> of(const ExitStatus& status) const {
    std::ifstream in(file_);
    long kb = -1;
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) kb = std::stol(line);
    if (kb >= 0) return {kb, true};
    return {status.usage.ru_maxrss, false};
  }

 private:
  static constexpr const char* TIME = "/usr/bin/time";
  std::string file_;
};

// One descriptor of the process that leads to the file, with its open flags.
struct HeldDescriptor {
  int fd = -1;
  int flags = 0;  // as /proc/PID/fdinfo shows them
  bool writable() const { return (flags & O_ACCMODE) != O_RDONLY; }
};

// The descriptors of `pid` that lead to the same file as `path` (same device and inode).
inline std::vector<HeldDescriptor> descriptorsOn(pid_t pid, const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) throw std::runtime_error("stat " + path);
  std::vector<HeldDescriptor> held;
  const std::string base = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base + "/fd", error)) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0) continue;  // closed meanwhile
    if (info.st_dev != target.st_dev || info.st_ino != target.st_ino) continue;
    HeldDescriptor d;
    d.fd = std::stoi(entry.path().filename().string());
    std::ifstream fdinfo(base + "/fdinfo/" + std::to_string(d.fd));
    std::string key;
    while (fdinfo >> key) {
      if (key == "flags:") {
        std::string octal;
        fdinfo >> octal;
        d.flags = static_cast<int>(std::stol(octal, nullptr, 8));
        break;
      }
    }
    held.push_back(d);
  }
  return held;
}

// Waits, without reaping, until the program has ended, and returns the bytes it read in
// all (rchar of /proc/PID/io, readable while the process is a zombie; a launcher's count
// holds those of the children it reaped). Call it before any wait of the session's own:
// those reap.
inline std::optional<uint64_t> bytesReadByTheEnd(const PtySession& s, Milliseconds timeout) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, s.pid(), 0));
  if (pidfd < 0) return std::nullopt;
  pollfd p{pidfd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  while (r < 0 && errno == EINTR);
  ::close(pidfd);
  if (r <= 0) return std::nullopt;
  std::ifstream io("/proc/" + std::to_string(s.pid()) + "/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return std::nullopt;
}

// A named pipe in `folder` that the test holds open for writing (read and write, so that
// neither the test nor the viewer's open ever waits for the other end). Bytes are written
// when the test says; loading waits for them.
class FedFifo {
 public:
  FedFifo(const std::string& folder, const std::string& name) : path_(folder + "/" + name) {
    if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open " + path_);
  }
  ~FedFifo() { close(); }
  FedFifo(const FedFifo&) = delete;
  FedFifo& operator=(const FedFifo&) = delete;

  const std::string& path() const { return path_; }
  // Bytes into the pipe; they fit its buffer, so this never waits.
  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("write " + path_);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // The end of the file, as the reader will see it once the pipe is drained.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace orlimba::e2e
