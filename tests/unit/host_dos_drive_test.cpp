// The host file system as drive C:, on real folders made under a temporary folder that the
// test works in.

#include "host/drive/host_dos_drive.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "pc_viewer/files/file_names.h"
#include "pc_viewer/runtime/file_one.h"
#include "pc_viewer/runtime/raise.h"

namespace orlimba {
namespace {

namespace fs = std::filesystem;
using host::HostDosDrive;

// Serves as both the user id and the group id of the child process that gives up root's rights.
constexpr uid_t NOBODY = 65534;

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Turns an absolute Linux path into the form of a DOS current directory, with no drive and no
// leading backslash: /tmp/odAb becomes TMP\ODAB, and / becomes the empty string. The first
// character is dropped unseen, so the path must be absolute.
std::string dosFormOf(const fs::path& path) {
  std::string dos;
  for (char c : path.string().substr(1)) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be.
    dos += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return dos;
}

// Every component of the folder can be typed as a DOS name: 8.3, no second dot.
bool typable(const fs::path& path) {
  for (const fs::path& part : path.relative_path()) {
    const std::string name = part.string();
    const size_t dot = name.find('.');
    // The length of the part before the dot. A name that starts with a dot has length 0 and is
    // refused, as is one with more than eight characters there.
    const size_t base = dot == std::string::npos ? name.size() : dot;
    if (base == 0 || base > 8 ||
        (dot != std::string::npos &&
         (name.size() - dot - 1 > 3 || name.find('.', dot + 1) != std::string::npos))) {
      return false;
    }
  }
  return true;
}

// The text a path opens to through file 1, or "#n" for the error that resolving or
// opening it raises.
std::string contentThrough(DosFiles& drive, const std::function<std::string()>& path,
                           FileMode mode) {
  TextPool pool;
  FileOne file(drive, pool);
  // The path is worked out inside this block, so an error from resolving the name is turned into
  // its number just like one from the open or a read.
  try {
    std::string got;
    if (mode == FileMode::Text) {
      file.openText(path());
      while (auto byte = file.takeByte()) got += static_cast<char>(*byte);
    } else {
      file.openBinary(path());
      uint8_t byte = 0;
      // The flag is set by the read that finds no byte, and it is tested before the body runs, so
      // the zero which that read fills in is not added to the text.
      for (file.readBinary(&byte, 1); !file.endFlag(); file.readBinary(&byte, 1)) {
        got += static_cast<char>(byte);
      }
    }
    return got;
  } catch (const RaisedError& e) {
    return "#" + std::to_string(e.number);
  }
}

class HostDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process, so it is kept here and put back in
    // TearDown for the tests that follow.
    before_ = fs::current_path();
    // The prefix and six letters make eight characters, the most that a DOS name can hold before
    // its dot.
    std::string pattern = (fs::temp_directory_path() / "odXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // mkdtemp gives access to the owner alone. The child that runs as another user must be able to
    // enter the folder and read from it.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    write(root / "readme.txt", "lower readme");
    write(root / "notes", "notes");
    // Two names that differ in case alone: the first must be found when it is typed exactly, and
    // the Linux-style drive must tell the two apart.
    write(root / "CASE.TXT", "exact");
    write(root / "case.txt", "lower case");
    fs::create_directories(root / "Sub" / "deeper");
    write(root / "Sub" / "Inner.Txt", "inner");
    write(root / "Sub" / "deeper" / "x.txt", "deep");
    fs::create_directory(root / "folder");
    write(root / "locked.txt", "secret");
    // Root can read the file in spite of this, which is why the permission tests go through
    // unreadableAsUser.
    fs::permissions(root / "locked.txt", fs::perms::none);
    fs::create_symlink("readme.txt", root / "link.txt");
    // A link to itself, which cannot be followed to any file; the next one leads to a name that
    // does not exist.
    fs::create_symlink("loop", root / "loop");
    fs::create_symlink("missing.txt", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    fs::current_path(root);
  }
  void TearDown() override {
    // The test leaves the folder before removing it, so that the process is not left in a working
    // directory that is gone.
    fs::current_path(before_);
    fs::remove_all(root);
  }

  // The text a name opens to through file 1, or "#n" for the error it raises.
  std::string contentOf(std::string_view name, FileMode mode = FileMode::Text) {
    return contentThrough(
        drive, [&] { return resolveFileName(drive, name); }, mode);
  }

  // The error number, or "opened".
  std::string outcomeOf(std::string_view name, FileMode mode) {
    const std::string got = contentOf(name, mode);
    // This relies on no file of the fixture starting with a number sign, since such a text would
    // be taken for an error.
    return got.starts_with("#") ? got : "opened";
  }

  fs::path root;
  HostDosDrive drive;

 private:
  fs::path before_;
};

TEST_F(HostDrive, TheCurrentDirectoryIsTheWorkingDirectoryInCapitals) {
  EXPECT_EQ(drive.currentDirectory('C'), dosFormOf(root));
  EXPECT_EQ(drive.currentDirectory('D'), std::nullopt);
  // At the root the directory is an empty string, not a missing one, and a relative name must
  // still be found from there.
  fs::current_path("/");
  EXPECT_EQ(drive.currentDirectory('C'), "");
  EXPECT_EQ(contentOf("DEV\\NULL"), "");
}

TEST_F(HostDrive, AnAbsolutePathIsFoundFromTheRoot) {
  if (!typable(root)) GTEST_SKIP() << "the temporary folder " << root << " has no 8.3 name";
  const std::string absolute = "\\" + dosFormOf(root);
  for (const char* from : {".", "/", "Sub"}) {
    // Joining with an absolute path replaces the left side, so the "/" case really moves to the
    // root of the file system.
    fs::current_path(root / from);
    EXPECT_EQ(contentOf(absolute + "\\SUB\\INNER.TXT"), "inner") << from;
    EXPECT_EQ(contentOf("C:" + absolute + "\\readme.txt"), "lower readme") << from;
    EXPECT_EQ(contentOf(absolute + "\\NOFILE"), "#53") << from;
    EXPECT_EQ(contentOf(absolute + "\\NODIR\\X"), "#76") << from;
  }
}

TEST_F(HostDrive, NamesAreFoundInAnyCase) {
  // Each name is opened in both modes, and the rows keep to one rule: an exact match comes first,
  // then one that differs in case.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"README.TXT", "lower readme"},
      {"readme.txt", "lower readme"},
      {"NOTES.", "notes"},  // an empty extension is no extension
      {"README.", "#53"},
      {"CASE.TXT", "exact"},  // the exact name wins
      {"SUB\\INNER.TXT", "inner"},
      {"sub/deeper/X.TXT", "deep"},
      {"SUB\\..\\README.TXT", "lower readme"},
      {"SUB\\DEEPER\\..\\..\\CASE.TXT", "exact"},
      {"LINK.TXT", "lower readme"},
  };
  for (const auto& [name, expected] : rows) {
    EXPECT_EQ(contentOf(name), expected) << name;
    EXPECT_EQ(contentOf(name, FileMode::Binary), expected) << name;
  }
  // From a sub-folder, up and into the folder above: found from the root down.
  fs::current_path(root / "Sub" / "deeper");
  // Resolving has already removed the dots, so the drive receives the full path in capitals and
  // must match the real folders to it.
  EXPECT_EQ(contentOf("..\\..\\README.TXT"), "lower readme");
  EXPECT_EQ(contentOf("..\\INNER.TXT"), "inner");
}

TEST_F(HostDrive, MissingNamesFoldersAndDevicesGiveTheirNumbers) {
  // The number tells where the search failed: 53 when the last name is not found, 76 when
  // something on the way is missing or is no folder, and 75 when the name is itself a folder.
  // D:FILE gives 68 while resolving, because it needs a current directory; D:\FILE does not, and
  // fails at the open.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"NOFILE.TXT", "#53"},
      {"NODIR\\README.TXT", "#76"},
      {"README.TXT\\X", "#76"},  // a file is no folder
      {"SUB\\\\INNER.TXT", "#76"},
      {"FOLDER", "#75"},
      {"SUB", "#75"},
      {"FOLDER\\", "#75"},
      {"C:", "#75"},
      {"C:\\", "#75"},
      {"LOOP", "#53"},
      {"LOOP\\X", "#76"},
      {"DANGLING", "#53"},
      {"D:FILE", "#68"},
      {"D:\\FILE", "#76"},
      {"A:\\", "#76"},
  };
  for (const auto& [name, expected] : rows) {
    EXPECT_EQ(contentOf(name), expected) << name;
    EXPECT_EQ(contentOf(name, FileMode::Binary), expected) << name;
  }
}

TEST_F(HostDrive, TheWorkingDirectoryWinsOverATwinInAnotherCase) {
  fs::create_directory(root / "Amb");
  fs::create_directory(root / "AMB");
  write(root / "Amb" / "file.txt", "the working one");
  write(root / "AMB" / "FILE.TXT", "its twin");
  EXPECT_EQ(contentOf("AMB\\FILE.TXT"), "its twin");  // the exact name
  // The resolved path now names AMB in capitals, which matches the twin exactly. The folder the
  // process works in must still be the one used.
  fs::current_path(root / "Amb");
  EXPECT_EQ(contentOf("FILE.TXT"), "the working one");
}

TEST_F(HostDrive, APipeWithoutAWriterOpensAndEndsAtOnce) {
  TextPool pool;
  FileOne file(drive, pool);
  // An ordinary blocking open of a pipe for reading waits for a writer, and with none the test
  // would hang here.
  file.openText(resolveFileName(drive, "PIPE"));
  EXPECT_FALSE(file.isCharacterDevice());
  EXPECT_FALSE(file.takeByte());
  EXPECT_TRUE(file.endFlag());
}

TEST_F(HostDrive, ACharacterDeviceIsReportedAsOne) {
  TextPool pool;
  FileOne file(drive, pool);
  file.openText(resolveFileName(drive, "\\DEV\\NULL"));
  EXPECT_TRUE(file.isCharacterDevice());
  EXPECT_FALSE(file.takeByte());
  // Opening a second file over the device must replace what was known about the first, the device
  // flag included.
  file.openText(resolveFileName(drive, "README.TXT"));
  EXPECT_FALSE(file.isCharacterDevice());
}

TEST_F(HostDrive, AFileReadsTheSameInPiecesOfAnySizeAndAfterASeek) {
  std::string bytes(40000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  write(root / "big.bin", bytes);
  const std::string path = resolveFileName(drive, "BIG.BIN");
  // The sizes run from a single byte to more than the whole file of 40000 bytes.
  for (size_t piece :
       {size_t{1}, size_t{511}, size_t{512}, size_t{16384}, size_t{16385}, size_t{65536}}) {
    SCOPED_TRACE(piece);
    const DosOpenResult opened = drive.open(path, DosAccess::Read);
    ASSERT_FALSE(opened.fault.any());
    std::string got;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
      const DosReadResult read = drive.read(opened.handle, buffer.data(), piece);
      ASSERT_FALSE(read.fault.any());
      ASSERT_LE(read.count, piece);
      // A read may give fewer bytes than were asked for, so a count of zero is the one sign of the
      // end.
      if (read.count == 0) break;
      got.append(reinterpret_cast<const char*>(buffer.data()), read.count);
    }
    // Compared as a plain truth value so that a failure prints the length and not 40000 binary
    // bytes.
    EXPECT_TRUE(got == bytes) << got.size() << " bytes read";

    // A seek drops what was read ahead.
    ASSERT_FALSE(drive.seek(opened.handle, 20001).any());
    const DosReadResult read = drive.read(opened.handle, buffer.data(), piece);
    ASSERT_FALSE(read.fault.any());
    ASSERT_GT(read.count, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), read.count),
              bytes.substr(20001, read.count));
    drive.close(opened.handle);
  }
}

// The number the open of the unreadable file gives, for a user who lacks root's rights.
// As root the open runs in a child that gives them up; 200 and above mean the child could
// not do its work.
int unreadableAsUser(const std::function<std::string(std::string_view)>& contentOf) {
  const auto attempt = [&] {
    // A file that anyone may read is tried first. If even that fails, the folder is out of reach
    // and the result for the locked file would mean nothing.
    if (contentOf("README.TXT") != "lower readme") return 200;
    const std::string got = contentOf("LOCKED.TXT");
    return got.starts_with("#") ? std::stoi(got.substr(1)) : 0;
  };
  if (::geteuid() != 0) return attempt();
  // Rights given up this way cannot be taken back, so it happens in a child process and the test
  // process stays root.
  const pid_t child = ::fork();
  if (child == 0) {
    // The groups must go before the user id, because without root's rights the process could no
    // longer change them. The child then leaves through _exit, which skips the cleanup that would
    // remove the folder its parent still uses; the exit status carries the number.
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
      ::_exit(201);
    }
    ::_exit(attempt());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 202 stands for a child that did not exit by itself, such as one ended by a signal. The caller
  // does not skip for it, so the test fails.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 202;
}

TEST_F(HostDrive, AFileWithoutReadPermissionIsAccessDenied) {
  const int number = unreadableAsUser([this](std::string_view name) { return contentOf(name); });
  if (number == 201) GTEST_SKIP() << "running as root, and root's rights cannot be given up here";
  if (number == 200) GTEST_SKIP() << "the temporary folder is out of an unprivileged user's reach";
  EXPECT_EQ(number, 75);
}

TEST_F(HostDrive, NoHandleFreeIsFileNotFound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
#endif
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // dup returns the lowest free descriptor. New descriptors must lie below the soft limit, so with
  // the limit set to this number the next open finds none.
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  // The soft limit alone is lowered; the hard one stays, so the old value can be set again without
  // special rights.
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(lowest);  // every descriptor is in use
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const DosOpenResult opened =
      drive.open("C:\\" + dosFormOf(root) + "\\README.TXT", DosAccess::Read);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  // The checks wait until the limit is restored, since a failed ASSERT returns at once and would
  // leave the process unable to open files.
  ASSERT_TRUE(opened.fault.refusal);
  EXPECT_EQ(*opened.fault.refusal, DosRefusal::NoHandleFree);
  EXPECT_EQ(openRefusalError(opened.fault), 53);
}

// Events inotify saw on a file: opens, closes after writing, closes after reading.
struct Watch {
  // Non-blocking, so that events() stops when the queue is empty instead of waiting for the next
  // event.
  explicit Watch(const fs::path& path) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY);
  }
  ~Watch() { ::close(fd); }
  // Reading takes the events off the queue, so each call returns what has happened since the last
  // one.
  std::vector<uint32_t> events() {
    std::vector<uint32_t> seen;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen.push_back(event->mask & (IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY));
        // Records vary in length: a name of event->len bytes may follow the fixed part, and the
        // next record starts after it.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return seen;
  }
  int fd;
};

TEST_F(HostDrive, AWriteAccessOpenIsRefusedWithoutOpeningTheFile) {
  const std::string path = resolveFileName(drive, "README.TXT");
  Watch watch(root / "readme.txt");
  for (DosAccess access : {DosAccess::ReadWrite, DosAccess::Write}) {
    const DosOpenResult opened = drive.open(path, access);
    ASSERT_TRUE(opened.fault.refusal);
    EXPECT_EQ(*opened.fault.refusal, DosRefusal::AccessDenied);
  }
  // Even an open that was closed again at once would show up here, so the refusal must be decided
  // without opening the file.
  EXPECT_EQ(watch.events(), std::vector<uint32_t>{});
  // The binary open's fallback ends with reading; its watchers see a read and nothing else.
  EXPECT_EQ(contentOf("README.TXT", FileMode::Binary), "lower readme");
  // Three accesses are asked for, ReadWrite, Write and Read, yet the file sees one open and one
  // close without writing.
  EXPECT_EQ(watch.events(), (std::vector<uint32_t>{IN_OPEN, IN_CLOSE_NOWRITE}));
}

TEST_F(HostDrive, AWriteAccessOpenGivesTheNumbersOfAReadOpen) {
  for (const char* name : {"README.TXT", "NOFILE.TXT", "NODIR\\X", "FOLDER", "LOOP", "D:\\X",
                           "README.TXT\\X", "PIPE"}) {
    const std::string path = resolveFileName(drive, name);
    const DosOpenResult read = drive.open(path, DosAccess::Read);
    if (!read.fault.any()) drive.close(read.handle);
    for (DosAccess access : {DosAccess::ReadWrite, DosAccess::Write}) {
      const DosOpenResult write = drive.open(path, access);
      ASSERT_TRUE(write.fault.refusal) << name;
      EXPECT_FALSE(write.fault.failure) << name;
      // If reading would fail, the write attempt must give the same refusal. If it would work, the
      // refusal must be access denied, because that is what makes the binary open fall back to
      // reading.
      if (read.fault.any()) {
        EXPECT_EQ(write.fault.refusal, read.fault.refusal) << name;
      } else {
        EXPECT_EQ(*write.fault.refusal, DosRefusal::AccessDenied) << name;
      }
    }
    // So the binary open, falling back to reading, numbers every case as the text open.
    EXPECT_EQ(outcomeOf(name, FileMode::Binary), outcomeOf(name, FileMode::Text)) << name;
  }
  const int number =
      unreadableAsUser([this](std::string_view name) { return contentOf(name, FileMode::Binary); });
  // From 200 up the child could not make the attempt, which says nothing about the drive, so there
  // is nothing to compare.
  if (number < 200) {
    EXPECT_EQ(number, 75);
  }
}

// The text a Linux path opens to on a drive of Linux paths, or "#n" for the error.
std::string linuxContentOf(HostDosDrive& drive, const std::string& path, FileMode mode) {
  // The path goes to the drive as it stands, without resolveFileName, so no DOS rule about names
  // applies to it.
  return contentThrough(
      drive, [&] { return path; }, mode);
}

TEST_F(HostDrive, LinuxPathsOpenAsTheyStandWithTheNumbersOfTheirKind) {
  HostDosDrive linuxDrive(host::PathStyle::Linux);
  // Far longer than a DOS name or a full DOS path may be. The file COM1: below is likewise a plain
  // file here, while the DOS resolver would raise 68 for it.
  const std::string longName(200, 'L');
  write(root / longName, "long");
  write(root / "COM1:", "no device");
  const std::vector<std::pair<std::string, std::string>> rows{
      {"readme.txt", "lower readme"},
      {"README.TXT", "#53"},  // case as given
      {"CASE.TXT", "exact"},
      {"case.txt", "lower case"},
      {"Sub/Inner.Txt", "inner"},
      {"./Sub/../Sub/deeper/x.txt", "deep"},
      {(root / "Sub" / "deeper" / "x.txt").string(), "deep"},
      {longName, "long"},
      {"COM1:", "no device"},
      {"link.txt", "lower readme"},
      {"sub/Inner.Txt", "#76"},
      {"nodir/x", "#76"},
      {"readme.txt/x", "#76"},  // a file is no folder
      {"folder", "#75"},
      {"folder/", "#75"},
      {"loop", "#53"},
      {"dangling", "#53"},
      {"pipe", ""},  // no writer: an empty file, at once
      {"/dev/null", ""},
  };
  for (const auto& [path, expected] : rows) {
    EXPECT_EQ(linuxContentOf(linuxDrive, path, FileMode::Text), expected) << path;
    EXPECT_EQ(linuxContentOf(linuxDrive, path, FileMode::Binary), expected) << path;
  }
}

// Standard input as the file "-": opened again, for a private file's binary read, it gives
// its bytes from the start again, as a pipe by itself could not.
class StandardInputAsFile : public HostDrive {
 protected:
  void SetUp() override {
    HostDrive::SetUp();
    // A copy of the real standard input, which TearDown puts back before the folder is removed.
    saved_ = ::dup(STDIN_FILENO);
    ASSERT_GE(saved_, 0);
  }
  void TearDown() override {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    HostDrive::TearDown();
  }
  // Takes over the descriptor: once it has been copied onto standard input, the one passed in is
  // closed.
  void readFrom(int fd) {
    ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
    ::close(fd);
  }

 private:
  int saved_ = -1;
};

TEST_F(StandardInputAsFile, APipeReadsFromItsStartOnTheSecondOpen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes = "{xQzNuF}\r\nthe records";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  readFrom(fds[0]);
  HostDosDrive linuxDrive(host::PathStyle::Linux);
  TextPool pool;
  FileOne file(linuxDrive, pool);
  file.openText("-");
  // Taking these bytes already drew on the pipe, which cannot be rewound. The second open on the
  // same drive can give the text from its start only out of bytes that the drive has kept.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(file.takeByte());
  file.close();
  EXPECT_EQ(linuxContentOf(linuxDrive, "-", FileMode::Binary), bytes);
  // A file called "-" is "./-".
  write(root / "-", "a file");
  EXPECT_EQ(linuxContentOf(linuxDrive, "./-", FileMode::Text), "a file");
}

TEST_F(StandardInputAsFile, PastWhatIsKeptItsStartIsGone) {
  // These 71680 bytes are more than the drive keeps. The first open still reads them all, but the
  // second can no longer start at the beginning and gives 53, although standard input is a regular
  // file here.
  const std::string big(70 * 1024, 'b');
  write(root / "big.txt", big);
  readFrom(::open((root / "big.txt").c_str(), O_RDONLY));
  HostDosDrive linuxDrive(host::PathStyle::Linux);
  EXPECT_EQ(linuxContentOf(linuxDrive, "-", FileMode::Text), big);
  EXPECT_EQ(linuxContentOf(linuxDrive, "-", FileMode::Binary), "#53");
}

TEST_F(StandardInputAsFile, AFolderAsStandardInputIsAFolder) {
  readFrom(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
  HostDosDrive linuxDrive(host::PathStyle::Linux);
  EXPECT_EQ(linuxContentOf(linuxDrive, "-", FileMode::Text), "#75");
}

TEST(HostErrors, HostErrorNumbersBecomeTheFileLayersNumbers) {
  using host::openFaultOfErrno;
  using host::readFaultOfErrno;
  // The flag decides between the two not-found numbers: ENOENT is 53 on the file's own name and 76
  // on a folder before it.
  const std::vector<std::tuple<int, bool, int>> opens{
      // errno, met on the file's own name, number
      {ENOENT, true, 53},    {ENOENT, false, 76},       {ENOTDIR, false, 76}, {ELOOP, true, 53},
      {ELOOP, false, 76},    {EACCES, true, 75},        {EPERM, true, 75},    {EISDIR, true, 75},
      {EMFILE, true, 53},    {ENFILE, true, 53},        {EAGAIN, true, 70},   {EIO, true, 57},
      {ENOMEDIUM, true, 71}, {EMEDIUMTYPE, true, 72},   {ENXIO, true, 68},    {ENODEV, true, 68},
      {EINVAL, true, 53},    {ENAMETOOLONG, false, 76},
  };
  for (const auto& [error, last, number] : opens) {
    EXPECT_EQ(openRefusalError(openFaultOfErrno(error, last, false)), number)
        << std::strerror(error) << (last ? " on the name" : " on the way");
  }
  // A character device that is not ready times out; its medium is no disk's.
  EXPECT_EQ(openRefusalError(openFaultOfErrno(ENOMEDIUM, true, true)), 24);
  EXPECT_EQ(openRefusalError(openFaultOfErrno(EMEDIUMTYPE, true, true)), 57);

  const std::vector<std::tuple<int, bool, int>> reads{
      // errno, on a character device, number
      {EIO, false, 57},         {EIO, true, 57},    {ENOMEDIUM, false, 71}, {ENOMEDIUM, true, 24},
      {EMEDIUMTYPE, false, 72}, {ENXIO, false, 68}, {EAGAIN, false, 70},    {EAGAIN, true, 57},
      {EINVAL, false, 75},      {EINVAL, true, 57}, {EISDIR, false, 75},
  };
  for (const auto& [error, device, number] : reads) {
    // The device flag is passed twice, to turn the errno into a fault and then to number it.
    // EAGAIN is 70 on a disk and 57 on a device.
    EXPECT_EQ(fetchFailureError(readFaultOfErrno(error, device), device), number)
        << std::strerror(error) << (device ? " on a device" : " on a disk");
  }  // The system out of memory for the call is no refusal of the file: the viewer's error 7.
  EXPECT_THROW(openFaultOfErrno(ENOMEM, true, false), std::bad_alloc);
  EXPECT_THROW(openFaultOfErrno(ENOMEM, false, false), std::bad_alloc);
  EXPECT_THROW(readFaultOfErrno(ENOMEM, false), std::bad_alloc);
}

}  // namespace
}  // namespace orlimba
