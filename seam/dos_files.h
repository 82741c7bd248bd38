#pragma once
// The DOS file services: drives, current directories and read-only handles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orlimba {

// Why the platform refused an open or a fetch.
enum class DosRefusal {
  PathNotFound,
  AccessDenied,
  SharingViolation,
  LockViolation,
  FileNotFound,
  NoHandleFree,
  Other,
};

// A fault of the hardware, reported instead of the system's own prompt.
enum class DeviceFailure {
  SharingViolation,
  WriteProtected,
  UnknownUnit,
  OutOfPaper,
  WriteFault,
  NotReady,
  UnknownMedium,
  General,
};

struct DosFault {
  std::optional<DosRefusal> refusal;
  std::optional<DeviceFailure> failure;
  bool onCharacterDevice = false;  // the failing unit is a character device, not a disk
  bool any() const { return refusal || failure; }

  static DosFault of(DosRefusal r, bool characterDevice = false) {
    return {r, std::nullopt, characterDevice};
  }
  static DosFault of(DeviceFailure f, bool characterDevice = false) {
    return {std::nullopt, f, characterDevice};
  }
};

enum class DosAccess { Read, Write, ReadWrite };

struct DosOpenResult {
  int handle = -1;  // valid when fault.any() is false
  DosFault fault;
};

struct DosReadResult {
  size_t count = 0;  // 0 at the end of the file
  DosFault fault;
};

class DosFiles {
 public:
  virtual ~DosFiles() = default;
  // The current drive letter, in capitals.
  virtual char currentDrive() = 0;
  // The current directory of a drive, in capitals with backslashes, without the drive and
  // the leading backslash ("" for the root); nothing when the drive does not exist.
  virtual std::optional<std::string> currentDirectory(char drive) = 0;
  virtual DosOpenResult open(const std::string& fullPath, DosAccess access) = 0;
  virtual bool isCharacterDevice(int handle) = 0;
  virtual DosFault seek(int handle, uint32_t position) = 0;
  virtual DosReadResult read(int handle, uint8_t* buffer, size_t count) = 0;
  virtual void close(int handle) = 0;
};

}  // namespace orlimba
