/*
 * Plays a PC's screen, keys and disk from memory, so that a test can run the program and inspect
 * what it did. A test sets up files and keys, then calls run. Each open gives a handle with its
 * own position, which seek sets and read advances, while the file's contents and scripted failures
 * are looked up by path at every call.
 */
#include "testkit/fakes/fake_machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pc_viewer/app/startup.h"

namespace orlimba::fakes {

std::string FakeDisplay::row(int r) const {
  std::string text;
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) text += static_cast<char>(shown.at(r, c).byte);
  return text;
}

std::string FakeDisplay::trimmedRow(int r) const {
  std::string text = row(r);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

KeySource::Poll FakeKeys::poll(std::string& key) {
  if (script.empty()) {
    // These keys wait until the script is empty, whether it was used up or discarded, and come
    // without empty polls before them.
    if (!afterDiscard.empty()) {
      key = afterDiscard.front();
      afterDiscard.pop_front();
      return Poll::Key;
    }
    if (endWhenEmpty) return Poll::End;
    throw std::runtime_error("the program waited for a key the test did not script");
  }
  // With emptyPollsBeforeEachKey at 2, the answers run Nothing, Nothing, Key, and the count starts
  // again.
  if (emptyPolls_ < emptyPollsBeforeEachKey) {
    ++emptyPolls_;
    return Poll::Nothing;
  }
  emptyPolls_ = 0;
  key = script.front();
  script.pop_front();
  return Poll::Key;
}

void FakeKeys::discardTypedAhead() {
  ++discards;
  script.clear();
}

FakeFile& FakeDosFiles::add(const std::string& fullPath, std::string bytes) {
  FakeFile& file = files[fullPath];
  file.bytes = std::move(bytes);
  return file;
}

std::optional<std::string> FakeDosFiles::currentDirectory(char d) {
  auto found = directories.find(d);
  if (found == directories.end()) return std::nullopt;
  return found->second;
}

DosOpenResult FakeDosFiles::open(const std::string& fullPath, DosAccess access) {
  // Noted before the lookup, so refused opens are listed too.
  opensAsked.push_back(access);
  DosOpenResult result;
  auto found = files.find(fullPath);
  if (found == files.end()) {
    size_t cut = fullPath.find_last_of('\\');
    if (cut == std::string::npos) cut = fullPath.find_last_of('/');  // a Linux path
    const std::string folder = fullPath.substr(0, cut);
    // A file in the root, "C:\A.TXT", leaves "C:", which the list holds only as "C:\"; the length
    // of 2 lets it pass.
    const bool folderExists = cut == std::string::npos || folder.size() == 2 ||
                              std::find(folders.begin(), folders.end(), folder) != folders.end();
    result.fault.refusal = folderExists ? DosRefusal::FileNotFound : DosRefusal::PathNotFound;
    return result;
  }
  if (found->second.openFault) {
    result.fault = *found->second.openFault;
    return result;
  }
  // Like the host drive: the viewer's files may be read, never written.
  if (access != DosAccess::Read) {
    result.fault.refusal = DosRefusal::AccessDenied;
    return result;
  }
  result.handle = nextHandle_++;
  open_[result.handle] = Open{fullPath, 0};
  ++openHandles;
  return result;
}

bool FakeDosFiles::isCharacterDevice(int handle) {
  return files.at(open_.at(handle).path).characterDevice;
}

DosFault FakeDosFiles::seek(int handle, uint32_t position) {
  open_.at(handle).position = position;
  return {};
}

DosReadResult FakeDosFiles::read(int handle, uint8_t* buffer, size_t count) {
  Open& handleState = open_.at(handle);
  const FakeFile& file = files.at(handleState.path);
  DosReadResult result;
  if (file.outOfMemoryFrom && handleState.position >= *file.outOfMemoryFrom) throw std::bad_alloc();
  // Only the start of a read counts: with failReadsFrom at 100, a read from 90 may run past 100,
  // and the one after it fails.
  if (file.failReadsFrom && handleState.position >= *file.failReadsFrom) {
    result.fault = file.readFault;
    return result;
  }
  const size_t size = std::max(file.bytes.size(), file.zerosUpTo);
  const size_t at = std::min(handleState.position, size);
  result.count = std::min({count, size - at, file.readLimit});
  // With 10 bytes held, zerosUpTo 100 and position 8, a read of 16 copies 2 bytes, adds 14 zeros
  // and moves to 24. From the end on, the count is 0.
  const size_t held = at < file.bytes.size() ? std::min(result.count, file.bytes.size() - at) : 0;
  std::memcpy(buffer, file.bytes.data() + at, held);
  std::memset(buffer + held, 0, result.count - held);
  handleState.position += result.count;
  return result;
}

void FakeDosFiles::close(int handle) {
  open_.erase(handle);
  --openHandles;
  ++closes;
}

FakeFile& FakeMachine::openWith(const std::string& name, std::string bytes) {
  // The path below matches the default drive and directory; a test that changes either must add
  // its file itself.
  system.tail = " " + name;
  return files.add("C:\\WORK\\" + name, std::move(bytes));
}

int FakeMachine::run() { return runProgram(machine, mode); }

}  // namespace orlimba::fakes
