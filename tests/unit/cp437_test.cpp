/*
 * Checks the mapping between the PC's 256 byte values and characters: byte to UTF-8 glyph, typed
 * code point back to byte, and byte to a printable ASCII character. Expected glyphs come from a
 * short table and from a test helper. The tests that decode UTF-8 or measure width run under a
 * fixture that sets a UTF-8 locale, since the C library functions they call go by the process
 * locale.
 */
#include "host/terminal/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cuchar>
#include <cwchar>
#include <string>

#include "shared/text/code_page_437.h"
#include "tests/support/code_page_437.h"

namespace orlimba::host {
namespace {

// The one code point a glyph's UTF-8 holds, or nothing when it holds another count.
std::optional<char32_t> codePointOf(std::string_view utf8) {
  std::mbstate_t state{};
  char32_t c = 0;
  const size_t n = std::mbrtoc32(&c, utf8.data(), utf8.size(), &state);
  // mbrtoc32 reports failures as huge size_t values and a null character as 0, so only a length
  // equal to the whole view proves that it holds exactly one character.
  if (n == 0 || n != utf8.size()) return std::nullopt;
  return c;
}

class Utf8Locale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer. TearDown runs after a skip too, and needs the name.
    previous_ = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }
  std::string previous_;
};

TEST(Cp437, TableCorners) {
  struct Case {
    int byte;
    const char* glyph;
  } cases[] = {
      {0, " "},        {1, "\u263A"},   {7, "\u2022"},   {8, "\u25D8"},   {10, "\u25D9"},
      {13, "\u266A"},  {16, "\u25BA"},  {17, "\u25C4"},  {24, "\u2191"},  {25, "\u2193"},
      {27, "\u2190"},  {31, "\u25BC"},  {32, " "},       {48, "0"},       {126, "~"},
      {127, "\u2302"}, {128, "\u00C7"}, {155, "\u00A2"}, {158, "\u20A7"}, {159, "\u0192"},
      {169, "\u2310"}, {176, "\u2591"}, {179, "\u2502"}, {197, "\u253C"}, {201, "\u2554"},
      {219, "\u2588"}, {223, "\u2580"}, {224, "\u03B1"}, {225, "\u00DF"}, {230, "\u00B5"},
      {249, "\u2219"}, {250, "\u00B7"}, {252, "\u207F"}, {254, "\u25A0"}, {255, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437Utf8(static_cast<uint8_t>(c.byte)), c.glyph) << c.byte;
}

// The pictures of the control bytes, ASCII, and an upper half that agrees with the system's
// own code page.
TEST(Cp437, EveryByteHasThePcsGlyph) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(cp437Utf8(byte), support::pcGlyph(byte)) << b;
    EXPECT_EQ(uint32_t(CP437_UNICODE[byte]), uint32_t(support::pcCharacter(byte))) << b;
  }
}

TEST_F(Utf8Locale, EveryGlyphIsOneSingleColumnCharacterAndNoControl) {
  for (int b = 0; b < 256; ++b) {
    const auto c = codePointOf(cp437Utf8(static_cast<uint8_t>(b)));
    ASSERT_TRUE(c.has_value()) << b;
    EXPECT_FALSE(*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) << b;
    // A glyph of width 0 or 2 would shift the rest of a terminal row by a column.
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(*c)), 1)
        << b << " U+" << std::hex << static_cast<uint32_t>(*c);
  }
}

TEST_F(Utf8Locale, TypedCharactersComeBackAsTheirBytes) {
  // Starts at 128 because the pictures of low bytes do not come back: U+263A is the glyph of byte
  // 1, yet typing it gives no byte.
  for (int b = 128; b < 256; ++b) {
    const auto c = codePointOf(cp437Utf8(static_cast<uint8_t>(b)));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(cp437FromUnicode(*c), std::optional<uint8_t>(b)) << b;
  }
  for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(cp437FromUnicode(c), std::optional<uint8_t>(c));
  EXPECT_EQ(cp437FromUnicode(0x03B2), std::optional<uint8_t>(0xE1));  // beta typed for sharp s
  for (char32_t c : {0x0080u, 0x009Fu, 0x00A4u, 0x20ACu, 0x263Au, 0x1F600u, 0x10FFFFu})
    EXPECT_EQ(cp437FromUnicode(c), std::nullopt) << std::hex << static_cast<uint32_t>(c);
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int b = 0; b < 256; ++b) {
    const char a = cp437Ascii(static_cast<uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a <= 0x7E) << b;
    // Printable ASCII bytes have to stay themselves; only the others are replaced.
    if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(a, static_cast<char>(b));
    }
  }
  struct Case {
    int byte;
    char ascii;
  } cases[] = {{0, ' '},    {24, '^'},   {25, 'v'},   {16, '>'},   {17, '<'},   {0xB3, '|'},
               {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xDA, '+'}, {0xC5, '+'}, {0xBC, '+'},
               {0xB0, '#'}, {0xB2, '#'}, {0xDB, '#'}, {0x82, 'e'}, {0xFF, ' '}};
  for (const Case& c : cases)
    EXPECT_EQ(cp437Ascii(static_cast<uint8_t>(c.byte)), c.ascii) << c.byte;
}

}  // namespace
}  // namespace orlimba::host
