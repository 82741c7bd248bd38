// The Linux viewer over a real mapped file that changes while it is viewed: grown, cut to
// nothing, cut while End, a search or the count is under way. Each run must end on q with
// status 0 and a window that shows what the file now holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/input/text_sources.h"
#include "host/terminal/signals.h"
#include "linux_viewer/pager_loop.h"
#include "testkit/fakes/fake_pager.h"
#include "tests/support/numbered_lines.h"

namespace orlimba::pager {
namespace {

// The lines numbered from to to, inclusive.
std::string numberedLines(int from, int to) {
  return orlimba::support::numberedLines(to - from + 1, "line", from);
}

using fakes::FakeGridDisplay;
using fakes::FakePagerKeys;
using fakes::FakeTime;
using std::chrono::milliseconds;

void append(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// A mapped file whose changes happen at their times, just before the viewer next reads it.
class ChangingFile : public TextSource {
 public:
  ChangingFile(const FakeTime& time, std::string path, std::unique_ptr<host::InputSource> file)
      : time_(time), path_(std::move(path)), file_(std::move(file)) {}
  void at(milliseconds when, std::function<void(const std::string&)> change) {
    changes_.push_back({when, std::move(change)});
  }
  void cutAt(milliseconds when, off_t size) {
    at(when, [size](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), size), 0); });
  }

  std::string_view bytes() const override { return file_->bytes(); }
  Take take(size_t budget) override {
    while (!changes_.empty() && changes_.front().first <= time_.elapsed()) {
      changes_.front().second(path_);
      changes_.erase(changes_.begin());
    }
    return file_->take(budget);
  }
  void stop() override { file_->stop(); }
  const std::string& problem() const override { return file_->problem(); }

 private:
  const FakeTime& time_;
  std::string path_;
  std::unique_ptr<host::InputSource> file_;
  std::vector<std::pair<milliseconds, std::function<void(const std::string&)>>> changes_;
};

// A folder of the test's own, removed afterwards.
struct Scratch {
  std::string path;
  Scratch() {
    char name[] = "/tmp/orlimba-changes-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    path = name;
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

struct FileRun {
  Scratch dir;
  FakeTime time;
  FakeGridDisplay display;
  FakePagerKeys keys{time, nullptr};
  std::string path;
  std::unique_ptr<ChangingFile> file;

  explicit FileRun(const std::string& text) {
    display.time = &time;
    path = dir.write("viewed", text);
    std::string problem;
    auto source = host::openTextSource(path, problem, host::signals::mappingGuard());
    if (!source) throw std::runtime_error(problem);
    file = std::make_unique<ChangingFile>(time, path, std::move(source));
  }
  void type(milliseconds at, std::initializer_list<std::string> typed) {
    for (const std::string& key : typed) keys.press(at, key);
  }
  PagerEnd run() {
    keys.press(keys.lastAt() + milliseconds{1000}, "q");
    PagerSetup setup{display, keys, *file};
    setup.now = [this] { return time.now; };
    return runPager(setup);
  }
  std::string top() const { return display.trimmedRow(2); }
  // The counter with its runs of blanks made one.
  std::string counter() const {
    std::string squeezed;
    for (char ch : display.trimmedRow(1).substr(0, 20)) {
      if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
    }
    return squeezed.substr(0, squeezed.find_last_not_of(' ') + 1);
  }
  std::string bar() const { return display.trimmedRow(display.shown.rows); }
};

TEST(FileChanges, GrownTheEndIsTheNewEnd) {
  FileRun r(numberedLines(1, 100));
  r.type(milliseconds{10}, {"G"});
  r.file->at(milliseconds{20},
             [](const std::string& path) { append(path, numberedLines(101, 5000)); });
  r.type(milliseconds{30}, {"g", "G"});
  EXPECT_EQ(r.run().status, 0);
  EXPECT_EQ(r.display.trimmedRow(r.display.shown.rows - 1), "line 5000");
}

// Cut to nothing at each moment that may still hold an offset into the old bytes.
TEST(FileChanges, CutToNothingLeavesOneEmptyLineWhateverRuns) {
  const std::string big = numberedLines(1, 2'000'000);  // about 25 MiB: a count of many slices
  struct Case {
    const char* name;
    std::vector<std::string> before;  // typed at 10 ms, the cut at 11 ms
    std::vector<std::string> after;   // typed at 20 ms
  };
  const std::vector<Case> cases = {
      {"at the end, then home", {"G"}, {"g"}},
      {"at the end, then the end again", {"G"}, {"G", "k", "j"}},
      {"while End is shown", {"G", "j"}, {"5", "0", "%"}},
      {"while a search runs", {"/", "absent", "\r"}, {"n", "N"}},
      {"while a line number is counted to", {"1", "9", "0", "0", "0", "0", "0", "g"}, {"G"}},
      {"while the count runs", {}, {"G", "g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun r(big);
    for (const std::string& key : c.before) r.type(milliseconds{10}, {key});
    r.file->cutAt(milliseconds{11}, 0);
    for (const std::string& key : c.after) r.type(milliseconds{20}, {key});
    EXPECT_EQ(r.run().status, 0);
    EXPECT_EQ(r.top(), "");
    EXPECT_EQ(r.counter(), "Top: 1/ 1") << r.display.trimmedRow(1);
  }
}

TEST(FileChanges, CutShortWhileASearchRunsEndsItAtTheNewEnd) {
  FileRun r(numberedLines(1, 2'000'000) + "needle\n");
  r.type(milliseconds{10}, {"/", "needle", "\r"});
  r.file->cutAt(milliseconds{11}, 1000);
  EXPECT_EQ(r.run().status, 0);
  EXPECT_EQ(r.top(), "line 1");
  EXPECT_NE(r.bar().find("Pattern not found"), std::string::npos) << r.bar();
}

}  // namespace
}  // namespace orlimba::pager
