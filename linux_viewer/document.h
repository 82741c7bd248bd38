#pragma once
// The Linux viewer's document: a text source's bytes as lines addressed by their start
// offsets, and a line-number index counted in slices. Sees seam/ and shared/text/ only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "seam/text_source.h"

namespace orlimba::pager {

// Lines: LF, CR LF and CR each end a line, and the line end belongs to its line. The first
// line is a line, so an empty document has one empty line; a line end at the very end of
// the bytes starts no new line (a file of "a\n" has one line), until more bytes come. A CR
// that is the last byte of a source still reading is not yet a line end: an LF may follow.
//
// Moving needs no index: first screen, End and a search walk from a line start with
// nextLineStart and previousLineStart, and End finds the last line by scanning back from
// the end (lastLineStart). Line numbers come from the index, which counts lines from the
// top a slice at a time (countSome, called between keys); until it has passed a line,
// lineNumberOf gives nothing, and the pager shows the number once it is known. So End on a
// 1 GiB file is immediate, and the count catches up behind it.
//
// The index keeps a checkpoint (offset, number) every CHECKPOINT_LINES lines, or sooner
// when CHECKPOINT_BYTES have passed since the last: a lookup scans at most that far.
//
// A call costs a scan of the lines it touches; the last long line met is remembered, so
// that moving about a single 1 GiB line scans it once.
//
// Offsets stay valid while the source grows. When a file is cut short, offsets past the new
// end are no longer lines: take() says so, and every call clamps what it is given to the
// bytes there are (lineStartBefore gives the line that now holds an offset).
class Document {
 public:
  static constexpr size_t CHECKPOINT_LINES = 1024;
  static constexpr size_t CHECKPOINT_BYTES = 256 * 1024;

  explicit Document(TextSource& source);

  // Reads what the source has (TextSource::take) and brings the document up to it. More
  // also when the bytes shrank (shrank() then says so until the next take). The source is
  // read only through here, so that the document sees every change.
  TextSource::Take take(size_t budget);
  // Stops the reading (Ctrl-C on a pipe): what came stays, and the document has ended.
  void stop() {
    source_.stop();
    ended_ = true;
  }
  bool shrank() const { return shrank_; }
  // The source said End, Failed, or was stopped: the bytes will not grow (a file may still).
  bool ended() const { return ended_; }
  const TextSource& source() const { return source_; }

  std::string_view bytes() const { return source_.bytes(); }
  size_t size() const { return bytes().size(); }

  // The start of the line that holds byte offset (its line end included); an offset at or
  // past the end gives the last line's start.
  size_t lineStartBefore(size_t offset) const;
  // The start of the line after the one at start, or nothing when that is the last line.
  std::optional<size_t> nextLineStart(size_t start) const;
  // The start of the line before the one at start, or nothing for the first line.
  std::optional<size_t> previousLineStart(size_t start) const;
  // The last line's start: what End shows at the bottom.
  size_t lastLineStart() const;
  // The line's bytes without its line end. Its length is found by a scan (memchr), so a
  // caller that needs only the start of a long line should use linePrefix.
  std::string_view lineAt(size_t start) const;
  // At most maxBytes of the line, without its line end; cut says whether the line goes on.
  std::string_view linePrefix(size_t start, size_t maxBytes, bool* cut = nullptr) const;

  // The index. countSome scans about budget bytes further; true while more is left.
  bool countSome(size_t budget);
  // Lines whose start the index has passed, and whether it has passed all the bytes there
  // are: then linesCounted() is the document's line count (ended() says whether it is final).
  uint64_t linesCounted() const;
  bool counted() const;
  // How far the index has looked into the line after the last start it passed: at least the
  // length of that line so far, as the count has found it.
  size_t countedIntoLastLine() const { return searchedTo_ - scanned_; }
  // Line numbers count from 0 (the first line is 0). The number of the line at start, when
  // the index has passed it; and the start of line number, for a number it has counted.
  std::optional<uint64_t> lineNumberOf(size_t start) const;
  std::optional<size_t> lineStartOf(uint64_t number) const;

 private:
  struct Checkpoint {
    size_t offset;    // a line start
    uint64_t number;  // its line number
  };
  // The end of the line at start: the offset of its line end, or of the end of the bytes.
  size_t lineEnd(size_t start) const;
  // Where the line whose end is at end begins the next: past LF, CR LF or CR; nothing when
  // the end is the end of the bytes, or a CR there that an LF may still follow.
  std::optional<size_t> pastLineEnd(size_t end) const;
  void rewindIndexTo(size_t offset);

  // The last line found to be long, so that moving about in it does not scan it again: its
  // start and the offset of its end (0: none). Forgotten whenever the bytes change.
  static constexpr size_t LONG_LINE = 64 * 1024;
  struct Span {
    size_t start = 0, end = 0;
  };
  mutable Span longLine_;

  TextSource& source_;
  bool ended_ = false;
  bool shrank_ = false;
  std::vector<Checkpoint> checkpoints_;  // in order; the first is {0, 0}
  size_t scanned_ = 0;                   // the start of the last line the index has passed
  uint64_t scannedLine_ = 0;             // its number
  size_t searchedTo_ = 0;                // how far past scanned_ it has looked for that line's end
  size_t crFreeUntil_ = 0;               // no CR lies between the last look for one and here
  bool countedAll_ = false;              // no line start after scanned_ in the bytes there are
  size_t lastSize_ = 0;
};

}  // namespace orlimba::pager
