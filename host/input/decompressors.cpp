#include "host/input/decompressors.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <cstdint>

namespace orlimba::host {

namespace {

using Status = Decompressor::Status;
using Step = Decompressor::Step;

// The most the libraries may take for their tables: an xz file asks for its dictionary.
constexpr uint64_t MEMORY_LIMIT = uint64_t{128} << 20;
// What one call of a library is given at most, as its sizes are 32 bits wide in places.
constexpr size_t CALL_SIZE = size_t{1} << 30;

unsigned callSize(size_t n) { return static_cast<unsigned>(n < CALL_SIZE ? n : CALL_SIZE); }

class Gzip : public Decompressor {
 public:
  Gzip() { ready_ = inflateInit2(&z_, 15 + 32) == Z_OK; }  // a gzip or a zlib header
  ~Gzip() override { inflateEnd(&z_); }
  const char* name() const override { return "gzip"; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (!ready_) return {0, Status::Corrupt};
    if (between_ && !in.empty()) {
      inflateReset(&z_);
      between_ = false;
    }
    if (in.empty() && between_) return {0, inputEnded ? Status::Ended : Status::Going};
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = callSize(in.size());
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = callSize(room);
    const int result = inflate(&z_, Z_NO_FLUSH);
    in.remove_prefix(callSize(in.size()) - z_.avail_in);
    const size_t written = callSize(room) - z_.avail_out;
    if (result == Z_STREAM_END) {
      between_ = true;
      return {written, in.empty() && inputEnded ? Status::Ended : Status::Going};
    }
    if (result == Z_OK || (result == Z_BUF_ERROR && (written > 0 || !inputEnded)))
      return {written, Status::Going};
    if (result == Z_BUF_ERROR) return {written, Status::Truncated};
    return {written, Status::Corrupt};
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  bool between_ = false;  // a stream has ended: another may follow
};

class Xz : public Decompressor {
 public:
  Xz() { ready_ = lzma_stream_decoder(&s_, MEMORY_LIMIT, LZMA_CONCATENATED) == LZMA_OK; }
  ~Xz() override { lzma_end(&s_); }
  const char* name() const override { return "xz"; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (!ready_) return {0, Status::Corrupt};
    s_.next_in = reinterpret_cast<const uint8_t*>(in.data());
    s_.avail_in = in.size();
    s_.next_out = reinterpret_cast<uint8_t*>(out);
    s_.avail_out = room;
    const lzma_ret result = lzma_code(&s_, inputEnded ? LZMA_FINISH : LZMA_RUN);
    in.remove_prefix(in.size() - s_.avail_in);
    const size_t written = room - s_.avail_out;
    switch (result) {
      case LZMA_OK:
        return {written, Status::Going};
      case LZMA_STREAM_END:
        return {written, Status::Ended};
      case LZMA_BUF_ERROR:
        return {written, inputEnded ? Status::Truncated : Status::Going};
      default:  // a bad header or data, options it does not know, a dictionary too large
        return {written, Status::Corrupt};
    }
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ready_ = false;
};

class Zstd : public Decompressor {
 public:
  Zstd() : stream_(ZSTD_createDStream()) {
    ready_ = stream_ && !ZSTD_isError(ZSTD_initDStream(stream_));
  }
  ~Zstd() override { ZSTD_freeDStream(stream_); }
  const char* name() const override { return "zstd"; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (!ready_) return {0, Status::Corrupt};
    ZSTD_inBuffer from{in.data(), in.size(), 0};
    ZSTD_outBuffer to{out, room, 0};
    const size_t result = ZSTD_decompressStream(stream_, &to, &from);
    in.remove_prefix(from.pos);
    if (ZSTD_isError(result)) return {to.pos, Status::Corrupt};
    // A frame ended and all of it is out; a call that moved nothing says nothing of it.
    if (from.pos > 0 || to.pos > 0) between_ = result == 0;
    // All of the input in, and room left over: all that will come out has.
    if (in.empty() && inputEnded && to.pos < room)
      return {to.pos, between_ ? Status::Ended : Status::Truncated};
    return {to.pos, Status::Going};
  }

 private:
  ZSTD_DStream* stream_;
  bool ready_ = false;
  bool between_ = true;
};

class Bzip2 : public Decompressor {
 public:
  Bzip2() { ready_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK; }
  ~Bzip2() override { BZ2_bzDecompressEnd(&s_); }
  const char* name() const override { return "bzip2"; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (between_ && !in.empty()) {
      BZ2_bzDecompressEnd(&s_);
      s_ = {};
      ready_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK;
      between_ = false;
    }
    if (!ready_) return {0, Status::Corrupt};
    if (in.empty() && between_) return {0, inputEnded ? Status::Ended : Status::Going};
    s_.next_in = const_cast<char*>(in.data());
    s_.avail_in = callSize(in.size());
    s_.next_out = out;
    s_.avail_out = callSize(room);
    const int result = BZ2_bzDecompress(&s_);
    const size_t taken = callSize(in.size()) - s_.avail_in;
    in.remove_prefix(taken);
    const size_t written = callSize(room) - s_.avail_out;
    if (result == BZ_STREAM_END) {
      between_ = true;
      return {written, in.empty() && inputEnded ? Status::Ended : Status::Going};
    }
    if (result != BZ_OK) return {written, Status::Corrupt};
    if (written == 0 && taken == 0 && inputEnded) return {0, Status::Truncated};
    return {written, Status::Going};
  }

 private:
  bz_stream s_{};
  bool ready_ = false;
  bool between_ = false;
};

bool startsWith(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

}  // namespace

std::unique_ptr<Decompressor> decompressorFor(std::string_view first) {
  using namespace std::string_view_literals;
  if (startsWith(first, "\x1f\x8b"sv)) return std::make_unique<Gzip>();
  if (startsWith(first,
                 "\xfd"
                 "7zXZ\0"sv))
    return std::make_unique<Xz>();
  if (startsWith(first, "\x28\xb5\x2f\xfd"sv)) return std::make_unique<Zstd>();
  if (startsWith(first, "BZh"sv) && first.size() > 3 && first[3] >= '1' && first[3] <= '9')
    return std::make_unique<Bzip2>();
  return nullptr;
}

}  // namespace orlimba::host
