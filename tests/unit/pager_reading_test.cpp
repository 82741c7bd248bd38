// How far the Linux viewer's loop wants its text read: a pipe only a stretch past the window
// while nothing asks for more; all of it for End, F, a search, a line counted to and the
// filter, and a stretch again once they are done.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "linux_viewer/pager_loop.h"
#include "testkit/fakes/fake_pager.h"

namespace orlimba::pager {
namespace {

using fakes::FakeGridDisplay;
using fakes::FakePagerKeys;
using fakes::FakeTime;
using fakes::TimedTextSource;
using std::chrono::milliseconds;

// A pipe still coming that notes every want.
class WantedSource : public TimedTextSource {
 public:
  using TimedTextSource::TimedTextSource;
  void want(size_t offset) override { wants.push_back(offset); }
  std::vector<size_t> wants;
};

struct ReadingRun {
  FakeTime time;
  FakeGridDisplay display;
  WantedSource source{time};
  FakePagerKeys keys{time, &source};

  ReadingRun(std::vector<std::string> typed, std::vector<std::string> stop) {
    display.time = &time;
    std::string text;
    for (int i = 1; i <= 500; ++i) text += "line " + std::to_string(i) + "\n";
    source.arrive(milliseconds{0}, text);  // and nothing more for now: a pipe that goes on
    for (const std::string& key : typed) keys.press(milliseconds{10}, key);
    for (const std::string& key : stop) keys.press(milliseconds{100}, key);
    keys.press(milliseconds{500}, "j");  // a key that asks for nothing further
    keys.press(milliseconds{1000}, "q");
    PagerSetup setup{display, keys, source};
    setup.now = [this] { return time.now; };
    runPager(setup);
  }
  bool wantedAll() const {
    return std::find(source.wants.begin(), source.wants.end(), SIZE_MAX) != source.wants.end();
  }
};

TEST(PagerReading, AllOfAPipeIsWantedOnlyForWhatLooksAtAllOfIt) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> stop;  // a moment later
    bool all;                       // all of it wanted meanwhile
    bool allLast;                   // and still after j
  };
  const std::vector<Case> cases = {
      {"nothing asked", {}, {}, false, false},
      {"a page down", {" "}, {}, false, false},
      {"End, until a key moves the window", {"G"}, {}, true, false},
      {"follow, until Ctrl-C", {"F"}, {"\x03"}, true, false},
      {"a search, which waits for more while the pipe goes on",
       {"/", "absent", "\r"},
       {},
       true,
       true},
      {"a search, until Esc", {"/", "absent", "\r"}, {"\x1b"}, true, false},
      {"a line number not there yet, until Esc", {"9", "0", "0", "g"}, {"\x1b"}, true, false},
      {"the filter, while it stands", {"&", "line 1", "\r"}, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingRun run(c.keys, c.stop);
    ASSERT_FALSE(run.source.wants.empty());
    EXPECT_EQ(run.wantedAll(), c.all);
    // At first a stretch past the top, more than a window and far less than all.
    EXPECT_LT(run.source.wants.front(), size_t{64} << 20);
    EXPECT_GE(run.source.wants.front(), size_t{1} << 20);
    EXPECT_EQ(run.source.wants.back() == SIZE_MAX, c.allLast);
  }
}

}  // namespace
}  // namespace orlimba::pager
