/*
 * Wraps open, read and write so that interrupted reads and writes are retried; the two reading
 * functions throw on failure, while writeAll returns the error, leaving its caller to close the
 * descriptor and clean up.
 */
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "failure.h"

namespace orlimba::scramble {

int openForReading(const std::string& path, const std::string& what) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;  // the name's message is made first
    const std::string named = what + " " + shown(path);
    errno = error;
    fail(systemError(named));
  }
  return fd;
}

size_t readSome(int fd, char* buffer, size_t size, const std::string& what) {
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    // The text is made before close, which may change errno.
    const std::string message = systemError(what);
    close(fd);
    fail(message);
  }
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // A write may take only part: if 4 of 10 bytes went, the other 6 are tried next.
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
}

}  // namespace orlimba::scramble
