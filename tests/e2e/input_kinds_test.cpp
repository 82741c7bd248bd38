// The Linux viewer on inputs of hard shapes: compressed files shown as their text (whole,
// corrupt, cut short), a pipe kept in a temporary folder that is there, missing, full or
// read-only, and a jump into a line of many gigabytes. What came stays viewable, the bottom
// bar says what went wrong, the exit status is 1 then, nothing is left in the folder, and a
// long scan still answers q.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"
#include "testkit/pty/scratch_directory.h"
#include "tests/e2e/viewer_session.h"

namespace orlimba::e2e {
namespace {

bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs script in dir with sh; whether it succeeded.
bool runIn(const ScratchDirectory& dir, const std::string& script) {
  return std::system(("cd '" + dir.path + "' && { " + script + "; } >/dev/null 2>&1").c_str()) == 0;
}

bool rowHas(PtySession& s, int row, const std::string& text) {
  return s.waitFor(
      [&](const PtySession& p) { return p.trimmedRow(row).find(text) != std::string::npos; });
}

// q ends the viewer with status, and the terminal is as it was.
void quitsWith(PtySession& s, int status) {
  s.type("q");
  const auto end = s.waitForExit();
  ASSERT_TRUE(end) << "still running after q";
  EXPECT_TRUE(end->exitedWith(status)) << end->describe();
  EXPECT_TRUE(restored(s));
}

constexpr int LINES = 100000;
// "line 1" to "line 100000", about 1.2 MB: several of each format's blocks.
const std::string MAKE_TEXT = "seq -f 'line %.0f' 1 " + std::to_string(LINES) + " > text";

TEST(CompressedFile, ShownAsItsTextWholeCorruptOrCutShort) {
  struct Case {
    const char* tool;
    const char* file;
    std::string make;     // the fixture from text, in the folder
    std::string problem;  // in the bottom bar after End; empty: none
    int status;
  };
  // Cut short: half of the compressed bytes. Corrupt: 64 bytes overwritten past the start.
  const std::string cut = " && head -c $(($(wc -c < f) / 2)) f > ";
  const std::string spoil = " && dd if=/dev/zero bs=1 count=64 seek=4000 conv=notrunc of=";
  const std::vector<Case> cases = {
      {"gzip", "t.gz", "gzip -c text > t.gz", "", 0},
      {"xz", "t.xz", "xz -c text > t.xz", "", 0},
      {"zstd", "t.zst", "zstd -q -c text > t.zst", "", 0},
      {"bzip2", "t.bz2", "bzip2 -1 -c text > t.bz2", "", 0},
      {"gzip", "cut.gz", "gzip -c text > f" + cut + "cut.gz", "gzip data ends too soon", 1},
      {"xz", "cut.xz", "xz -c text > f" + cut + "cut.xz", "xz data ends too soon", 1},
      {"zstd", "cut.zst", "zstd -q -c text > f" + cut + "cut.zst", "zstd data ends too soon", 1},
      {"bzip2", "cut.bz2", "bzip2 -1 -c text > f" + cut + "cut.bz2", "bzip2 data ends too soon", 1},
      {"gzip", "bad.gz", "gzip -c text > bad.gz" + spoil + "bad.gz", "gzip data is corrupt", 1},
      {"zstd", "bad.zst", "zstd -q -c text > bad.zst" + spoil + "bad.zst", "zstd data is corrupt",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (!haveTool(c.tool)) {
      std::cerr << "skipped " << c.file << ": no " << c.tool << " here\n";
      continue;
    }
    ScratchDirectory dir;
    ASSERT_TRUE(runIn(dir, MAKE_TEXT + " && " + c.make));
    LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", c.file});
    o.workingDirectory = dir.path;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    EXPECT_TRUE(rowHas(s, 2, "line 1")) << s.screenText();
    s.type("G");
    if (c.problem.empty()) {
      EXPECT_TRUE(rowHas(s, 24, "line " + std::to_string(LINES))) << s.screenText();
    } else {
      EXPECT_TRUE(rowHas(s, 25, c.problem)) << s.screenText();
      // What came before the fault is there to the end of it.
      EXPECT_TRUE(rowHas(s, 24, "line ")) << s.screenText();
      s.type("g");
      EXPECT_TRUE(rowHas(s, 2, "line 1")) << s.screenText();
    }
    quitsWith(s, c.status);
  }
}

TEST(CompressedFile, ADebianChangelogOpensAsText) {
  if (!haveTool("gzip")) GTEST_SKIP() << "no gzip here";
  ScratchDirectory dir;
  dir.write("changelog.Debian",
            "orlimba (1.0-1) unstable; urgency=medium\n\n  * Initial release.\n\n"
            " -- A Maintainer <a@example.org>  Fri, 01 Jan 2027 00:00:00 +0000\n");
  ASSERT_TRUE(runIn(dir, "gzip -9n changelog.Debian"));
  LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", "changelog.Debian.gz"});
  o.workingDirectory = dir.path;
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(s.trimmedRow(2), "orlimba (1.0-1) unstable; urgency=medium");
  EXPECT_EQ(s.trimmedRow(4), "  * Initial release.");
  quitsWith(s, 0);
}

TEST(TemporaryFolder, UnsetMissingFullOrReadOnly) {
  struct Case {
    const char* name;
    const char* folder;  // TMPDIR in the scratch folder; null: unset
    std::string prepare;
    std::string feed;     // the shell's pipeline before the viewer
    std::string problem;  // in the bottom bar; empty: none
    bool atStart;         // the problem comes with the first screen, else once End reads on
    bool asRoot;          // whether the case holds for root, who writes past a folder's mode
  };
  const std::vector<Case> cases = {
      {"unset", nullptr, "", "seq 1 300000", "", false, true},
      {"missing", "missing", "", "yes",
       "temporary folder: No such file or directory: the first 64 MiB are shown", false, true},
      // A write past RLIMIT_FSIZE fails as one on a full folder does.
      {"full", "tmp", "mkdir tmp", "ulimit -f 1024; trap '' XFSZ; seq 1 1000000",
       "temporary folder: File too large: the first 1 MiB are shown", true, true},
      {"read-only", "ro", "mkdir ro && chmod 0555 ro", "yes",
       "temporary folder: Permission denied: the first 64 MiB are shown", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.asRoot && geteuid() == 0) {
      std::cerr << "skipped " << c.name << ": root writes into a read-only folder\n";
      continue;
    }
    ScratchDirectory dir;
    if (!c.prepare.empty()) {
      ASSERT_TRUE(runIn(dir, c.prepare));
    }
    LaunchOptions o;
    o.argv = {"/bin/bash", "-c", c.feed + " | \"$0\" --linux", viewerBinary()};
    o.workingDirectory = dir.path;
    const std::string folder = c.folder ? dir.path + "/" + c.folder : "";
    if (c.folder) o.environment["TMPDIR"] = folder;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    if (c.atStart) {
      EXPECT_TRUE(rowHas(s, 25, c.problem)) << s.screenText();
    }
    s.type("G");
    if (c.problem.empty()) {
      EXPECT_TRUE(s.waitForRow(24, "300000")) << s.screenText();
    } else if (!c.atStart) {
      EXPECT_TRUE(rowHas(s, 25, c.problem)) << s.screenText();
    }
    // What came stays viewable, to its end and back.
    EXPECT_TRUE(s.waitFor([](const PtySession& p) { return !p.trimmedRow(24).empty(); }))
        << s.screenText();
    s.type("g");
    EXPECT_TRUE(s.waitForRow(2, c.feed == "yes" ? "y" : "1")) << s.screenText();
    quitsWith(s, c.problem.empty() ? 0 : 1);
    if (c.folder) {
      std::error_code ignored;
      EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder, ignored))
          << "left in " << folder;
    }
    runIn(dir, "chmod -R u+w .");
  }
}

TEST(LongLine, QEndsTheViewerWhileAJumpLooksForTheStartOfAHugeLine) {
  ScratchDirectory dir;
  // Short lines, then a line of 16 GiB with no byte on disk: the first screen stays clear of
  // it, and its start is far back from 50%.
  std::string text;
  for (int i = 1; i <= 1000; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("huge.txt", text);
  ASSERT_TRUE(runIn(dir, "truncate -s 16G huge.txt"));
  LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", "-S", "huge.txt"});
  o.workingDirectory = dir.path;
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  EXPECT_EQ(s.trimmedRow(2), "line 1");
  s.type("50%");
  // The window waits for the start, and the bar says so while keys are still read.
  EXPECT_TRUE(rowHas(s, 25, "Finding the line's start... (Esc or ^C stops)")) << s.screenText();
  quitsWith(s, 0);
}

// A line of a terabyte with no byte on disk after a short first line: whatever scans it (the
// chopped first screen for the line after it, End back from the end, a line or a page past
// it), a key that stops work is answered at once, and one typed behind the scan waits.
TEST(LongLine, AKeyThatStopsIsAnsweredWhateverScansATerabyteLine) {
  ScratchDirectory dir;
  dir.write("huge.txt", "first\n");
  ASSERT_TRUE(runIn(dir, "truncate -s 1T huge.txt || truncate -s 64G huge.txt"));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string keys;  // then the key that stops
    std::function<void(PtySession&)> stop;
  };
  const auto q = [](PtySession& s) { s.type("q"); };
  const std::vector<Case> cases = {
      {"the chopped first screen", {"-S"}, "", q},
      {"End", {}, "G", q},
      {"End, with g typed behind it", {}, "Gg", q},
      {"a line down past it, then Esc", {}, "jj", [](PtySession& s) { s.press(Key::Escape); }},
      {"a page down", {}, " ", q},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--linux"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("huge.txt");
    LaunchOptions o = viewer("xterm-256color", 25, 80, arguments);
    o.workingDirectory = dir.path;
    PtySession s(o);
    ASSERT_TRUE(firstScreen(s));
    // Wrapped, the window is up before the keys (the huge line's rows are laid from its
    // first megabyte, which takes a while in a sanitized build).
    if (!c.keys.empty()) {
      ASSERT_TRUE(rowHas(s, 2, "first")) << s.screenText();
    }
    s.type(c.keys);
    s.pump(Milliseconds{200});
    ASSERT_FALSE(s.exitStatus());
    c.stop(s);
    const auto end = s.waitForExit();
    ASSERT_TRUE(end) << "still scanning";
    EXPECT_TRUE(end->exitedWith(0)) << end->describe();
    EXPECT_TRUE(restored(s));
  }
  // ^C stops End's scan and leaves the viewer, its window where it was.
  LaunchOptions o = viewer("xterm-256color", 25, 80, {"--linux", "huge.txt"});
  o.workingDirectory = dir.path;
  PtySession s(o);
  ASSERT_TRUE(firstScreen(s));
  ASSERT_TRUE(rowHas(s, 2, "first")) << s.screenText();
  s.type("G");
  s.pump(Milliseconds{200});
  s.send("\x03");
  EXPECT_TRUE(s.waitFor([](const PtySession& p) { return p.bells() > 0; })) << "^C not answered";
  ASSERT_FALSE(s.exitStatus());
  EXPECT_EQ(s.trimmedRow(2), "first");
  quitsWith(s, 0);
}

}  // namespace
}  // namespace orlimba::e2e
