/*
 * Decodes compressed input into text through one interface, a bounded step at a time.
 * decompressorFor picks a class by the input's first bytes, and its constructor fetches the
 * library's function table and sets up a stream. A constructor that fails says nothing: run()
 * reports it as Missing or Corrupt. Otherwise run() makes at most one decoding call, drops from
 * the front of the input what the library took, and turns the library's result into a Status.
 * Stream state lives in the object between calls, so one object serves one input, from its start
 * and in order.
 */
#include "host/input/decompressors.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <cstdint>

#ifndef ORLIMBA_LINKED_DECOMPRESSORS
#include <dlfcn.h>
#endif

namespace orlimba::host {

namespace {

using Status = Decompressor::Status;
using Step = Decompressor::Step;

// The most the libraries may take for their tables: an xz file asks for its dictionary.
constexpr uint64_t MEMORY_LIMIT = uint64_t{128} << 20;
// What one call of a library is given at most, as its sizes are 32 bits wide in places.
constexpr size_t CALL_SIZE = size_t{1} << 30;

// Callers ask for the same size again after the library call to work out what was used, so the
// view must not be changed in between. Of 3 GiB of input, 1 GiB is offered and the rest waits in
// the view for later calls.
unsigned callSize(size_t n) { return static_cast<unsigned>(n < CALL_SIZE ? n : CALL_SIZE); }

// The libraries are loaded when a compressed file is first met, so that a viewer of plain
// text neither maps nor relocates them at start. A static build has them linked in.
#define ORLIMBA_CALL(f) decltype(&::f) f = nullptr;
#ifdef ORLIMBA_LINKED_DECOMPRESSORS
#define ORLIMBA_BIND(f) calls.f = &::f;
#else
// The assignment comes before "&& bound", so each function is looked up, and one that is not found
// leaves bound false to the end.
#define ORLIMBA_BIND(f) \
  bound = (calls.f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f))) && bound;
#endif
// Calls: a struct of the library's functions, each bound, or nothing when the library is
// missing. Loaded once, for the program's life.
#define ORLIMBA_LIBRARY(Calls, soname, LIST)            \
  struct Calls {                                        \
    static constexpr const char* library = soname;      \
    LIST(ORLIMBA_CALL)                                  \
  };                                                    \
  const Calls* load##Calls() {                          \
    static const Calls* loaded = []() -> const Calls* { \
      static Calls calls;                               \
      bool bound = true;                                \
      [[maybe_unused]] void* lib = openLibrary(soname); \
      if (!lib) return nullptr;                         \
      LIST(ORLIMBA_BIND)                                \
      return bound ? &calls : nullptr;                  \
    }();                                                \
    return loaded;                                      \
  }

#ifdef ORLIMBA_LINKED_DECOMPRESSORS
// Linked in: a handle that is never used, but says the library is there.
void* openLibrary(const char*) { return reinterpret_cast<void*>(1); }
#else
// RTLD_NOW makes a library with unresolved functions fail here, where it counts as missing, and
// not in the middle of decoding.
void* openLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }
#endif

// inflateInit2 is a macro in zlib.h, which dlsym cannot find. The function behind it is bound
// instead, so the constructor passes the version and the structure's size itself.
#define ZLIB_CALLS(X) X(inflateInit2_) X(inflateEnd) X(inflateReset) X(inflate)
// A failed load is remembered too: later objects get the same null table without another try.
ORLIMBA_LIBRARY(ZlibCalls, "libz.so.1", ZLIB_CALLS)
#define LZMA_CALLS(X) X(lzma_stream_decoder) X(lzma_end) X(lzma_code)
ORLIMBA_LIBRARY(LzmaCalls, "liblzma.so.5", LZMA_CALLS)
#define ZSTD_CALLS(X)   \
  X(ZSTD_createDStream) \
  X(ZSTD_initDStream) X(ZSTD_freeDStream) X(ZSTD_decompressStream) X(ZSTD_isError)
ORLIMBA_LIBRARY(ZstdCalls, "libzstd.so.1", ZSTD_CALLS)
#define BZIP2_CALLS(X) X(BZ2_bzDecompressInit) X(BZ2_bzDecompressEnd) X(BZ2_bzDecompress)
ORLIMBA_LIBRARY(Bzip2Calls, "libbz2.so.1.0", BZIP2_CALLS)

class Gzip : public Decompressor {
 public:
  Gzip() {  // a gzip or a zlib header
    // 15 allows the largest window, 32 KiB, and the added 32 has zlib detect which header it is.
    ready_ = z && z->inflateInit2_(&z_, 15 + 32, ZLIB_VERSION, sizeof z_) == Z_OK;
  }
  ~Gzip() override {
    if (ready_) z->inflateEnd(&z_);
  }
  const char* name() const override { return "gzip"; }
  const char* library() const override { return ZlibCalls::library; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (!z) return {0, Status::Missing};
    if (!ready_) return {0, Status::Corrupt};
    // The reset waits for further bytes. Done as soon as a stream ends, it would make a complete
    // input look cut off inside a new stream.
    if (between_ && !in.empty()) {
      z->inflateReset(&z_);
      between_ = false;
    }
    if (in.empty() && between_) return {0, inputEnded ? Status::Ended : Status::Going};
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = callSize(in.size());
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = callSize(room);
    const int result = z->inflate(&z_, Z_NO_FLUSH);
    // avail_in now holds what was left over: 100 bytes offered and 30 left drops 70.
    in.remove_prefix(callSize(in.size()) - z_.avail_in);
    const size_t written = callSize(room) - z_.avail_out;
    if (result == Z_STREAM_END) {
      between_ = true;
      return {written, in.empty() && inputEnded ? Status::Ended : Status::Going};
    }
    // Z_BUF_ERROR only means that no progress was possible. It is harmless while input may still
    // come; with the input ended and nothing written, the stream was cut short.
    if (result == Z_OK || (result == Z_BUF_ERROR && (written > 0 || !inputEnded)))
      return {written, Status::Going};
    if (result == Z_BUF_ERROR) return {written, Status::Truncated};
    return {written, Status::Corrupt};
  }

 private:
  const ZlibCalls* z = loadZlibCalls();
  z_stream z_{};
  bool ready_ = false;
  bool between_ = false;  // a stream has ended: another may follow
};

// Needs no between_ flag: with LZMA_CONCATENATED the library itself goes on from one stream to the
// next, and reports the end only once it is told LZMA_FINISH.
class Xz : public Decompressor {
 public:
  Xz() { ready_ = z && z->lzma_stream_decoder(&s_, MEMORY_LIMIT, LZMA_CONCATENATED) == LZMA_OK; }
  ~Xz() override {
    if (ready_) z->lzma_end(&s_);
  }
  const char* name() const override { return "xz"; }
  const char* library() const override { return LzmaCalls::library; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (!z) return {0, Status::Missing};
    if (!ready_) return {0, Status::Corrupt};
    s_.next_in = reinterpret_cast<const uint8_t*>(in.data());
    s_.avail_in = in.size();
    s_.next_out = reinterpret_cast<uint8_t*>(out);
    s_.avail_out = room;
    // After LZMA_FINISH the library accepts no return to LZMA_RUN, so once inputEnded is true it
    // must stay true in later calls.
    const lzma_ret result = z->lzma_code(&s_, inputEnded ? LZMA_FINISH : LZMA_RUN);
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
  const LzmaCalls* z = loadLzmaCalls();
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ready_ = false;
};

class Zstd : public Decompressor {
 public:
  Zstd() : stream_(z ? z->ZSTD_createDStream() : nullptr) {
    // ZSTD_initDStream returns a size or an error code in the same number, so only ZSTD_isError
    // can tell them apart.
    ready_ = stream_ && !z->ZSTD_isError(z->ZSTD_initDStream(stream_));
  }
  ~Zstd() override {
    // Tests the stream and not ready_, as a stream that was created but failed to initialise must
    // be freed too.
    if (stream_) z->ZSTD_freeDStream(stream_);
  }
  const char* name() const override { return "zstd"; }
  const char* library() const override { return ZstdCalls::library; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (!z) return {0, Status::Missing};
    if (!ready_) return {0, Status::Corrupt};
    ZSTD_inBuffer from{in.data(), in.size(), 0};
    ZSTD_outBuffer to{out, room, 0};
    const size_t result = z->ZSTD_decompressStream(stream_, &to, &from);
    in.remove_prefix(from.pos);
    if (z->ZSTD_isError(result)) return {to.pos, Status::Corrupt};
    // A frame ended and all of it is out; a call that moved nothing says nothing of it.
    if (from.pos > 0 || to.pos > 0) between_ = result == 0;
    // All of the input in, and room left over: all that will come out has.
    if (in.empty() && inputEnded && to.pos < room)
      return {to.pos, between_ ? Status::Ended : Status::Truncated};
    // Also reached when the room was filled exactly, even with the input used up, since zstd may
    // still hold output. The caller calls again with empty input, and a call that leaves room over
    // settles Ended or Truncated.
    return {to.pos, Status::Going};
  }

 private:
  // Must stay declared before stream_, whose initialiser uses it.
  const ZstdCalls* z = loadZstdCalls();
  ZSTD_DStream* stream_;
  bool ready_ = false;
  // True at first because no frame is open yet.
  bool between_ = true;
};

class Bzip2 : public Decompressor {
 public:
  Bzip2() { ready_ = z && z->BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK; }
  ~Bzip2() override {
    if (ready_) z->BZ2_bzDecompressEnd(&s_);
  }
  const char* name() const override { return "bzip2"; }
  const char* library() const override { return Bzip2Calls::library; }

  Step run(std::string_view& in, char* out, size_t room, bool inputEnded) override {
    if (!z) return {0, Status::Missing};
    // bzip2 has no reset, so the finished stream is released and a new one set up. ready_ takes
    // the new result, which keeps the destructor from releasing a stream whose setup failed.
    if (between_ && !in.empty()) {
      if (ready_) z->BZ2_bzDecompressEnd(&s_);
      s_ = {};
      ready_ = z->BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK;
      between_ = false;
    }
    if (!ready_) return {0, Status::Corrupt};
    if (in.empty() && between_) return {0, inputEnded ? Status::Ended : Status::Going};
    s_.next_in = const_cast<char*>(in.data());
    s_.avail_in = callSize(in.size());
    s_.next_out = out;
    s_.avail_out = callSize(room);
    const int result = z->BZ2_bzDecompress(&s_);
    const size_t taken = callSize(in.size()) - s_.avail_in;
    in.remove_prefix(taken);
    const size_t written = callSize(room) - s_.avail_out;
    if (result == BZ_STREAM_END) {
      between_ = true;
      return {written, in.empty() && inputEnded ? Status::Ended : Status::Going};
    }
    if (result != BZ_OK) return {written, Status::Corrupt};
    // bzip2 gives BZ_OK even when it runs out of input, so a cut is known by a call that moves
    // nothing. If the last 10 bytes go in and no text comes out, that call is still Going and the
    // next is Truncated.
    if (written == 0 && taken == 0 && inputEnded) return {0, Status::Truncated};
    return {written, Status::Going};
  }

 private:
  const Bzip2Calls* z = loadBzip2Calls();
  bz_stream s_{};
  bool ready_ = false;
  bool between_ = false;
};

bool startsWith(std::string_view bytes, std::string_view magic) {
  // substr stops at the end of a shorter input, which then simply does not match.
  return bytes.substr(0, magic.size()) == magic;
}

}  // namespace

std::unique_ptr<Decompressor> decompressorFor(std::string_view first) {
  using namespace std::string_view_literals;
  if (startsWith(first, "\x1f\x8b"sv)) return std::make_unique<Gzip>();
  // The literal is split because "\xfd7" would be read as one hex escape. The sv suffix keeps the
  // final zero byte, making all 6 bytes count.
  if (startsWith(first,
                 "\xfd"
                 "7zXZ\0"sv))
    return std::make_unique<Xz>();
  if (startsWith(first, "\x28\xb5\x2f\xfd"sv)) return std::make_unique<Zstd>();
  // The digit is required so that plain text is less easily mistaken: "BZh9" matches, "BZhello"
  // does not. The size is checked before first[3] is read.
  if (startsWith(first, "BZh"sv) && first.size() > 3 && first[3] >= '1' && first[3] <= '9')
    return std::make_unique<Bzip2>();
  return nullptr;
}

}  // namespace orlimba::host
