#include "output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ending_signals.h"
#include "failure.h"
#include "file_io.h"

namespace orlimba::scramble {

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

[[noreturn]] void exists(const std::string& output) {
  fail(shown(output) + " exists; use --force to replace it");
}

// The kinds never written, as the message names them; empty for a kind that may be.
std::string refusedKind(mode_t mode) {
  if (S_ISREG(mode) || S_ISCHR(mode) || S_ISFIFO(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file, a character device nor a fifo";
}

// How OUTPUT is written: a new name, or a file, beside it and renamed into place; or in
// place, for a character device, a fifo and whatever a symbolic link points to, so that each
// stays what it is. The kinds never written fail here.
enum class Place { New, File, InPlace };

Place placeOf(const std::string& output) {
  struct stat name, target;
  if (lstat(output.c_str(), &name) != 0) return Place::New;
  if (stat(output.c_str(), &target) != 0) {
    if (S_ISLNK(name.st_mode) && errno == ENOENT)
      fail(shown(output) + " is a symbolic link to nothing; it is never written");
    fail(systemError(shown(output)));
  }
  const std::string refused = refusedKind(target.st_mode);
  if (!refused.empty()) fail(shown(output) + " is " + refused + "; it is never written");
  return S_ISREG(name.st_mode) ? Place::File : Place::InPlace;
}

// Written where it stands (a fifo waits for its reader; a file behind a link is emptied
// first).
void writeInPlace(const std::string& output, const std::string& bytes) {
  const int fd = open(output.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail(systemError(shown(output)));
  struct stat opened;
  const bool writable = fstat(fd, &opened) == 0 && refusedKind(opened.st_mode).empty();
  // The scrambled bytes would act on a terminal; and what changed under the name since it
  // was looked at is not written into.
  const char* refused = isatty(fd)  ? " is a terminal; it is never written"
                        : !writable ? " changed while it was opened; nothing was written"
                                    : nullptr;
  if (refused) {
    close(fd);
    fail(shown(output) + refused);
  }
  int failed = S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0 ? errno : 0;
  if (failed == 0) failed = writeAll(fd, bytes);
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) {
    errno = failed;
    fail(systemError(shown(output)));
  }
}

// The whole file under a temporary name beside OUTPUT, made like any new file (the usual
// permissions less the umask) and on the disk; the temporary name, noted for the signals.
std::string writeTemporary(const std::string& output, const std::string& bytes) {
  const std::string pattern = folderOf(output) + "/.orlimba-scramble-XXXXXX";
  if (pattern.size() >= temporaryNameRoom()) fail(shown(output) + ": the name is too long");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd;
  {
    // The temporary name is noted before a signal can come, so a signal can remove it.
    EndingSignalsHeld held;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) noteTemporary(name.data());
  }
  if (fd < 0) fail(systemError("cannot write in " + shown(folderOf(output))));
  const mode_t mask = umask(0);
  umask(mask);
  int failed = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  if (failed == 0) failed = writeAll(fd, bytes);
  if (failed == 0 && fsync(fd) != 0) failed = errno;
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) {
    unlink(name.data());
    forgetTemporary();
    errno = failed;
    fail(systemError(shown(output)));
  }
  return name.data();
}

// The temporary file renamed to OUTPUT: over a regular file with force; else only where no
// name stands, also one that appeared meanwhile.
void moveIntoPlace(const std::string& temporary, const std::string& output, bool force) {
  bool linked = false;
  int renamed;
  if (force) {
    renamed = rename(temporary.c_str(), output.c_str());
  } else {
    renamed = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link refuses an existing name.
      renamed = link(temporary.c_str(), output.c_str());
      linked = renamed == 0;
    }
  }
  const int renameError = errno;
  if (renamed != 0 || linked) unlink(temporary.c_str());
  forgetTemporary();  // renamed, linked or removed: the temporary name is gone
  if (renamed != 0) {
    if (renameError == EEXIST) exists(output);
    errno = renameError;
    fail(systemError(shown(output)));
  }
}

}  // namespace

void writeOutput(const std::string& output, const std::string& bytes, bool force) {
  const Place place = placeOf(output);
  if (place == Place::InPlace) {
    if (!force) fail(shown(output) + " exists; use --force to write to it");
    writeInPlace(output, bytes);
    return;
  }
  if (place == Place::File && !force) exists(output);
  const std::string temporary = writeTemporary(output, bytes);
  // Looked at again just before the rename, which would replace whatever stands there: a
  // device, a fifo or a link made meanwhile is not.
  try {
    if (placeOf(output) == Place::InPlace)
      fail(shown(output) + " changed while it was written; it was kept");
  } catch (const Failure&) {
    unlink(temporary.c_str());
    forgetTemporary();
    throw;
  }
  moveIntoPlace(temporary, output, force);
}

}  // namespace orlimba::scramble
