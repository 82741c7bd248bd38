// The shared text base: UTF-8 read and written, and the one width of a character, which the
// Linux viewer lays out by, the renderer sends by, and a terminal (libvterm) draws by.

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/cell_looks.h"
#include "shared/text/cell_widths.h"
#include "shared/text/clusters.h"
#include "shared/text/utf8.h"
#include "tests/support/libvterm_widths.h"
#include "tests/support/vt_replay.h"

namespace orlimba {
namespace {

using text::Utf8Start;

struct Scan {
  std::string_view bytes;
  Utf8Start want;
};

TEST(Utf8, EachKindOfSequenceIsReadAsWhatItIs) {
  const Scan table[] = {
      {"A", {U'A', 1, true}},
      {"\xC3\xA9", {0xE9, 2, true}},
      {"\xE2\x82\xAC", {0x20AC, 3, true}},
      {"\xF0\x9F\x98\x80", {0x1F600, 4, true}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF, 4, true}},
      // Cut short: the bytes so far, waiting for the rest.
      {"\xE2\x82", {0, 2, false}},
      {"\xF0", {0, 1, false}},
      // Broken: the bytes before the one that breaks it.
      {"\x80", {0, 0, false}},              // a stray continuation byte
      {"\xC0\xAF", {0, 0, false}},          // an overlong lead
      {"\xE0\x9F\xBF", {0, 1, false}},      // overlong in three bytes
      {"\xED\xA0\x80", {0, 1, false}},      // a surrogate
      {"\xF4\x90\x80\x80", {0, 1, false}},  // past U+10FFFF
      {"\xF5\x80\x80\x80", {0, 0, false}},
      {"\xE2\x82x", {0, 2, false}},  // a third byte that is no continuation
  };
  for (const Scan& s : table) {
    const Utf8Start got = text::scanUtf8(s.bytes);
    EXPECT_EQ(got.ch, s.want.ch) << testing::PrintToString(std::string(s.bytes));
    EXPECT_EQ(got.length, s.want.length) << testing::PrintToString(std::string(s.bytes));
    EXPECT_EQ(got.complete, s.want.complete) << testing::PrintToString(std::string(s.bytes));
    EXPECT_EQ(text::decodeUtf8(s.bytes).length, s.want.complete ? s.want.length : 0);
  }
  // From an offset inside the bytes.
  EXPECT_EQ(text::decodeUtf8("ab\xC3\xA9", 2).ch, 0xE9u);
}

TEST(Utf8, EveryCodePointGoesOutAndComesBackAsItself) {
  std::string bytes;
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    if (ch >= 0xD800 && ch < 0xE000) continue;
    bytes.clear();
    text::appendUtf8(bytes, ch);
    const text::Decoded d = text::decodeUtf8(bytes);
    ASSERT_EQ(d.ch, ch);
    ASSERT_EQ(d.length, bytes.size());
  }
}

struct Width {
  char32_t ch;
  int cells;
};

TEST(CellWidths, EachKindOfCharacterTakesItsColumns) {
  if (text::utf8Locale() == static_cast<locale_t>(0)) GTEST_SKIP() << "no UTF-8 locale";
  const Width table[] = {
      {U'a', 1},
      {U' ', 1},
      {0x1B, -1},
      {0x7F, -1},
      {0x85, -1},  // C1
      {0xE9, 1},
      {0x0301, 0},
      {0x200B, 0},
      {0x4E2D, 2},
      {0xFF21, 2},
      {0x1F600, 2},
      {0xD800, -1},
      {0x110000, -1},
      {0x0378, -1},  // not assigned
      // Newer than some terminals' tables: the locale's width all the same.
      {0x1F97A, 2},
      {0x1F9EA, 2},
      {0x1FA79, 2},
      {0x3099, 0},
      {0x08E3, 0},
      // Disputed: one column, as a stand-in.
      {0x0600, 1},
      {0x0605, 1},
      {0x06DD, 1},
      {0x070F, 1},
      {0x08E2, 1},
      {0x110BD, 1},
      {0x110CD, 1},
  };
  for (const Width& w : table)
    EXPECT_EQ(text::cellsOf(w.ch), w.cells) << std::hex << static_cast<uint32_t>(w.ch);
  EXPECT_EQ(text::cellsOf(0x4E2D, false), 1);
  EXPECT_EQ(text::cellsOf(0x0301, false), 0);
  EXPECT_TRUE(text::widthDisputed(0x0600));
  EXPECT_FALSE(text::widthDisputed(0x06DE));
  EXPECT_FALSE(text::widthDisputed(0x1F97A));
  EXPECT_FALSE(text::widthDisputed(0x0301));
  EXPECT_FALSE(text::widthDisputed(U'a'));
}

TEST(CellWidths, TheThreadKeepsItsOwnLocale) {
  const locale_t before = uselocale(static_cast<locale_t>(0));
  text::cellsOf(0x1F600);
  text::cellsOf(0x4E2D);
  EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before);
}

// wcwidth in the UTF-8 locale, clamped as the viewer counts.
int localeCells(char32_t ch) {
  const locale_t previous = uselocale(text::utf8Locale());
  const int width = wcwidth(static_cast<wchar_t>(ch));
  uselocale(previous);
  return std::clamp(width, -1, 2);
}

// Every code point, as the Linux viewer lays it and the renderer sends it, takes on libvterm
// the columns the viewer counted: a mark none (kept on the character before it), any other
// character the cells it was given, as the character itself or as its stand-in. Where
// libvterm's older tables draw a character otherwise, it takes the locale's width and is sent
// as itself, as the terminals people use draw it.
TEST(CellWidths, EveryCodePointTakesOnTheTerminalTheColumnsItWasGiven) {
  if (text::utf8Locale() == static_cast<locale_t>(0)) GTEST_SKIP() << "no UTF-8 locale";
  host::VtScreen vt(2, 16);
  std::string bytes;
  int wrong = 0;
  for (char32_t ch = 0xA0; ch <= 0x10FFFF && wrong < 10; ++ch) {
    const int cells = text::cellsOf(ch);
    if (cells < 0) continue;  // shown as its bytes' PC glyphs
    if (host::libvtermDrawsOtherwise(ch) && !host::prependedConcatenationMark(ch)) {
      const char32_t sent = cells > 0 ? host::cellForm(ch, cells == 2, true).ch : ch;
      if (cells != localeCells(ch) || sent != ch) {
        ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(ch) << " given " << cells
                      << " columns, sent as U+" << static_cast<uint32_t>(sent);
        ++wrong;
      }
      continue;
    }
    bytes = "\x1b[H\x1b[2Ka";
    char32_t sent = ch;
    if (cells == 0) {
      if (!host::combiningMark(ch)) continue;
    } else {
      const host::CellForm form = host::cellForm(ch, cells == 2, true);
      sent = form.ch;
      if (form.wide != (cells == 2)) {
        ADD_FAILURE() << std::hex << static_cast<uint32_t>(ch) << " sent as "
                      << (form.wide ? "wide" : "narrow");
        ++wrong;
      }
    }
    text::appendUtf8(bytes, sent);
    vt.feed(bytes);
    const int column = vt.cursor().second;  // 1-based, after 'a' and the character
    const VTermScreenCell cell = vt.cell(1, cells == 0 ? 1 : 2);
    const bool drawn = cells == 0 ? cell.chars[1] == static_cast<uint32_t>(ch)
                                  : cell.chars[0] == static_cast<uint32_t>(sent);
    if (column != 2 + cells || !drawn) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(ch) << " (sent U+"
                    << static_cast<uint32_t>(sent) << ") given " << cells << " columns, drawn in "
                    << column - 2;
      ++wrong;
    }
  }
}

// Characters read into clusters as a terminal that joins them draws them: the clusters'
// columns, each after the one before.
std::vector<int> clusterColumns(std::u32string_view characters) {
  std::vector<int> columns;
  for (size_t i = 0; i < characters.size();) {
    text::Cluster cluster(characters[i++]);
    while (i < characters.size() && cluster.joins(characters[i])) ++i;
    columns.push_back(cluster.cells());
  }
  return columns;
}

TEST(Clusters, EachKindOfClusterTakesTheColumnsOfOneGlyph) {
  struct Case {
    const char* what;
    std::u32string_view characters;
    std::vector<int> columns;
  };
  const Case cases[] = {
      {"a family, joined by ZWJ", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", {2}},
      {"a flag", U"\U0001F1E9\U0001F1EA", {2}},
      {"two flags", U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {2, 2}},
      {"a heart with variation selector 16", U"\u2764\uFE0F", {2}},
      {"a heart alone", U"\u2764", {1}},
      {"a skin tone", U"\U0001F44D\U0001F3FD", {2}},
      {"a keycap", U"1\uFE0F\u20E3", {2}},
      {"a letter with variation selector 16 stays narrow", U"a\uFE0F", {1}},
      {"combining marks", U"e\u0301\u0323x", {1, 1}},
      {"Hangul jamo", U"\u1100\u1161", {2}},
      {"wide and narrow", U"\u4E2Da", {2, 1}},
      {"an Arabic number sign joins nothing", U"\u06001", {1, 1}},
      {"a control ends a cluster", U"a\u0007", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clusterColumns(c.characters), c.columns);
  }
}

}  // namespace
}  // namespace orlimba
