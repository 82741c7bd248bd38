#pragma once
// The Linux viewer's document: a text source's bytes as lines addressed by their start
// offsets, and a line-number index counted in slices. Sees seam/ only.

#include <cstddef>
#include <cstdint>
#include <functional>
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
// that moving about a single 1 GiB line scans it once, and so is a line start found far
// back. A jump into the middle of a long line finds its start first with
// findLineStartSome, a budget at a time between keys. A scan that goes far reads the
// source through copy(), a block at a time, so that a mapped file's pages do not stay in
// the viewer's memory.
//
// The last line is kept as it is found: its start, and how far it is known to hold no line
// end. So End, and the last line's end, cost only the bytes that came since the last look,
// and a source that grows by much is taken GROWTH_STEP bytes a take(): no take() and no
// look at the last line scans more than that, however far a file grew at once.
//
// A scan that reads far (a line of gigabytes, looked through for its end or its start) asks
// the stop check every STOP_CHECK_BYTES; when it says so, the scan ends with ScanStopped,
// and nothing it was finding is kept, so that the same call later scans again.
//
// Offsets stay valid while the source grows. When a file is cut short, offsets past the new
// end are no longer lines: take() says so, and every call clamps what it is given to the
// bytes there are (lineStartBefore gives the line that now holds an offset).
// A scan ended by the stop check: what it was for is not done.
struct ScanStopped {};

class Document {
 public:
  static constexpr size_t CHECKPOINT_LINES = 1024;
  static constexpr size_t STOP_CHECK_BYTES = 8 << 20;
  static constexpr size_t CHECKPOINT_BYTES = 256 * 1024;
  static constexpr size_t GROWTH_STEP = 8 << 20;

  explicit Document(TextSource& source);

  // Reads what the source has (TextSource::take) and brings the document up to it, by at
  // most GROWTH_STEP: More while some of what came is still to be taken. More also when the
  // bytes shrank (shrank() then says so until the next take). The source is read only
  // through here, so that the document sees every change.
  TextSource::Take take(size_t budget);
  // How far the bytes are wanted (TextSource::want): a pipe is read only so far.
  void want(size_t offset) { source_.want(offset); }
  // Stops the reading (Ctrl-C on a pipe): what came stays, and the document has ended.
  void stop() {
    source_.stop();
    ended_ = true;
  }
  // Asked now and then by a far scan: true ends it (a key that wants the viewer back).
  void setStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
  bool shrank() const { return shrank_; }
  // The source said End, Failed, or was stopped: the bytes will not grow (a file may still).
  bool ended() const { return ended_; }
  const TextSource& source() const { return source_; }

  std::string_view bytes() const { return source_.bytes().substr(0, taken_); }
  size_t size() const { return taken_; }

  // The start of the line that holds byte offset (its line end included); an offset at or
  // past the end gives the last line's start.
  size_t lineStartBefore(size_t offset) const;
  // The start of the line that holds offset, looked for about budget bytes further back a
  // call, so that a line of any length costs no call more than that; true while there is
  // more to do. Once done, lineStartBefore(offset) answers without a scan. A call for
  // another offset starts again.
  bool findLineStartSome(size_t offset, size_t budget);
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
  // The first LF or CR in [from, to), or to; the last one in [from, to), or nothing. Near
  // ones are looked for in the bytes, far ones read a block at a time.
  size_t firstLineEndByte(size_t from, size_t to) const;
  std::optional<size_t> lastLineEndByte(size_t from, size_t to) const;
  // The index's steps: a block of at most most bytes counted from from, and how many it
  // looked at; the careful count of [from, to), line by line; a line start passed, with a
  // checkpoint when one is due.
  size_t countBlock(size_t from, size_t most);
  void countLines(size_t from, size_t to);
  void passLineStart(size_t start, uint64_t lines);
  // Where the line whose end is at end begins the next: past LF, CR LF or CR; nothing when
  // the end is the end of the bytes, or a CR there that an LF may still follow.
  std::optional<size_t> pastLineEnd(size_t end) const;
  void rewindIndexTo(size_t offset);
  // A far scan has read `read` bytes more: the stop check is asked every STOP_CHECK_BYTES.
  void readFar(size_t read) const;

  // The last line found to be long, so that moving about in it does not scan it again: its
  // start and the offset of its end (0: none). Forgotten whenever the bytes change.
  static constexpr size_t LONG_LINE = 64 * 1024;
  struct Span {
    size_t start = 0, end = 0;
  };
  mutable Span longLine_;
  // A line start found far back from an offset: [start, end) holds no line end, so that an
  // offset there is answered at once, and one past it scans only from end. Forgotten when
  // the bytes shrink.
  mutable Span knownStart_;
  // What findLineStartSome has looked at: back from offset to clearFrom, no line end.
  struct Finding {
    size_t offset = SIZE_MAX, clearFrom = 0;
  };
  Finding finding_;

  // The last line as last found: its start, and the end of the stretch from there that is
  // known to hold no line end (0: not known). The last byte is never in it: a CR there may
  // yet be half of a CR LF.
  mutable Span lastLine_;
  mutable std::vector<char> block_;  // what a far scan reads into
  std::function<bool()> stopCheck_;
  mutable size_t sinceStopCheck_ = 0;  // bytes a far scan has read since the check

  TextSource& source_;
  size_t taken_ = 0;  // the source's bytes that the document holds
  bool ended_ = false;
  bool shrank_ = false;
  std::vector<Checkpoint> checkpoints_;  // in order; the first is {0, 0}
  // The line lineNumberOf numbered last: a key moves the top by a few lines, counted from
  // there rather than from a checkpoint up to CHECKPOINT_LINES lines back.
  mutable Checkpoint numbered_{0, 0};
  // From a line start, the line starts passed up to `to`: the last one and its number.
  Checkpoint walkTo(Checkpoint from, size_t to) const;
  size_t scanned_ = 0;        // the start of the last line the index has passed
  uint64_t scannedLine_ = 0;  // its number
  size_t searchedTo_ = 0;     // how far past scanned_ it has looked for that line's end
  bool countedAll_ = false;   // no line start after scanned_ in the bytes there are
};

}  // namespace orlimba::pager
