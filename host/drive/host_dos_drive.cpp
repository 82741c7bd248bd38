#include "host/drive/host_dos_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orlimba::host {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (capital(a[i]) != capital(b[i])) return false;
  }
  return true;
}

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(other.fd_);
    other.fd_ = -1;
    return *this;
  }
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

int openAt(int directory, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(directory, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<std::string> workingDirectory() {
  char* got = ::getcwd(nullptr, 0);
  if (!got) return std::nullopt;
  std::string path(got);
  std::free(got);
  if (path.empty() || path[0] != '/') return std::nullopt;  // unreachable from the root
  return path;
}

// "/home/ann" as DOS writes it below the root: "HOME\ANN".
std::string dosFormOf(const std::string& hostPath) {
  std::string dos;
  for (char c : std::string_view(hostPath).substr(1)) dos += c == '/' ? '\\' : capital(c);
  return dos;
}

struct Found {
  int error = 0;  // an errno, or 0 when found
  std::string name;
};

// The host entry of a folder that a DOS component names: the exact name when it exists,
// else an entry equal but for ASCII case (the lowest in byte order when several are).
// A name with an empty extension ("READ.") is also found without its dot, as DOS has it.
Found findEntry(int directory, const std::string& component) {
  struct stat info {};
  if (::fstatat(directory, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return {0, component};
  }
  if (errno != ENOENT) return {errno, {}};

  Found found{ENOENT, {}};
  const int listing = openAt(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    // A folder that may be searched but not listed: only exact names are found in it.
    if (errno == EMFILE || errno == ENFILE) return {errno, {}};
  } else if (DIR* entries = ::fdopendir(listing)) {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(entries);
      if (!entry) {
        if (errno != 0) found = {errno, {}};
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (equalIgnoringCase(name, component) && (found.error || name < found.name)) {
        found = {0, std::string(name)};
      }
    }
    ::closedir(entries);
  } else {
    ::close(listing);
  }
  if (found.error == ENOENT && component.size() > 1 && component.back() == '.') {
    return findEntry(directory, component.substr(0, component.size() - 1));
  }
  return found;
}

// The faults of the hardware, the same for an open and a fetch.
std::optional<DosFault> deviceFaultOfErrno(int error, bool characterDevice) {
  switch (error) {
    case EIO:
      return DosFault::of(DeviceFailure::General, characterDevice);
    case ENOMEDIUM:
      return DosFault::of(DeviceFailure::NotReady, characterDevice);
    case EMEDIUMTYPE:
      return DosFault::of(DeviceFailure::UnknownMedium, characterDevice);
    case ENXIO:  // a device node without its device, or a socket
    case ENODEV:
      return DosFault::of(DeviceFailure::UnknownUnit, characterDevice);
    default:
      return std::nullopt;
  }
}

DosOpenResult refused(DosFault fault) {
  DosOpenResult result;
  result.fault = fault;
  return result;
}

}  // namespace

DosFault openFaultOfErrno(int error, bool lastComponent, bool characterDevice) {
  switch (error) {
    case ENOENT:
    case ELOOP:  // a link that leads nowhere, like one to a missing file
    case ENAMETOOLONG:
      return DosFault::of(lastComponent ? DosRefusal::FileNotFound : DosRefusal::PathNotFound);
    case ENOTDIR:
      return DosFault::of(DosRefusal::PathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
      return DosFault::of(DosRefusal::AccessDenied);
    case EMFILE:
    case ENFILE:
      return DosFault::of(DosRefusal::NoHandleFree);
    case EAGAIN:  // a lease or a mandatory lock held by another program
      return DosFault::of(DosRefusal::SharingViolation);
    default:
      return deviceFaultOfErrno(error, characterDevice).value_or(DosFault::of(DosRefusal::Other));
  }
}

DosFault readFaultOfErrno(int error, bool characterDevice) {
  if (auto device = deviceFaultOfErrno(error, characterDevice)) return *device;
  switch (error) {
    case EAGAIN:
      return DosFault::of(DosRefusal::LockViolation, characterDevice);
    case EACCES:
    case EPERM:
    case EISDIR:
      return DosFault::of(DosRefusal::AccessDenied, characterDevice);
    default:
      return DosFault::of(DosRefusal::Other, characterDevice);
  }
}

HostDosDrive::HostDosDrive(PathStyle style) : style_(style) {}

HostDosDrive::~HostDosDrive() {
  for (auto& [fd, file] : open_) ::close(fd);
}

std::optional<std::string> HostDosDrive::currentDirectory(char drive) {
  if (drive != 'C') return std::nullopt;
  const std::optional<std::string> working = workingDirectory();
  if (!working) return std::nullopt;
  return dosFormOf(*working);
}

DosOpenResult HostDosDrive::open(const std::string& fullPath, DosAccess access) {
  if (style_ == PathStyle::Linux) return openLinuxPath(fullPath, access);
  // Another drive has no paths at all.
  if (fullPath.size() < 3 || fullPath[0] != 'C' || fullPath[1] != ':' ||
      !isSeparator(fullPath[2])) {
    return refused(DosFault::of(DosRefusal::PathNotFound));
  }
  std::string_view rest = std::string_view(fullPath).substr(2);

  // A path through the working directory goes to the folder the process is in, not to a
  // twin of it whose name differs only in case.
  Descriptor folder;
  if (const std::optional<std::string> working = workingDirectory(); working && *working != "/") {
    std::string prefix = "\\";
    prefix += dosFormOf(*working);
    if (rest.starts_with(prefix) &&
        (rest.size() == prefix.size() || isSeparator(rest[prefix.size()]))) {
      folder.reset(openAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (folder.get() >= 0) rest.remove_prefix(prefix.size());
    }
  }
  if (folder.get() < 0) folder.reset(openAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return refused(openFaultOfErrno(errno, false, false));

  // rest is a separator followed by the components.
  std::vector<std::string> components;
  std::string component;
  for (char c : rest.substr(rest.empty() ? 0 : 1)) {
    if (isSeparator(c)) {
      components.push_back(std::move(component));
      component.clear();
    } else {
      component += c;
    }
  }
  components.push_back(std::move(component));

  for (size_t i = 0; i + 1 < components.size(); ++i) {
    if (components[i].empty()) return refused(DosFault::of(DosRefusal::PathNotFound));
    const Found found = findEntry(folder.get(), components[i]);
    if (found.error) return refused(openFaultOfErrno(found.error, false, false));
    Descriptor inner(openAt(folder.get(), found.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (inner.get() < 0) return refused(openFaultOfErrno(errno, false, false));
    folder = std::move(inner);
  }

  // A path that ends with a separator names the folder itself.
  const std::string& last = components.back();
  if (last.empty()) return refused(DosFault::of(DosRefusal::AccessDenied));
  const Found found = findEntry(folder.get(), last);
  if (found.error) return refused(openFaultOfErrno(found.error, true, false));
  return openEntry(folder.get(), found.name, access, true);
}

DosOpenResult HostDosDrive::openEntry(int folder, const std::string& name, DosAccess access,
                                      bool onFileItself) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, 0) != 0) {
    return refused(openFaultOfErrno(errno, onFileItself, false));
  }
  bool characterDevice = S_ISCHR(info.st_mode);
  if (S_ISDIR(info.st_mode)) return refused(DosFault::of(DosRefusal::AccessDenied));
  // Refused without opening: the file is never opened with write access.
  if (access != DosAccess::Read) return refused(DosFault::of(DosRefusal::AccessDenied));

  // A pipe without a writer, or a device, must not hold the open up.
  const bool mayBlock = S_ISFIFO(info.st_mode) || characterDevice;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (mayBlock ? O_NONBLOCK : 0);
  Descriptor file(openAt(folder, name.c_str(), flags));
  if (file.get() < 0) return refused(openFaultOfErrno(errno, true, characterDevice));
  if (::fstat(file.get(), &info) != 0) return refused(openFaultOfErrno(errno, true, false));
  if (S_ISDIR(info.st_mode)) return refused(DosFault::of(DosRefusal::AccessDenied));
  characterDevice = S_ISCHR(info.st_mode);
  if (mayBlock) {
    const int now = ::fcntl(file.get(), F_GETFL);
    if (now < 0 || ::fcntl(file.get(), F_SETFL, now & ~O_NONBLOCK) < 0) {
      return refused(openFaultOfErrno(errno, true, characterDevice));
    }
  }

  DosOpenResult result;
  result.handle = file.release();
  open_[result.handle] = OpenFile{characterDevice, S_ISREG(info.st_mode), {}, 0};
  return result;
}

DosOpenResult HostDosDrive::openLinuxPath(const std::string& path, DosAccess access) {
  if (path == STANDARD_INPUT_NAME) return openStandardInput(access);
  // A name that is not there is a missing file when its folder is there, else a missing path.
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat info {};
  const bool folderThere = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return openEntry(AT_FDCWD, path, access, folderThere);
}

DosOpenResult HostDosDrive::openStandardInput(DosAccess access) {
  // Opened again after more was read than is kept: its start is gone.
  if (input_.opened && !input_.keptWhole) return refused(DosFault::of(DosRefusal::FileNotFound));
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) return refused(openFaultOfErrno(errno, true, false));
  if (S_ISDIR(info.st_mode)) return refused(DosFault::of(DosRefusal::AccessDenied));
  if (access != DosAccess::Read) return refused(DosFault::of(DosRefusal::AccessDenied));
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return refused(openFaultOfErrno(errno, true, false));
  input_.opened = true;
  DosOpenResult result;
  result.handle = fd;
  open_[fd] = OpenFile{S_ISCHR(info.st_mode), false, {}, 0, true};
  return result;
}

bool HostDosDrive::isCharacterDevice(int handle) {
  const auto found = open_.find(handle);
  return found != open_.end() && found->second.characterDevice;
}

DosFault HostDosDrive::seek(int handle, uint32_t position) {
  if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) {
    return readFaultOfErrno(errno, isCharacterDevice(handle));
  }
  if (const auto found = open_.find(handle); found != open_.end()) {
    found->second.ahead.clear();
    found->second.taken = 0;
  }
  return {};
}

namespace {
constexpr size_t READ_AHEAD = 16 * 1024;

ssize_t readRetried(int handle, uint8_t* buffer, size_t count) {
  ssize_t got;
  do {
    got = ::read(handle, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got;
}
}  // namespace

DosReadResult HostDosDrive::readStandardInput(int handle, OpenFile& file, uint8_t* buffer,
                                              size_t count) {
  DosReadResult result;
  if (file.taken < input_.kept.size()) {
    result.count = std::min(count, input_.kept.size() - file.taken);
    std::memcpy(buffer, input_.kept.data() + file.taken, result.count);
    file.taken += result.count;
    return result;
  }
  if (beforeRead_) beforeRead_(true);
  const ssize_t got = readRetried(handle, buffer, count);
  if (got < 0) {
    result.fault = readFaultOfErrno(errno, file.characterDevice);
    return result;
  }
  result.count = static_cast<size_t>(got);
  if (input_.keptWhole && file.taken == input_.kept.size()) {
    if (input_.kept.size() + result.count <= INPUT_KEPT) {
      input_.kept.insert(input_.kept.end(), buffer, buffer + result.count);
    } else {
      input_.keptWhole = false;
    }
  }
  file.taken += result.count;
  return result;
}

DosReadResult HostDosDrive::read(int handle, uint8_t* buffer, size_t count) {
  DosReadResult result;
  const auto found = open_.find(handle);
  OpenFile* file = found == open_.end() ? nullptr : &found->second;
  if (file && file->standardInput) return readStandardInput(handle, *file, buffer, count);
  if (!file || !file->readsAhead || count == 0) {
    if (beforeRead_) beforeRead_(true);
    const ssize_t got = readRetried(handle, buffer, count);
    if (got < 0) {
      result.fault = readFaultOfErrno(errno, isCharacterDevice(handle));
      return result;
    }
    result.count = static_cast<size_t>(got);
    return result;
  }
  // A read that fails part way gives the bytes before the failure first, and the failure
  // on the next read: it reaches the fetch it would have reached in 512-byte reads.
  if (file->taken == file->ahead.size()) {
    if (beforeRead_) beforeRead_(false);
    file->ahead.resize(READ_AHEAD);
    file->taken = 0;
    const ssize_t got = readRetried(handle, file->ahead.data(), file->ahead.size());
    const int error = errno;
    file->ahead.resize(got < 0 ? 0 : static_cast<size_t>(got));
    if (got < 0) {
      result.fault = readFaultOfErrno(error, false);
      return result;
    }
  }
  result.count = std::min(count, file->ahead.size() - file->taken);
  std::memcpy(buffer, file->ahead.data() + file->taken, result.count);
  file->taken += result.count;
  return result;
}

void HostDosDrive::close(int handle) {
  if (open_.erase(handle) > 0) ::close(handle);
}

}  // namespace orlimba::host
