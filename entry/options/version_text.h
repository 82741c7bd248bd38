#pragma once
// The --version block both programs print, in GNU's layout: the name and version, then the
// copyright, the licence and the warranty. Header-only, and it touches nothing.

#include <string>
#include <string_view>

namespace orlimba::host {

inline std::string versionText(std::string_view program, std::string_view version) {
  std::string text(program);
  text += " (Orlimbascope) ";
  text += version;
  text +=
      "\nCopyright (C) 2026 The Orlimbascope authors.\n"
      "License Expat (MIT): <https://spdx.org/licenses/MIT.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

}  // namespace orlimba::host
