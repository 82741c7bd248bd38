// The command tail and the full path that a name resolves to, or the error it raises.

#include "pc_viewer/files/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drive/command_line.h"
#include "pc_viewer/files/command_tail.h"
#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba {
namespace {

using namespace std::string_literals;

// The path a name resolves to, or "#n" for error n.
std::string outcome(DosFiles& dos, std::string_view name) {
  try {
    return resolveFileName(dos, name);
  } catch (const RaisedError& e) {
    return "#" + std::to_string(e.number);
  }
}

struct Row {
  std::string tail;  // as the platform hands it over
  std::string expected;
};

class ResolveFixture : public ::testing::Test {
 protected:
  ResolveFixture() {
    dos.directories = {{'C', "WORK"}, {'A', ""}};  // no drive D
  }
  fakes::FakeDosFiles dos;
  void walk(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      EXPECT_EQ(outcome(dos, fileNameOfTail(row.tail)), row.expected)
          << "tail \"" << row.tail << "\"";
    }
  }
};

TEST_F(ResolveFixture, TheTailGivesTheNameAndTheCurrentDirectory) {
  walk({
      {"", "#52"},
      {"   ", "#52"},
      {"  readme.txt", "C:\\WORK\\README.TXT"},
      {" README.TXT\rREST", "C:\\WORK\\README.TXT"},
      {" README\0REST"s, "C:\\WORK\\README"},
      {"\r README", "#52"},
      {"\treadme.txt", "#64"},  // a tab is not skipped and is below code 32
      {" A\tB", "#64"},
      // Trailing blanks are copied, and the three-letter extension leaves them out.
      {" README.TXT  ", "C:\\WORK\\README.TXT"},
      {" MY FILE", "C:\\WORK\\MY FILE"},
      {" \x7f\x82\xff", "C:\\WORK\\\x7f\x82\xff"},
  });
}

TEST_F(ResolveFixture, NamesAreShapedToEightDotThree) {
  walk({
      {" ABCDEFGH.TXT", "C:\\WORK\\ABCDEFGH.TXT"},
      {" ABCDEFGHIJ", "C:\\WORK\\ABCDEFGH.IJ"},
      {" ABCDEFGHIJKLMN", "C:\\WORK\\ABCDEFGH.IJK"},
      {" ABCDEFGHI.TXT", "#64"},  // the ninth character started the extension
      {" ABCDEFGHIJKLMN.TXT", "#64"},
      {" READ.TEXT", "C:\\WORK\\READ.TEX"},
      {" READ.", "C:\\WORK\\READ."},
      {" A.B.C", "#64"},
      {" A..B", "#64"},
      {" LONGDIRECTORY\\LONGFILENAME", "C:\\WORK\\LONGDIRE.CTO\\LONGFILE.NAM"},
      {" LONGFILENAME.TXT", "#64"},
      {" ABCDEFGHIJ\\X", "C:\\WORK\\ABCDEFGH.IJ\\X"},
  });
}

TEST_F(ResolveFixture, EveryForbiddenCharacterAndWildcardIsABadName) {
  for (char c : std::string("\"+,:;<=>[]|*?")) {
    const std::string tail = " AB"s + c + "C";  // past the place of a drive colon
    EXPECT_EQ(outcome(dos, fileNameOfTail(tail)), "#64") << tail;
  }
  for (int code = 1; code < 32; ++code) {
    if (code == '\r') continue;  // ends the tail
    const std::string tail = " A"s + static_cast<char>(code);
    EXPECT_EQ(outcome(dos, fileNameOfTail(tail)), "#64") << "code " << code;
  }
  // In a folder's name as much as in the file's, and after an extension that is full.
  walk({{" SUB,DIR\\A", "#64"}, {" A.TXT*", "#64"}, {" A.TXTXY?", "#64"}});
}

TEST_F(ResolveFixture, DeviceNamesWithTheirColonAreUnavailable) {
  for (const char* device :
       {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
    const std::string name = std::string(device) + ":";
    EXPECT_EQ(outcome(dos, name), "#68") << name;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(outcome(dos, lower), "#68") << lower;
    EXPECT_EQ(outcome(dos, name + "X.TXT"), "#68") << name;
    // Without the colon it is an ordinary file name.
    EXPECT_EQ(outcome(dos, device), "C:\\WORK\\" + std::string(device));
  }
  walk({{" COM3:", "#64"}, {" CON:", "#64"}, {" COM1", "C:\\WORK\\COM1"}});
}

TEST_F(ResolveFixture, TheDriveLetterAndTheRoot) {
  walk({
      {" C:FILE", "C:\\WORK\\FILE"},
      {" C:", "C:\\WORK\\"},
      {" C:\\", "C:\\"},
      {" C:\\FILE", "C:\\FILE"},
      {" \\FILE", "C:\\FILE"},
      {" /FILE", "C:/FILE"},  // a slash stands in the path as it was typed
      {" SUB/A.TXT", "C:\\WORK\\SUB/A.TXT"},
      {" A:FILE", "A:\\FILE"},  // a current directory at the root
      {" D:FILE", "#68"},       // no current directory there
      {" D:", "#68"},
      {" D:\\FILE", "D:\\FILE"},  // no directory needed; the open decides
      {" 1:FILE", "#68"},
  });
  EXPECT_EQ(outcome(dos, "c:\\sub\\file.txt"), "C:\\SUB\\FILE.TXT");
  dos.drive = 'A';
  EXPECT_EQ(outcome(dos, "FILE"), "A:\\FILE");
}

TEST_F(ResolveFixture, DotAndDotDotComponents) {
  walk({
      {" .\\README", "C:\\WORK\\README"},
      {" .", "C:\\WORK\\"},
      {" ..", "C:\\"},
      {" ..\\README", "C:\\README"},
      {" ../README", "C:\\README"},
      {" SUB\\.\\X", "C:\\WORK\\SUB\\X"},
      {" SUB\\..\\X", "C:\\WORK\\X"},
      {" SUB\\..", "C:\\WORK\\"},
      {" A\\B\\..\\..\\..\\X", "C:\\X"},
      {" ..\\..\\README", "#64"},  // above the root
      {" \\..", "#64"},
      {" C:\\..\\X", "#64"},
      {" ...", "#64"},
      {" ...\\X", "#64"},
      {" .PROFILE", "#64"},
      {" SUB\\.X", "#64"},
      {" ..X", "#64"},
      {" . ", "#64"},
      {" SUB..\\X", "#64"},  // "SUB." and a second dot
  });
  EXPECT_EQ(outcome(dos, "A:.."), "#64");
  // A drive letter that is itself a separator is no folder to climb into.
  EXPECT_EQ(outcome(dos, "\\:/..\\."), "#64");
  EXPECT_EQ(outcome(dos, "/:\\X\\.."), "/:\\");
}

TEST_F(ResolveFixture, TheFullPathHoldsAtMost129Characters) {
  std::string folders;
  for (int i = 0; i < 13; ++i) folders += "ABCDEFGH\\";
  // "C:\WORK\" and 117 characters of folders leave room for four more.
  const std::string longest = outcome(dos, folders + "ABCD");
  EXPECT_EQ(longest.size(), 129u);
  EXPECT_EQ(longest, "C:\\WORK\\" + folders + "ABCD");
  EXPECT_EQ(outcome(dos, folders + "ABCDE"), "#64");
  // The dot that the shaping puts in counts; dropped extension letters do not.
  const std::string at121 = folders.substr(0, 108) + "ABCD\\";
  EXPECT_EQ(outcome(dos, at121 + "ABCDEFGH").size(), 129u);
  EXPECT_EQ(outcome(dos, at121 + "ABCDEFGHI"), "#64");
  EXPECT_EQ(outcome(dos, folders.substr(0, 108) + "AB.CDEFGHIJKLMN").size(), 122u);
  // ".." shortens the path again, but only after the path had room for it.
  EXPECT_EQ(outcome(dos, folders + "..\\AB"), "C:\\WORK\\" + folders.substr(0, 108) + "AB");
  // A current directory that alone is too long.
  dos.directories['E'] = std::string(127, 'X');
  EXPECT_EQ(outcome(dos, "E:A"), "#64");
  dos.directories['E'] = std::string(124, 'X');
  EXPECT_EQ(outcome(dos, "E:A"), "E:\\" + std::string(124, 'X') + "\\A");
  EXPECT_EQ(outcome(dos, "E:AB"), "#64");
}

TEST(CommandTail, TheHostArgumentsBecomeOneTail) {
  using host::dosCommandTail;
  EXPECT_EQ(dosCommandTail({}), "");
  EXPECT_EQ(dosCommandTail({"readme.txt"}), " readme.txt");
  EXPECT_EQ(dosCommandTail({"my", "file.txt"}), " my file.txt");
  // No argument is an option.
  EXPECT_EQ(fileNameOfTail(dosCommandTail({"--help"})), "--HELP");
  const std::string tail = dosCommandTail({std::string(100, 'a'), std::string(100, 'b')});
  EXPECT_EQ(tail.size(), 126u);
  EXPECT_EQ(tail, " " + std::string(100, 'a') + " " + std::string(24, 'b'));
}

TEST(CommandTail, TheNameOfTheTailIsATextInThePool) {
  fakes::FakeMachine m;
  m.system.tail = "  readme.txt\r";
  ViewerState state(m.machine);
  {
    const Text name = commandTail(state.named);
    EXPECT_EQ(name, "README.TXT");
    EXPECT_EQ(state.pool.used(), stringCost(10));
  }
  EXPECT_EQ(state.pool.used(), 0);
}

}  // namespace
}  // namespace orlimba
