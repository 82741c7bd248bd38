#pragma once
// Reading file 1 in text mode: the end test, a delimited field and a line. Together these
// rules are the plain text format as the viewer understands it.
//
// The bytes a read adds are collected in a piece buffer of READ_PIECE_LENGTH that lies outside
// the pool. Each time it fills, it is joined to the string built so far; at the end, when a
// piece was joined, the rest plus one zero byte is joined on, and the result is copied out of
// the joined string. So a long read needs, for a moment, room for two strings of about its
// length: that peak is what the pool is charged, and a read that does not fit raises 14.

#include "pc_viewer/runtime/file_one.h"
#include "pc_viewer/runtime/text_pool.h"
#include "pc_viewer/state/text_mode.h"

namespace orlimba {

// True when no further byte of file 1 can be read; reads one byte ahead and puts it back.
bool atEndOfFile(FileOne& file1);

// The next delimited field: leading blanks skipped, quoted or unquoted, ended by a comma or a
// line end; trimmed. Raises 62 when only blanks, or nothing, are left.
Text readField(FileOne& file1, TextPool& pool);

// The next line up to its carriage return (a line feed after it is part of the line end),
// or up to a line feed too where the text mode says that one ends a line; zero bytes
// dropped, nothing trimmed. Raises 62 at the end of the text.
Text readLine(FileOne& file1, TextPool& pool, TextMode mode);

}  // namespace orlimba
