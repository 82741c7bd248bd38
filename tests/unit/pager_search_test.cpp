// Searching the Linux viewer's document: smart case, regular expressions, not found and
// patterns that do not compile, the empty match, both ways, text with SGR and overstrike,
// a match inside a very long line, and a search run in slices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_viewer/search.h"
#include "testkit/fakes/fake_text_source.h"

namespace orlimba::pager {
namespace {

using fakes::FakeTextSource;

// Runs searches over documents held in memory and checks the line each one ends on. run() calls
// step() on a Search until it leaves Running, and findLine() wraps it: it loads the text, compiles
// the pattern, picks a start offset and turns the offset found back into a line number. Tests that
// need a budget, an offset inside a line or a source that shrinks build the Document themselves.
// In each case take() fills the Document before the search starts, and the Document and the
// Pattern stay alive until it is done.
struct Searched {
  Search::Step step;
  size_t line;  // the start of the line found
  int steps;    // how many step() calls it took
};

Searched run(const Document& d, const Pattern& p, size_t from, Search::Direction direction,
             size_t budget = 1 << 20) {
  Search search(d, p, from, direction);
  Searched result{Search::Step::Running, 0, 0};
  // The cap keeps a search that never finishes from hanging the test. The result then still says
  // Running, which no caller accepts as Found.
  while (result.step == Search::Step::Running && result.steps < 100000) {
    result.step = search.step(budget);
    ++result.steps;
  }
  // Read whatever the outcome was, so findLine() checks for Step::Found before it uses the line.
  result.line = search.foundLine();
  return result;
}

std::unique_ptr<Pattern> compiled(std::string_view text) {
  std::string error;
  auto pattern = Pattern::compile(text, error);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return. On failure the caller gets a null pointer.
  EXPECT_TRUE(pattern) << error;
  return pattern;
}

// The number of the line found from the top, or -1 for not found.
int findLine(const std::string& text, std::string_view pattern,
             Search::Direction direction = Search::Direction::Forward, int fromLine = -1) {
  FakeTextSource source(text);
  Document d(source);
  // More than the length of the texts used here, so d.size() and the line starts below cover the
  // whole text.
  d.take(1 << 30);
  auto p = compiled(pattern);
  // Neither a line number nor -1, so a pattern that fails to compile cannot pass for one that is
  // not found.
  if (!p) return -2;
  size_t from = direction == Search::Direction::Forward ? 0 : d.size();
  if (fromLine >= 0) from = *d.lineStartOf(0);
  // Walks from line start to line start; fromLine must be a line the document has, since the
  // results are dereferenced unchecked. In the text of PatternsOverLines, fromLine 3 goes 0, 6,
  // 17, 24.
  for (int n = 0; n < fromLine; ++n) from = *d.nextLineStart(from);
  const Searched s = run(d, *p, from, direction);
  if (s.step != Search::Step::Found) return -1;
  int number = 0;
  for (size_t at = 0; at < s.line; at = *d.nextLineStart(at)) ++number;
  return number;
}

TEST(Search, PatternsOverLines) {
  using D = Search::Direction;
  const std::string text = "alpha\nBeta gamma\ndelta\r\nepsilon ALPHA\rzeta\n";
  struct Case {
    const char* what;
    std::string pattern;
    D direction;
    int fromLine;
    int line;
  };
  // A fromLine of -1 starts at the top going forward and at the end going backward. Forward looks
  // at the starting line itself, as "x*" from 2 gives 2, while backward leaves it out: "alpha"
  // from 3 passes over the ALPHA there and gives 0. Backward from the end, "^" gives 4, since the
  // last line end opens no further line.
  const std::vector<Case> cases = {
      {"a word", "gamma", D::Forward, -1, 1},
      {"smart case: no capital, any case", "beta", D::Forward, -1, 1},
      {"smart case: a capital, as written", "ALPHA", D::Forward, -1, 3},
      {"smart case: as written, not there", "Delta", D::Forward, -1, -1},
      {"a regular expression", "^d.l+ta$", D::Forward, -1, 2},
      {"$ before CR LF and CR", "ALPHA$", D::Forward, -1, 3},
      {"^ after a CR", "^zeta", D::Forward, -1, 4},
      {"not found", "omega", D::Forward, -1, -1},
      {"from a line on", "alpha", D::Forward, 1, 3},
      {"backward from the end: the last", "alpha", D::Backward, -1, 3},
      {"backward from a line: before it", "alpha", D::Backward, 3, 0},
      {"backward, not found", "zeta", D::Backward, 4, -1},
      {"no match across a line end", "alpha\\sbeta", D::Forward, -1, -1},
      {"an empty match: the first line looked at", "x*", D::Forward, 2, 2},
      {"an empty match backward", "^", D::Backward, -1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findLine(text, c.pattern, c.direction, c.fromLine), c.line);
  }
}

TEST(Search, AMatchAcrossLinesGivesWayToOneWithinALineLater) {
  EXPECT_EQ(findLine("ab\ncd\nb c\n", "b\\sc"), 2);
  EXPECT_EQ(findLine("ab\ncd\nb c\n", "b\\sc", Search::Direction::Backward), 2);
  // Nor does a look back see into the line before.
  EXPECT_EQ(findLine("a\nb\n", "(?<=\\s)b"), -1);
  EXPECT_EQ(findLine("a\nb\n", "(?<!a)b"), 1);
}

TEST(Search, TheShownTextNotItsLooks) {
  // Row 0 has colour changes around and inside the word. Row 1 is overstruck: a letter, a
  // backspace and the same letter is bold, and an underscore, a backspace and a letter is
  // underlined, so it reads "bold under".
  const std::string text =
      "\x1B[31mfoo\x1B[0mbar\n"
      "b\bbo\bol\bld\bd _\bu_\bn_\bd_\be_\br\n"
      "\x1B[2Jraw\n";
  EXPECT_EQ(findLine(text, "foobar"), 0);
  // These characters are in the bytes but belong to a colour change, so they must not be found.
  EXPECT_EQ(findLine(text, "31m"), -1);
  EXPECT_EQ(findLine(text, "bold under"), 1);
  EXPECT_EQ(findLine(text, "\\x1b\\[2Jraw"), 2);  // an escape that is not SGR is text
  EXPECT_EQ(findLine(text, "foobar", Search::Direction::Backward), 0);
}

TEST(Search, InvalidUtf8InTextAndPattern) {
  // The two bytes that are not UTF-8 stand in the same line before the word and must not spoil the
  // match after them.
  EXPECT_EQ(findLine("ok\n\xFF\xFEj\xC3\xB6rg\n", "jörg"), 1);
  EXPECT_EQ(findLine("ok\n\xFF\xFEJ\xC3\xB6rg\n", "JÖRG"), -1);  // a capital: case as written
  EXPECT_EQ(findLine("ok\nJ\xC3\x96rg\n", "jörg"), 1);           // none: any case, any script
}

TEST(Search, FromInsideALine) {
  FakeTextSource source("one foo\ntwo foo\nthree\n");
  Document d(source);
  d.take(100);
  auto p = compiled("foo");
  EXPECT_EQ(run(d, *p, 10, Search::Direction::Forward).line, 8u);  // the line holding 10
  const Searched back = run(d, *p, 10, Search::Direction::Backward);
  EXPECT_EQ(back.step, Search::Step::Found);
  EXPECT_EQ(back.line, 0u);
}

TEST(Search, APatternTooCostlyForALineSaysSo) {
  FakeTextSource source("ok\n" + std::string(40, 'a') + "b\n");
  Document d(source);
  d.take(100);
  // The b keeps $ from matching, and 40 letters can be split among the nested repeats in 2^39
  // ways, so plain backtracking would not end in useful time.
  auto p = compiled("(a+)+$");
  Search search(d, *p, 0, Search::Direction::Forward);
  Search::Step step = Search::Step::Running;
  for (int i = 0; i < 1000 && step == Search::Step::Running; ++i) step = search.step(1 << 20);
  EXPECT_EQ(step, Search::Step::NotFound);
  // The step is the same as for an ordinary miss; only problem() tells the user that the search
  // gave up.
  EXPECT_NE(search.problem().find("search stopped: "), std::string::npos) << search.problem();
}

TEST(Search, CompileErrorsAreMessages) {
  // An unclosed group, a repeat whose minimum is above its maximum, a range that runs backward and
  // a backslash with nothing after it.
  for (const char* bad : {"(", "a{2,1}", "[z-a]", "\\"}) {
    std::string error;
    EXPECT_FALSE(Pattern::compile(bad, error)) << bad;
    // Only this piece of the message is fixed here, so the rest of the wording can change freely.
    EXPECT_NE(error.find(" at "), std::string::npos) << error;
  }
}

TEST(Search, ALongPatternAndTheEmptyOne) {
  const std::string word(10 * 1024, 'q');
  EXPECT_EQ(findLine("a\nb" + word + "c\n", word), 1);
  std::string error;
  auto empty = Pattern::compile("", error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->matchesEmpty());
  // The pattern matches the empty string, yet findAll() leaves out matches of no length, as there
  // is nothing to highlight.
  EXPECT_TRUE(empty->findAll("abc").empty());
  EXPECT_FALSE(compiled("a")->matchesEmpty());
  EXPECT_EQ(findLine("", "^$"), 0);  // the one empty line of an empty document
}

TEST(Search, EveryMatchInALineForHighlighting) {
  auto p = compiled("fo+");
  const std::vector<Pattern::Match> all = p->findAll("foo fo bar foooo");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].begin, 0u);
  EXPECT_EQ(all[0].end, 3u);
  EXPECT_EQ(all[2].begin, 11u);
  // Offsets count bytes and the end is exclusive: "foo" is 0 to 3, "fo" 4 to 6 and "foooo" 11 to
  // 16.
  EXPECT_EQ(all[2].end, 16u);
  // Empty matches beside real ones, and an empty match after an invalid byte.
  const std::vector<Pattern::Match> some = compiled("x*")->findAll("ax\xFFxx");
  // The x at 1 and the pair at 3 to 5. The invalid byte at 2 counts as one byte and parts them.
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[1].begin, 3u);
  EXPECT_EQ(some[1].end, 5u);
}

TEST(Search, TheColumnsAMatchCovers) {
  ShownText scratch;
  // Through looks, a tab, a wide character and an overstruck word.
  const std::string line =
      "\x1B[1mfoo\x1B[0m\tfoo \xE6\x97\xA5"
      "foo b\bbfoo";
  EXPECT_EQ(matchColumns(line, *compiled("foo"), scratch, 1 << 20),
            (std::vector<ColumnSpan>{{0, 3}, {8, 11}, {14, 17}, {19, 22}}));
  EXPECT_EQ(matchColumns(line, *compiled("\xE6\x97\xA5"), scratch, 1 << 20),
            (std::vector<ColumnSpan>{{12, 14}}));
  EXPECT_EQ(matchColumns(line, *compiled("foo"), scratch, 9),
            (std::vector<ColumnSpan>{{0, 3}}));  // only as far as it reads
  // In the columns the row is laid in: a terminal that is not UTF-8 shows the wide
  // character in one cell, and tab stops every 4 move the tab's match.
  CellLooks narrow;
  narrow.wideCells = false;
  EXPECT_EQ(matchColumns(line, *compiled("foo"), scratch, 1 << 20, narrow),
            (std::vector<ColumnSpan>{{0, 3}, {8, 11}, {13, 16}, {18, 21}}));
  CellLooks tabs;
  tabs.tabWidth = 4;
  EXPECT_EQ(matchColumns(line, *compiled("foo"), scratch, 1 << 20, tabs),
            (std::vector<ColumnSpan>{{0, 3}, {4, 7}, {10, 13}, {15, 18}}));
}

TEST(Search, RunsInSlicesOverManyLines) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line number " + std::to_string(i) + "\n";
  // The needle has about 349,000 bytes on either side, so a search from either end needs some 85
  // slices of 4,096.
  FakeTextSource source(text + "needle\n" + text);
  Document d(source);
  d.take(1 << 30);
  auto p = compiled("needle");
  const Searched forward = run(d, *p, 0, Search::Direction::Forward, 4096);
  ASSERT_EQ(forward.step, Search::Step::Found);
  EXPECT_EQ(d.lineAt(forward.line), "needle");
  EXPECT_GT(forward.steps, 10);  // keys are answered between the slices
  const Searched backward = run(d, *p, d.size(), Search::Direction::Backward, 4096);
  ASSERT_EQ(backward.step, Search::Step::Found);
  EXPECT_EQ(backward.line, forward.line);
  EXPECT_GT(backward.steps, 10);
  EXPECT_EQ(run(d, *compiled("absent"), 0, Search::Direction::Forward, 4096).step,
            Search::Step::NotFound);
}

TEST(Search, AMatchInsideAVeryLongLine) {
  // Longer than a slice, with the word across the edges of the windows it is read in.
  const size_t length = 3 * Search::MAX_SLICE;
  // Near the start of the line, three letters on each side of offset MAX_SLICE, and in the last
  // third.
  for (size_t at : {size_t{10}, Search::MAX_SLICE - 3, 2 * Search::MAX_SLICE + 5}) {
    SCOPED_TRACE(at);
    std::string line(length, 'a');
    line.replace(at, 6, "needle");
    FakeTextSource source("first\n" + line + "\nlast\n");
    Document d(source);
    d.take(1 << 30);
    auto p = compiled("needle");
    for (size_t budget : {size_t{65536}, Search::MAX_SLICE}) {
      const Searched forward = run(d, *p, 0, Search::Direction::Forward, budget);
      ASSERT_EQ(forward.step, Search::Step::Found);
      // The start of the long line, just past the six bytes of "first" and its line end, and not
      // the place of the match.
      EXPECT_EQ(forward.line, 6u);
      const Searched backward = run(d, *p, d.size(), Search::Direction::Backward, budget);
      ASSERT_EQ(backward.step, Search::Step::Found);
      EXPECT_EQ(backward.line, 6u);
    }
    // More letters follow the word, so the end of a window must not pass for the end of the line.
    EXPECT_EQ(run(d, *compiled("needle$"), 0, Search::Direction::Forward, 65536).step,
              Search::Step::NotFound);
    // This match starts at the line's start and can run through more than two slices before it
    // reaches the word.
    EXPECT_EQ(run(d, *compiled("^a+needle"), 0, Search::Direction::Forward, 65536).step,
              Search::Step::Found);
  }
}

TEST(Search, ADocumentCutShortWhileItRuns) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "filler line\n";
  FakeTextSource source(text + "needle\n");
  Document d(source);
  d.take(1 << 30);
  auto p = compiled("needle");
  Search search(d, *p, 0, Search::Direction::Forward);
  EXPECT_EQ(search.step(4096), Search::Step::Running);
  source.cutTo(text.size() / 2);
  d.take(1);
  d.take(1);  // and then no more: a file cut short
  Search::Step step = Search::Step::Running;
  for (int i = 0; i < 10000 && step == Search::Step::Running; ++i) step = search.step(4096);
  EXPECT_EQ(step, Search::Step::NotFound);
}

TEST(Search, AtTheEndOfAPipeStillComingItWaitsForMore) {
  FakeTextSource source("hay\nhay\nnee", false);
  Document d(source);
  d.take(1 << 20);
  auto p = compiled("needle");
  Search search(d, *p, 0, Search::Direction::Forward);
  EXPECT_EQ(search.step(1 << 20), Search::Step::Running);
  EXPECT_TRUE(search.waitsForMore());
  // The last line, half come, is looked at again whole.
  source.arrive("dle and more\nhay\n");
  d.take(1 << 20);
  EXPECT_EQ(search.step(1 << 20), Search::Step::Found);
  EXPECT_EQ(d.lineAt(search.foundLine()), "needle and more");
  // Once the pipe has ended, the end is the end.
  Search again(d, *p, *d.nextLineStart(search.foundLine()), Search::Direction::Forward);
  EXPECT_EQ(again.step(1 << 20), Search::Step::Running);
  source.end();
  d.take(1 << 20);
  EXPECT_EQ(again.step(1 << 20), Search::Step::NotFound);
  EXPECT_FALSE(again.waitsForMore());
}

}  // namespace
}  // namespace orlimba::pager
