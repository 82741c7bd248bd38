// A stand-in for the Linux viewer's loop, for the end-to-end tests of its display: shows a
// grid of characters beyond the PC's on the whole terminal, lays it out again on every
// resize, and ends on q (or by a signal). "mouse" as its argument asks for mouse reports.

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/terminal/host_grid_display.h"
#include "host/terminal/terminal.h"

using namespace orlimba;
using namespace orlimba::host;

namespace {

// Row 1: "Jörg © あé" with the wide character in two cells and é as e and its mark; row 2:
// five cells in 256 and RGB colours; row 3: ESC, which must show as its PC picture; the
// last row: the size it was laid out for.
void paint(HostGridDisplay& display) {
  const GridSize size = display.size();
  ScreenGrid grid;
  grid.resize(size.rows, size.columns);
  int c = 1;
  auto put = [&](int row, GridCell cell) {
    if (c <= size.columns && row <= size.rows) grid.at(row, c++) = cell;
  };
  for (const char32_t ch : std::u32string(U"J\u00f6rg \u00a9 ")) put(1, GridCell{ch, {}, Style{}});
  if (c < size.columns) {
    put(1, GridCell{U'\u3042', {}, Style{}});
    put(1, GridCell{0, {}, Style{}});
  }
  put(1, GridCell{U'e', {0x301, 0}, Style{}});
  c = 1;
  for (int n = 0; n < 5; ++n)
    put(2, GridCell{U'R', {}, Style{Colour::indexed(196), Colour::rgb(0, 0, 128)}});
  c = 1;
  put(3, GridCell{0x1b, {}, Style{}});
  c = 1;
  for (const char ch : std::to_string(size.columns) + "x" + std::to_string(size.rows))
    put(size.rows, GridCell{static_cast<char32_t>(ch), {}, Style{}});
  display.present(grid);
}

}  // namespace

int main(int argc, char** argv) {
  Terminal terminal;
  HostGridDisplay display(terminal);
  Terminal::keysAreLookedFor();
  display.enter(argc > 1 && std::strcmp(argv[1], "mouse") == 0);
  paint(display);
  for (;;) {
    pollfd fds[2] = {{terminal.keyFd(), POLLIN, 0}, {terminal.wakeFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      char drained[64];
      while (read(terminal.wakeFd(), drained, sizeof drained) > 0) {
      }
      paint(display);
    }
    char key = 0;
    if ((fds[0].revents & POLLIN) && read(terminal.keyFd(), &key, 1) == 1 && key == 'q') break;
    if (fds[0].revents & (POLLHUP | POLLERR)) break;
  }
  return 0;
}
