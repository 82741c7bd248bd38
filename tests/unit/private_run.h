#pragma once
// A run of loadFile's private branch on a fresh fake machine, and the bytes of crafted
// private files, for the tests of the reader and of the tool that writes them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc_viewer/app/startup.h"
#include "pc_viewer/errors/end_program.h"
#include "pc_viewer/errors/load_error_handler.h"
#include "pc_viewer/files/command_tail.h"
#include "pc_viewer/files/file_opening.h"
#include "pc_viewer/load/private_file.h"
#include "pc_viewer/state/viewer_state.h"
#include "testkit/fakes/fake_machine.h"

namespace orlimba::testing_private {

inline const std::string HEADER = std::string(PRIVATE_MAGIC) + "\r\n";
inline const std::string FULL_PATH = "C:\\WORK\\SECRET.PRV";

// The scrambling rule written out afresh: odd positions with k, even ones with 255 - k.
inline std::string scrambled(const std::string& text, int key) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>(static_cast<uint8_t>(out[i]) ^ (i % 2 == 0 ? key : 255 - key));
  return out;
}
constexpr int KEY_ABCD = 158;
constexpr int KEY_BLANKS = 64;

inline std::string lengthField(unsigned length) {
  return {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
}
inline std::string record(const std::string& text, int key = KEY_ABCD) {
  return lengthField(static_cast<unsigned>(text.size())) + scrambled(text, key);
}

// Keys from a script; what the run looked like as each key was taken is noted.
struct WatchedKeys : KeySource {
  struct Moment {
    ScreenImage screen;
    uint8_t printScreen;
    int closes;
    int openHandles;
  };
  fakes::FakeKeys script;
  const ViewerState* state = nullptr;
  const fakes::FakeDosFiles* files = nullptr;
  std::vector<Moment> moments;

  Poll poll(std::string& k) override {
    const Poll got = script.poll(k);
    if (got == Poll::Key && state && !state->errors.running)
      moments.push_back({state->console.image(), state->console.bios().printScreenStatus,
                         files->closes, files->openHandles});
    return got;
  }
  void wait() override {}
  void discardTypedAhead() override { script.discardTypedAhead(); }
};

// One run of loadFile's private branch on a fresh machine.
struct PrivateRun {
  fakes::FakeMachine m;
  WatchedKeys keys;
  Machine machine{m.display, keys, m.files, m.system};
  std::unique_ptr<ViewerState> s;
  std::optional<int> endStatus;  // set when the program ended
  bool binaryOpenAtReturn = false;

  // As loadFile does: the notice, the handler, the text open, slot 0 holding the magic of
  // the format test, then the reader and loadFile's common end.
  PrivateRun(const std::string& bytes, const std::vector<std::string>& typed) {
    m.files.add(FULL_PATH, bytes);
    m.system.tail = " secret.prv";
    keys.script.endWhenEmpty = false;  // a wait beyond the script fails the test
    for (auto& k : typed) keys.script.press(k);
    keys.script.afterDiscard.assign(1, "x");  // answers the end prompt of a report
    s = std::make_unique<ViewerState>(machine);
    keys.state = s.get();
    keys.files = &m.files;
    ViewerState& st = *s;
    st.console.onInputEnd([&st] { endProgram(st.ending); });
    try {
      try {
        st.colours = setupDisplay(st.console);
        st.console.setColor(st.colours.textColor + 16, st.colours.backColor);
        st.console.locate(2, 1);
        st.console.writeText("loading file...");
        st.console.setColor(st.colours.textColor, st.colours.backColor);
        armLoadErrorHandler(st.errors);
        openTextFile(st.named, commandTail(st.named));
        st.loaded.lines[0] = Text(st.pool, std::string(PRIVATE_MAGIC));
        loadPrivateFile(st.console, st.colours, st.named, st.loaded);
        binaryOpenAtReturn = st.file1.isOpen() && st.file1.mode() == FileMode::Binary;
        closeFile(st.file1);
        disarmLoadErrorHandler(st.errors);
      } catch (const RaisedError& error) {
        dispatchRaisedError(st.ending, error);
      }
    } catch (const ProgramEnded& end) {
      endStatus = end.status;
    }
  }
  std::string slot(int i) const { return s->loaded.lines[i].bytes(); }
  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
      text += static_cast<char>(s->console.image().at(r, c).byte);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // What the display shows after the end of the program.
  std::string shownRow(int r) const { return m.display.trimmedRow(r); }
};

}  // namespace orlimba::testing_private
