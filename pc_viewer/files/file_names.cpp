#include "pc_viewer/files/file_names.h"

#include <array>
#include <optional>

#include "pc_viewer/runtime/raise.h"

namespace orlimba {

namespace {

constexpr size_t BASE_NAME_LENGTH = 8;
constexpr size_t EXTENSION_LENGTH = 3;

// Devices the system names but does not support: four letters and a colon.
constexpr std::array<std::string_view, 9> DEVICE_NAMES{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                       "LPT1", "LPT2", "LPT3", "PIPE"};

char capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool forbiddenInName(char c) {
  if (static_cast<unsigned char>(c) < 32) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
    case '*':
    case '?':
      return true;
    default:
      return false;
  }
}

bool isDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string head;
  for (char c : name.substr(0, 4)) head += capital(c);
  for (std::string_view device : DEVICE_NAMES) {
    if (head == device) return true;
  }
  return false;
}

// The full path as it grows, one component at a time, shaped to 8.3.
class PathBuilder {
 public:
  void append(char c) {
    if (path_.size() >= MAX_FULL_PATH_LENGTH) raiseError(64);
    path_ += c;
  }
  void append(std::string_view text) {
    for (char c : text) append(c);
  }
  bool endsWithSeparator() const { return !path_.empty() && isSeparator(path_.back()); }

  // A character of the name, not a separator; already a capital.
  void addToComponent(char c) {
    if (forbiddenInName(c)) raiseError(64);
    if (c == '.') {
      addDot();
      return;
    }
    if (dots_ > 0) raiseError(64);  // a name that begins with a dot
    if (!inExtension_) {
      if (baseLength_ < BASE_NAME_LENGTH) {
        append(c);
        ++baseLength_;
        return;
      }
      // A ninth character starts the extension.
      append('.');
      inExtension_ = true;
    }
    if (extensionLength_ < EXTENSION_LENGTH) {
      append(c);
      ++extensionLength_;
    }
  }

  // A separator, or the end of the name, ends the component; "." and ".." are taken out.
  void endComponent(std::optional<char> separator) {
    const int dots = dots_;
    startComponent();
    if (dots == 2) removeLastComponent();
    if (dots == 0 && separator) append(*separator);
  }

  std::string take() { return std::move(path_); }

 private:
  void addDot() {
    const bool componentEmpty = baseLength_ == 0 && !inExtension_;
    if (componentEmpty && dots_ < 2) {
      ++dots_;  // "." or ".." so far
      return;
    }
    if (dots_ > 0 || inExtension_) raiseError(64);  // "...", or a second dot
    append('.');
    inExtension_ = true;
  }

  void startComponent() {
    dots_ = 0;
    baseLength_ = 0;
    extensionLength_ = 0;
    inExtension_ = false;
  }

  // The path ends with the separator behind the component to remove; the root's separator
  // stands right after the drive and its colon, which may themselves be any characters.
  void removeLastComponent() {
    constexpr size_t ROOT = 2;
    if (path_.size() <= ROOT + 1) raiseError(64);  // above the root
    const size_t before = path_.find_last_of("\\/", path_.size() - 2);
    if (before == std::string::npos || before < ROOT) raiseError(64);
    path_.resize(before + 1);
  }

  std::string path_;
  int dots_ = 0;
  size_t baseLength_ = 0;
  size_t extensionLength_ = 0;
  bool inExtension_ = false;
};

}  // namespace

std::string resolveFileName(DosFiles& dos, std::string_view name) {
  if (name.empty()) raiseError(52);
  if (isDeviceName(name)) raiseError(68);

  PathBuilder path;
  size_t next = 0;
  char drive = dos.currentDrive();
  if (name.size() >= 2 && name[1] == ':') {
    drive = capital(name[0]);
    next = 2;
  }
  path.append(drive);
  path.append(':');

  if (next == name.size() || !isSeparator(name[next])) {
    const std::optional<std::string> directory = dos.currentDirectory(drive);
    if (!directory) raiseError(68);
    path.append('\\');
    path.append(*directory);
    if (!path.endsWithSeparator()) path.append('\\');
  }

  for (; next < name.size(); ++next) {
    const char c = capital(name[next]);
    if (isSeparator(c)) {
      path.endComponent(c);
    } else {
      path.addToComponent(c);
    }
  }
  path.endComponent(std::nullopt);
  return path.take();
}

}  // namespace orlimba
