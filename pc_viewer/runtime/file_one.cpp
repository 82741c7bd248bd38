/*
 * Reads one file at a time, as text through a refilled buffer or as raw bytes straight into the
 * caller's memory, and turns DOS faults into numbered errors. An open must come first, since it
 * resets the position, the end flag and the byte count. In text mode a fetch fills the buffer and
 * marks where its text ends, and the taking and skipping methods move one shared position through
 * it. Binary reads bypass that buffer but share the end flag and the byte count.
 */
#include "pc_viewer/runtime/file_one.h"

#include <algorithm>
#include <cstring>

#include "pc_viewer/runtime/raise.h"

namespace orlimba {

namespace {
constexpr uint8_t CTRL_Z = 26;

// How many of the bytes from the start are zero. Whole blocks are tested by or-ing them,
// a loop the compiler turns into vector code, so that a long run goes at memory speed.
size_t zeroRunLength(const uint8_t* bytes, size_t count) {
  constexpr size_t BLOCK = 64;
  size_t n = 0;
  for (; n + BLOCK <= count; n += BLOCK) {
    uint8_t any = 0;
    for (size_t i = 0; i < BLOCK; ++i) any |= bytes[n + i];
    // A block holding any other byte is left to the byte loop below, which also takes a tail
    // shorter than a block: 70 zeros at the end pass as one block and six single steps.
    if (any != 0) break;
  }
  while (n < count && bytes[n] == 0) ++n;
  return n;
}
}  // namespace

int deviceFailureError(const DosFault& fault) {
  // The failure must be present; both callers here test for it first.
  switch (*fault.failure) {
    case DeviceFailure::SharingViolation:
    case DeviceFailure::WriteProtected:
      return 70;
    case DeviceFailure::UnknownUnit:
      return 68;
    case DeviceFailure::OutOfPaper:
      return 27;
    case DeviceFailure::WriteFault:
      return 25;
    case DeviceFailure::NotReady:
      return fault.onCharacterDevice ? 24 : 71;
    case DeviceFailure::UnknownMedium:
      return fault.onCharacterDevice ? 57 : 72;
    case DeviceFailure::General:
      return 57;
  }
  return 57;
}

int openRefusalError(const DosFault& fault) {
  if (fault.failure) return deviceFailureError(fault);
  if (!fault.refusal) return 53;
  switch (*fault.refusal) {
    case DosRefusal::PathNotFound:
      return 76;
    case DosRefusal::SharingViolation:
    case DosRefusal::LockViolation:
      return 70;
    case DosRefusal::AccessDenied:
      return 75;
    case DosRefusal::FileNotFound:
    case DosRefusal::NoHandleFree:
    case DosRefusal::Other:
      return 53;
  }
  return 53;
}

int fetchFailureError(const DosFault& fault, bool characterDevice) {
  if (fault.failure) {
    // A fetch fails on the handle's own unit.
    DosFault onHandle = fault;
    // The open handle's own kind counts too, so NotReady on a device gives 24, not 71, even when
    // the fault does not mark it as one.
    onHandle.onCharacterDevice = fault.onCharacterDevice || characterDevice;
    return deviceFailureError(onHandle);
  }
  if (characterDevice) return 57;
  if (fault.refusal == DosRefusal::SharingViolation || fault.refusal == DosRefusal::LockViolation)
    return 70;
  return 75;
}

namespace {
// Only a plain access refusal lets a binary open try a lesser access; a device failure or another
// refusal ends the tries.
bool accessDenied(const DosOpenResult& result) {
  return !result.fault.failure && result.fault.refusal == DosRefusal::AccessDenied;
}
}  // namespace

void FileOne::open(const std::string& fullPath, FileMode mode) {
  // The previous file is closed before the new name is tried, so a refused open leaves no file
  // open.
  close();
  DosOpenResult opened;
  if (mode == FileMode::Text) {
    opened = dos_.open(fullPath, DosAccess::Read);
  } else {
    // The binary open asks for read and write first, then write alone, then read alone;
    // it never writes, whichever it got.
    opened = dos_.open(fullPath, DosAccess::ReadWrite);
    if (accessDenied(opened)) opened = dos_.open(fullPath, DosAccess::Write);
    if (accessDenied(opened)) opened = dos_.open(fullPath, DosAccess::Read);
  }
  if (opened.fault.any()) raiseError(openRefusalError(opened.fault));
  handle_ = opened.handle;
  // The charge raises 14 when the pool lacks room; the new handle is then closed here and
  // forgotten, so that a later close does not close it again.
  try {
    // With a 12-character path the block costs 556 bytes for text and 46 for binary.
    const int bufferSize = mode == FileMode::Text ? FILE_BUFFER_SIZE : 1;
    block_ = PoolCharge(pool_, fileBlockCost(bufferSize, static_cast<int>(fullPath.size())));
  } catch (...) {
    dos_.close(handle_);
    handle_ = -1;
    throw;
  }
  mode_ = mode;
  characterDevice_ = dos_.isCharacterDevice(handle_);
  fullPath_ = fullPath;
  endFlag_ = false;
  tookByte_ = false;
  fetched_ = 0;
  buffered_ = 0;
  position_ = 0;
  textEnd_ = 0;
}

void FileOne::openText(const std::string& fullPath) { open(fullPath, FileMode::Text); }
void FileOne::openBinary(const std::string& fullPath) { open(fullPath, FileMode::Binary); }

void FileOne::close() {
  if (handle_ < 0) return;
  dos_.close(handle_);
  handle_ = -1;
  block_.release();
  fullPath_.clear();
}

void FileOne::raiseFetchFailure(const DosFault& fault) {
  raiseError(fetchFailureError(fault, characterDevice_));
}

void FileOne::countFetched(size_t count) {
  fetched_ += count;
  if (fetched_ > MAX_FILE_BYTES) raiseError(14);
}

// Overwrites the buffer from its start, so it may run only once every buffered byte is taken;
// count must not exceed the buffer's size.
bool FileOne::fetch(size_t count) {
  DosReadResult got = dos_.read(handle_, buffer_.data(), count);
  if (got.fault.any()) raiseFetchFailure(got.fault);
  countFetched(got.count);
  buffered_ = got.count;
  position_ = 0;
  textEnd_ = buffered_;
  if (!characterDevice_) {
    if (const void* stop = std::memchr(buffer_.data(), CTRL_Z, buffered_))
      textEnd_ = static_cast<size_t>(static_cast<const uint8_t*>(stop) - buffer_.data());
  }
  if (got.count == 0) {
    endFlag_ = true;
    return false;
  }
  return true;
}

std::optional<uint8_t> FileOne::takeByte() {
  tookByte_ = false;
  if (endFlag_) return std::nullopt;
  if (position_ >= buffered_ && !fetch(FILE_BUFFER_SIZE)) return std::nullopt;
  const uint8_t byte = buffer_[position_++];
  if (byte == CTRL_Z && !characterDevice_) {
    --position_;
    endFlag_ = true;
    return std::nullopt;
  }
  tookByte_ = true;
  return byte;
}

std::string_view FileOne::bufferedText() const {
  if (endFlag_ || position_ >= textEnd_) return {};
  return {reinterpret_cast<const char*>(buffer_.data() + position_), textEnd_ - position_};
}

// The count must not exceed what bufferedText just gave, as it is not checked here. Afterwards
// putBack returns the last byte skipped.
void FileOne::skip(size_t count) {
  if (count == 0) return;
  position_ += count;
  tookByte_ = true;
}

void FileOne::skipZeros() {
  tookByte_ = false;
  while (!endFlag_) {
    if (position_ < textEnd_)
      position_ += zeroRunLength(buffer_.data() + position_, textEnd_ - position_);
    // A byte that is not zero, or the Ctrl-Z that ends the text, is next.
    if (position_ < buffered_) return;
    // Asks for the whole buffer; later takes use up what is left of it before fetching 512 bytes
    // again.
    if (!fetch(buffer_.size())) return;
  }
}

void FileOne::putBack() {
  // Only the byte just taken goes back; after the end there is none.
  if (tookByte_ && position_ > 0) --position_;
  tookByte_ = false;
}

void FileOne::readBinary(uint8_t* destination, size_t count) {
  if (count == 0) return;
  size_t got = 0;
  // One read may bring fewer bytes than asked for, so reading goes on until the count is met or
  // nothing comes.
  while (got < count) {
    DosReadResult read = dos_.read(handle_, destination + got, count - got);
    if (read.fault.any()) raiseFetchFailure(read.fault);
    countFetched(read.count);
    if (read.count == 0) break;
    got += read.count;
  }
  std::memset(destination + got, 0, count - got);
  // If 10 bytes are asked for and 4 come, the last 6 are zero and the flag is set. A read ending
  // exactly at the file's end leaves it clear.
  endFlag_ = got < count;
}

}  // namespace orlimba
