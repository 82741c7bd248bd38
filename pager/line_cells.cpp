#include "pager/line_cells.h"

#include <algorithm>
#include <cwchar>

#include "pager/utf8.h"
#include "platform/code_page_437.h"

namespace orlimba::pager {

namespace {

constexpr char ESC = 0x1B;
constexpr char BS = 0x08;
constexpr char TAB = 0x09;

// wcwidth in a UTF-8 locale of our own, whatever the process's locale is, for as long as
// this lives.
class Utf8Widths {
 public:
  Utf8Widths() {
    if (const locale_t utf8 = utf8Locale()) previous_ = uselocale(utf8);
  }
  ~Utf8Widths() {
    if (previous_) uselocale(previous_);
  }
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// What one step of reading a line gives.
struct Glyph {
  enum class Kind { Cell, Mark, Tab };
  Kind kind = Kind::Cell;
  char32_t ch = 0;
  int width = 1;
  Style style;
  size_t shownBegin = 0, shownEnd = 0;  // the bytes of the line that are its shown text
};

class LineReader {
 public:
  LineReader(std::string_view line, const CellLooks& looks)
      : line_(line), looks_(looks), style_(looks.base) {}

  bool next(Glyph& glyph) {
    if (pendingByte_ < pendingEnd_) {  // the bytes of an unprintable character, one by one
      glyph = byteGlyph(pendingByte_++);
      return true;
    }
    while (at_ < line_.size()) {
      const char c = line_[at_];
      if (c == ESC && readSgr()) continue;
      if (c == TAB) {
        glyph = {Glyph::Kind::Tab, U' ', 0, style_, at_, at_ + 1};
        ++at_;
        return true;
      }
      const Decoded d = decodeUtf8(line_, at_);
      if (d.length == 0 || isControl(d.ch)) {
        glyph = byteGlyph(at_);
        ++at_;
        return true;
      }
      const int width = widthOf(d.ch);
      if (width < 0) {  // valid, but not printable here (C1 among them): its bytes as glyphs
        pendingByte_ = at_;
        pendingEnd_ = at_ + d.length;
        at_ = pendingEnd_;
        glyph = byteGlyph(pendingByte_++);
        return true;
      }
      if (width == 0) {
        glyph = {Glyph::Kind::Mark, d.ch, 0, style_, at_, at_ + d.length};
        at_ += d.length;
        return true;
      }
      glyph = {Glyph::Kind::Cell, d.ch, width, style_, at_, at_ + d.length};
      at_ += d.length;
      overstrike(glyph);
      return true;
    }
    return false;
  }

  // The bytes from here on that are their own shown text, whatever they are: up to the
  // next ESC, or to the character before the next BS. For text without columns.
  size_t plainRun() const {
    if (pendingByte_ < pendingEnd_) return 0;
    const std::string_view rest = line_.substr(at_);
    size_t end = std::min(rest.find(ESC), rest.find(BS));
    if (end == std::string_view::npos) return rest.size();
    if (rest[end] == BS && end > 0) {  // that character may be overstruck
      const size_t bs = end--;
      while (end > 0 && bs - end < 4 && (static_cast<uint8_t>(rest[end]) & 0xC0) == 0x80) --end;
    }
    return end;
  }
  void skip(size_t bytes) { at_ += bytes; }
  size_t position() const { return at_; }

 private:
  static bool isControl(char32_t ch) { return ch < 0x20 || ch == 0x7F; }

  int widthOf(char32_t ch) const {
    if (ch < 0x7F) return 1;
    const int width = wcwidth(static_cast<wchar_t>(ch));
    if (!looks_.wideCells && width > 1) return 1;
    return width;
  }

  Glyph byteGlyph(size_t i) const {
    return {Glyph::Kind::Cell, cp437CodePoint(static_cast<uint8_t>(line_[i])), 1, style_, i, i + 1};
  }

  // c BS c and _ BS c (or c BS _), as often as they come: the last character, bold or
  // underlined. Any other BS stays, to show as its glyph.
  void overstrike(Glyph& glyph) {
    while (at_ + 1 < line_.size() && line_[at_] == BS) {
      const Decoded d = decodeUtf8(line_, at_ + 1);
      const int width = d.length == 0 || isControl(d.ch) ? -1 : widthOf(d.ch);
      if (width < 1) return;
      if (d.ch == glyph.ch) {
        glyph.style.bold = true;
      } else if (glyph.ch == U'_') {
        glyph.style.underline = true;
        glyph.ch = d.ch;
        glyph.width = width;
        glyph.shownBegin = at_ + 1;
        glyph.shownEnd = at_ + 1 + d.length;
      } else if (d.ch == U'_') {
        glyph.style.underline = true;
      } else {
        return;
      }
      at_ += 1 + d.length;
    }
  }

  // ESC [ params m at at_: the looks change, and true. Anything else is left to be shown.
  bool readSgr() {
    size_t end = at_ + 1;
    if (end >= line_.size() || line_[end] != '[') return false;
    ++end;
    while (end < line_.size() &&
           ((line_[end] >= '0' && line_[end] <= '9') || line_[end] == ';' || line_[end] == ':')) {
      ++end;
    }
    if (end >= line_.size() || line_[end] != 'm') return false;
    applySgr(line_.substr(at_ + 2, end - at_ - 2));
    at_ = end + 1;
    return true;
  }

  // The parameters, each with whether a ':' joins it to the one before.
  struct Parameter {
    int value;
    bool joined;
  };

  void applySgr(std::string_view text) {
    params_.clear();
    int value = 0;
    bool joined = false;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ';' || text[i] == ':') {
        params_.push_back({value, joined});
        if (i < text.size()) joined = text[i] == ':';
        value = 0;
      } else {
        value = std::min(value * 10 + (text[i] - '0'), 100000);
      }
    }
    for (size_t i = 0; i < params_.size();) i = applyOne(i);
  }

  // Applies the parameter at i (with what it takes after it); gives the index after them.
  size_t applyOne(size_t i) {
    const int p = params_[i].value;
    size_t group = i + 1;  // past the ':'-joined subparameters of this one
    while (group < params_.size() && params_[group].joined) ++group;
    if (p == 38 || p == 48) return extendedColour(i, group, p == 38);
    Style& s = style_;
    switch (p) {
      case 0:
        s = looks_.base;
        break;
      case 1:
        s.bold = true;
        break;
      case 4:
        s.underline = group == i + 1 || params_[i + 1].value != 0;
        break;
      case 21:
        s.underline = true;
        break;
      case 5:
      case 6:
        s.blink = true;
        break;
      case 7:
        s.reverse = true;
        break;
      case 22:
        s.bold = false;
        break;
      case 24:
        s.underline = false;
        break;
      case 25:
        s.blink = false;
        break;
      case 27:
        s.reverse = false;
        break;
      case 39:
        setColour(s.fg, looks_.base.fg);
        break;
      case 49:
        setColour(s.bg, looks_.base.bg);
        break;
      default:
        if (p >= 30 && p <= 37) setColour(s.fg, Colour::indexed(p - 30));
        if (p >= 40 && p <= 47) setColour(s.bg, Colour::indexed(p - 40));
        if (p >= 90 && p <= 97) setColour(s.fg, Colour::indexed(p - 90 + 8));
        if (p >= 100 && p <= 107) setColour(s.bg, Colour::indexed(p - 100 + 8));
        break;
    }
    return group;
  }

  // 38 or 48: ;5;n or ;2;r;g;b, or the same joined by ':' (38:2::r:g:b with its colour
  // space left empty).
  size_t extendedColour(size_t i, size_t group, bool foreground) {
    std::vector<int> args;
    size_t after = group;
    if (group > i + 1) {
      for (size_t k = i + 1; k < group; ++k) args.push_back(params_[k].value);
      if (args.size() == 5 && args[0] == 2) args.erase(args.begin() + 1);
    } else if (i + 1 < params_.size()) {
      const size_t wanted = params_[i + 1].value == 5 ? 2 : params_[i + 1].value == 2 ? 4 : 1;
      for (size_t k = i + 1; k < params_.size() && args.size() < wanted; ++k) {
        args.push_back(params_[k].value);
      }
      after = i + 1 + args.size();
    }
    Colour colour;
    if (args.size() == 2 && args[0] == 5 && args[1] <= 255) {
      colour = Colour::indexed(args[1]);
    } else if (args.size() == 4 && args[0] == 2 && args[1] <= 255 && args[2] <= 255 &&
               args[3] <= 255) {
      colour = Colour::rgb(args[1], args[2], args[3]);
    } else {
      return after;
    }
    setColour(foreground ? style_.fg : style_.bg, colour);
    return after;
  }

  void setColour(Colour& which, Colour colour) const {
    if (looks_.colours) which = colour;
  }

  std::string_view line_;
  const CellLooks& looks_;
  Style style_;
  size_t at_ = 0;
  size_t pendingByte_ = 0, pendingEnd_ = 0;
  std::vector<Parameter> params_;
};

constexpr size_t TAB_STOP = 8;

}  // namespace

LaidLine layLine(std::string_view line, size_t firstColumn, std::span<GridCell> cells,
                 const CellLooks& looks) {
  const Utf8Widths widths;
  const GridCell blank{U' ', {}, looks.base};
  std::fill(cells.begin(), cells.end(), blank);
  const size_t end = firstColumn + cells.size();
  const auto inWindow = [&](size_t column) { return column >= firstColumn && column < end; };
  LaidLine laid;
  LineReader reader(line, looks);
  Glyph g;
  size_t column = 0;
  size_t lastCell = static_cast<size_t>(-1);  // the column of the last character's cell
  while (reader.next(g)) {
    if (g.kind == Glyph::Kind::Mark) {
      if (lastCell == static_cast<size_t>(-1)) {  // a mark with nothing before it: on a blank
        g.kind = Glyph::Kind::Cell;
        g.width = 1;
        const char32_t mark = g.ch;
        g.ch = U' ';
        if (column >= end) {
          laid.goesOn = true;
          break;
        }
        if (inWindow(column)) cells[column - firstColumn] = {g.ch, {mark, 0}, g.style};
        lastCell = column++;
        continue;
      }
      if (inWindow(lastCell)) {
        auto& marks = cells[lastCell - firstColumn].marks;
        if (marks[0] == 0) {
          marks[0] = g.ch;
        } else if (marks[1] == 0) {
          marks[1] = g.ch;
        }
      }
      continue;
    }
    const size_t width =
        g.kind == Glyph::Kind::Tab ? TAB_STOP - column % TAB_STOP : static_cast<size_t>(g.width);
    if (column >= end) {
      laid.goesOn = true;
      break;
    }
    if (g.kind == Glyph::Kind::Tab) {
      for (size_t k = column; k < column + width; ++k) {
        if (inWindow(k)) cells[k - firstColumn] = {U' ', {}, g.style};
      }
    } else if (width == 1) {
      if (inWindow(column)) cells[column - firstColumn] = {g.ch, {}, g.style};
    } else if (inWindow(column) && inWindow(column + 1)) {
      cells[column - firstColumn] = {g.ch, {}, g.style};
      cells[column + 1 - firstColumn] = {0, {}, g.style};
    } else {  // cut by an edge: the half that is in is a blank
      if (inWindow(column)) cells[column - firstColumn] = {U' ', {}, g.style};
      if (inWindow(column + 1)) cells[column + 1 - firstColumn] = {U' ', {}, g.style};
      if (column + 1 >= end) laid.goesOn = true;
    }
    lastCell = column;
    column += width;
  }
  laid.columns = column;
  return laid;
}

void showText(std::string_view line, ShownText& out, bool withColumns, size_t maxBytes) {
  const Utf8Widths widths;
  out.text.clear();
  out.columns.clear();
  line = line.substr(0, std::min(maxBytes, line.size()));
  const CellLooks looks;
  LineReader reader(line, looks);
  Glyph g;
  size_t column = 0, lastCell = 0;
  size_t at = 0;
  while (true) {
    if (!withColumns) {
      const size_t run = reader.plainRun();
      out.text.append(line.substr(at, run));
      reader.skip(run);
      at += run;
    }
    if (!reader.next(g)) break;
    at = reader.position();
    out.text.append(line.substr(g.shownBegin, g.shownEnd - g.shownBegin));
    size_t width = 0;
    size_t cell = column;
    if (g.kind == Glyph::Kind::Tab) {
      width = TAB_STOP - column % TAB_STOP;
    } else if (g.kind == Glyph::Kind::Mark) {
      cell = lastCell;
    } else {
      width = static_cast<size_t>(g.width);
    }
    if (withColumns) out.columns.insert(out.columns.end(), g.shownEnd - g.shownBegin, cell);
    if (width > 0) lastCell = column;
    column += width;
  }
  if (withColumns) out.columns.push_back(column);
}

bool plainText(std::string_view bytes) {
  return bytes.find(ESC) == std::string_view::npos && bytes.find(BS) == std::string_view::npos;
}

}  // namespace orlimba::pager
