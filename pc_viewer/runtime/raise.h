#pragma once
// Numbered errors and the end of the program travel as exceptions to the one catch site in
// runProgram; only an error raised inside the load-error handler is caught on its way, where
// the handler runs, to go to the report instead.

#include <cstdint>

namespace orlimba {

struct RaisedError {
  int number;        // 1 to 255
  uint16_t segment;  // the raise site, shown by the run-time error report
  uint16_t offset;
};

// Thrown by the end steps once the program is over.
struct ProgramEnded {
  int status;
};

// A stable address per raise site: the source file picks the segment, the line the offset.
constexpr uint16_t raiseSegment(const char* file) {
  const char* name = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/') name = p + 1;
  }
  uint16_t hash = 0x1F3D;
  for (const char* p = name; *p; ++p)
    hash = static_cast<uint16_t>(hash * 31 + static_cast<uint8_t>(*p));
  return hash;
}

// The default arguments name the caller's file and line (the builtins, which both gcc and
// clang have, where std::source_location is not yet in every toolchain here).
[[noreturn]] inline void raiseError(int number, const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
  throw RaisedError{number, raiseSegment(file), static_cast<uint16_t>(line)};
}

// A raise site that has moved within its file keeps the address its report has always shown.
[[noreturn]] inline void raiseErrorAt(int number, unsigned offset,
                                      const char* file = __builtin_FILE()) {
  raiseError(number, file, offset);
}

}  // namespace orlimba
