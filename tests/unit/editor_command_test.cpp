// The editor's command line for v: which setting wins, and that the file's name only ever
// stands as an argument of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/linux/editor.h"

namespace orlimba::host {
namespace {

TEST(EditorCommand, TheSettingAndTheNameEachInTheirPlace) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* visual;
    const char* editor;
    std::string file;
    Args argv;
  };
  const Case cases[] = {
      {"vim", "nano", "a.txt", {"vim", "+7", "a.txt"}},
      {"", "nano", "a.txt", {"nano", "+7", "a.txt"}},  // empty counts as unset
      {nullptr, nullptr, "a.txt", {"vi", "+7", "a.txt"}},
      {nullptr, "", "a.txt", {"vi", "+7", "a.txt"}},
      {"/usr/bin/vim", nullptr, "-rf", {"/usr/bin/vim", "+7", "./-rf"}},  // never an option
      {"vim", nullptr, "x; rm -rf ~ $(id).txt", {"vim", "+7", "x; rm -rf ~ $(id).txt"}},
      {"code --wait",
       nullptr,
       "a b.txt",
       {"sh", "-c", "code --wait \"$@\"", "code --wait", "+7", "a b.txt"}},
      {"vim;", nullptr, "a.txt", {"sh", "-c", "vim; \"$@\"", "vim;", "+7", "a.txt"}},
      {"$HOME/bin/ed",
       nullptr,
       "'q'.txt",
       {"sh", "-c", "$HOME/bin/ed \"$@\"", "$HOME/bin/ed", "+7", "'q'.txt"}},
  };
  for (const Case& c : cases) {
    const EditorCommand command = editorCommand(c.visual, c.editor, 7, c.file);
    EXPECT_EQ(command.argv, c.argv) << (c.visual ? c.visual : "(unset)") << " / " << c.file;
  }
}

}  // namespace
}  // namespace orlimba::host
