#pragma once
// orlimba-scramble's command line: the options, the two files, and the text of --help.

#include <string>
#include <string_view>
#include <vector>

namespace orlimba::scramble {

struct Options {
  std::string passwordFile;
  bool havePasswordFile = false;
  bool force = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;  // INPUT and OUTPUT, once parsing has succeeded
};

// Throws a Failure with status 2 for a usage error: an unknown option, a missing name.
Options parseOptions(int argc, char** argv);

extern const std::string_view USAGE;

}  // namespace orlimba::scramble
