// The filter over the Linux viewer's document: which lines it keeps, the same whatever the
// slices, the moves among them and their numbers, a very long line, and a document that
// grows or is cut short while it is filtered; the packed list of the lines kept against a
// plain one.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "linux_viewer/filter.h"
#include "testkit/fakes/fake_text_source.h"

namespace orlimba::pager {
namespace {

using fakes::FakeTextSource;

std::unique_ptr<Pattern> compiled(std::string_view text) {
  std::string error;
  auto pattern = Pattern::compile(text, error);
  EXPECT_TRUE(pattern) << error;
  return pattern;
}

void scanAll(Filter& filter, size_t budget) {
  for (int i = 0; i < 1000000 && filter.scanSome(budget); ++i) {
  }
  ASSERT_TRUE(filter.scanned());
}

size_t startOf(const Document& d, int number) {
  size_t at = 0;
  for (int n = 0; n < number; ++n) at = *d.nextLineStart(at);
  return at;
}

int lineNumber(const Document& d, size_t start) {
  int number = 0;
  for (size_t at = 0; at < start; at = *d.nextLineStart(at)) ++number;
  return number;
}

// The numbers of the lines kept, walked forward with after(); each checked against its
// ordinal and walked back with before().
std::vector<int> kept(const Document& d, const Filter& filter) {
  std::vector<size_t> starts;
  for (std::optional<size_t> at = filter.firstFrom(0); at; at = filter.after(*at)) {
    EXPECT_TRUE(filter.matches(*at));
    EXPECT_EQ(filter.ordinalOf(*at), starts.size());
    starts.push_back(*at);
  }
  std::vector<size_t> back;
  for (std::optional<size_t> at = filter.last(); at; at = filter.before(*at)) back.push_back(*at);
  EXPECT_EQ(std::vector<size_t>(back.rbegin(), back.rend()), starts);
  EXPECT_EQ(filter.count(), starts.size());
  std::vector<int> numbers;
  for (size_t s : starts) numbers.push_back(lineNumber(d, s));
  return numbers;
}

std::vector<int> filtered(const std::string& text, std::string_view pattern,
                          size_t budget = 1 << 20) {
  FakeTextSource source(text);
  Document d(source);
  d.take(1 << 30);
  auto p = compiled(pattern);
  Filter filter(d, *p);
  scanAll(filter, budget);
  return kept(d, filter);
}

TEST(Filter, KeepsTheLinesThatMatch) {
  struct Case {
    const char* text;
    const char* pattern;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"alpha\nbeta\ngamma\nalphabet\n", "alpha", {0, 3}},
      {"Error\nerror\nERROR\n", "error", {0, 1, 2}},  // smart case: no capital, any case
      {"Error\nerror\nERROR\n", "Error", {0}},
      {"one\r\ntwo\r\nthree\rfour\n", "^t", {1, 2}},  // CR LF and CR end lines, ^ is a line's
      {"ab\ncd\n", "b\\nc", {}},                      // a match across a line end is none
      {"ab\ncd\nb c\n", "b\\sc", {2}},
      {"x\n\ny\n", "", {0, 1, 2}},  // the empty pattern keeps every line
      {"x\n\ny\n", "^$", {1}},
      {"a\x1b[31mred\x1b[0m\nplain red\n", "ared", {0}},  // matched on the shown text
      {"b\bbo\bol\bld\n", "bold", {0}},                   // overstrike shown once
      {"\xff\xfe bad\nok\n", "bad", {0}},                 // invalid UTF-8 as it is
      {"no match here\n", "absent", {}},
      {"", "x", {}},
      {"last line without end", "end$", {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filtered(c.text, c.pattern), c.lines) << c.text << " / " << c.pattern;
  }
}

// Lines in a pattern: kept in runs longer than a block holds, lone lines, and gaps.
std::string manyLines() {
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    const bool keep = (i >= 10 && i < 2600) || i % 7 == 0;
    text += (keep ? "keep " : "drop ") + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
  }
  return text;
}

TEST(Filter, TheSameWhateverTheSlices) {
  const std::string text = manyLines();
  std::vector<int> expected;
  for (int i = 0; i < 5000; ++i) {
    if ((i >= 10 && i < 2600) || i % 7 == 0) expected.push_back(i);
  }
  for (size_t budget : {size_t{1}, size_t{4096}, size_t{10000}, size_t{1} << 30}) {
    EXPECT_EQ(filtered(text, "keep", budget), expected) << budget;
  }
}

TEST(Filter, MovesFromALineThatDoesNotMatch) {
  FakeTextSource source("keep 0\ndrop 1\ndrop 2\nkeep 3\ndrop 4\n");
  Document d(source);
  d.take(1 << 30);
  auto p = compiled("keep");
  Filter filter(d, *p);
  scanAll(filter, 1 << 20);
  const size_t drop1 = startOf(d, 1), keep3 = startOf(d, 3), drop4 = startOf(d, 4);
  EXPECT_FALSE(filter.matches(drop1));
  EXPECT_EQ(filter.firstFrom(drop1), keep3);
  EXPECT_EQ(filter.firstFrom(drop1 + 3), keep3);  // an offset inside a line stands for it
  EXPECT_EQ(filter.after(drop1), keep3);
  EXPECT_EQ(filter.before(drop4), keep3);
  EXPECT_EQ(filter.before(keep3), 0u);
  EXPECT_EQ(filter.after(keep3), std::nullopt);
  EXPECT_EQ(filter.firstFrom(drop4), std::nullopt);
  EXPECT_EQ(filter.ordinalOf(drop1), std::nullopt);
}

TEST(Filter, AMatchInsideAVeryLongLine) {
  // Lines longer than a slice, with the word deep inside one, and across a window's edge.
  std::string text = "short keep\n";
  std::string longLine(3 * Search::MAX_SLICE, 'x');
  text += longLine + "\n";
  longLine.replace(Search::MAX_SLICE - 2, 4, "keep");
  text += longLine + "\n";
  text += "keep after\n";
  EXPECT_EQ(filtered(text, "keep", 1 << 16), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(filtered(text, "^x+$", 1 << 16), (std::vector<int>{1}));
}

TEST(Filter, ASliceStoppedByAKeyLeavesTheLinesKeptAsBefore) {
  // A match early in a line of 20 MiB (whose end is then looked for far), and a last line
  // as long: a slice stopped part way is taken again, and no line is kept twice.
  std::string longLine(20 << 20, 'x');
  longLine.replace(10, 4, "keep");
  const std::string text = "keep 0\n" + longLine + "\nkeep 2\ndrop\n" + longLine;
  FakeTextSource source(text);
  Document d(source);
  auto p = compiled("keep");
  Filter filter(d, *p);
  int stops = 0;
  d.setStopCheck([&] { return stops++ < 3; });
  int stopped = 0;
  for (int i = 0; i < 100000 && !filter.scanned(); ++i) {
    try {
      filter.scanSome(1 << 20);
    } catch (const ScanStopped&) {
      ++stopped;
    }
  }
  EXPECT_EQ(stopped, 3);
  EXPECT_EQ(kept(d, filter), (std::vector<int>{0, 1, 2, 4}));
}

TEST(Filter, FollowsADocumentThatGrows) {
  FakeTextSource source("keep 0\ndrop\nke", false);
  Document d(source);
  d.take(1 << 30);
  auto p = compiled("keep");
  Filter filter(d, *p);
  scanAll(filter, 1 << 20);
  EXPECT_EQ(kept(d, filter), (std::vector<int>{0}));
  // The last line goes on, and more lines come: the last line is looked at again, once.
  source.arrive("ep 2\ndrop\nkeep 4");
  d.take(1 << 30);
  EXPECT_FALSE(filter.scanned());
  scanAll(filter, 1 << 20);
  EXPECT_EQ(kept(d, filter), (std::vector<int>{0, 2, 4}));
  source.arrive("\nkeep 5\n");
  d.take(1 << 30);
  scanAll(filter, 1 << 20);
  EXPECT_EQ(kept(d, filter), (std::vector<int>{0, 2, 4, 5}));
}

TEST(Filter, ADocumentCutShortIsScannedAgainFromItsNewEnd) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "keep " + std::to_string(i) + "\n";
  FakeTextSource source(text, false);
  Document d(source);
  d.take(1 << 30);
  auto p = compiled("keep");
  Filter filter(d, *p);
  filter.scanSome(20000);  // part way, inside the runs
  ASSERT_FALSE(filter.scanned());
  source.cutTo(startOf(d, 1500) + 3);  // inside line 1500, now "kee"
  d.take(1 << 30);
  scanAll(filter, 1 << 20);
  EXPECT_EQ(filter.count(), 1500u);
  EXPECT_EQ(filter.ordinalOf(*filter.last()), 1499u);
  source.arrive("p again\nkeep more\n");
  d.take(1 << 30);
  scanAll(filter, 1 << 20);
  EXPECT_EQ(filter.count(), 1502u);
  EXPECT_EQ(lineNumber(d, *filter.last()), 1501);
  source.cutTo(0);
  d.take(1 << 30);
  scanAll(filter, 1 << 20);
  EXPECT_EQ(filter.count(), 0u);
  EXPECT_EQ(filter.firstFrom(0), std::nullopt);
}

TEST(Filter, TheWindowIsKnownBeforeTheScanEnds) {
  // A slice's worth shows the first lines of a large document; the rest follows.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  FakeTextSource source(text);
  Document d(source);
  d.take(1 << 30);
  auto p = compiled("");
  Filter filter(d, *p);
  EXPECT_TRUE(filter.scanSome(64 * 1024));
  EXPECT_FALSE(filter.scanned());
  std::optional<size_t> at = filter.firstFrom(0);
  for (int row = 1; row < 60 && at; ++row) at = filter.after(*at);
  ASSERT_TRUE(at);
  EXPECT_EQ(lineNumber(d, *at), 59);
  scanAll(filter, 4 << 20);
  EXPECT_EQ(filter.count(), 200000u);
  EXPECT_EQ(filter.ordinalOf(*filter.last()), 199999u);
}

TEST(MatchList, AnswersAsAPlainListOfTheStartsDoes) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += 'l';
    text += std::to_string(i);
    text += i % 5 ? "\n" : "\r\n";
  }
  FakeTextSource source(text);
  Document d(source);
  d.take(1 << 30);
  std::vector<size_t> starts;
  for (std::optional<size_t> at = 0; at; at = d.nextLineStart(*at)) starts.push_back(*at);
  std::mt19937 random(1987);
  // Every line, every other at random, one in 50, and stretches kept and left out; each
  // also cut back at a random place (also inside a line).
  for (int shape = 0; shape < 8; ++shape) {
    MatchList list(d);
    std::vector<size_t> plain;
    for (size_t s : starts) {
      const bool keep = shape % 4 == 0   ? true
                        : shape % 4 == 1 ? random() % 2 == 0
                        : shape % 4 == 2 ? random() % 50 == 0
                                         : s / 1000 % 3 == 0;
      if (!keep) continue;
      list.add(s, d.nextLineStart(s).value_or(d.size()));
      plain.push_back(s);
    }
    if (shape >= 4) {
      const size_t cut = starts[random() % starts.size()] + random() % 3;
      list.truncate(cut);
      plain.erase(std::lower_bound(plain.begin(), plain.end(), cut), plain.end());
    }
    ASSERT_EQ(list.count(), plain.size()) << shape;
    EXPECT_EQ(list.last(), plain.empty() ? std::nullopt : std::optional(plain.back()));
    for (int n = 0; n < 2000; ++n) {
      const size_t x = random() % (text.size() + 2);
      const auto at = std::lower_bound(plain.begin(), plain.end(), x);
      const bool kept = at != plain.end() && *at == x;
      EXPECT_EQ(list.contains(x), kept) << shape << " " << x;
      EXPECT_EQ(list.atOrAfter(x), at == plain.end() ? std::nullopt : std::optional(*at)) << x;
      EXPECT_EQ(list.before(x), at == plain.begin() ? std::nullopt : std::optional(*(at - 1)));
      if (kept) {
        EXPECT_EQ(list.ordinalOf(x), static_cast<uint64_t>(at - plain.begin()));
      }
    }
  }
}

}  // namespace
}  // namespace orlimba::pager
