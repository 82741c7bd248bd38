// orlimba-scramble: writes a private file that orlimba shows only with its password: the
// lines of INPUT as records, scrambled with the viewer's own rule (the shared format).
//
// The password never comes from the command line (other users see that), is never echoed,
// and is wiped from memory once the records are made.

#include <iostream>
#include <string>
#include <string_view>

#include "ending_signals.h"
#include "entry/options/version_text.h"
#include "failure.h"
#include "host/process/standard_streams.h"
#include "options.h"
#include "output.h"
#include "password.h"
#include "records.h"

#ifndef ORLIMBA_VERSION
#error "the version comes from the build"
#endif

namespace {

using namespace orlimba::scramble;

constexpr std::string_view PROGRAM = "orlimba-scramble";

int run(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.help) {
    std::cout << USAGE;
    return 0;
  }
  if (options.version) {
    std::cout << orlimba::host::versionText(PROGRAM, ORLIMBA_VERSION);
    return 0;
  }
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  installSignalHandlers();
  std::string records = recordsOf(input);
  std::string password =
      options.havePasswordFile ? passwordFromFile(options.passwordFile) : passwordFromTerminal();
  const std::string bytes = privateFileOf(std::move(records), password);
  writeOutput(output, bytes, options.force);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the output or the password file never becomes descriptor 1.
  if (!orlimba::host::openClosedStandardStreams()) return EXIT_FAILED;
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    std::cerr << PROGRAM << ": " << failure.message << "\n";
    return failure.status;
  } catch (const std::exception& error) {
    std::cerr << PROGRAM << ": " << error.what() << "\n";
    return EXIT_FAILED;
  }
}
