/*
 * Serves the console and command-line requests with system calls on two descriptors that the
 * caller opens and closes.
 */
#include "host/drive/host_dos_system.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/drive/command_line.h"

namespace orlimba::host {

HostDosSystem::HostDosSystem(std::vector<std::string> arguments, int inputFd, int outputFd)
    : arguments_(std::move(arguments)), inputFd_(inputFd), outputFd_(outputFd) {}

std::string HostDosSystem::commandTail() { return dosCommandTail(arguments_); }

bool HostDosSystem::standardInputIsConsole() { return isatty(inputFd_) == 1; }

bool HostDosSystem::standardOutputIsConsole() { return isatty(outputFd_) == 1; }

void HostDosSystem::writeStandardOutput(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // A pipe or terminal may take only part of the bytes, so each pass goes on from where the last
    // write ended.
    const ssize_t n = ::write(outputFd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // DOS output to a full disk or a closed pipe is lost, as on DOS
    }
  }
}

void HostDosSystem::pause(std::chrono::milliseconds length) {
  // 1500 ms becomes 1 s and 500000000 ns, as nanosleep refuses a full second in nanoseconds.
  timespec left{static_cast<time_t>(length.count() / 1000),
                static_cast<long>(length.count() % 1000) * 1000000L};
  // A signal leaves the unslept time in left, so the pause resumes instead of starting over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace orlimba::host
