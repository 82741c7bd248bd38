#include "entry/linux/one_screen.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "linux_viewer/line_cells.h"
#include "shared/text/code_page_437.h"
#include "shared/text/utf8.h"

namespace orlimba::host {

namespace {

constexpr size_t READ_BUDGET = 1 << 20;
// Wrapped, a line of more bytes than this a cell of the window fits in no window: the look
// for its end stops there.
constexpr size_t BYTES_A_CELL = 16;

// The rows one line takes, up to limit + 1, laid in cells (room for the window's cells).
int rowsOf(std::string_view line, int columns, int limit, bool chop, std::vector<GridCell>& cells) {
  if (chop) return 1;
  const pager::LaidLine laid = pager::layLine(line, 0, cells, pager::CellLooks{});
  if (laid.goesOn) return limit + 1;
  const auto width = static_cast<int>(laid.columns);
  return std::max(1, (width + columns - 1) / columns);
}

void appendGlyph(unsigned char byte, bool utf8, std::string& out) {
  if (utf8) {
    text::appendUtf8(out, CP437_UNICODE[byte]);
  } else {
    out += '?';
  }
}

// The length of the SGR sequence or the erase to the line's end at i (ESC [ ... m, ESC [ K,
// ESC [ 0 K), or 0 when none starts there.
size_t sequenceAt(std::string_view text, size_t i, bool& isSgr) {
  if (text.substr(i, 2) != "\x1b[") return 0;
  size_t end = i + 2;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                               text[end] == ';' || text[end] == ':'))
    ++end;
  if (end == text.size()) return 0;
  isSgr = text[end] == 'm';
  const std::string_view parameters = text.substr(i + 2, end - i - 2);
  if (isSgr || (text[end] == 'K' && (parameters.empty() || parameters == "0"))) return end + 1 - i;
  return 0;
}

}  // namespace

bool fitsOneScreen(std::string_view text, int rows, int columns, bool chop) {
  const int limit = rows - 1;
  if (limit < 1 || columns < 1) return false;
  const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(limit);
  std::vector<GridCell> room(chop ? 0 : cells);
  int used = 0;
  size_t start = 0;
  while (start < text.size()) {
    // Wrapped, no further than a line that could fit, and its line end.
    const std::string_view rest =
        chop ? text.substr(start) : text.substr(start, BYTES_A_CELL * cells + 2);
    const size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos && rest.size() < text.size() - start) return false;
    used += rowsOf(rest.substr(0, end), columns, limit, chop, room);
    if (used > limit) return false;
    if (end == std::string_view::npos) break;
    start += end + (rest.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return true;
}

bool readWhileItFits(InputSource& source, int rows, int columns, bool chop) {
  // Counted as the bytes come, each once: the line feeds, and where the last line began.
  size_t seen = 0, lineFeeds = 0, lastLine = 0;
  const size_t longest = BYTES_A_CELL * static_cast<size_t>(std::max(columns, 1)) *
                         static_cast<size_t>(std::max(rows - 1, 1));
  for (;;) {
    const std::string_view bytes = source.bytes();
    if (bytes.size() < seen) seen = lineFeeds = lastLine = 0;  // cut short: counted again
    for (size_t at = bytes.find('\n', seen); at != std::string_view::npos;
         at = bytes.find('\n', at + 1)) {
      ++lineFeeds;
      lastLine = at + 1;
    }
    seen = bytes.size();
    if (lineFeeds >= static_cast<size_t>(std::max(rows, 0))) return false;
    if (!chop && bytes.size() - lastLine > longest) return false;
    switch (source.take(READ_BUDGET)) {
      case TextSource::Take::End:
        return fitsOneScreen(source.bytes(), rows, columns, chop);
      case TextSource::Take::Failed:
        return false;
      case TextSource::Take::Nothing:
        if (source.fd() >= 0) {
          pollfd p{source.fd(), POLLIN, 0};
          ::poll(&p, 1, -1);
        }
        break;
      case TextSource::Take::More:
        break;
    }
  }
}

std::string asItStands(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  // Where the last character of the line begins, for an overstrike to take it back.
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    bool isSgr = false;
    const text::Decoded d = text::decodeUtf8(text, i);
    if (const size_t length = sequenceAt(text, i, isSgr)) {
      if (isSgr) out.append(text.substr(i, length));
      last = std::string::npos;
      i += length;
      continue;
    }
    if (byte == '\n' || byte == '\r') {
      out += '\n';
      last = std::string::npos;
      i += text.substr(i, 2) == "\r\n" ? 2 : 1;
      continue;
    }
    if (byte == '\b' && last != std::string::npos) {
      out.resize(last);
      last = std::string::npos;
      ++i;
      continue;
    }
    last = out.size();
    if (byte == '\t' || (byte >= 0x20 && byte < 0x7f)) {
      out += static_cast<char>(byte);
      ++i;
    } else if (byte >= 0x80 && d.length > 0 && d.ch >= 0xA0) {
      out.append(utf8 ? text.substr(i, d.length) : std::string_view("?"));
      i += d.length;
    } else {
      appendGlyph(byte, utf8, out);
      ++i;
    }
  }
  return out;
}

}  // namespace orlimba::host
