// Compressed files shown as their text: each format found by its first bytes and read as a
// pipe is, joined streams as one text, and input that is cut short, corrupt, or a small file
// of a huge text, read only as far as it is wanted.

#include "host/input/decompressors.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/input/text_sources.h"
#include "host/terminal/signals.h"
#include "tests/support/numbered_lines.h"

namespace orlimba::host {
namespace {

using orlimba::support::numberedLines;

using Take = TextSource::Take;

std::string gzipOf(const std::string& text) {
  z_stream z{};
  // 15 asks for the largest window, and adding 16 makes zlib write a gzip wrapper in place of its
  // own.
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // a gzip header
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One call with Z_FINISH completes the stream only because out has at least deflateBound bytes;
  // with less room it would have to be called again.
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string xzOf(const std::string& text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  // Goes in as the position to start writing at and comes back as the end of the output, so it
  // must start at 0.
  size_t written = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                          reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                          reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
  out.resize(written);
  return out;
}

std::string zstdOf(const std::string& text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
  return out;
}

std::string bzip2Of(const std::string& text) {
  // bzip2 can grow its input; 1 percent plus 600 bytes is the room its library asks for. length
  // goes in as the capacity and comes back as the size used.
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  auto length = static_cast<unsigned>(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(text.data()),
                           static_cast<unsigned>(text.size()), 9, 0, 0);
  out.resize(length);
  return out;
}

struct Format {
  // Also matched against the start of the problem text, as in "the gzip data ends too soon", so it
  // must be the name the decompressor reports.
  const char* name;
  std::function<std::string(const std::string&)> compress;
};

const std::vector<Format>& formats() {
  static const std::vector<Format> all = {
      {"gzip", gzipOf}, {"xz", xzOf}, {"zstd", zstdOf}, {"bzip2", bzip2Of}};
  return all;
}

// A file of the test's own, opened as the viewer opens a name.
struct Opened {
  std::filesystem::path folder;
  std::unique_ptr<InputSource> source;
  std::string problem;
  explicit Opened(const std::string& bytes) {
    char name[] = "/tmp/orlimba-packed-XXXXXX";
    folder = mkdtemp(name);
    const std::string path = folder / "packed";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before openTextSource reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    source = openTextSource(path, problem, signals::mappingGuard());
  }
  ~Opened() {
    // The source is released before the folder and the file it was opened from are deleted.
    source.reset();
    std::filesystem::remove_all(folder);
  }
  Take readAll() {
    Take took = Take::More;
    // The bound turns a source that never finishes into a failed expectation on the returned
    // value, not a hanging test.
    for (int guard = 0; guard < 100000 && took != Take::End && took != Take::Failed; ++guard)
      took = source->take(1 << 20);
    return took;
  }
};

TEST(Decompressed, EachFormatIsShownAsItsTextAndJoinedStreamsAsOne) {
  const std::string text = numberedLines(100000);
  for (const Format& f : formats()) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(decompressorFor(f.compress("x")));
    for (const std::string& packed : {f.compress(text), f.compress(text) + f.compress("tail\n")}) {
      Opened file(packed);
      ASSERT_TRUE(file.source) << file.problem;
      EXPECT_FALSE(file.source->isFile());
      EXPECT_EQ(file.readAll(), Take::End) << file.source->problem();
      // The joined input is the longer of the two, so its size alone tells which text to expect.
      const std::string expected = packed.size() > f.compress(text).size() ? text + "tail\n" : text;
      // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole text.
      EXPECT_TRUE(file.source->bytes() == expected) << file.source->bytes().size();
    }
  }
  // Text that only looks like the start of one is text.
  for (const char* plain : {"BZh plain", "\x1f", "BZ"}) {
    // A bzip2 header has a digit after BZh, and gzip needs a second byte after 0x1f, so these are
    // shown as plain files.
    Opened file(plain);
    ASSERT_TRUE(file.source);
    EXPECT_TRUE(file.source->isFile()) << plain;
  }
}

TEST(Decompressed, CutShortOrCorruptKeepsWhatCameAndSaysWhy) {
  const std::string text = numberedLines(300000);  // about 3.4 MiB
  for (const Format& f : formats()) {
    SCOPED_TRACE(f.name);
    const std::string packed = f.compress(text);
    std::string corrupt = packed;
    // Only 64 bytes in the middle change; the start stays whole, so the format is still recognised
    // and the damage shows up during decoding.
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i) corrupt[i] ^= 0x5a;
    const struct {
      std::string bytes;
      const char* says;
      bool prefix;  // what came is the text as far as it went (a corrupt one may show garbage)
    } cases[] = {
        {packed.substr(0, packed.size() * 3 / 4), "data ends too soon", true},
        {packed.substr(0, 12), "data ends too soon", true},
        {corrupt, "data is corrupt", false},
    };
    for (const auto& c : cases) {
      Opened file(c.bytes);
      ASSERT_TRUE(file.source) << file.problem;
      EXPECT_EQ(file.readAll(), Take::Failed);
      const std::string& problem = file.source->problem();
      EXPECT_EQ(problem.find(std::string("the ") + f.name + " " + c.says), 0u) << problem;
      if (!c.prefix) continue;
      const std::string_view came = file.source->bytes();
      EXPECT_LT(came.size(), text.size());
      EXPECT_TRUE(came == std::string_view(text).substr(0, came.size()));
    }
  }
}

TEST(Decompressed, AHugeTextFromASmallFileIsReadOnlyAsFarAsWanted) {
  const std::string zeros(size_t{64} << 20, '\0');
  for (const Format& f : formats()) {
    SCOPED_TRACE(f.name);
    Opened file(f.compress(zeros));
    ASSERT_TRUE(file.source) << file.problem;
    file.source->want(1 << 20);
    // The calls go on well after the wanted 1 MiB can have arrived; staying under 3 MiB shows that
    // the source stops by itself, with some room for overshoot.
    for (int i = 0; i < 100; ++i) file.source->take(1 << 20);
    EXPECT_GE(file.source->bytes().size(), size_t{1} << 20);
    EXPECT_LT(file.source->bytes().size(), size_t{3} << 20);
    EXPECT_EQ(file.source->readableFd(), -1);
    // Lifts the limit; without it readAll would keep calling a source that has all it was asked
    // for.
    file.source->want(SIZE_MAX);
    EXPECT_EQ(file.readAll(), Take::End);
    EXPECT_EQ(file.source->bytes().size(), zeros.size());
  }
}

// A format whose library is not installed: nothing comes, and the bar names the library.
TEST(Decompressed, AMissingLibraryIsNamedAndNothingComes) {
  struct Unloaded : Decompressor {
    Step run(std::string_view&, char*, size_t, bool) override { return {0, Status::Missing}; }
    const char* name() const override { return "xz"; }
    const char* library() const override { return "liblzma.so.5"; }
  };
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The literal is split because 7 is a hex digit: "\xfd7" would be read as one escape too large
  // for a char.
  ASSERT_EQ(write(ends[1],
                  "\xfd"
                  "7zXZ",
                  5),
            5);
  // With the write end closed the pipe ends after these five bytes, so a read cannot block waiting
  // for more.
  close(ends[1]);
  PipeSource source(ends[0], PipeSource::DEFAULT_LIMIT, {}, std::make_unique<Unloaded>());
  Take took = Take::More;
  for (int guard = 0; guard < 100 && took == Take::More; ++guard) took = source.take(1 << 20);
  EXPECT_EQ(took, Take::Failed);
  EXPECT_EQ(source.problem(), "cannot show xz data: liblzma.so.5 is missing");
  EXPECT_TRUE(source.bytes().empty());
}

}  // namespace
}  // namespace orlimba::host
