#pragma once
// The Linux viewer (--linux) on this host: its input copied through when standard output is
// no terminal, the look at its first line, and the pager on the terminal's whole window.
// Sees host/terminal/, host/input/, entry/options/, linux_viewer/ and seam/.

#include <string>
#include <string_view>
#include <vector>

#include "entry/options/options.h"
#include "host/input/text_sources.h"
#include "host/terminal/terminal.h"
#include "linux_viewer/pager_settings.h"

namespace orlimba::host {

// False when the bytes could not all be written.
bool writeAll(int fd, std::string_view bytes);

// Standard output refused the bytes: said as such on standard error ("orlimba: write error:
// No space left on device"), not of the input, and nothing more is copied; a reader gone
// (| head) ends the copy without a word. The status, 1.
int outputFailed();

// With standard output not a terminal: the input (a name, or "-") goes there unchanged, as
// less and more do it, so that the viewer is safe as PAGER in scripts. 0, or 1 with a line
// on standard error.
int copyThrough(const std::string& name);
// Each name in turn, as cat does: one that fails is said on standard error and passed
// over, and the status is then 1.
int copyThrough(const std::vector<std::string>& names);
// What the source has read, then the rest of its input, to standard output; 0, or 1 with
// a line on standard error that names it.
int copySource(InputSource& source, const std::string& name);

// Whether the source's first line is `line`, ended by CR, LF or the end of the input. A pipe
// is waited for while what has come could still be it, no longer than the pager waits for
// its first screen, with the signal keys given back so that Ctrl-C ends the wait.
bool firstLineIs(InputSource& source, std::string_view line);

// less's options as the pager takes them.
pager::PagerSettings pagerSettings(const PagerOptions& options);

// Runs the pager on the first file shown (the name at index among the command's), then on
// each that :n, :p, :x and :e go to; gives the terminal back, and says on standard error why
// reading failed, if it did. The exit status.
int runLinuxViewer(Terminal& terminal, std::unique_ptr<InputSource> first, size_t index,
                   const CommandLine& command);

}  // namespace orlimba::host
