#pragma once
// The Linux mode's way in, as less's users and programs expect it: the names opened in
// turn (one that fails said on standard error in Linux words), an empty input ended
// quietly, the copy where there is no terminal to draw on (or standard output is none),
// -F's text that fits written out, and the pager on the terminal with its keys from
// /dev/tty whatever standard input is.

#include <functional>
#include <string_view>

#include "entry/options/options.h"
#include "host/terminal/terminal.h"

namespace orlimba::host {

// The PC's viewer on a terminal, for what the Linux mode leaves to it: a private file
// named alone (standardInputStart: what a look at a piped one took), and no name at all.
using PcViewer = std::function<int(Terminal& terminal, std::string_view standardInputStart)>;

// The exit status. privateMagic: the first line that makes a private file.
int runLinuxMode(const CommandLine& line, std::string_view privateMagic, const PcViewer& runPc);

}  // namespace orlimba::host
