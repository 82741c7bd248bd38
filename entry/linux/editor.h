#pragma once
// The editor that v opens on the Linux viewer's file: its command line, made so that no
// shell ever reads the file's name, and its run with the terminal given to it.
// Sees host/terminal/.

#include <cstdint>
#include <string>
#include <vector>

namespace orlimba::host {

class Terminal;

struct EditorCommand {
  std::string name;               // the editor as set, for messages
  std::vector<std::string> argv;  // what is run: argv[0] is looked for on PATH
};

// $VISUAL, else $EDITOR, else vi (an empty setting counts as none), at line (from 1) of file.
// A setting that is one plain word runs as that program: word +line file. One with blanks
// or shell syntax ("code --wait", "emacsclient -t") is read by sh, as git does it, and the
// line and the file go to it as positional arguments, never into the command's text:
//   sh -c '<setting> "$@"' <setting> +line file
// A name that begins with '-' is given as ./name, so that no editor takes it for an option.
EditorCommand editorCommand(const char* visual, const char* editor, uint64_t line,
                            const std::string& file);

// Runs the editor on the terminal, given back to the way it was for it and taken again
// after, and waits for it; Ctrl-C and Ctrl-\ go to the editor alone meanwhile. Empty when
// it ran and ended well, else the line for the bar ("vi: No such file or directory", "vi
// exited with status 2").
std::string runEditor(Terminal& terminal, const EditorCommand& command);

}  // namespace orlimba::host
