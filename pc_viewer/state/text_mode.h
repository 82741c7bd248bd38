#pragma once
// How the named file is read: by the PC's rules (the default), or as a Linux user means a
// text file (--linux). Chosen once at start-up; every rule in which the two differ is here,
// and the loader asks nothing else. With --linux the loader only meets what the Linux
// viewer leaves to the PC's path: a private file, an empty input, a name it cannot open.

namespace orlimba {

struct TextMode {
  // The name is a Linux path as it was given, whole: no capitals, no 8.3 shaping, no device
  // names, no length limit. The host reads the name "-" as standard input.
  bool namesAsGiven = false;
  // A line feed ends a line as a carriage return does (CR LF is still one line end), not
  // only a carriage return.
  bool lineFeedEndsLine = false;
  // The first line is read as a line like every other (its commas and leading blanks
  // stay), not as a delimited field. A private file still shows by its first bytes.
  bool firstLineIsLine = false;
  // A tab becomes blanks up to the console's next tab column (9, 17, 25, ...), counting every
  // other byte as one column, so that no tab pushes text onto the next row. The blanks are
  // stored, so they take their room in the text pool.
  bool expandTabs = false;

  static constexpr TextMode pc() { return {}; }
  static constexpr TextMode linuxText() { return {true, true, true, true}; }
};

}  // namespace orlimba
