// The capabilities read from a terminfo entry, and NO_COLOR's say over the colours.

#include "host/terminal/term_caps.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <term.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace orlimba::host {
namespace {

class TermCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = getenv("NO_COLOR")) saved_ = value;
    if (const char* value = getenv("COLORTERM")) savedColourTerm_ = value;
    unsetenv("NO_COLOR");
    unsetenv("COLORTERM");
  }
  void TearDown() override {
    if (cur_term) del_curterm(cur_term);
    cur_term = nullptr;
    if (saved_)
      setenv("NO_COLOR", saved_->c_str(), 1);
    else
      unsetenv("NO_COLOR");
    if (savedColourTerm_)
      setenv("COLORTERM", savedColourTerm_->c_str(), 1);
    else
      unsetenv("COLORTERM");
  }
  // The capabilities of `term`; nothing when this system has no entry for it.
  static std::optional<TermCaps> capsOf(const char* term) {
    if (cur_term) del_curterm(cur_term);
    const int fd = ::open("/dev/null", O_WRONLY);
    int err = 0;
    const bool ok = setupterm(term, fd, &err) == OK && err == 1;
    ::close(fd);
    if (!ok) return std::nullopt;
    return loadTermCaps();
  }

 private:
  std::optional<std::string> saved_, savedColourTerm_;
};

TEST_F(TermCapsTest, EachCapabilityLandsInItsOwnField) {
  const auto xterm = capsOf("xterm");
  if (!xterm) GTEST_SKIP() << "no terminfo entry for xterm";
  EXPECT_EQ(xterm->clear, "\x1b[H\x1b[2J");
  EXPECT_EQ(xterm->cup, "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(xterm->csr, "\x1b[%i%p1%d;%p2%dr");
  EXPECT_EQ(xterm->setaf, "\x1b[3%p1%dm");
  EXPECT_EQ(xterm->setab, "\x1b[4%p1%dm");
  EXPECT_EQ(xterm->cuf, "\x1b[%p1%dC");
  EXPECT_EQ(xterm->cub, "\x1b[%p1%dD");
  EXPECT_EQ(xterm->hpa, "\x1b[%i%p1%dG");
  EXPECT_EQ(xterm->vpa, "\x1b[%i%p1%dd");
  EXPECT_EQ(xterm->el, "\x1b[K");
  EXPECT_EQ(xterm->rev, "\x1b[7m");
  EXPECT_EQ(xterm->civis, "\x1b[?25l");
  EXPECT_EQ(xterm->colors, 8);
  EXPECT_TRUE(xterm->autoMargins && xterm->eatNewline && xterm->backColorErase);
  EXPECT_TRUE(xterm->usable() && xterm->hasColours());
  EXPECT_EQ(xterm->smcup, "\x1b[?1049h\x1b[22;0;0t");
  EXPECT_EQ(xterm->rmcup, "\x1b[?1049l\x1b[23;0;0t");
  EXPECT_FALSE(xterm->rgb);

  const auto dumb = capsOf("dumb");
  if (!dumb) GTEST_SKIP() << "no terminfo entry for dumb";
  EXPECT_EQ(dumb->bel, "\a");
  EXPECT_EQ(dumb->cup, "");
  EXPECT_EQ(dumb->colors, -1);
  EXPECT_FALSE(dumb->eatNewline || dumb->backColorErase);
  EXPECT_FALSE(dumb->usable());
}

// NO_COLOR set and not empty: a colour terminal is taken as one without colours, so the
// viewer picks the monochrome PC's mode.
TEST_F(TermCapsTest, NoColorSetAndNotEmptyTakesTheColoursAway) {
  struct Case {
    const char* noColor;  // nullptr: not set
    bool colours;
  };
  for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}, Case{"0", false}}) {
    SCOPED_TRACE(c.noColor ? std::string("NO_COLOR='") + c.noColor + "'" : "no NO_COLOR");
    if (c.noColor)
      setenv("NO_COLOR", c.noColor, 1);
    else
      unsetenv("NO_COLOR");
    const auto caps = capsOf("xterm-256color");
    if (!caps) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    EXPECT_EQ(caps->hasColours(), c.colours);
    EXPECT_EQ(caps->colors >= 8, c.colours);
    EXPECT_TRUE(caps->usable()) << "everything but the colours stays";
  }
}

// The Linux console has no alternate screen: the Linux viewer clears the screen instead.
TEST_F(TermCapsTest, AnEntryWithoutAnAlternateScreenHasNoSmcup) {
  const auto console = capsOf("linux");
  if (!console) GTEST_SKIP() << "no terminfo entry for linux";
  EXPECT_EQ(console->smcup, "");
  EXPECT_EQ(console->rmcup, "");
  EXPECT_TRUE(console->usable());
}

// RGB colours only where the terminal says it takes them: the entry's flags, or COLORTERM.
TEST_F(TermCapsTest, ColorTermTruecolorOr24bitTellsOfRgbColours) {
  struct Case {
    const char* colourTerm;  // nullptr: not set
    bool rgb;
  };
  for (const Case c : {Case{nullptr, false}, Case{"truecolor", true}, Case{"24bit", true},
                       Case{"yes", false}, Case{"", false}}) {
    SCOPED_TRACE(c.colourTerm ? c.colourTerm : "no COLORTERM");
    if (c.colourTerm)
      setenv("COLORTERM", c.colourTerm, 1);
    else
      unsetenv("COLORTERM");
    const auto caps = capsOf("xterm-256color");
    if (!caps) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    EXPECT_EQ(caps->rgb, c.rgb);
  }
}

}  // namespace
}  // namespace orlimba::host
