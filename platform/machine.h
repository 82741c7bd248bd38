#pragma once
// Everything outside the viewer, as one bundle handed to runProgram.

#include "platform/display.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"
#include "platform/key_source.h"

namespace orlimba {

struct Machine {
  Display& display;
  KeySource& keys;
  DosFiles& files;
  DosSystem& system;
};

}  // namespace orlimba
