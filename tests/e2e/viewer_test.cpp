// The bundled sample as a person sees it: the first screen, and every screen after a run of
// moving keys, each compared with what the file says it must be.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "tests/e2e/viewer_session.h"
#include "tests/support/code_page_437.h"

namespace orlimba::e2e {
namespace {

// The sample's lines, as the plain format splits them (its first line holds no comma, so
// the first field is the whole first line).
std::vector<std::string> sampleLines() {
  std::ifstream in(std::string(ORLIMBA_SOURCE_DIR) + "/" + SAMPLE, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string counter(int top, int count) {
  char text[32];
  std::snprintf(text, sizeof text, " Top:%4d/%4d", top, count);
  return text;
}

const std::string KEY_HELP =
    " <\u2191> <\u2193> <PgUp> <PgDn> <Home> <End>" + std::string(34, ' ') + " Esc=Quit  ";

struct ViewerScreen {
  const std::vector<std::string>& lines;

  // Whether the terminal shows the window from `top`, with its counter and both bars.
  ::testing::AssertionResult shownFrom(const PtySession& s, int top) const {
    int count = static_cast<int>(lines.size());
    if (s.textAt(1, 1, 15) != " " + counter(top + 1, count))
      return ::testing::AssertionFailure() << "counter: " << s.textAt(1, 1, 15);
    if (s.textAt(1, 16, 38) != std::string(17, ' ') + "< Orlimbascope >" + std::string(5, ' '))
      return ::testing::AssertionFailure() << "title: " << s.trimmedRow(1);
    if (s.textAt(1, 54, 4) != "v1.2")
      return ::testing::AssertionFailure() << "credit: " << s.trimmedRow(1);
    for (int row = 2; row <= 24; ++row) {
      int index = top + row - 2;
      std::string expected =
          index < count ? support::pcGlyphs(lines[static_cast<size_t>(index)].substr(0, 80)) : "";
      if (s.trimmedRow(row) != expected)
        return ::testing::AssertionFailure() << "row " << row << " shows\n  " << s.trimmedRow(row)
                                             << "\ninstead of line " << index << "\n  " << expected;
    }
    if (s.rowText(25) != KEY_HELP)
      return ::testing::AssertionFailure() << "key help: " << s.rowText(25);
    return ::testing::AssertionSuccess();
  }
};

TEST(Viewer, ShowsTheSampleInItsColours) {
  std::vector<std::string> lines = sampleLines();
  ASSERT_GT(lines.size(), 46u) << "the sample is shorter than two pages";
  ViewerScreen screen{lines};
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  EXPECT_TRUE(screen.shownFrom(s, 0)) << s.screenText();
  for (int col = 1; col <= 80; ++col) {
    for (int row : {1, 25}) {  // the bars: blue on cyan
      Cell c = s.cell(row, col);
      if (c.glyph != U' ') {
        EXPECT_EQ(shownForeground(c), 1) << row << "," << col;
      }
      EXPECT_EQ(c.pcBackground(), 3) << row << "," << col;
    }
  }
  EXPECT_FALSE(s.cursor().visible);
  EXPECT_EQ(s.bells(), 0u);

  PtySession mono(viewer("xterm-mono"));
  ASSERT_TRUE(firstScreen(mono));
  EXPECT_TRUE(screen.shownFrom(mono, 0)) << mono.screenText();
  for (int col = 1; col <= 80; ++col) {
    EXPECT_TRUE(mono.cell(1, col).attributes.reverse) << "title bar at " << col;
    EXPECT_TRUE(mono.cell(25, col).attributes.reverse) << "key help at " << col;
    EXPECT_FALSE(mono.cell(2, col).attributes.reverse) << "text at " << col;
  }
}

// Every key is one repaint: after each, the terminal must show exactly the new window,
// whether the renderer scrolled, rewrote or left rows alone.
TEST(Viewer, EveryMoveShowsTheWindowItLandsOn) {
  std::vector<std::string> lines = sampleLines();
  const int count = static_cast<int>(lines.size());
  const int last = count - 23;
  ASSERT_GT(last, 23) << "the sample is shorter than two pages";
  ViewerScreen screen{lines};
  struct Move {
    const char* name;
    Key key;
    int top;  // topLine after it
  };
  const Move moves[] = {
      {"Down", Key::Down, 1},
      {"Down", Key::Down, 2},
      {"PgDn", Key::PageDown, 25},
      {"Up", Key::Up, 24},
      {"End", Key::End, last},
      {"Down", Key::Down, last},
      {"PgUp", Key::PageUp, last - 23},
      {"Up", Key::Up, last - 24},
      {"PgDn", Key::PageDown, last - 1},  // a full page still falls short of the last one
      {"PgUp", Key::PageUp, last - 24},
      {"Home", Key::Home, 0},
      {"Up", Key::Up, 0},
      {"PgUp", Key::PageUp, 0},
      {"Down", Key::Down, 1},
      {"PgUp", Key::PageUp, 0},
  };
  PtySession s(viewer());
  ASSERT_TRUE(firstScreen(s));
  for (const Move& move : moves) {
    s.press(move.key);
    ASSERT_TRUE(s.waitFor([&](const PtySession& p) { return bool(screen.shownFrom(p, move.top)); }))
        << move.name << " to line " << move.top << ": " << screen.shownFrom(s, move.top) << "\n"
        << s.screenText();
  }
  ASSERT_TRUE(s.waitUntilStill());
  EXPECT_EQ(s.bells(), 0u) << "a moving key beeped";
  EXPECT_TRUE(screen.shownFrom(s, 0));
  s.type("H");  // a capital H is not Up
  ASSERT_TRUE(s.waitFor([](const PtySession& p) { return p.bells() == 1; }));
  s.press(Key::Escape);
  auto status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exitedWith(0)) << status->describe();
}

}  // namespace
}  // namespace orlimba::e2e
