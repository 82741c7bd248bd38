#pragma once
// Outside text (a name, an option, an environment value) made safe to put into one of the
// programs' messages. Includes only the shared text's controls and UTF-8.

#include <string>
#include <string_view>

namespace orlimba::host {

// The text as it stands, except each byte that a terminal could take as a control: C0
// bytes, DEL, 8-bit C1 bytes, the UTF-8 forms of U+0080 to U+009F, and every byte that is
// not part of valid UTF-8. Each of those shows as \xHH (two lower-case hex digits), so that
// the message stays one line and nothing in it acts on the terminal.
std::string visibleText(std::string_view outside);

// The same between single quotes, as a message names an option or a file.
std::string quotedText(std::string_view outside);

}  // namespace orlimba::host
