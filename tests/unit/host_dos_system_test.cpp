// The host's DOS system over real descriptors: the command tail, redirected console output,
// and the tests that tell the console from a file or a pipe.

#include "host/drive/host_dos_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/descriptors.h"

namespace orlimba::host {
namespace {

using support::Pipe;
using support::Pty;

TEST(HostDosSystem, RedirectedOutputGetsTheBytesAndTheConsoleTestsTellTerminals) {
  Pipe output;
  Pty pty;
  HostDosSystem system({"readme.txt"}, pty.slave, output.write);
  EXPECT_EQ(system.commandTail(), " readme.txt");
  EXPECT_TRUE(system.standardInputIsConsole());
  EXPECT_FALSE(system.standardOutputIsConsole());
  const std::string report("\r\nFile not found\a\r\n", 19);
  system.writeStandardOutput(report);
  output.closeWrite();
  std::string got(64, '\0');
  const ssize_t n = ::read(output.read, got.data(), got.size());
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, report);

  HostDosSystem swapped({}, output.read, pty.slave);
  EXPECT_FALSE(swapped.standardInputIsConsole());
  EXPECT_TRUE(swapped.standardOutputIsConsole());
}

}  // namespace
}  // namespace orlimba::host
