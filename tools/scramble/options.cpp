/*
 * Turns the command line into Options in one pass, then checks the result as a whole. Options and
 * file names may come in any order, and files keep the order given, which decides which is INPUT
 * and which OUTPUT. Errors leave as a Failure with the usage status, thrown by the two helpers.
 */
#include "options.h"

#include <cstring>

#include "failure.h"
#include "shared/text/visible_text.h"

namespace orlimba::scramble {

namespace {

constexpr std::string_view USAGE_LINE =
    "Usage: orlimba-scramble [--password-file FILE] [--force] INPUT OUTPUT\n";
// No line feed at the end: main adds one after the message.
constexpr std::string_view TRY_HELP = "Try 'orlimba-scramble --help' for more information.";

[[noreturn]] void usageError(std::string message) {
  throw Failure{EXIT_USAGE,
                std::move(message) + "\n" + std::string(USAGE_LINE) + std::string(TRY_HELP)};
}

[[noreturn]] void unknownOption(const std::string& option) {
  throw Failure{EXIT_USAGE, "unknown option " + orlimba::host::quotedText(option) + "\n" +
                                std::string(TRY_HELP)};
}

}  // namespace

const std::string_view USAGE =
    "Usage: orlimba-scramble [--password-file FILE] [--force] INPUT OUTPUT\n"
    "  or:  orlimba-scramble --help | --version\n"
    "\n"
    "Writes OUTPUT as a private file for orlimba: the lines of INPUT (ended by line\n"
    "feeds; a carriage return before a line feed is dropped), each scrambled with a key\n"
    "made from a password of 4 characters: digits, letters (taken as capitals) and blanks.\n"
    "\n"
    "  --password-file FILE  take the password from the first line of FILE (at most\n"
    "                        4096 bytes); without it the password is asked for on the\n"
    "                        terminal, without echo\n"
    "  --force               replace OUTPUT if it is a file, or write into it if it is\n"
    "                        a character device, a fifo or a symbolic link (each stays\n"
    "                        what it is); a terminal, a block device, a socket, a folder\n"
    "                        or a link to nothing is never written\n"
    "  --help                show this and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "At most 4,999 lines of at most 32,767 bytes each. On failure a file OUTPUT is left as\n"
    "it was; one written in place (a device, a fifo, a file behind a link) keeps what\n"
    "was written.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

Options parseOptions(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" and an empty argument count as file names, and after "--" so does everything, so
    // "-- -a b" gives the files "-a" and "b".
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "--password-file") {
      if (i + 1 >= argc) usageError("--password-file needs a file name");
      // The next argument is taken whatever it looks like: "--password-file --force" names a file
      // called "--force". If the option is repeated, the last name wins.
      options.passwordFile = argv[++i];
      options.havePasswordFile = true;
    } else if (argument.rfind("--password-file=", 0) == 0) {
      // "--password-file=" with nothing after it leaves an empty name, which is refused after the
      // loop.
      options.passwordFile = argument.substr(std::strlen("--password-file="));
      options.havePasswordFile = true;
    } else {
      unknownOption(argument);
    }
  }
  // Comes before the file checks, so --help works without files; an unknown option anywhere before
  // "--" has already failed in the loop.
  if (options.help || options.version) return options;
  if (options.files.size() != 2) usageError("give one INPUT and one OUTPUT");
  // The flag tells an empty name from no option at all, which would mean asking on the terminal.
  if (options.havePasswordFile && options.passwordFile.empty())
    usageError("--password-file needs a file name");
  return options;
}

}  // namespace orlimba::scramble
