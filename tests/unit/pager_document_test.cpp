// The Linux viewer's document: where lines start and end (LF, CR LF, CR), walking both
// ways, the last line found from the end, and the line-number index as it counts in slices,
// while the bytes grow and when they are cut short.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "linux_viewer/document.h"
#include "testkit/fakes/fake_text_source.h"

namespace orlimba::pager {
namespace {

using fakes::FakeTextSource;

// Feeds bytes from a fake source into a Document, then compares its lines, walked forward and
// backward, with the line numbers its index gives. The document learns of new, ended or cut bytes
// only through take, so each change to the source is followed by one before anything is checked.
// Counting is a separate step: line numbers and totals hold only as far as countSome has got, and
// so countAll runs before they are compared in full. Walking, and finding the last line, need no
// count.
std::vector<std::string> linesForward(const Document& d) {
  std::vector<std::string> lines;
  for (std::optional<size_t> at = 0; at; at = d.nextLineStart(*at)) {
    lines.emplace_back(d.lineAt(*at));
  }
  return lines;
}

// Starts from the last line, which exists even in an empty document, and puts each earlier line in
// front, so the result compares directly with linesForward.
std::vector<std::string> linesBackward(const Document& d) {
  std::vector<std::string> lines;
  for (std::optional<size_t> at = d.lastLineStart(); at; at = d.previousLineStart(*at)) {
    lines.insert(lines.begin(), std::string(d.lineAt(*at)));
  }
  return lines;
}

// The work is done in the loop's condition: countSome returns true while there is more to count.
// The guard ends a count that never finishes, so that a check fails instead of the test hanging.
void countAll(Document& d, size_t budget) {
  for (int guard = 0; d.countSome(budget) && guard < 1'000'000; ++guard) {
  }
}

// A line end closes its line and does not open another, so "a\n" is one line. No bytes at all
// still make one empty line.
struct LineEndCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// CR LF is one line end, but LF CR is two, so "a\n\rb" has an empty line in the middle. In
// "a\r\r\nb" the first CR stands alone and the second belongs to the LF.
TEST(DocumentLines, EachLineEndAndTheLinesBetween) {
  const std::vector<LineEndCase> cases = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\n\n", {"", ""}},
      {"\r\n\r", {"", ""}},
      {"\r", {""}},
      {"x\n\n\ny", {"x", "", "", "y"}},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    FakeTextSource source(c.bytes);
    Document d(source);
    d.take(1 << 20);
    EXPECT_EQ(linesForward(d), c.lines);
    EXPECT_EQ(linesBackward(d), c.lines);
    // The smallest budget makes the count stop and resume as often as it can, also around a CR LF.
    countAll(d, 1);
    EXPECT_TRUE(d.counted());
    EXPECT_EQ(d.linesCounted(), c.lines.size());
    // Every byte lies in the line that starts where lineStartBefore says, and numbers and
    // starts agree both ways.
    for (uint64_t n = 0; n < c.lines.size(); ++n) {
      const std::optional<size_t> start = d.lineStartOf(n);
      // Has to end the test when it fails, since the start is dereferenced just below.
      ASSERT_TRUE(start);
      EXPECT_EQ(d.lineNumberOf(*start), n);
      // The last line has no next start, so it runs to the end of the bytes.
      const size_t end = d.nextLineStart(*start).value_or(d.size());
      for (size_t offset = *start; offset < end; ++offset) {
        // The bytes of a line end belong to the line they close: in "a\r\nb" the offsets 0, 1 and
        // 2 all give 0, and 3 gives 3.
        EXPECT_EQ(d.lineStartBefore(offset), *start) << "offset " << offset;
      }
    }
    EXPECT_FALSE(d.lineStartOf(c.lines.size()));
  }
}

TEST(DocumentLines, APrefixOfALongLineAndWhetherItGoesOn) {
  // The first line is six bytes with its LF at offset 6, so the second starts at 7.
  FakeTextSource source("abcdef\nxy");
  Document d(source);
  d.take(1 << 20);
  bool cut = false;
  EXPECT_EQ(d.linePrefix(0, 3, &cut), "abc");
  EXPECT_TRUE(cut);
  // Asking for exactly the line's length is no cut, as the LF does not count as more of the line.
  // The flag was true before, so the call must also set it back.
  EXPECT_EQ(d.linePrefix(0, 6, &cut), "abcdef");
  EXPECT_FALSE(cut);
  EXPECT_EQ(d.linePrefix(7, 100, &cut), "xy");
  EXPECT_FALSE(cut);
}

// The last line gets its line end too, so the text has exactly count lines.
std::string numberedLines(int count, const char* end = "\n") {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

TEST(DocumentIndex, CountsInSlicesPastManyCheckpoints) {
  const int count = 5000;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    FakeTextSource source(numberedLines(count, end));
    Document d(source);
    d.take(1 << 20);
    // End needs no count: the last lines are there before the index has begun.
    const size_t last = d.lastLineStart();
    EXPECT_EQ(d.lineAt(last), "line 4999");
    EXPECT_EQ(d.lineAt(*d.previousLineStart(last)), "line 4998");
    // Without a count there is no number yet, and the answer is empty rather than a guess.
    EXPECT_FALSE(d.lineNumberOf(last));
    // One slice is not enough for 5000 lines, so the count says that it has more to do.
    EXPECT_TRUE(d.countSome(100));
    EXPECT_FALSE(d.counted());
    countAll(d, 7);
    EXPECT_EQ(d.linesCounted(), static_cast<uint64_t>(count));
    EXPECT_EQ(d.lineNumberOf(last), count - 1u);
    // The first and the last line, and both sides of 1024, where a slip by one would show the text
    // of a neighbour.
    for (int n : {0, 1, 1023, 1024, 1025, 2048, 4999}) {
      const std::optional<size_t> start = d.lineStartOf(static_cast<uint64_t>(n));
      ASSERT_TRUE(start);
      EXPECT_EQ(d.lineAt(*start), "line " + std::to_string(n));
      EXPECT_EQ(d.lineNumberOf(*start), static_cast<uint64_t>(n));
    }
  }
}

TEST(DocumentIndex, NumbersAskedAsTheTopMovesStayRight) {
  // A line a key away is counted from the line asked before: down, up, across a
  // checkpoint, past a far jump, and from inside a line.
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    FakeTextSource source(numberedLines(3000, end));
    Document d(source);
    d.take(1 << 20);
    countAll(d, 1 << 20);
    const std::vector<int> asked = {1020, 1021, 1030, 1029, 1023, 1024, 1022, 5, 2999, 2990, 0, 1};
    for (int n : asked) {
      const size_t start = *d.lineStartOf(static_cast<uint64_t>(n));
      EXPECT_EQ(d.lineNumberOf(start), static_cast<uint64_t>(n)) << "line " << n;
      if (n < 2999) {  // the index passes the last line's start only
        EXPECT_EQ(d.lineNumberOf(start + 3), static_cast<uint64_t>(n)) << "inside line " << n;
      }
    }
  }
}

TEST(DocumentIndex, ACheckpointEveryFewBytesOfVeryLongLines) {
  // Longer than the byte distance between checkpoints, so that distance is passed inside a line,
  // and no line may be counted twice or lost for it.
  const std::string longLine(Document::CHECKPOINT_BYTES + 10, 'x');
  FakeTextSource source(longLine + "\n" + longLine + "\nshort\n" + longLine);
  Document d(source);
  d.take(1 << 20);
  countAll(d, 4096);
  EXPECT_EQ(d.linesCounted(), 4u);
  EXPECT_EQ(d.lineAt(*d.lineStartOf(2)), "short");
  EXPECT_EQ(d.lineNumberOf(*d.lineStartOf(3)), 3u);
}

TEST(DocumentGrowth, ACrAtTheEdgeOfWhatCameWaitsForWhatFollows) {
  struct Case {
    std::string next;
    bool endAfter;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"\nb", false, {"a", "b"}},  // CR LF split between two reads: one line end
      {"b", false, {"a", "b"}},    // a CR alone
      {"", true, {"a"}},           // the CR was the last byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.next));
    // The second argument leaves the source open, like a pipe that may still bring bytes.
    FakeTextSource source("", false);
    Document d(source);
    source.arrive("a\r");
    EXPECT_EQ(d.take(100), TextSource::Take::More);
    // An LF may still follow the CR, so it is not yet known where the next line starts, or whether
    // there is one.
    EXPECT_FALSE(d.nextLineStart(0));
    countAll(d, 1);
    EXPECT_EQ(d.linesCounted(), 1u);
    if (!c.next.empty()) source.arrive(c.next);
    if (c.endAfter) source.end();
    d.take(100);
    // New bytes make a finished count unfinished again. With nothing new there is nothing to check
    // here.
    if (!c.next.empty()) {
      EXPECT_FALSE(d.counted());
    }
    countAll(d, 1);
    EXPECT_EQ(linesForward(d), c.lines);
    EXPECT_EQ(d.linesCounted(), c.lines.size());
  }
}

TEST(DocumentGrowth, AFinalCrCountedAsALineEndThatGrowsIntoCrLf) {
  FakeTextSource source("a\r");  // a file: all there, so its last CR ends a line
  Document d(source);
  d.take(100);
  countAll(d, 100);
  EXPECT_EQ(d.linesCounted(), 1u);
  source.reopen();
  // The LF joins the CR that had already been counted as a line end. The second line now starts at
  // offset 3; a start kept at 2 would give an extra empty line and a count of 3.
  source.arrive("\nb\n");
  d.take(100);
  countAll(d, 100);
  EXPECT_EQ(linesForward(d), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.linesCounted(), 2u);
}

TEST(DocumentGrowth, StoppedItKeepsWhatCame) {
  FakeTextSource source("", false);
  Document d(source);
  source.arrive("a\nb");
  d.take(100);
  EXPECT_FALSE(d.ended());
  d.stop();
  EXPECT_TRUE(d.ended());
  source.arrive("more");  // what comes after is not taken
  // The source has bytes ready, but after stop the answer is End and the text stays as it was.
  EXPECT_EQ(d.take(100), TextSource::Take::End);
  EXPECT_EQ(linesForward(d), (std::vector<std::string>{"a", "b"}));
}

TEST(DocumentGrowth, ThePipeGrowsWhileTheIndexCounts) {
  FakeTextSource source("", false);
  Document d(source);
  std::string all;
  for (int piece = 0; piece < 50; ++piece) {
    const std::string text = numberedLines(100) + "tail" + std::to_string(piece);
    source.arrive(text);
    all += text;
    d.take(1 << 20);
    // One slice for each piece, so bytes arrive while the index is part of the way through.
    d.countSome(3000);
  }
  source.end();
  d.take(1 << 20);
  countAll(d, 3000);
  // Each piece's tail ran on into the next piece's first line.
  EXPECT_EQ(d.linesCounted(), 50u * 100u + 1u);
  EXPECT_EQ(d.lineAt(*d.lineStartOf(100)), "tail0line 0");
  EXPECT_EQ(d.lineAt(d.lastLineStart()), "tail49");
}

TEST(DocumentShrink, AFileCutShortDropsTheLinesPastItsNewEnd) {
  FakeTextSource source(numberedLines(3000));
  Document d(source);
  d.take(1 << 20);
  countAll(d, 1 << 20);
  // Taken before the cut, to have an offset that later lies past the end.
  const size_t line2500 = *d.lineStartOf(2500);
  // Three bytes into the line, so "lin" is what stays of it.
  const size_t cut = *d.lineStartOf(1500) + 3;  // inside line 1500
  source.cutTo(cut);
  EXPECT_EQ(d.take(1 << 20), TextSource::Take::More);
  EXPECT_TRUE(d.shrank());
  EXPECT_FALSE(d.counted());
  // An offset past the new end falls back to the start of the last line there is.
  EXPECT_EQ(d.lineAt(d.lineStartBefore(line2500)), "lin");
  countAll(d, 1 << 20);
  EXPECT_EQ(d.linesCounted(), 1501u);
  EXPECT_FALSE(d.lineNumberOf(line2500));
  EXPECT_FALSE(d.lineStartOf(1501));
  // Cut to nothing: one empty line.
  source.cutTo(0);
  // A budget of one byte is enough for the document to notice that the source is now empty.
  d.take(1);
  countAll(d, 1);
  EXPECT_EQ(d.linesCounted(), 1u);
  EXPECT_EQ(d.lastLineStart(), 0u);
  EXPECT_EQ(d.lineAt(0), "");
}

namespace orlimba::pager {
namespace {

// Where each line starts, by the rules written out plainly: LF, CR LF and CR end a line, and
// a line end at the very end starts no line.
std::vector<size_t> plainLineStarts(const std::string& text) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if ((text[i] == '\n' || text[i] == '\r') && i + 1 < text.size()) starts.push_back(i + 1);
  }
  return starts;
}

// Lines of many lengths with mostly LF, and CR LF or CR put where the count's stretches
// and blocks meet (a multiple of 16 KiB), and anywhere else.
std::string mixedText(size_t size, unsigned seed) {
  std::string text;
  unsigned state = seed;
  const auto next = [&state] { return state = state * 1103515245u + 12345u; };
  while (text.size() < size) {
    text.append(next() % 9 == 0 ? next() % 3000 : next() % 40,
                'a' + static_cast<char>(next() % 26));
    const size_t edge = (text.size() + 1) % (16 * 1024);
    const unsigned pick = next() % 50;
    if (edge <= 1 || pick == 0) {
      text += "\r\n";
    } else if (pick == 1) {
      text += '\r';
    } else {
      text += '\n';
    }
  }
  return text;
}

TEST(DocumentIndex, TheCountAgreesWithTheLinesWrittenOutPlainly) {
  const std::vector<std::string> texts = {
      mixedText(3 << 20, 1),
      mixedText(1 << 20, 2) + "tail",
      std::string(1 << 20, '\n'),
      std::string(600 * 1024, 'x') + "\r\n" + std::string(600 * 1024, '\n') + "\r",
      numberedLines(200000, "\r\n"),
  };
  for (size_t budget : {size_t{4} << 20, size_t{70000}, size_t{1000}}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::to_string(text.size()) + " bytes in slices of " + std::to_string(budget));
      FakeTextSource source(text);
      Document d(source);
      d.take(1 << 20);
      countAll(d, budget);
      const std::vector<size_t> starts = plainLineStarts(text);
      ASSERT_EQ(d.linesCounted(), starts.size());
      for (size_t n = 0; n < starts.size(); n += starts.size() / 97 + 1) {
        ASSERT_EQ(d.lineStartOf(n), starts[n]) << "line " << n;
        ASSERT_EQ(d.lineNumberOf(starts[n]), n);
      }
      EXPECT_EQ(d.lastLineStart(), starts.back());
    }
  }
}

TEST(DocumentGrowth, AFarGrowthIsTakenAStepATimeAndEndFindsTheNewLastLine) {
  const std::string head = numberedLines(1000);
  FakeTextSource source(head, false);
  Document d(source);
  d.take(1 << 20);
  EXPECT_EQ(d.lineAt(d.lastLineStart()), "line 999");
  // One line of zeros, as a file grown by truncate, then a last short line.
  const std::string zeros(3 * Document::GROWTH_STEP + 5, '\0');
  source.arrive(zeros + "\nlast");
  source.end();
  size_t before = d.size();
  int takes = 0;
  while (d.take(1 << 20) == TextSource::Take::More) {
    EXPECT_LE(d.size() - before, Document::GROWTH_STEP);
    before = d.size();
    ++takes;
    // Until the line end comes, the last line is the one of zeros, begun after line 999.
    if (d.size() <= head.size() + zeros.size()) {
      EXPECT_EQ(d.lastLineStart(), head.size());
      EXPECT_EQ(d.lineAt(*d.previousLineStart(head.size())), "line 999");
    }
  }
  EXPECT_EQ(takes, 4);
  EXPECT_TRUE(d.ended());
  EXPECT_EQ(d.size(), head.size() + zeros.size() + 5);
  EXPECT_EQ(d.lineAt(d.lastLineStart()), "last");
  EXPECT_EQ(d.lineAt(head.size()).size(), zeros.size());
}

TEST(DocumentGrowth, TheLastLineFollowedPieceByPiece) {
  // Each piece ends the last line, begins one, or runs on in it; a CR waits for an LF.
  FakeTextSource source("", false);
  Document d(source);
  std::string all;
  for (const char* piece : {"ab", "c\r", "\nd", "e", "\r", "f\n", "\n", "g", "\r\n", "h"}) {
    source.arrive(piece);
    all += piece;
    d.take(1 << 20);
    SCOPED_TRACE(::testing::PrintToString(all));
    // A CR at the very end is not yet a line end.
    const std::string seen = all.back() == '\r' ? all.substr(0, all.size() - 1) : all;
    EXPECT_EQ(d.lastLineStart(), plainLineStarts(seen).back());
  }
  EXPECT_EQ(d.lineAt(d.lastLineStart()), "h");
  EXPECT_EQ(linesBackward(d), linesForward(d));
}

}  // namespace
}  // namespace orlimba::pager

// A source that tells how many bytes far scans have read through it.
class CountingSource : public FakeTextSource {
 public:
  using FakeTextSource::FakeTextSource;
  size_t copy(size_t offset, char* buffer, size_t length) const override {
    const size_t got = FakeTextSource::copy(offset, buffer, length);
    copied += got;
    return got;
  }
  mutable size_t copied = 0;
};

// The start of the line that holds offset, found plainly.
size_t plainLineStart(const std::string& b, size_t offset) {
  offset = std::min(offset, b.size() - 1);
  if (offset > 0 && b[offset] == '\n' && b[offset - 1] == '\r') --offset;
  size_t start = offset;
  while (start > 0 && b[start - 1] != '\n' && b[start - 1] != '\r') --start;
  return start;
}

TEST(DocumentLongLine, ALineStartFoundInSlicesOfTheBudgetAnswersAsOneScanWould) {
  const std::string longLine(3 << 20, 'x');
  const std::string bytes = "head\r\n" + longLine + "\rmid\n" + longLine + "\nend\r\n";
  const size_t budget = 256 << 10;
  const std::vector<size_t> offsets = {0,
                                       3,
                                       5,  // the LF of a CR LF
                                       6,
                                       6 + (2 << 20),
                                       6 + longLine.size(),
                                       bytes.size() - 8 - (1 << 20),
                                       bytes.size() - 3,
                                       bytes.size() - 1,
                                       bytes.size() + 10};
  for (size_t offset : offsets) {
    SCOPED_TRACE(offset);
    CountingSource source(bytes);
    Document d(source);
    int slices = 0;
    size_t most = 0;
    for (bool more = true; more && slices < 1000; ++slices) {
      const size_t before = source.copied;
      more = d.findLineStartSome(offset, budget);
      most = std::max(most, source.copied - before);
    }
    EXPECT_LE(most, budget);  // no slice read more than it was given
    const size_t expected = plainLineStart(bytes, offset);
    if (std::min(offset, bytes.size() - 1) - expected > budget + (64 << 10)) {
      EXPECT_GT(slices, 2);  // a long way back took several slices
    }
    const size_t before = source.copied;
    EXPECT_EQ(d.lineStartBefore(offset), expected);
    EXPECT_EQ(source.copied, before);  // answered from what the slices found
  }
}

TEST(DocumentLongLine, AFindingStartsAgainForAnotherOffsetOrACutAndKeepsItsAnswer) {
  const std::string longLine(2 << 20, 'y');
  FakeTextSource source("a\n" + longLine + "\nb\n" + longLine);
  Document d(source);
  const size_t inFirst = 2 + (1 << 20), inSecond = 2 + longLine.size() + 3 + (1 << 20);
  ASSERT_TRUE(d.findLineStartSome(inFirst, 64 << 10));  // begun, then left for another
  while (d.findLineStartSome(inSecond, 64 << 10)) {
  }
  EXPECT_EQ(d.lineStartBefore(inSecond), 2 + longLine.size() + 3);
  // Cut into the first long line between slices: the finding is of the bytes there are.
  ASSERT_TRUE(d.findLineStartSome(inFirst, 64 << 10));
  source.cutTo(2 + (1 << 20) + 5);
  d.take(1 << 20);
  while (d.findLineStartSome(inFirst, 64 << 10)) {
  }
  EXPECT_EQ(d.lineStartBefore(inFirst), 2u);
  EXPECT_EQ(d.lineStartBefore(inSecond), 2u);  // now the same last line
  EXPECT_FALSE(Document(source).findLineStartSome(0, 1));
}

// A scan across a line of tens of megabytes, in either direction, asks the stop check as it
// goes: stopped, it throws and keeps nothing half found, and asked again it answers as a
// document that was never stopped.
TEST(DocumentLongLine, AFarScanStoppedThrowsAndTheSameCallLaterAnswersRight) {
  const std::string longLine(40 << 20, 'z');
  const std::string bytes = "top\n" + longLine + "\nbottom\n" + longLine;
  const size_t second = 4, afterIt = 4 + longLine.size() + 1;
  struct Call {
    const char* name;
    std::function<size_t(const Document&)> run;
    size_t expected;
  };
  const std::vector<Call> calls = {
      {"the line after a long one", [&](const Document& d) { return *d.nextLineStart(second); },
       afterIt},
      {"the line before the one after it",
       [&](const Document& d) { return *d.previousLineStart(afterIt); }, second},
      {"the last line's start, back from the end",
       [](const Document& d) { return d.lastLineStart(); }, afterIt + 7},
      {"the line that holds an offset deep in it",
       [&](const Document& d) { return d.lineStartBefore(second + (30 << 20)); }, second},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    FakeTextSource source(bytes);
    Document d(source);
    int asked = 0;
    bool stop = true;
    d.setStopCheck([&] {
      ++asked;
      return stop;
    });
    EXPECT_THROW(call.run(d), ScanStopped);
    EXPECT_EQ(asked, 1);  // stopped at its first look, long before the line's end
    stop = false;
    asked = 0;
    EXPECT_EQ(call.run(d), call.expected);
    EXPECT_GE(asked, 3);  // looked at every few megabytes of the 40
    EXPECT_EQ(call.run(d), call.expected);
  }
  // Short lines never ask.
  FakeTextSource source("a\nb\nc\n");
  Document d(source);
  d.setStopCheck([] { return true; });
  EXPECT_EQ(linesForward(d), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(linesBackward(d), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace orlimba::pager
