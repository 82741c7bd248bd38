/*
 * Answers DOS file calls with Linux ones. The handle that open gives out is the Linux descriptor
 * itself, and characterDevices_ records it with its kind until close removes it; the destructor
 * closes those still recorded.
 */
#include "host/dos_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orlimba::host {

// Stand-in until the full drive lands: C:\ is /, names are used as they are.
HostDosDrive::HostDosDrive() = default;
HostDosDrive::~HostDosDrive() {
  for (auto& [fd, device] : characterDevices_) ::close(fd);
}

std::optional<std::string> HostDosDrive::currentDirectory(char drive) {
  if (drive != 'C') return std::nullopt;
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return std::nullopt;
  // Skips the leading slash, because resolveFileName puts the root separator in front itself:
  // /home/ann becomes HOME\ANN.
  std::string dir = buffer + 1;
  for (char& c : dir) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return dir;
}

DosOpenResult HostDosDrive::open(const std::string& fullPath, DosAccess access) {
  DosOpenResult result;
  // Any access but reading is refused before the host is asked, so no host file is opened for
  // writing.
  if (access != DosAccess::Read) {
    result.fault.refusal = DosRefusal::AccessDenied;
    return result;
  }
  // Drops the drive letter and colon, then turns the separators round: C:\DOCS\A.TXT opens
  // /DOCS/A.TXT, with the case left as given.
  std::string path = fullPath.substr(2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.fault.refusal = errno == ENOENT ? DosRefusal::FileNotFound : DosRefusal::AccessDenied;
    return result;
  }
  struct stat info {};
  ::fstat(fd, &info);
  characterDevices_[fd] = S_ISCHR(info.st_mode);
  result.handle = fd;
  return result;
}

bool HostDosDrive::isCharacterDevice(int handle) { return characterDevices_[handle]; }

DosFault HostDosDrive::seek(int handle, uint32_t position) {
  ::lseek(handle, position, SEEK_SET);
  return {};
}

DosReadResult HostDosDrive::read(int handle, uint8_t* buffer, size_t count) {
  DosReadResult result;
  const ssize_t got = ::read(handle, buffer, count);
  if (got < 0) {
    result.fault.failure = DeviceFailure::General;
    return result;
  }
  // A count of zero is the end of the file, not a fault, and a count below the one asked for is
  // passed on as it is.
  result.count = static_cast<size_t>(got);
  return result;
}

void HostDosDrive::close(int handle) {
  ::close(handle);
  // The system may give the same number to a later descriptor, so a record left behind would make
  // the destructor close one that is not the drive's.
  characterDevices_.erase(handle);
}

}  // namespace orlimba::host
