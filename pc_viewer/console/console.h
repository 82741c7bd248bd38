#pragma once
// The emulated PC text console: 80 by 25 cells, the console cursor and the hardware cursor,
// the keyboard and the BIOS data area. Pure: it only reaches the outside through the
// display, the key source and the DOS console output it is given.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pc_viewer/console/bios_data_area.h"
#include "seam/display.h"
#include "seam/dos_system.h"
#include "seam/key_source.h"
#include "seam/screen_image.h"

namespace orlimba {

class Console {
 public:
  Console(Display& display, KeySource& keys, DosSystem& system);

  // Called by pollKey when redirected standard input runs out; must not return.
  void onInputEnd(std::function<void()> end) { inputEnd_ = std::move(end); }

  void clearScreen();
  void setColor(int foreground, int background);
  void locate(int row, int column, std::optional<int> cursor = std::nullopt);
  void writeText(std::string_view text);
  void writeLine(std::string_view text);
  // Numbers through a picture such as " Top:####/####"; one value per run of "#".
  void writeCounter(std::string_view picture, int16_t first, int16_t second);
  void beep();
  std::string pollKey();
  // pollKey until a key comes, blocking in the key source between polls.
  std::string waitKey();
  uint8_t readVideoMode() const { return bios_.videoMode; }
  void setPrintScreenLock(int value);

  // DOS console output, as the run-time error report writes: at the hardware cursor, in
  // the colours already there, wrapping after column 80 and scrolling all 25 rows; or to
  // standard output when that is not the console.
  void rawWrite(std::string_view text);
  // A carriage return and line feed that way, and the console cursor to column 1 of the
  // next row (never below row 24, never scrolling).
  void rawLineEnd();
  // The end steps' key wait: typed-ahead keys dropped, then one key (or the input's end).
  void waitForAnyKey();
  void pause(std::chrono::milliseconds length);
  // The end: cursor visible again at the console cursor, and shown.
  void finish();
  // Shows the screen now.
  void flush();
  // The screen as it stands, for a moment only (a notice while something is read).
  void flushSoon();

  const ScreenImage& image() const { return image_; }
  int row() const { return row_; }
  int column() const { return column_; }
  uint8_t attribute() const { return attribute_; }
  bool cursorVisible() const { return image_.cursorVisible; }
  BiosDataArea& bios() { return bios_; }
  const BiosDataArea& bios() const { return bios_; }

 private:
  void lineEnd();
  void scrollTextRows();
  void putGlyph(uint8_t byte);
  // What a control byte does in writeText.
  void act(uint8_t byte);
  void followCursor();
  void rawPut(uint8_t byte);

  Display& display_;
  KeySource& keys_;
  DosSystem& system_;
  std::function<void()> inputEnd_;
  ScreenImage image_;
  BiosDataArea bios_;
  int row_ = 1;
  int column_ = 1;  // 81: the row is full and a wrap is pending
  uint8_t attribute_ = 0x07;
};

}  // namespace orlimba
