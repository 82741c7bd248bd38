#include "pc_viewer/load/text_reading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pc_viewer/runtime/raise.h"
#include "pc_viewer/state/viewer_state.h"

namespace orlimba {

namespace {

constexpr uint8_t TAB = 9;
constexpr uint8_t LINE_FEED = 10;
constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint8_t BLANK = 32;
constexpr uint8_t QUOTE = 34;
constexpr uint8_t COMMA = 44;

// The bytes a line's scan must look at one by one; the rest are taken as they stand.
constexpr auto LINE_STOPS = [] {
  std::array<bool, 256> stop{};
  stop[0] = stop[LINE_FEED] = stop[CARRIAGE_RETURN] = true;
  return stop;
}();

// The bytes one read adds, with the pool charged as the piece buffer and its joins would
// charge it. The piece buffer itself is not in the pool; the joined string is.
class PieceCollector {
 public:
  explicit PieceCollector(TextPool& pool) : pool_(pool) {}

  void add(uint8_t byte) { add(std::string_view(reinterpret_cast<const char*>(&byte), 1)); }

  void add(std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t room = READ_PIECE_LENGTH - collected_.size() % READ_PIECE_LENGTH;
      const size_t n = std::min(room, bytes.size());
      collected_.append(bytes.data(), n);
      bytes.remove_prefix(n);
      if (n == room) {
        // The full buffer joins the string so far: the new string is made while the old
        // one still lives, and the old one goes once it is made.
        joined_ = PoolCharge(pool_, stringCost(collected_.size()));
      }
    }
  }

  const std::string& collected() const { return collected_; }

  // The result string: value is what the read returns, made from the collected bytes.
  Text finish(std::string value) { return finish(collected_.size(), std::move(value)); }

  // The result string made of every collected byte, as they stand.
  Text finishWhole() {
    const size_t collected = collected_.size();
    return finish(collected, std::move(collected_));
  }

 private:
  Text finish(size_t collected, std::string value) {
    if (collected >= READ_PIECE_LENGTH) {
      // The rest of the buffer and a zero byte are joined on; the value is copied out of that.
      joined_ = PoolCharge(pool_, stringCost(collected + 1));
    }
    Text result(pool_, std::move(value));
    joined_.release();
    return result;
  }

  TextPool& pool_;
  std::string collected_;
  PoolCharge joined_;
};

// The value of a field from its raw text: leading blanks, tabs and line feeds dropped; a
// quote then starts the value, which runs to the next quote or the end; otherwise trailing
// blanks are dropped (trailing tabs stay).
std::string fieldValue(const std::string& raw) {
  size_t start = 0;
  while (start < raw.size() &&
         (raw[start] == BLANK || raw[start] == TAB || raw[start] == LINE_FEED))
    ++start;
  if (start < raw.size() && raw[start] == QUOTE) {
    const size_t from = start + 1;
    const size_t close = raw.find(static_cast<char>(QUOTE), from);
    return raw.substr(from, close == std::string::npos ? std::string::npos : close - from);
  }
  size_t end = raw.size();
  while (end > start && raw[end - 1] == BLANK) --end;
  return raw.substr(start, end - start);
}

// How many bytes from the start are plain: neither a line's end nor a zero byte.
size_t plainLength(std::string_view bytes) {
  size_t n = 0;
  while (n < bytes.size() && !LINE_STOPS[static_cast<uint8_t>(bytes[n])]) ++n;
  return n;
}

// How a field's scan stopped: at a comma or the end of the text, at a carriage return, at
// the quote that closes a quoted field.
enum class FieldEnd { Done, CarriageReturn, ClosingQuote };

// The field's first byte after its leading blanks. Raises 62 when only blanks, or nothing,
// are left.
uint8_t firstFieldByte(FileOne& file) {
  std::optional<uint8_t> byte = file.takeByte();
  if (!byte) raiseErrorAt(62, 0x79);
  while (*byte == BLANK) {
    byte = file.takeByte();
    if (!byte) raiseErrorAt(62, 0x7C);
  }
  return *byte;
}

// The field's bytes from `byte` on into raw, up to what ends it; zero bytes dropped.
FieldEnd scanField(FileOne& file, PieceCollector& raw, std::optional<uint8_t> byte, bool quoted) {
  while (byte) {
    const uint8_t b = *byte;
    if (quoted) {
      if (b == QUOTE) return FieldEnd::ClosingQuote;
    } else if (b == COMMA) {
      return FieldEnd::Done;
    } else if (b == CARRIAGE_RETURN) {
      return FieldEnd::CarriageReturn;
    } else if (b == LINE_FEED) {
      // Line feeds are not part of an unquoted field, and one carriage return right after
      // them does not end it; the scan goes on with the byte after them.
      do byte = file.takeByte();
      while (byte == LINE_FEED);
      if (byte == CARRIAGE_RETURN) byte = file.takeByte();
      continue;
    }
    if (b != 0)
      raw.add(b);
    else
      file.skipZeros();  // dropped, the whole run at once
    byte = file.takeByte();
  }
  return FieldEnd::Done;
}

// What follows the field and belongs to its end: after a closing quote the blanks up to a
// comma or a carriage return; after a carriage return a line feed.
void takeFieldEnd(FileOne& file, FieldEnd end) {
  std::optional<uint8_t> byte;
  if (end == FieldEnd::ClosingQuote) {
    do byte = file.takeByte();
    while (byte == BLANK);
    if (byte == CARRIAGE_RETURN)
      end = FieldEnd::CarriageReturn;
    else if (byte && *byte != COMMA)
      file.putBack();
  }
  if (end == FieldEnd::CarriageReturn) {
    byte = file.takeByte();
    if (byte && *byte != LINE_FEED) file.putBack();
  }
}

}  // namespace

bool atEndOfFile(FileOne& file) {
  if (file.endFlag()) return true;
  if (!file.takeByte()) return true;
  file.putBack();
  return false;
}

Text readField(FileOne& file, TextPool& pool) {
  PieceCollector raw(pool);
  const uint8_t first = firstFieldByte(file);
  const bool quoted = first == QUOTE;
  std::optional<uint8_t> byte = first;
  if (quoted) {
    raw.add(QUOTE);
    byte = file.takeByte();
  }
  takeFieldEnd(file, scanField(file, raw, byte, quoted));
  return raw.finish(fieldValue(raw.collected()));
}

Text readLine(FileOne& file, TextPool& pool, TextMode mode) {
  const bool lineFeedEnds = mode.lineFeedEndsLine;
  // Most lines lie whole in the buffer, plain bytes and then CR LF (or LF, where that ends a
  // line), and are taken at once.
  const std::string_view ahead = file.bufferedText();
  const size_t plain = plainLength(ahead);
  if (plain < READ_PIECE_LENGTH && plain < ahead.size()) {
    const std::string_view end = ahead.substr(plain, 2);
    const size_t endLength = end == "\r\n" ? 2 : (lineFeedEnds && end[0] == LINE_FEED ? 1 : 0);
    if (endLength > 0) {
      Text text(pool, ahead.substr(0, plain));
      file.skip(plain + endLength);
      return text;
    }
  }

  PieceCollector line(pool);

  std::optional<uint8_t> byte = file.takeByte();
  if (!byte) raiseErrorAt(62, 0xC6);
  while (byte) {
    const uint8_t b = *byte;
    if (b == CARRIAGE_RETURN) {
      byte = file.takeByte();
      if (byte && *byte != LINE_FEED) file.putBack();
      break;
    }
    if (b == LINE_FEED && lineFeedEnds) break;
    if (b == LINE_FEED) {
      // A line feed does not end a line: it stays, with the line feeds after it and one
      // carriage return right after them.
      do {
        line.add(LINE_FEED);
        byte = file.takeByte();
      } while (byte == LINE_FEED);
      if (byte == CARRIAGE_RETURN) {
        line.add(CARRIAGE_RETURN);
        byte = file.takeByte();
      }
      continue;
    }
    if (b != 0)
      line.add(b);
    else
      file.skipZeros();  // dropped, the whole run at once
    const std::string_view rest = file.bufferedText();
    const size_t run = plainLength(rest);
    line.add(rest.substr(0, run));
    file.skip(run);
    byte = file.takeByte();
  }

  return line.finishWhole();
}

}  // namespace orlimba
