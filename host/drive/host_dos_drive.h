#pragma once
// The Linux file system as DOS drive C: the host root, with the working directory as its
// current directory. No other drive exists. Names are found without regard to ASCII case,
// and files are only ever opened for reading. In the Linux text mode the names are Linux
// paths instead, and standard input is a file too.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "seam/dos_files.h"

namespace orlimba::host {

// Which names open() is given: full DOS paths of drive C:, or Linux paths as the user gave
// them (the Linux text mode), where "-" is standard input.
enum class PathStyle { Dos, Linux };

// The name of standard input among Linux paths.
inline constexpr const char* STANDARD_INPUT_NAME = "-";

class HostDosDrive : public DosFiles {
 public:
  explicit HostDosDrive(PathStyle style = PathStyle::Dos);
  ~HostDosDrive() override;
  HostDosDrive(const HostDosDrive&) = delete;
  HostDosDrive& operator=(const HostDosDrive&) = delete;

  char currentDrive() override { return 'C'; }
  // The working directory in capitals with backslashes; nothing for another drive, or
  // when the working directory cannot be had.
  std::optional<std::string> currentDirectory(char drive) override;
  // Each component of the path is looked up in the host folder, the exact name first,
  // then without regard to case. Write access is refused once the path resolves: the
  // viewer never writes, and a write open would show to the file's watchers. A Linux path
  // is opened as it stands; standard input may be opened again, and then gives its bytes
  // from the start again (as long as no more than INPUT_KEPT of them had been read).
  DosOpenResult open(const std::string& fullPath, DosAccess access) override;
  bool isCharacterDevice(int handle) override;
  DosFault seek(int handle, uint32_t position) override;
  DosReadResult read(int handle, uint8_t* buffer, size_t count) override;
  void close(int handle) override;
  // Called before each read of the host file: with true when the read may wait as long as
  // the file's writer or device takes (anything but a regular file).
  void onRead(std::function<void(bool mayWait)> before) { beforeRead_ = std::move(before); }
  // The first bytes of standard input, read already by someone else (the Linux viewer's
  // look at a pipe's first line): its opens give them first, then read on.
  void keepStandardInputStart(std::string_view bytes) {
    input_.kept.assign(bytes.begin(), bytes.end());
    input_.keptWhole = bytes.size() <= INPUT_KEPT;
  }

 private:
  struct OpenFile {
    bool characterDevice = false;
    // A regular file is read in large pieces and handed out as asked: the same bytes, in
    // far fewer reads than the 512-byte fetches of a text file.
    bool readsAhead = false;
    std::vector<uint8_t> ahead;
    size_t taken = 0;  // of ahead; for standard input, of all its bytes
    bool standardInput = false;
  };
  // The bytes of standard input read so far, for the private file's second open, which a
  // pipe cannot give again. Only the first of them are kept: that open follows at once on
  // the first line.
  static constexpr size_t INPUT_KEPT = 64 * 1024;
  struct Input {
    bool opened = false;
    bool keptWhole = true;
    std::vector<uint8_t> kept;
  };

  DosOpenResult openLinuxPath(const std::string& path, DosAccess access);
  DosOpenResult openStandardInput(DosAccess access);
  // Opens an entry that the folder holds: onFileItself tells a host error on it from one
  // on a folder of the path.
  DosOpenResult openEntry(int folder, const std::string& name, DosAccess access, bool onFileItself);
  DosReadResult readStandardInput(int handle, OpenFile& file, uint8_t* buffer, size_t count);

  PathStyle style_;
  std::map<int, OpenFile> open_;  // by descriptor
  Input input_;
  std::function<void(bool)> beforeRead_;
};

// What a host error number is to DOS, on an open (lastComponent: the error met the file's
// own name, not a folder on the way) and on a fetch. ENOMEM is no refusal: the system ran
// out of memory for the call, which throws std::bad_alloc as a failed allocation does.
DosFault openFaultOfErrno(int error, bool lastComponent, bool characterDevice);
DosFault readFaultOfErrno(int error, bool characterDevice);

}  // namespace orlimba::host
