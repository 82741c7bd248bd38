// The Linux viewer's display on a real terminal, through a probe that shows one grid: the
// whole window on the alternate screen (or a cleared one), characters beyond the PC's,
// colours, the size notice, and every way out giving the terminal back as it was.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "testkit/pty/pty_harness.h"

namespace orlimba::e2e {
namespace {

LaunchOptions probe(const char* term, bool mouse) {
  LaunchOptions o;
  o.argv = {GRID_DISPLAY_PROBE, mouse ? "mouse" : "plain"};
  o.term = term;
  o.rows = 30;
  o.cols = 100;
  return o;
}

bool has(const std::string& bytes, const char* part) {
  return bytes.find(part) != std::string::npos;
}

TEST(GridDisplay, ShowsTheWholeWindowAndGivesTheTerminalBackOnEveryEnd) {
  struct Case {
    const char* name;
    const char* term;
    bool mouse;
    int signal;  // 0: q
    bool alternateScreen;
  };
  const Case cases[] = {
      {"xterm, q", "xterm-256color", false, 0, true},
      {"xterm with the mouse, SIGTERM", "xterm-256color", true, SIGTERM, true},
      {"the Linux console (no alternate screen), SIGHUP", "linux", false, SIGHUP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(probe(c.term, c.mouse));
    ASSERT_TRUE(session.waitForRow(30, "100x30"));
    EXPECT_EQ(session.cell(1, 2).glyph, U'\u00f6');
    EXPECT_EQ(session.cell(1, 8).glyph, U'\u3042');
    EXPECT_EQ(session.cell(3, 1).glyph, U'\u2190') << "ESC as its PC picture, never sent";
    EXPECT_EQ(session.cell(2, 5).glyph, U'R');
    if (c.alternateScreen) {
      EXPECT_EQ(session.cell(2, 5).attributes.foreground, (Colour{Colour::Kind::Indexed, 196}));
    }
    EXPECT_EQ(session.usedAlternateScreen(), c.alternateScreen);
    EXPECT_TRUE(has(session.output(), "\x1b[?1007h")) << "the wheel as arrow keys";
    EXPECT_EQ(has(session.output(), "\x1b[?1000h"), c.mouse);
    // The Linux console's sgr0 ends in SI.
    EXPECT_TRUE(strayControlBytes(session.output(), "\r\n\b\a\x0f").empty());

    // Below 20 by 3 the notice, and the grid again once the window is large enough.
    session.resize(2, 12);
    EXPECT_TRUE(session.waitForRow(1, "Needs 20x3,"));
    session.resize(30, 100);
    EXPECT_TRUE(session.waitForRow(30, "100x30"));
    EXPECT_EQ(session.cell(1, 8).glyph, U'\u3042');

    const size_t before = session.output().size();
    if (c.signal != 0)
      session.signal(c.signal);
    else
      session.send("q");
    const auto status = session.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(c.signal != 0 ? status->killedBy(c.signal) : status->exitedWith(0))
        << status->describe();
    const std::string leaving = session.output().substr(before);
    EXPECT_TRUE(has(leaving, "\x1b[?1007l"));
    EXPECT_EQ(has(leaving, "\x1b[?1000l"), c.mouse);
    EXPECT_EQ(has(leaving, "\x1b[?1049l"), c.alternateScreen);
    EXPECT_EQ(termiosDifference(session.termiosAtStart(), session.currentTermios()), "");
    EXPECT_TRUE(session.cursor().visible);
    EXPECT_EQ(session.trimmedRow(1), "") << "the shell's blank screen, not the grid";
  }
}

}  // namespace
}  // namespace orlimba::e2e
