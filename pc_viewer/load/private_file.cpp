#include "pc_viewer/load/private_file.h"

#include <cstdint>
#include <string>

#include "pc_viewer/files/command_tail.h"
#include "pc_viewer/files/file_opening.h"
#include "pc_viewer/load/password.h"
#include "pc_viewer/load/unscramble.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {

uint8_t* bytesOf(Text& text) { return reinterpret_cast<uint8_t*>(text.data()); }

}  // namespace

void loadPrivateFile(Console& console, ColourPair colours, NamedFile& named, LoadedFile& file) {
  console.beep();
  console.setPrintScreenLock(1);  // for the rest of the run; every end frees it
  console.clearScreen();
  console.writeLine("Private File! Please enter password: [xxxx]");
  file.password = readPassword(console, named.pool, colours);
  closeFile(named.file1);
  console.writeLine("Loading file...");
  console.flush();  // shown while the records are read, however slowly they come
  openBinaryFile(named, commandTail(named));

  // The header is read and dropped, never compared. Its string keeps its 12 bytes of the
  // pool while the records are read and unscrambled; it goes when this returns, which is
  // the same as at the end of loadFile, since nothing there takes room from the pool.
  FileOne& file1 = named.file1;
  Text header(named.pool, std::string(PRIVATE_HEADER_SIZE, ' '));
  file1.readBinary(bytesOf(header), header.size());

  // Only a short read sets the end flag, so a file that ends right after a record gets one
  // more pass: an empty last line, and lineCount is the number of records plus one.
  file.lineCount = 0;
  while (!file1.endFlag()) {
    // Slot lineCount must exist for unscramble and the painter, so a pass may not start at
    // the last slot: the file is too big, like a plain one with more lines than slots.
    if (file.lineCount >= MAX_LINE_INDEX) raiseError(14);
    uint8_t lengthBytes[RECORD_LENGTH_SIZE];
    file1.readBinary(lengthBytes, sizeof lengthBytes);
    const int16_t length = recordLength(lengthBytes);
    if (length < 0) raiseError(5);
    Text& line = file.lines[file.lineCount];
    line = Text(named.pool, std::string(static_cast<size_t>(length), ' '));
    if (length > 0) file1.readBinary(bytesOf(line), line.size());
    ++file.lineCount;
  }

  unscramble(console, file, file.password.bytes());
}

// The records the format allows are those the slots hold: one slot more for the last pass's
// empty line, and slot lineCount, which the painter shows.
static_assert(MAX_PRIVATE_RECORDS == static_cast<size_t>(MAX_LINE_INDEX - 1));

}  // namespace orlimba
