// screen_capture: runs a program in an 80 by 25 pseudo-terminal behind libvterm, waits for
// its first still screen and writes every cell as a person sees it (glyph, PC colours,
// bold, blink) to a JSON file; then presses Esc and waits for the program to end.
//
//   screen_capture OUTPUT.json DIRECTORY PROGRAM [ARGUMENT...]
//
// The README's picture is drawn from this file by tools/render_screen.py.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "testkit/pty/pty_harness.h"

namespace {

using namespace orlimba::e2e;

struct ShownCell {
  char32_t glyph;
  int foreground;
  int background;
  bool bold;
  bool blink;
};

// The PC colours a person sees in the cell: bold brightens the eight dark colours, reverse
// swaps the pair, and the terminal's own default colours stand for light grey on black.
// Anything outside the PC's sixteen colours is refused, so that the picture never guesses.
ShownCell shown(const Cell& cell, int row, int col) {
  auto pcOf = [&](const Colour& colour, int fallback) {
    if (colour.isDefault()) return fallback;
    std::optional<int> pc = colour.pc();
    if (!pc)
      throw std::runtime_error("cell " + std::to_string(row) + "," + std::to_string(col) +
                               " has a colour outside the PC's sixteen");
    return *pc;
  };
  const Attributes& a = cell.attributes;
  int foreground = pcOf(a.foreground, 7);
  int background = pcOf(a.background, 0);
  if (a.reverse) std::swap(foreground, background);
  if (a.bold && foreground < 8) foreground += 8;
  return {cell.glyph, foreground, background, a.bold, a.blink};
}

std::string json(const PtySession& session) {
  std::string out = "{\"rows\": " + std::to_string(session.rows()) +
                    ", \"cols\": " + std::to_string(session.cols()) + ",\n";
  Cursor cursor = session.cursor();
  out += " \"cursor\": {\"row\": " + std::to_string(cursor.row) +
         ", \"col\": " + std::to_string(cursor.col) +
         ", \"visible\": " + (cursor.visible ? "true" : "false") + "},\n";
  out += " \"cells\": [\n";
  for (int row = 1; row <= session.rows(); ++row) {
    out += "  [";
    for (int col = 1; col <= session.cols(); ++col) {
      ShownCell c = shown(session.cell(row, col), row, col);
      char text[120];
      std::snprintf(text, sizeof text,
                    "%s{\"glyph\": %u, \"fg\": %d, \"bg\": %d, \"bold\": %s, \"blink\": %s}",
                    col == 1 ? "" : ", ", static_cast<unsigned>(c.glyph), c.foreground,
                    c.background, c.bold ? "true" : "false", c.blink ? "true" : "false");
      out += text;
    }
    out += row == session.rows() ? "]\n" : "],\n";
  }
  out += " ]}\n";
  return out;
}

int capture(const std::string& outputPath, const std::string& directory,
            std::vector<std::string> argv) {
  LaunchOptions options;
  options.argv = std::move(argv);
  options.workingDirectory = directory;
  PtySession session(options);
  if (!session.waitFor([](const PtySession& p) { return p.bytesReceived() > 0 || p.ended(); }) ||
      session.bytesReceived() == 0)
    throw std::runtime_error("nothing reached the terminal");
  if (!session.waitUntilStill()) throw std::runtime_error("the screen never settled");
  if (auto status = session.exitStatus())
    throw std::runtime_error("the program ended before it was captured (" + status->describe() +
                             "):\n" + session.screenText());

  std::string text = json(session);
  std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + outputPath);
  std::cout << session.screenText();

  session.press(Key::Escape);
  auto status = session.waitForExit();
  if (!status) throw std::runtime_error("the program did not end on Esc");
  if (!status->exitedWith(0))
    throw std::runtime_error("the program ended with " + status->describe());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: screen_capture OUTPUT.json DIRECTORY PROGRAM [ARGUMENT...]\n";
    return 2;
  }
  try {
    return capture(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "screen_capture: " << e.what() << "\n";
    return 1;
  }
}
