// File 1 on the fake DOS drive: opening in both modes, the numbers of refusals and device
// failures, the text buffer with its Ctrl-Z rule, binary reads and the end flags.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pc_viewer/files/file_opening.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"
#include "testkit/fakes/raised.h"

namespace orlimba {
namespace {

using fakes::FakeMachine;

// A.TXT, the name the fixture opens unless told otherwise, resolves to this path, so a file added
// here is the one that the open finds.
constexpr const char* PATH = "C:\\WORK\\A.TXT";  // 13 characters

int raised(const std::function<void()>& action) { return fakes::errorRaisedBy(action); }

class FileLayer : public ::testing::Test {
 protected:
  // The order of these three members matters: the state is built from the machine and the
  // reference binds into the state, so each has to follow what it uses.
  FakeMachine m;
  ViewerState s{m.machine};
  FileOne& file = s.file1;

  // The fake file comes back by reference so that a test can set its faults, read limit or device
  // flag, or change its bytes while it is open.
  fakes::FakeFile& add(std::string bytes) { return m.files.add(PATH, std::move(bytes)); }
  void openText(const std::string& name = "A.TXT") { openTextFile(s.named, Text(s.pool, name)); }
  void openBinary(const std::string& name = "A.TXT") {
    openBinaryFile(s.named, Text(s.pool, name));
  }
  // Every byte takeByte gives until the end.
  std::string takeAll() {
    std::string got;
    while (auto byte = file.takeByte()) got += static_cast<char>(*byte);
    return got;
  }
  std::string readBinary(size_t count) {
    // The buffer starts as x characters, so a zero in the result was written by the read itself
    // and was not there before.
    std::string got(count, 'x');
    file.readBinary(reinterpret_cast<uint8_t*>(got.data()), count);
    return got;
  }
};

struct FaultRow {
  DosFault fault;
  int number;
  const char* what;
};

// Refusals of an open and device failures in either place, by the order of tests.
const std::vector<FaultRow>& openRows() {
  // Path not found, access denied and the two kinds of violation have numbers of their own; the
  // remaining three refusals all end as 53.
  static const std::vector<FaultRow> rows{
      {DosFault::of(DosRefusal::PathNotFound), 76, "path not found"},
      {DosFault::of(DosRefusal::AccessDenied), 75, "access denied"},
      {DosFault::of(DosRefusal::SharingViolation), 70, "sharing violation"},
      {DosFault::of(DosRefusal::LockViolation), 70, "lock violation"},
      {DosFault::of(DosRefusal::FileNotFound), 53, "file not found"},
      {DosFault::of(DosRefusal::NoHandleFree), 53, "no handle free"},
      {DosFault::of(DosRefusal::Other), 53, "other refusal"},
  };
  return rows;
}

// The second argument of DosFault::of marks a failure on a character device instead of a disk. It
// changes the number for some failures, as with not ready (71 and 24), but not for a general
// failure (57 both ways). The open test and the fetch test share these rows.
const std::vector<FaultRow>& deviceRows() {
  static const std::vector<FaultRow> rows{
      {DosFault::of(DeviceFailure::SharingViolation), 70, "sharing violation"},
      {DosFault::of(DeviceFailure::WriteProtected), 70, "write-protected"},
      {DosFault::of(DeviceFailure::UnknownUnit), 68, "unknown unit"},
      {DosFault::of(DeviceFailure::OutOfPaper, true), 27, "out of paper"},
      {DosFault::of(DeviceFailure::WriteFault, true), 25, "write fault"},
      {DosFault::of(DeviceFailure::NotReady), 71, "disk not ready"},
      {DosFault::of(DeviceFailure::NotReady, true), 24, "device not ready"},
      {DosFault::of(DeviceFailure::UnknownMedium), 72, "unknown medium on a disk"},
      {DosFault::of(DeviceFailure::UnknownMedium, true), 57, "unknown medium on a device"},
      {DosFault::of(DeviceFailure::General), 57, "general failure"},
      {DosFault::of(DeviceFailure::General, true), 57, "general failure on a device"},
  };
  return rows;
}

TEST_F(FileLayer, RefusalsAndDeviceFailuresOfTheOpenInBothModes) {
  std::vector<FaultRow> rows = openRows();
  rows.insert(rows.end(), deviceRows().begin(), deviceRows().end());
  for (const FaultRow& row : rows) {
    add("text").openFault = row.fault;
    EXPECT_EQ(raised([&] { openText(); }), row.number) << "text open, " << row.what;
    EXPECT_EQ(raised([&] { openBinary(); }), row.number) << "binary open, " << row.what;
    // A failed open must leave the file closed and give back what it charged to the pool, or the
    // next row would start from a state that is not empty.
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(s.pool.used(), 0) << row.what;
  }
  // A refusal that comes with a device failure is numbered by the failure.
  DosFault both = DosFault::of(DeviceFailure::NotReady);
  // Access denied alone would make the binary open go on to Write and Read and end in 75. With the
  // failure beside it the number is 71, and the last access asked for is still the first one
  // tried.
  both.refusal = DosRefusal::AccessDenied;
  add("text").openFault = both;
  EXPECT_EQ(raised([&] { openBinary(); }), 71);
  EXPECT_EQ(m.files.opensAsked.back(), DosAccess::ReadWrite);  // no fallback on a failure
}

TEST_F(FileLayer, MissingFilesAndFoldersOnTheFakeDrive) {
  EXPECT_EQ(raised([&] { openText("NOFILE.TXT"); }), 53);
  EXPECT_EQ(raised([&] { openText("NODIR\\A.TXT"); }), 76);
  EXPECT_EQ(raised([&] { openBinary("NODIR\\A.TXT"); }), 76);
  // From here on the errors come from resolving the name, before the drive is asked to open
  // anything; 53 and 76 above come from the open.
  EXPECT_EQ(raised([&] { openText(""); }), 52);
  EXPECT_EQ(raised([&] { openText("A,B"); }), 64);
  EXPECT_EQ(raised([&] { openText("LPT1:"); }), 68);
  EXPECT_EQ(m.files.openHandles, 0);
}

TEST_F(FileLayer, FetchFailuresInBothModes) {
  // A fetch numbers refusals differently from an open: Other gives 75 here and 53 there.
  std::vector<FaultRow> rows{
      {DosFault::of(DosRefusal::AccessDenied), 75, "refused"},
      {DosFault::of(DosRefusal::Other), 75, "refused, other"},
      {DosFault::of(DosRefusal::SharingViolation), 70, "sharing violation"},
      {DosFault::of(DosRefusal::LockViolation), 70, "lock violation"},
  };
  rows.insert(rows.end(), deviceRows().begin(), deviceRows().end());
  for (const FaultRow& row : rows) {
    fakes::FakeFile& f = add(std::string(600, 'a'));
    // The text buffer holds 512 bytes, so the first 512 takes succeed and the 513th needs the
    // fetch that fails. The binary half reaches the same offset with one read of 512.
    f.failReadsFrom = 512;  // the first fetch works, the second fails
    f.readFault = row.fault;
    openText();
    EXPECT_EQ(raised([&] {
                for (int i = 0; i < 512; ++i) ASSERT_TRUE(file.takeByte());
                file.takeByte();
              }),
              row.number)
        << "text, " << row.what;
    openBinary();
    EXPECT_EQ(readBinary(512), std::string(512, 'a'));
    EXPECT_EQ(raised([&] { readBinary(2); }), row.number) << "binary, " << row.what;
  }
}

TEST_F(FileLayer, AFetchFromACharacterDeviceFails57AndANotReadyOneIsATimeout) {
  fakes::FakeFile& f = add("abc");
  f.characterDevice = true;
  f.failReadsFrom = 0;
  for (DosRefusal r : {DosRefusal::AccessDenied, DosRefusal::SharingViolation,
                       DosRefusal::LockViolation, DosRefusal::Other}) {
    f.readFault = DosFault::of(r);
    openText();
    EXPECT_EQ(raised([&] { file.takeByte(); }), 57);
    openBinary();
    EXPECT_EQ(raised([&] { readBinary(1); }), 57);
  }
  // The failing unit is the handle's, even when the report does not say so.
  f.readFault = DosFault::of(DeviceFailure::NotReady, false);
  openText();
  EXPECT_EQ(raised([&] { file.takeByte(); }), 24);
  // On a disk this failure would be 72; the handle belongs to a character device, so it is 57.
  f.readFault = DosFault::of(DeviceFailure::UnknownMedium, false);
  openBinary();
  EXPECT_EQ(raised([&] { readBinary(1); }), 57);
}

TEST_F(FileLayer, TheTextEndFlagIsSetByAnEmptyFetchAndStays) {
  fakes::FakeFile& f = add("");
  openText();
  // Even for an empty file the flag starts clear, because the end is known only after a fetch has
  // brought nothing.
  EXPECT_FALSE(file.endFlag());
  EXPECT_FALSE(file.takeByte());
  EXPECT_TRUE(file.endFlag());
  f.bytes = "more";  // nothing more is fetched once the end is met
  EXPECT_FALSE(file.takeByte());
  EXPECT_TRUE(file.endFlag());
}

TEST_F(FileLayer, TextIsTakenThroughTheBufferAcrossFetchesAndShortReads) {
  std::string bytes;
  for (int i = 0; i < 1300; ++i) bytes += static_cast<char>('a' + i % 26);
  // A zero byte is ordinary text and must neither end the string nor be dropped.
  bytes[700] = '\0';
  // With at most 100 bytes to a read, each fetch falls short of the 512-byte buffer. A short fetch
  // must not count as the end; a fetch of nothing does.
  add(bytes).readLimit = 100;
  openText();
  EXPECT_EQ(takeAll(), bytes);
  EXPECT_TRUE(file.endFlag());
  // A full buffer of 512 bytes, then the next fetch.
  add(bytes);
  openText();
  for (int i = 0; i < 512; ++i) file.takeByte();
  // This byte is the first of the second fetch, so the put-back that follows is tried right after
  // the buffer was refilled.
  EXPECT_EQ(file.takeByte(), bytes[512]);
  file.putBack();
  EXPECT_EQ(file.takeByte(), bytes[512]);
  file.putBack();
  file.putBack();  // only the byte just taken goes back
  EXPECT_EQ(file.takeByte(), bytes[512]);
  EXPECT_EQ(file.takeByte(), bytes[513]);
}

TEST_F(FileLayer, ACtrlZEndsTheTextOfADiskFileForGood) {
  // The literal is split because C and D are hexadecimal digits and would otherwise be read as
  // part of the escape.
  add("AB\x1a"
      "CD");
  openText();
  EXPECT_EQ(takeAll(), "AB");
  EXPECT_TRUE(file.endFlag());
  // The last take gave no byte. Were the position moved back all the same, the next take would
  // give B again.
  file.putBack();  // nothing was taken: the Ctrl-Z stays unread
  EXPECT_FALSE(file.takeByte());
  // Past the first fetch as well.
  add(std::string(599, 'x') + "\x1a" + "tail");
  openText();
  EXPECT_EQ(takeAll(), std::string(599, 'x'));
}

TEST_F(FileLayer, ACharacterDeviceReadsOverCtrlZ) {
  add("AB\x1a"
      "CD")
      .characterDevice = true;
  openText();
  EXPECT_TRUE(file.isCharacterDevice());
  EXPECT_EQ(takeAll(),
            "AB\x1a"
            "CD");
}

TEST_F(FileLayer, BinaryReadsZeroFillAShortReadAndSetTheEndFlag) {
  add("ABCDE");
  openBinary();
  EXPECT_EQ(file.mode(), FileMode::Binary);
  EXPECT_FALSE(file.endFlag());
  EXPECT_EQ(readBinary(2), "AB");
  EXPECT_FALSE(file.endFlag());
  EXPECT_EQ(readBinary(3), "CDE");
  EXPECT_FALSE(file.endFlag());  // the end met by a full read leaves the flag clear
  EXPECT_EQ(readBinary(0), "");
  EXPECT_FALSE(file.endFlag());  // a read of nothing does not take place
  // The position is already at the end, so this read gets nothing: both bytes are filled with
  // zeros and the flag is set.
  EXPECT_EQ(readBinary(2), std::string(2, '\0'));
  EXPECT_TRUE(file.endFlag());
  EXPECT_EQ(readBinary(0), "");
  EXPECT_TRUE(file.endFlag());

  // Opening again starts at the first byte with a clear flag. The second read then finds one byte,
  // E, and fills the other two with zeros.
  openBinary();
  EXPECT_EQ(readBinary(4), "ABCD");
  EXPECT_EQ(readBinary(3), std::string("E\0\0", 3));
  EXPECT_TRUE(file.endFlag());
  // Bytes of a disk file are data in binary mode, Ctrl-Z among them.
  add("\x1a\x1a\x1a");
  openBinary();
  EXPECT_EQ(readBinary(3), "\x1a\x1a\x1a");
  EXPECT_FALSE(file.endFlag());
}

TEST_F(FileLayer, ABinaryReadGathersTheBytesOfPartialFetches) {
  add("ABCDEFGHIJ").readLimit = 3;
  openBinary();
  EXPECT_EQ(readBinary(8), "ABCDEFGH");
  EXPECT_FALSE(file.endFlag());
  EXPECT_EQ(readBinary(4), std::string("IJ\0\0", 4));
  EXPECT_TRUE(file.endFlag());
}

// A drive that denies some kinds of access and grants the others.
class DenyingDrive : public fakes::FakeDosFiles {
 public:
  std::vector<DosAccess> denies;
  DosOpenResult open(const std::string& fullPath, DosAccess access) override {
    // A denied open never reaches the base class, so it is put in the log here; otherwise the
    // order of the attempts could not be checked.
    if (std::find(denies.begin(), denies.end(), access) != denies.end()) {
      opensAsked.push_back(access);
      DosOpenResult denied;
      denied.fault.refusal = DosRefusal::AccessDenied;
      return denied;
    }
    // The base class is asked for reading and logs that, so its log entry is then overwritten with
    // the access the caller wanted.
    DosOpenResult result = FakeDosFiles::open(fullPath, DosAccess::Read);
    opensAsked.back() = access;
    return result;
  }
};

TEST(FileAccess, TheBinaryOpenFallsBackFromReadWriteToWriteToRead) {
  using A = DosAccess;
  // Each row pairs the accesses the drive denies with the attempts expected, in order. The
  // fallback stops at the first access that is granted.
  const std::vector<std::pair<std::vector<A>, std::vector<A>>> rows{
      {{}, {A::ReadWrite}},
      {{A::ReadWrite}, {A::ReadWrite, A::Write}},
      {{A::ReadWrite, A::Write}, {A::ReadWrite, A::Write, A::Read}},
  };
  for (const auto& [denies, asked] : rows) {
    DenyingDrive dos;
    dos.denies = denies;
    dos.add(PATH, "xy");
    TextPool pool;
    FileOne file(dos, pool);
    file.openBinary(PATH);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(dos.opensAsked, asked);
    uint8_t bytes[2] = {};
    file.readBinary(bytes, 2);
    // Reading has to work whichever access was granted, even when that was Write.
    EXPECT_EQ(bytes[1], 'y');
    file.close();
    dos.opensAsked.clear();
    file.openText(PATH);  // the text open asks for reading alone
    EXPECT_EQ(dos.opensAsked, std::vector<A>{A::Read});
  }
}

TEST_F(FileLayer, AccessDeniedForEveryAccessIs75AndOtherRefusalsStopTheFallback) {
  add("x").openFault = DosFault::of(DosRefusal::AccessDenied);
  EXPECT_EQ(raised([&] { openBinary(); }), 75);
  EXPECT_EQ(m.files.opensAsked,
            (std::vector<DosAccess>{DosAccess::ReadWrite, DosAccess::Write, DosAccess::Read}));
  // The log is emptied so that the next check sees the attempts of the second open alone.
  m.files.opensAsked.clear();
  add("x").openFault = DosFault::of(DosRefusal::SharingViolation);
  EXPECT_EQ(raised([&] { openBinary(); }), 70);
  EXPECT_EQ(m.files.opensAsked, std::vector<DosAccess>{DosAccess::ReadWrite});
}

TEST_F(FileLayer, TheFileBlockIsChargedWhileTheFileIsOpen) {
  add("x");
  openText();
  EXPECT_EQ(file.fullPath(), PATH);
  // The text block costs 558 bytes and the binary one 46; the difference is the 512-byte text
  // buffer.
  EXPECT_EQ(s.pool.used(), 558);
  openBinary();  // the text file is closed first
  EXPECT_EQ(s.pool.used(), 46);
  EXPECT_EQ(m.files.openHandles, 1);
  closeFile(s.file1);
  closeFile(s.file1);  // closing a closed file does nothing
  EXPECT_EQ(s.pool.used(), 0);
  // One close came from openBinary replacing the text file and one from the first closeFile; the
  // second closeFile adds none.
  EXPECT_EQ(m.files.closes, 2);
  EXPECT_EQ(m.files.openHandles, 0);
}

TEST_F(FileLayer, AFileBlockThatDoesNotFitRaises14AndLeavesNothingOpen) {
  add("x");
  // This leaves 557 bytes free, one fewer than a text file's block needs.
  PoolCharge rest(s.pool, TEXT_POOL_SIZE - 557);
  EXPECT_EQ(raised([&] { openText(); }), 14);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(m.files.openHandles, 0);
  EXPECT_EQ(s.pool.free(), 557);
  openBinary();  // 46 bytes fit
  EXPECT_TRUE(file.isOpen());
  rest.release();
  // The open binary file holds 46 bytes, so this charge leaves 558 - 46 = 512 free. The text open
  // fits only because it closes the old file before charging the new block: 512 + 46 = 558, and
  // nothing is left over.
  PoolCharge exact(s.pool, s.pool.free() - 558 + 46);  // exactly 558 free once it is closed
  file.openText(PATH);
  EXPECT_EQ(s.pool.free(), 0);
}

}  // namespace
}  // namespace orlimba
