#pragma once
// The Linux file system as DOS drive C: the host root, with the working directory as its
// current directory.

#include <map>
#include <string>

#include "platform/dos_files.h"

namespace orlimba::host {

class HostDosDrive : public DosFiles {
 public:
  HostDosDrive();
  ~HostDosDrive() override;

  char currentDrive() override { return 'C'; }
  std::optional<std::string> currentDirectory(char drive) override;
  DosOpenResult open(const std::string& fullPath, DosAccess access) override;
  bool isCharacterDevice(int handle) override;
  DosFault seek(int handle, uint32_t position) override;
  DosReadResult read(int handle, uint8_t* buffer, size_t count) override;
  void close(int handle) override;

 private:
  std::map<int, bool> characterDevices_;  // open descriptors
};

}  // namespace orlimba::host
