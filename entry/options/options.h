#pragma once
// The program's front door: the options before the file name, from the environment variable
// ORLIMBA and the command line, decided before the PC starts; and the line for scripts that
// an end through an error leaves on standard error.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry/options/less_options.h"

namespace orlimba::host {

struct CommandLine {
  enum class Outcome { Run, Help, Version, UsageError };
  Outcome outcome = Outcome::Run;
  bool linuxText = false;  // --linux
  bool mouse = false;      // --mouse: the Linux viewer takes the wheel from every terminal
  // --colours=terminal: the Linux viewer's text on the terminal's own colours, not the
  // PC's blue window (--colours=pc, the default).
  bool terminalColours = false;
  // The arguments after the options: the command tail, as DOS would have been given it.
  std::vector<std::string> operands;
  // With --linux, the names as given: "-" for standard input (also when no name is given
  // and standard input is not a terminal); none for no name.
  std::vector<std::string> linuxNames;
  // With --linux, less's options: from LESS, then ORLIMBA, then the command line.
  PagerOptions pager;
  // What a usage error says, without the program's name: "unknown option '--x'", the
  // option as visibleText shows it.
  std::string usageError;
  // The first option given that only the Linux mode has, as the usage error without
  // --linux names it: "'--mouse'", or "'--mouse' in ORLIMBA". Every such option notes itself.
  std::string linuxModeOption;

  bool readsStandardInput() const;
  // The file's name as the user gave it, for messages; with --linux, the first name.
  std::string givenName() const;
};

// Options begin with "--" and stand before the name; "--" ends them, and so does the first
// argument that is not one. ORLIMBA's words (split on blanks and tabs) are read first, as
// options only. Help and version end the reading where they stand; an unknown option, or a
// word in ORLIMBA that is not an option, is a usage error.
// With --linux (in ORLIMBA, or before the first name), less's options count too, in any
// place up to "--", and every other argument is a name. LESS's words are read for them
// before ORLIMBA's, passing over what they do not know; a less option without --linux is
// a usage error.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::optional<std::string_view> environment, bool inputIsTerminal,
                             std::optional<std::string_view> less = std::nullopt);

// The text of --help.
std::string usageText();

// The two lines of a usage error, each ended by a line feed.
std::string usageErrorText(const CommandLine& line);

// The line that points a user of the default mode to the Linux one, for a name that the PC
// could not open but Linux can: "orlimba: to open it as a Linux file: orlimba --linux
// 'NAME'", the name quoted for the shell and shown as visibleText shows it.
std::string linuxModeHint(std::string_view name);

// "orlimba: NAME: MESSAGE" and a line feed ("orlimba: MESSAGE" without a name); the name
// as visibleText shows it, so that it stays one line and sends the terminal nothing.
std::string scriptLine(std::string_view name, std::string_view message);

}  // namespace orlimba::host
