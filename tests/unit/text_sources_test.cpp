// What the Linux viewer reads, on Linux: a real pipe as it arrives, to its end and to the
// limit of its memory; a real file mapped, growing, cut short, also under a page being
// read; and what opening a name gives.

#include "host/input/text_sources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "host/terminal/signals.h"
#include "linux_viewer/document.h"

namespace orlimba::host {
namespace {

using Take = TextSource::Take;

struct TempFile {
  std::string path;
  TempFile() {
    char name[] = "/tmp/orlimba-source-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) ::close(fd);
    path = name;
  }
  ~TempFile() { ::unlink(path.c_str()); }
  void write(const std::string& bytes, bool append = false) const {
    const int fd = ::open(path.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  void cut(off_t size) const { ASSERT_EQ(::truncate(path.c_str(), size), 0); }
};

TEST(PipeSource, ReadsWhatHasArrivedWithoutWaiting) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  PipeSource pipe(ends[0]);
  EXPECT_FALSE(pipe.isFile());
  EXPECT_EQ(pipe.fd(), ends[0]);
  EXPECT_EQ(pipe.take(1 << 20), Take::Nothing);  // nothing yet, and no wait for it
  ASSERT_EQ(::write(ends[1], "one\n", 4), 4);
  EXPECT_EQ(pipe.take(1 << 20), Take::More);
  EXPECT_EQ(pipe.bytes(), "one\n");
  EXPECT_EQ(pipe.take(1 << 20), Take::Nothing);
  ASSERT_EQ(::write(ends[1], "two", 3), 3);
  ::close(ends[1]);
  EXPECT_EQ(pipe.take(1 << 20), Take::More);
  EXPECT_EQ(pipe.bytes(), "one\ntwo");
  EXPECT_EQ(pipe.take(1 << 20), Take::End);
  EXPECT_EQ(pipe.fd(), -1);
  EXPECT_TRUE(pipe.problem().empty());
}

TEST(PipeSource, GrowsInOnePieceAndStopsAtItsLimitWithAMessage) {
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const size_t limit = 3 * 1024 * 1024;
  std::thread writer([fd = ends[1]] {
    const std::string block(64 * 1024, 'z');
    for (int i = 0; i < 80; ++i) {  // 5 MiB
      if (::write(fd, block.data(), block.size()) < 0) break;
    }
    ::close(fd);
  });
  {
    PipeSource pipe(ends[0], limit);
    Take took = Take::Nothing;
    for (int i = 0; i < 100000 && took != Take::Failed && took != Take::End; ++i) {
      took = pipe.take(256 * 1024);
      if (took == Take::Nothing) usleep(100);
    }
    EXPECT_EQ(took, Take::Failed);
    EXPECT_EQ(pipe.bytes().size(), limit);
    EXPECT_EQ(pipe.bytes().find_first_not_of('z'), std::string_view::npos);
    EXPECT_NE(pipe.problem().find("larger than the 3 MiB"), std::string::npos) << pipe.problem();
    EXPECT_EQ(pipe.take(1), Take::Failed);  // and stays so
  }
  writer.join();  // its reader is gone: the writes fail
}

TEST(PipeSource, StopKeepsWhatCame) {
  std::string problem;
  auto zeros = openTextSource("/dev/zero", problem, signals::mappingGuard(), 8 * 1024 * 1024);
  ASSERT_TRUE(zeros) << problem;
  EXPECT_FALSE(zeros->isFile());
  EXPECT_EQ(zeros->take(1 << 20), Take::More);
  const size_t came = zeros->bytes().size();
  EXPECT_GE(came, size_t{1} << 20);
  EXPECT_EQ(zeros->bytes()[came - 1], '\0');
  zeros->stop();
  EXPECT_EQ(zeros->take(1 << 20), Take::End);
  EXPECT_EQ(zeros->bytes().size(), came);
}

TEST(FileSource, MappedFollowingGrowthAndTruncation) {
  TempFile file;
  file.write("abc\n");
  std::string problem;
  auto source = openTextSource(file.path, problem, signals::mappingGuard());
  ASSERT_TRUE(source) << problem;
  EXPECT_TRUE(source->isFile());
  EXPECT_EQ(source->fd(), -1);
  EXPECT_EQ(source->bytes(), "abc\n");
  EXPECT_EQ(source->take(1), Take::End);  // all there
  file.write("def", true);
  EXPECT_EQ(source->take(1), Take::More);
  EXPECT_EQ(source->bytes(), "abc\ndef");
  file.cut(2);
  EXPECT_EQ(source->take(1), Take::More);
  EXPECT_EQ(source->bytes(), "ab");
  file.cut(0);
  EXPECT_EQ(source->take(1), Take::More);
  EXPECT_EQ(source->bytes(), "");
  file.write("again");
  EXPECT_EQ(source->take(1), Take::More);
  EXPECT_EQ(source->bytes(), "again");
}

TEST(FileSource, AGrowthThatCannotBeMappedKeepsWhatWasMapped) {
  TempFile file;
  file.write("kept\n");
  // In a child of its own, whose address space is then held to about what it has.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string problem;
    auto source = openTextSource(file.path, problem, signals::mappingGuard());
    if (!source || ::truncate(file.path.c_str(), off_t{64} << 30) != 0) _exit(2);  // sparse
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{used + (rlim_t{64} << 20), used + (rlim_t{64} << 20)};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    if (source->take(1) != Take::Failed) _exit(4);
    if (source->bytes() != "kept\n" || source->problem().empty()) _exit(5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(FileSource, APageCutAwayWhileItIsReadReadsAsZeros) {
  TempFile file;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  file.write(std::string(4 * page, 'x'));
  std::string problem;
  auto source = openTextSource(file.path, problem, signals::mappingGuard());
  ASSERT_TRUE(source) << problem;
  const std::string_view before = source->bytes();
  ASSERT_EQ(before.size(), 4 * page);
  file.cut(static_cast<off_t>(page));
  // Read as the painter would before its next take(): no SIGBUS ends the program.
  const volatile char* bytes = before.data();
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[3 * page + 5], '\0');
  EXPECT_EQ(source->take(1), Take::More);
  EXPECT_EQ(source->bytes(), std::string(page, 'x'));
}

TEST(FileSource, TheTerminalsHandlersPutInAfterTheMappingLeaveItsGuardOnTop) {
  TempFile file;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  file.write(std::string(4 * page, 'y'));
  std::string problem;
  auto source = openTextSource(file.path, problem, signals::mappingGuard());
  ASSERT_TRUE(source) << problem;
  const std::string_view before = source->bytes();
  // As the viewer starts: the file opened first, then the terminal's handlers.
  signals::install(-1);
  file.cut(static_cast<off_t>(page));
  const volatile char* bytes = before.data();
  const char lost = bytes[2 * page + 1];
  signals::restore();
  EXPECT_EQ(bytes[0], 'y');
  EXPECT_EQ(lost, '\0');
}

TEST(FileSource, TheDocumentOverAFileCutShortWhileItCounts) {
  TempFile file;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  file.write(text);
  std::string problem;
  auto source = openTextSource(file.path, problem, signals::mappingGuard());
  ASSERT_TRUE(source);
  pager::Document d(*source);
  d.take(1);
  file.cut(100);
  // Before the document has taken the change, it still reads all it had: zeros past the cut.
  while (d.countSome(1 << 20)) {
  }
  EXPECT_EQ(d.linesCounted(), 14u);
  const std::string_view stale = d.lineAt(d.lastLineStart());
  EXPECT_EQ(stale.substr(0, 6), "line 1");
  EXPECT_EQ(stale.find_first_not_of('\0', 6), std::string_view::npos);
  EXPECT_EQ(d.take(1), Take::More);
  EXPECT_TRUE(d.shrank());
  while (d.countSome(1 << 20)) {
  }
  EXPECT_EQ(d.linesCounted(), 14u);  // 13 whole lines and the start of the 14th
  EXPECT_EQ(d.lineAt(d.lastLineStart()), "line 1");
}

TEST(FileSource, OtherFaultsStillEndTheProgram) {
  // A fault outside the mapped file goes on to the default action.
  EXPECT_EXIT(
      {
        signal(SIGBUS, SIG_DFL);  // not a sanitizer's handler
        TempFile file;
        file.write("x");
        std::string problem;
        auto source = openTextSource(file.path, problem, signals::mappingGuard());
        raise(SIGBUS);
      },
      ::testing::KilledBySignal(SIGBUS), "");
  // A handler put there after the file was opened (the terminal's) ends up below the guard:
  // it still takes the faults that are not the file's, and the file's still read as zeros.
  EXPECT_EXIT(
      {
        TempFile file;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        file.write(std::string(2 * page, 'x'));
        std::string problem;
        auto source = openTextSource(file.path, problem, signals::mappingGuard());
        signal(SIGBUS, [](int) { _exit(42); });
        source->take(1);
        file.cut(0);
        const volatile char* bytes = source->bytes().data();
        if (bytes[page] == '\0') raise(SIGBUS);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(OpenTextSource, WhatANameGives) {
  std::string problem;
  EXPECT_FALSE(openTextSource("/nonexistent/file", problem, signals::mappingGuard()));
  EXPECT_EQ(problem, "No such file or directory");
  EXPECT_FALSE(openTextSource("/tmp", problem, signals::mappingGuard()));
  EXPECT_EQ(problem, "Is a directory");
  TempFile empty;
  auto source = openTextSource(empty.path, problem, signals::mappingGuard());
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->isFile());
  EXPECT_EQ(source->bytes(), "");
}

TEST(OpenTextSource, AKernelFileThatTellsNoSizeIsReadAsItComes) {
  std::string problem;
  auto status = openTextSource("/proc/self/status", problem, signals::mappingGuard());
  ASSERT_TRUE(status) << problem;
  EXPECT_FALSE(status->isFile());
  Take took = Take::More;
  for (int i = 0; i < 100 && took != Take::End; ++i) took = status->take(1 << 20);
  EXPECT_EQ(took, Take::End);
  EXPECT_EQ(status->bytes().substr(0, 5), "Name:");
}

TEST(OpenTextSource, AFifoWithNoWriterYetOpensAtOnce) {
  TempFile place;
  ::unlink(place.path.c_str());
  ASSERT_EQ(mkfifo(place.path.c_str(), 0600), 0);
  std::string problem;
  auto fifo = openTextSource(place.path, problem, signals::mappingGuard());
  ASSERT_TRUE(fifo) << problem;
  EXPECT_FALSE(fifo->isFile());
  const int writer = ::open(place.path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "hi", 2), 2);
  EXPECT_EQ(fifo->take(100), Take::More);
  EXPECT_EQ(fifo->bytes(), "hi");
  ::close(writer);
  EXPECT_EQ(fifo->take(100), Take::End);
}

// A folder of the test's own, removed afterwards.
struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/orlimba-keep-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// Writes size bytes of numbered lines (text) into a pipe from a thread; ends[0] reads them.
struct PipeWriter {
  int ends[2] = {-1, -1};
  std::string text;
  std::thread writer;
  explicit PipeWriter(size_t size) {
    signal(SIGPIPE, SIG_IGN);
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(size);
    writer = std::thread([this] {
      for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::write(ends[1], text.data() + sent, text.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(ends[1]);
    });
  }
  ~PipeWriter() { writer.join(); }
};

// Takes until the source ends or fails, or finds nothing for a while.
Take takeAll(PipeSource& pipe) {
  Take took = Take::Nothing;
  for (int quiet = 0; quiet < 2000 && took != Take::End && took != Take::Failed;) {
    took = pipe.take(1 << 20);
    quiet = took == Take::Nothing ? quiet + 1 : 0;
    if (took == Take::Nothing) usleep(200);
  }
  return took;
}

TEST(PipeSource, KeptInAFileWithNoNameReadOnlyAsFarAsWanted) {
  TempFolder folder;
  const size_t size = 6 << 20;
  PipeWriter writing(size);
  {
    PipeSource pipe(writing.ends[0], PipeSource::DEFAULT_LIMIT, folder.path);
    EXPECT_TRUE(pipe.keptInAFile());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));  // nothing there by name
    pipe.want(1 << 20);
    EXPECT_EQ(takeAll(pipe), Take::Nothing);
    EXPECT_GE(pipe.bytes().size(), size_t{1} << 20);
    EXPECT_LT(pipe.bytes().size(), size_t{2} << 20);
    EXPECT_EQ(pipe.readableFd(), -1);  // the key wait does not wake for it
    EXPECT_EQ(pipe.fd(), writing.ends[0]);
    pipe.want(SIZE_MAX);
    EXPECT_EQ(takeAll(pipe), Take::End);
    EXPECT_TRUE(pipe.bytes() == writing.text);
    EXPECT_TRUE(pipe.problem().empty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

TEST(PipeSource, AFolderThatTakesNoFileKeepsTheInputInBoundedMemory) {
  for (const char* folder : {"/nonexistent/folder", "/proc"}) {
    SCOPED_TRACE(folder);
    PipeWriter writing(PipeSource::MEMORY_LIMIT + (1 << 20));
    PipeSource pipe(writing.ends[0], PipeSource::DEFAULT_LIMIT, folder);
    EXPECT_FALSE(pipe.keptInAFile());
    EXPECT_EQ(pipe.limit(), PipeSource::MEMORY_LIMIT);
    EXPECT_EQ(takeAll(pipe), Take::Failed);
    EXPECT_EQ(pipe.bytes().size(), PipeSource::MEMORY_LIMIT);
    // Why the memory limit stands: what the folder said.
    EXPECT_EQ(pipe.problem().rfind("temporary folder: ", 0), 0u) << pipe.problem();
    EXPECT_NE(pipe.problem().find(": the first 64 MiB are shown"), std::string::npos)
        << pipe.problem();
  }
}

// In a child of its own: the file size limit stands in for a full folder, as a write past it
// fails as one on a full folder does.
[[noreturn]] void readIntoAFullFolder() {
  TempFolder folder;
  signal(SIGXFSZ, SIG_IGN);
  rlimit small{};
  small.rlim_cur = small.rlim_max = 3 << 20;
  setrlimit(RLIMIT_FSIZE, &small);
  PipeWriter writing(8 << 20);
  PipeSource pipe(writing.ends[0], PipeSource::DEFAULT_LIMIT, folder.path);
  const Take took = takeAll(pipe);
  const bool kept = pipe.bytes() == std::string_view(writing.text).substr(0, 3 << 20);
  const bool said = pipe.problem() == "temporary folder: File too large: the first 3 MiB are shown";
  if (took == Take::Failed && kept && said && pipe.take(1) == Take::Failed) _exit(0);
  std::fprintf(stderr, "%d %zu %s\n", static_cast<int>(took), pipe.bytes().size(),
               pipe.problem().c_str());
  _exit(1);
}

TEST(PipeSource, AFullFolderKeepsWhatCameAndSaysSo) {
  EXPECT_EXIT(readIntoAFullFolder(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orlimba::host
