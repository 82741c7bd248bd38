#pragma once
// The PC viewer's look, which both viewers wear: the title bar's words, the colour pairs, the
// key-help bar's pieces and the position counter's picture. Texts are the PC's bytes (code
// page 437); each viewer writes them in its own way.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orlimba::look {

// The title bar: the title, and the credit field of 27 columns that begins with the version.
inline constexpr std::string_view TITLE = "< Orlimbascope >";
inline constexpr std::string_view CREDIT = "v1.2  read-only file viewer";
static_assert(CREDIT.size() == 27 && CREDIT.starts_with("v1.2"));

// The colour pair in PC colour numbers: the text in textColor on backColor, the bars in the
// pair swapped. A monochrome display (video mode byte 7) gets normal and reverse video, every
// other the PC's light cyan on blue (its bars blue on cyan: a background keeps only the low
// three bits).
struct ColourPair {
  int16_t textColor = 7;
  int16_t backColor = 0;
};
inline constexpr uint8_t MONOCHROME_VIDEO_MODE = 7;
inline constexpr ColourPair MONOCHROME_PAIR{7, 0};
inline constexpr ColourPair COLOUR_PAIR{11, 1};
constexpr ColourPair pairForVideoMode(uint8_t videoMode) {
  return videoMode == MONOCHROME_VIDEO_MODE ? MONOCHROME_PAIR : COLOUR_PAIR;
}

// The key-help bar's PC keys, in the pieces the PC writes: the arrows are the characters 24
// and 25, its up and down arrows. Then a gap of blanks, and the Esc key's piece at the right.
inline constexpr std::string_view KEYS_OPEN = " <";
inline constexpr char UP_ARROW = 24;
inline constexpr std::string_view KEYS_BETWEEN_ARROWS = "> <";
inline constexpr char DOWN_ARROW = 25;
inline constexpr std::string_view KEYS_MOVES = "> <PgUp> <PgDn> <Home> <End>";
inline constexpr size_t KEYS_GAP = 34;
inline constexpr std::string_view KEYS_QUIT = " Esc=Quit  ";

// The position counter's picture: the top line's number and the line count, each in a field of
// four places. Its parts: the text before the first field, a field's width, the text between.
inline constexpr std::string_view COUNTER_PICTURE = " Top:####/####";
inline constexpr std::string_view COUNTER_LEAD = COUNTER_PICTURE.substr(0, 5);
inline constexpr size_t COUNTER_FIELD_WIDTH = 4;
inline constexpr std::string_view COUNTER_BETWEEN = COUNTER_PICTURE.substr(9, 1);
static_assert(COUNTER_LEAD == " Top:" && COUNTER_BETWEEN == "/" &&
              COUNTER_PICTURE.substr(5, COUNTER_FIELD_WIDTH) == "####");

}  // namespace orlimba::look
