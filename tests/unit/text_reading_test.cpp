// The plain text format byte by byte: what a small file puts in which slot, and what the
// field and line reads charge to the text pool.

#include "pc_viewer/load/text_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/files/file_opening.h"
#include "pc_viewer/load/load_file.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba {
namespace {

using namespace std::string_literals;
using fakes::FakeMachine;

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> slots;  // empty when the load ends with an error
  int error = 0;
  bool characterDevice = false;
};

std::vector<Case> cases() {
  const std::string longLine(300, 'y');
  return {
      {"empty file", "", {}, 62},
      {"blanks only", "     ", {}, 62},
      {"blanks up to a Ctrl-Z",
       "   \x1a"
       "text\r\n",
       {},
       62},
      {"a leading Ctrl-Z",
       "\x1a"
       "Hello\r\n",
       {},
       62},
      {"a lone line end", "\r\n", {""}},
      {"blanks then a line end", "   \r\nnext\r\n", {"", "next"}},
      {"the first field stops at the comma",
       "Hello, world\r\nsecond\r\n",
       {"Hello", " world", "second"}},
      {"blanks around the first word", "  word   \r\nnext", {"word", "next"}},
      {"a leading tab", "\tword\r\n", {"word"}},
      {"trailing tabs stay", "ab\t \r\n", {"ab\t"}},
      {"a quoted field with a comma", "\"a, b\"  word\r\n", {"a, b", "word"}},
      {"blanks before the quote", "  \"a,b\"\r\nx\r\n", {"a,b", "x"}},
      {"a quoted field then a comma", "\"q\"  , rest\r\n", {"q", " rest"}},
      {"a quoted field then its line end", "\"q\"  \r\nnext\r\n", {"q", "next"}},
      {"an empty quoted field", "\"\"\r\nx\r\n", {"", "x"}},
      {"a quote never closed runs to the next quote",
       "\"abc\r\ndef\r\n\"tail\r\nlast",
       {"abc\r\ndef\r\n", "tail", "last"}},
      {"a quote never closed runs to the end", "\"abc, d\r\nef\r\n", {"abc, d\r\nef\r\n"}},
      {"a quote inside the first field opens nothing", "ab\"c,d\"e\r\n", {"ab\"c", "d\"e"}},
      {"tabs then a quote cut the value", "\t \"ab\"cd,ef\r\n", {"ab", "ef"}},
      {"tabs then a quote never closed", "\t\"abc,x\r\n", {"abc", "x"}},
      {"line feeds alone", "ab\ncd\n\nef,gh\nij\n", {"abcdef", "gh\nij\n"}},
      {"a carriage return after line feeds in the first field", "a\n\rb\r\nc", {"ab", "c"}},
      {"line feeds alone, no comma", "one\ntwo\nthree\n", {"onetwothree"}},
      {"a form feed alone is a blank", "first\r\n\f\r\nnext\r\n", {"first", " ", "next"}},
      {"a form feed among other text stays",
       "first\r\nx\fy\r\n\f\f\r\n \f\r\n",
       {"first", "x\fy", "\f\f", " \f"}},
      {"a form feed as first field stays", "\f\r\nx\r\n", {"\f", "x"}},
      {"no line end at the end", "a\r\nb", {"a", "b"}},
      {"one line end at the end", "a\r\nb\r\n", {"a", "b"}},
      {"two line ends at the end", "a\r\nb\r\n\r\n", {"a", "b", ""}},
      {"carriage returns alone end lines", "a\rb\rc", {"a", "b", "c"}},
      {"CR CR LF is a line end and an empty line", "a\r\nb\r\r\nc\r\n", {"a", "b", "", "c"}},
      {"LF CR inside a line stays", "a\r\nb\n\rc\r\n", {"a", "b\n\rc"}},
      {"line feeds after a line end start the next line",
       "a\r\nb\r\n\n\nc\r\n",
       {"a", "b", "\n\nc"}},
      {"commas and quotes in later lines stay", "a\r\n \"b\", c \t\r\n", {"a", " \"b\", c \t"}},
      {"zero bytes vanish", "a\0b\0,\0c\0d\r\n\0\r\ne\0\r\n"s, {"ab", "cd", "", "e"}},
      {"zero bytes in a quoted field vanish", "\"a\0b\"\r\n"s, {"ab"}},
      {"a 300-character line", "x\r\n" + longLine + "\r\nz\r\n", {"x", longLine, "z"}},
      {"a 300-character first field", longLine + "\r\nz", {longLine, "z"}},
      {"text behind a Ctrl-Z",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"a Ctrl-Z after a line end", "a\r\n\x1a\r\nd\r\n", {"a"}},
      {"a Ctrl-Z from a character device is text",
       "a\x1a"
       "b\r\nc",
       {"a\x1a"
        "b",
        "c"},
       0,
       true},
  };
}

struct Loaded {
  std::vector<std::string> slots;
  int error = 0;
  int poolUsed = 0;
  int slotCost = 0;
  bool emptyAfter = true;
};

Loaded load(const Case& c, size_t readLimit) {
  FakeMachine m;
  m.openWith("A.TXT", c.bytes);
  fakes::FakeFile& file = m.files.files.at("C:\\WORK\\A.TXT");
  file.readLimit = readLimit;
  file.characterDevice = c.characterDevice;
  ViewerState s(m.machine);
  s.colours = setupDisplay(s.console);
  Loaded got;
  try {
    loadFile(s.console, s.colours, s.errors, s.named, s.loaded);
  } catch (const RaisedError& e) {
    got.error = e.number;
  }
  for (int i = 0; i < s.loaded.lineCount; ++i) {
    got.slots.push_back(s.loaded.lines[i].bytes());
    got.slotCost += stringCost(s.loaded.lines[i].size());
  }
  for (int i = std::max<int>(s.loaded.lineCount, 1); i <= MAX_LINE_INDEX; ++i)
    if (!s.loaded.lines[i].empty()) got.emptyAfter = false;
  got.poolUsed = s.pool.used();
  return got;
}

std::string shown(const std::vector<std::string>& slots) {
  std::string text;
  for (const std::string& slot : slots) {
    text += "[";
    for (char c : slot) {
      const auto ch = static_cast<unsigned char>(c);
      if (ch < 32) {
        text += "^" + std::to_string(ch);
      } else {
        text += static_cast<char>(ch);
      }
    }
    text += "]";
  }
  return text;
}

TEST(PlainTextFormat, SmallFilesGiveTheseSlots) {
  // Whole fetches, and fetches of one byte, so that every put-back also crosses a refill.
  for (size_t readLimit : {SIZE_MAX, size_t{1}}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.what) + (readLimit == 1 ? ", one byte a fetch" : ""));
      const Loaded got = load(c, readLimit);
      EXPECT_EQ(got.error, c.error);
      if (c.error != 0) continue;
      EXPECT_EQ(shown(got.slots), shown(c.slots));
      EXPECT_TRUE(got.emptyAfter) << "the slots from lineCount on stay empty";
      EXPECT_EQ(got.poolUsed, got.slotCost) << "only the stored lines stay in the pool";
    }
  }
}

// File 1 open on the given bytes with exactly `room` bytes of the pool free for the read.
struct ReadFixture : ::testing::Test {
  FakeMachine m;
  std::unique_ptr<ViewerState> s;
  PoolCharge filler;
  Text kept;  // the last text read, held as a slot would hold it

  void open(const std::string& bytes, int room) {
    kept = Text();
    filler = PoolCharge();
    s.reset();
    m.files.files.clear();
    m.openWith("A.TXT", bytes);
    s = std::make_unique<ViewerState>(m.machine);
    openTextFile(s->named, Text(s->pool, "A.TXT"));
    filler = PoolCharge(s->pool, s->pool.free() - room);
  }
  // The error a read raised, 0 when it returned; the text it returned. A line is read by the
  // PC's rules.
  template <typename Read>
  std::pair<int, std::string> attempt(Read read) {
    try {
      kept = read();
      return {0, kept.bytes()};
    } catch (const RaisedError& e) {
      return {e.number, ""};
    }
  }
  std::pair<int, std::string> run(Text (*read)(FileOne&, TextPool&)) {
    return attempt([&] { return read(s->file1, s->pool); });
  }
  std::pair<int, std::string> run(Text (*read)(FileOne&, TextPool&, TextMode)) {
    return attempt([&] { return read(s->file1, s->pool, TextMode::pc()); });
  }
};

TEST_F(ReadFixture, ALineNeedsItsJoinedPiecesAndItsCopyAtOnce) {
  // Below one piece a line needs its own cost; from one piece on the joined text with its
  // zero byte and the copy live together.
  struct Length {
    size_t n;
    int peak;
  };
  for (Length l : {Length{1, 4}, Length{8, 10}, Length{254, 256}, Length{255, 258 + 258},
                   Length{300, 304 + 302}, Length{509, 512 + 512}, Length{510, 514 + 512},
                   Length{600, 604 + 602}}) {
    SCOPED_TRACE(l.n);
    const std::string text(l.n, 'q');
    open(text + "\r\nnext", l.peak);
    EXPECT_EQ(run(readLine), (std::pair{0, text}));
    EXPECT_EQ(s->pool.free(), l.peak - stringCost(l.n)) << "nothing but the line stays";
    open(text + "\r\nnext", l.peak - 2);
    EXPECT_EQ(run(readLine).first, 14);
  }
}

TEST_F(ReadFixture, AFieldNeedsItsJoinedPiecesBesideAShortValue) {
  // The raw text counts, not the value: its last join holds the pieces and the raw text
  // with its zero byte at once.
  const std::string trailing = "abc" + std::string(297, ' ');  // raw 300, value 3
  open(trailing + "\r\nnext", stringCost(255) + stringCost(301));
  EXPECT_EQ(run(readField), (std::pair{0, "abc"s}));
  open(trailing + "\r\nnext", stringCost(255) + stringCost(301) - 2);
  EXPECT_EQ(run(readField).first, 14);

  // A short raw text needs only the value's room, however it is trimmed.
  open("  \t\tab  ,x", stringCost(2));
  EXPECT_EQ(run(readField), (std::pair{0, "ab"s}));
  EXPECT_EQ(run(readLine), (std::pair{14, ""s})) << "no room is left for the next line";

  // A value as long as its raw text: the final copy is the larger peak.
  const std::string word(400, 'w');
  open(word + ",x", stringCost(401) + stringCost(400));
  EXPECT_EQ(run(readField), (std::pair{0, word}));
  open(word + ",x", stringCost(401) + stringCost(400) - 2);
  EXPECT_EQ(run(readField).first, 14);
}

TEST_F(ReadFixture, EmptyReadsTakeNoRoom) {
  open("\r\n\r\n,\r\n", 0);
  EXPECT_EQ(run(readField), (std::pair{0, ""s}));
  EXPECT_EQ(run(readLine), (std::pair{0, ""s}));
  EXPECT_EQ(run(readLine).first, 14) << "a comma is a character of a line and needs room";
}

TEST_F(ReadFixture, TheEndTestReadsAheadWithoutLosingAByte) {
  open("ab", 100);
  EXPECT_FALSE(atEndOfFile(s->file1));
  EXPECT_FALSE(atEndOfFile(s->file1));
  EXPECT_EQ(run(readLine), (std::pair{0, "ab"s}));
  EXPECT_TRUE(atEndOfFile(s->file1));
  EXPECT_EQ(run(readLine).first, 62) << "a line read at the end";
  EXPECT_EQ(run(readField).first, 62) << "a field read at the end";

  // The Ctrl-Z ends the text for good, though bytes follow it.
  open(
      "a\r\n\x1a"
      "b",
      100);
  EXPECT_EQ(run(readLine), (std::pair{0, "a"s}));
  EXPECT_TRUE(atEndOfFile(s->file1));
  EXPECT_TRUE(atEndOfFile(s->file1));
  EXPECT_EQ(run(readLine).first, 62);
}

// The run-time report shows where a read ran out as it always has: the address of each site
// stays put when the reading routines are rearranged.
TEST_F(ReadFixture, ARunOutReadKeepsItsReportAddress) {
  struct Site {
    const char* what;
    const char* bytes;
    bool field;
    uint16_t offset;
  };
  for (const Site& site : {Site{"a field in an empty file", "", true, 0x79},
                           Site{"a field of blanks only", "   ", true, 0x7C},
                           Site{"a line read at the end", "", false, 0xC6}}) {
    open(site.bytes, 100);
    try {
      if (site.field)
        readField(s->file1, s->pool);
      else
        readLine(s->file1, s->pool, TextMode::pc());
      ADD_FAILURE() << site.what << ": nothing raised";
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.number, 62) << site.what;
      EXPECT_EQ(e.segment, 0x606C) << site.what;
      EXPECT_EQ(e.offset, site.offset) << site.what;
    }
  }
}

}  // namespace
}  // namespace orlimba
