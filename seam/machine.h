#pragma once
// Everything outside the viewer, as one bundle handed to runProgram.

#include "seam/display.h"
#include "seam/dos_files.h"
#include "seam/dos_system.h"
#include "seam/key_source.h"

namespace orlimba {

struct Machine {
  Display& display;
  KeySource& keys;
  DosFiles& files;
  DosSystem& system;
};

}  // namespace orlimba
