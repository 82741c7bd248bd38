#include "linux_viewer/line_cells.h"

#include <algorithm>

#include "linux_viewer/readable_colours.h"
#include "shared/text/cell_widths.h"
#include "shared/text/clusters.h"
#include "shared/text/code_page_437.h"
#include "shared/text/controls.h"
#include "shared/text/utf8.h"

namespace orlimba::pager {

namespace {

using text::BS;
using text::Decoded;
using text::decodeUtf8;
using text::ESC;
using text::TAB;

// What one step of reading a line gives.
struct Glyph {
  enum class Kind { Cell, Mark, Tab };
  Kind kind = Kind::Cell;
  char32_t ch = 0;
  int width = 1;
  Style style;
  size_t shownBegin = 0, shownEnd = 0;  // the bytes of the line that are its shown text
  Marks cluster;  // where the terminal joins grapheme clusters: the rest of the cell's
};

class LineReader {
 public:
  LineReader(std::string_view line, const CellLooks& looks)
      : line_(line), looks_(looks), style_(looks.base), shown_(readable(looks.base)) {}

  bool next(Glyph& glyph) {
    if (pendingByte_ < pendingEnd_) {  // the bytes of an unprintable character, one by one
      glyph = byteGlyph(pendingByte_++);
      return true;
    }
    while (at_ < line_.size()) {
      const char c = line_[at_];
      if (c == ESC && readSgrOrErase()) continue;
      if (c == TAB) {
        glyph = {Glyph::Kind::Tab, U' ', 0, shown_, at_, at_ + 1, {}};
        ++at_;
        return true;
      }
      if (c >= ' ' && c < 0x7f) {  // printable ASCII, most of any text: one cell, as it is
        glyph = {Glyph::Kind::Cell, static_cast<char32_t>(c), 1, shown_, at_, at_ + 1, {}};
        ++at_;
        if (looks_.clusters) joinCluster(glyph);
        overstrike(glyph);
        return true;
      }
      const Decoded d = decodeUtf8(line_, at_);
      if (d.length == 0 || text::isC0Control(d.ch)) {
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
        glyph = {Glyph::Kind::Mark, d.ch, 0, shown_, at_, at_ + d.length, {}};
        at_ += d.length;
        return true;
      }
      glyph = {Glyph::Kind::Cell, d.ch, width, shown_, at_, at_ + d.length, {}};
      at_ += d.length;
      if (looks_.clusters) joinCluster(glyph);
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
      if (looks_.clusters) return clusterStartBefore(rest, end);
      const size_t bs = end--;
      while (end > 0 && bs - end < 4 && (static_cast<uint8_t>(rest[end]) & 0xC0) == 0x80) --end;
    }
    return end;
  }

  // A place at or before the start of the cluster that ends at end: where two ASCII bytes
  // meet, for a cluster holds one ASCII character at most, its first.
  static size_t clusterStartBefore(std::string_view bytes, size_t end) {
    const auto ascii = [&](size_t i) { return static_cast<uint8_t>(bytes[i]) < 0x80; };
    size_t k = end - 1;
    while (k > 0 && !(ascii(k - 1) && ascii(k))) --k;
    return k;
  }
  void skip(size_t bytes) { at_ += bytes; }
  size_t position() const { return at_; }

 private:
  int widthOf(char32_t ch) const {
    return looks_.clusters ? text::clusterCellsOf(ch) : text::cellsOf(ch, looks_.wideCells);
  }

  // The characters after glyph's that join it into one grapheme cluster, in its cell: the
  // cluster takes the columns such a terminal draws it in.
  void joinCluster(Glyph& glyph) {
    text::Cluster cluster(glyph.ch);
    while (at_ < line_.size()) {
      const Decoded d = decodeUtf8(line_, at_);
      if (d.length == 0 || !cluster.joins(d.ch)) break;
      glyph.cluster.push(d.ch);  // past Marks::CAPACITY, dropped
      at_ += d.length;
    }
    glyph.width = cluster.cells();
    glyph.shownEnd = at_;
  }

  Glyph byteGlyph(size_t i) const {
    return {
        Glyph::Kind::Cell, cp437CodePoint(static_cast<uint8_t>(line_[i])), 1, shown_, i, i + 1, {}};
  }

  // c BS c and _ BS c (or c BS _), as often as they come: the last character, bold or
  // underlined. Any other BS stays, to show as its glyph.
  void overstrike(Glyph& glyph) {
    while (at_ + 1 < line_.size() && line_[at_] == BS) {
      const Decoded d = decodeUtf8(line_, at_ + 1);
      const int width = d.length == 0 || text::isC0Control(d.ch) ? -1 : widthOf(d.ch);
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

  // ESC [ params m at at_: the looks change, and true. ESC [ K or ESC [ 0 K, which grep's
  // colours put after every match, takes no cell either and is not acted on: on a row that
  // is painted whole it would clear nothing. Anything else is left to be shown.
  bool readSgrOrErase() {
    size_t end = at_ + 1;
    if (end >= line_.size() || line_[end] != '[') return false;
    ++end;
    while (end < line_.size() &&
           ((line_[end] >= '0' && line_[end] <= '9') || line_[end] == ';' || line_[end] == ':')) {
      ++end;
    }
    if (end >= line_.size()) return false;
    const std::string_view params = line_.substr(at_ + 2, end - at_ - 2);
    if (line_[end] == 'm') {
      applySgr(params);
    } else if (line_[end] != 'K' || !(params.empty() || params == "0")) {
      return false;
    }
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
    shown_ = readable(style_);
  }

  // Applies the parameter at i (with what it takes after it); gives the index after them.
  size_t applyOne(size_t i) {
    const int p = params_[i].value;
    size_t group = i + 1;  // past the ':'-joined subparameters of this one
    while (group < params_.size() && params_[group].joined) ++group;
    if (p == 38 || p == 48) return extendedColour(i, group, p == 38);
    // 4:0 ends the underline; 4 with any other style of underline begins it.
    const bool underlineOff = p == 4 && group > i + 1 && params_[i + 1].value == 0;
    if (!applyAttribute(p, underlineOff)) applyColour(p);
    return group;
  }

  // Bold, underline, blink, reverse and their ends, or all reset; false for any other p.
  bool applyAttribute(int p, bool underlineOff) {
    Style& s = style_;
    switch (p) {
      case 0:
        s = looks_.base;
        return true;
      case 1:
        s.bold = true;
        return true;
      case 4:
        s.underline = !underlineOff;
        return true;
      case 21:
        s.underline = true;
        return true;
      case 5:
      case 6:
        s.blink = true;
        return true;
      case 7:
        s.reverse = true;
        return true;
      case 22:
        s.bold = false;
        return true;
      case 24:
        s.underline = false;
        return true;
      case 25:
        s.blink = false;
        return true;
      case 27:
        s.reverse = false;
        return true;
      default:
        return false;
    }
  }

  // The sixteen colours and the defaults; unknown numbers are ignored.
  void applyColour(int p) {
    if (p == 39) setColour(style_.fg, looks_.base.fg);
    if (p == 49) setColour(style_.bg, looks_.base.bg);
    if (p >= 30 && p <= 37) setColour(style_.fg, Colour::indexed(p - 30));
    if (p >= 40 && p <= 47) setColour(style_.bg, Colour::indexed(p - 40));
    if (p >= 90 && p <= 97) setColour(style_.fg, Colour::indexed(p - 90 + 8));
    if (p >= 100 && p <= 107) setColour(style_.bg, Colour::indexed(p - 100 + 8));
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
  Style style_;  // as the text asks
  Style shown_;  // as it is shown: its colours readable
  size_t at_ = 0;
  size_t pendingByte_ = 0, pendingEnd_ = 0;
  std::vector<Parameter> params_;
};

// Where a line's glyphs go: the window's cells, from the column the window starts at.
class LineLayout {
 public:
  LineLayout(std::span<GridCell> cells, size_t firstColumn, size_t tabWidth)
      : cells_(cells),
        first_(firstColumn),
        end_(firstColumn + cells.size()),
        tabWidth_(std::max<size_t>(tabWidth, 1)) {}

  // Each false once the glyph falls past the window: the line goes on.
  bool mark(const Glyph& g) {
    if (lastCell_ == NONE) {  // a mark with nothing before it: on a blank
      if (column_ >= end_) return goOn();
      if (inWindow(column_)) at(column_) = {U' ', {g.ch}, g.style};
      lastCell_ = column_++;
      return true;
    }
    if (inWindow(lastCell_)) {
      at(lastCell_).marks.push(g.ch);  // past Marks::CAPACITY, dropped
    }
    return true;
  }

  bool place(const Glyph& g) {
    const bool tab = g.kind == Glyph::Kind::Tab;
    const size_t width = tab ? tabWidth_ - column_ % tabWidth_ : static_cast<size_t>(g.width);
    if (column_ >= end_) return goOn();
    if (tab) {
      for (size_t k = column_; k < column_ + width; ++k) {
        if (inWindow(k)) at(k) = {U' ', {}, g.style};
      }
    } else if (width == 1) {
      if (inWindow(column_)) at(column_) = {g.ch, g.cluster, g.style};
    } else if (inWindow(column_) && inWindow(column_ + 1)) {
      at(column_) = {g.ch, g.cluster, g.style};
      at(column_ + 1) = {0, {}, g.style};
    } else {  // cut by an edge: the half that is in is a blank
      if (inWindow(column_)) at(column_) = {U' ', {}, g.style};
      if (inWindow(column_ + 1)) at(column_ + 1) = {U' ', {}, g.style};
      if (column_ + 1 >= end_) goesOn_ = true;
    }
    lastCell_ = column_;
    column_ += width;
    return true;
  }

  LaidLine laid() const { return {goesOn_, column_}; }

 private:
  static constexpr size_t NONE = static_cast<size_t>(-1);

  bool inWindow(size_t column) const { return column >= first_ && column < end_; }
  GridCell& at(size_t column) { return cells_[column - first_]; }
  bool goOn() {
    goesOn_ = true;
    return false;
  }

  std::span<GridCell> cells_;
  size_t first_, end_;
  size_t tabWidth_;
  size_t column_ = 0;
  size_t lastCell_ = NONE;  // the column of the last character's cell
  bool goesOn_ = false;
};

}  // namespace

LaidLine layLine(std::string_view line, size_t firstColumn, std::span<GridCell> cells,
                 const CellLooks& looks) {
  std::fill(cells.begin(), cells.end(), GridCell{U' ', {}, looks.base});
  LineReader reader(line, looks);
  LineLayout layout(cells, firstColumn, looks.tabWidth);
  Glyph g;
  while (reader.next(g)) {
    if (!(g.kind == Glyph::Kind::Mark ? layout.mark(g) : layout.place(g))) break;
  }
  return layout.laid();
}

void showText(std::string_view line, ShownText& out, bool withColumns, size_t maxBytes,
              const CellLooks& looks) {
  const size_t tabWidth = std::max<size_t>(looks.tabWidth, 1);
  out.text.clear();
  out.columns.clear();
  line = line.substr(0, std::min(maxBytes, line.size()));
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
      width = tabWidth - column % tabWidth;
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
