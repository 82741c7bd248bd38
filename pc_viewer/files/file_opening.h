#pragma once
// Opening and closing file 1 by the name the command tail gives.

#include "pc_viewer/runtime/text_pool.h"

namespace orlimba {

class FileOne;
struct NamedFile;

void openTextFile(NamedFile& named, const Text& name);
void openBinaryFile(NamedFile& named, const Text& name);
void closeFile(FileOne& file1);

}  // namespace orlimba
