/*
 * Finds an error's words by a linear search of a constant table; the view returned points at a
 * string literal, so it stays valid for the whole run.
 */
#include "pc_viewer/errors/error_messages.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orlimba {

namespace {
// Row 255 must stay last, because the lookup falls back on the last row without searching for 255.
// The array size must grow with the rows: a size too large would leave an empty row at the end.
constexpr std::array<std::pair<int, std::string_view>, 25> ERROR_MESSAGES{{
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {255, "Unprintable error"},
}};
}  // namespace

std::string_view errorMessage(int number) {
  auto row = std::find_if(ERROR_MESSAGES.begin(), ERROR_MESSAGES.end(),
                          [number](const auto& entry) { return entry.first == number; });
  // Number 6, for example, has no row and gives "Unprintable error".
  if (row == ERROR_MESSAGES.end()) return ERROR_MESSAGES.back().second;
  return row->second;
}

}  // namespace orlimba
