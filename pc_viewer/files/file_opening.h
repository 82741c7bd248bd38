#pragma once
// Opening and closing file 1 by the name the command tail gives.

#include "pc_viewer/runtime/text_pool.h"

namespace orlimba {

struct ViewerState;

void openTextFile(ViewerState& state, const Text& name);
void openBinaryFile(ViewerState& state, const Text& name);
void closeFile(ViewerState& state);

}  // namespace orlimba
