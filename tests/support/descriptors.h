#pragma once
// Real descriptors for tests of the host: a pipe, and a pseudo-terminal whose slave end is in
// the raw mode the program sets. Failures to make them fail the test that asked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "host/terminal/terminal.h"

namespace orlimba::support {

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeWrite();
    if (read >= 0) ::close(read);
  }
  void send(std::string_view bytes) const {
    ASSERT_EQ(::write(write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// A pseudo-terminal whose slave end is in the raw mode the program sets.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    termios mode{};
    tcgetattr(slave, &mode);
    const termios raw = host::rawMode(mode);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Pty() {
    hangUp();
    if (slave >= 0) ::close(slave);
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hangUp() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

}  // namespace orlimba::support
