#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <cstdint>

#include "host/terminal/cp437.h"
#include "shared/text/controls.h"
#include "shared/text/utf8.h"

namespace orlimba::host {
namespace {

using text::ESC;
// A sequence longer than this is noise: it is dropped, up to its end, rather than held.
constexpr size_t MAX_SEQUENCE = 32;
// Keys decoded but not yet taken; beyond this, typed keys are lost as on a full PC buffer.
constexpr size_t MAX_READY = 4096;
// Modes whose reports are kept; the reports of any more are dropped.
constexpr size_t MAX_REPORTS = 16;

constexpr int SHIFT = 1, ALT = 2, CTRL = 4, META = 8;

NamedKey functionKey(int n) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 1);
}

// The PC key string of a terminal key with its shift keys.
std::optional<std::string> pcKey(NamedKey key, int mods) {
  const ShiftKey shift = (mods & (ALT | META)) ? ShiftKey::Alt
                         : (mods & CTRL)       ? ShiftKey::Ctrl
                         : (mods & SHIFT)      ? ShiftKey::Shift
                                               : ShiftKey::None;
  std::string pc = keyString(key, shift);
  if (pc.empty()) return std::nullopt;
  return pc;
}

// Alt with a typed character, where the PC has a code for it.
std::optional<std::string> altKey(char c) {
  const uint8_t code = altScanCode(c);
  if (code == 0) return std::nullopt;
  return extendedKey(code);
}

// The parameters of a sequence: numbers split by ';', each without its ':' parts.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out{0};
  bool inSub = false;
  for (char c : params) {
    if (c == ';') {
      out.push_back(0);
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (c >= '0' && c <= '9' && !inSub && out.back() < 10000) {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

// xterm's modifier parameter: 1 plus the bits of Shift, Alt, Ctrl and Meta.
int modifiers(const std::vector<int>& n, size_t at) {
  if (at >= n.size() || n[at] < 1) return 0;
  return (n[at] - 1) & (SHIFT | ALT | CTRL | META);
}

std::optional<NamedKey> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return NamedKey::Home;
    case 2:
      return NamedKey::Insert;
    case 3:
      return NamedKey::Delete;
    case 4:
    case 8:
      return NamedKey::End;
    case 5:
      return NamedKey::PgUp;
    case 6:
      return NamedKey::PgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return functionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return functionKey(n - 11);
    case 23:
    case 24:
      return functionKey(n - 12);
    default:
      return std::nullopt;
  }
}

std::optional<NamedKey> letterKey(char c) {
  switch (c) {
    case 'A':
      return NamedKey::Up;
    case 'B':
      return NamedKey::Down;
    case 'C':
      return NamedKey::Right;
    case 'D':
      return NamedKey::Left;
    case 'H':
      return NamedKey::Home;
    case 'F':
      return NamedKey::End;
    case 'E':
      return NamedKey::Begin;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(c - 'P' + 1);
    default:
      return std::nullopt;
  }
}

std::optional<NamedKey> rxvtCursor(char c) {
  if (c >= 'a' && c <= 'd') return letterKey(static_cast<char>(c - 'a' + 'A'));
  return std::nullopt;
}

uint8_t byteAt(std::string_view b, size_t i) { return static_cast<uint8_t>(b[i]); }
bool isParam(uint8_t b) { return b >= 0x30 && b <= 0x3f; }
bool isIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2f; }
bool isFinal(uint8_t b) { return b >= 0x40 && b <= 0x7e; }

// What the bytes at the front of the buffer make.
struct Token {
  enum Kind {
    Incomplete,  // more bytes may follow that change the meaning
    Nothing,     // consumed, no key
    Text,        // one ready key string
    Event,       // a terminal key with shift keys
    LoneEsc,     // the Esc key itself
    Overflow,    // too long a sequence: dropped, and the rest of it with it
    Report,      // the terminal's answer about a mode: no key
    Attributes,  // the terminal's primary device attributes (DA1): no key
  } kind = Nothing;
  size_t used = 0;
  std::string text;
  NamedKey key = NamedKey::Up;
  int mods = 0;
  bool prefixed = false;  // Alt came from an Esc in front
  ModeReport report;
};

Token make(Token::Kind kind, size_t used) {
  Token t;
  t.kind = kind;
  t.used = used;
  return t;
}
Token text(std::string s, size_t used) {
  Token t = make(Token::Text, used);
  t.text = std::move(s);
  return t;
}
Token event(std::optional<NamedKey> key, int mods, size_t used) {
  if (!key) return make(Token::Nothing, used);
  Token t = make(Token::Event, used);
  t.key = *key;
  t.mods = mods;
  return t;
}

// The key of a CSI sequence of `used` bytes, by its final byte and its numbers.
Token csiKey(uint8_t f, const std::vector<int>& n, size_t used) {
  switch (f) {
    case '~':
      return event(tildeKey(n[0]), modifiers(n, 1), used);
    case '^':  // rxvt: Ctrl, Shift, and both, with the "~" keys
      return event(tildeKey(n[0]), CTRL, used);
    case '$':
      return event(tildeKey(n[0]), SHIFT, used);
    case '@':
      return event(tildeKey(n[0]), CTRL | SHIFT, used);
    case 'Z':
      return event(NamedKey::BackTab, modifiers(n, 1) | SHIFT, used);
    default:
      if (auto k = letterKey(static_cast<char>(f))) return event(k, modifiers(n, 1), used);
      if (auto k = rxvtCursor(static_cast<char>(f))) return event(k, SHIFT, used);
      return make(Token::Nothing, used);
  }
}

// CSI: Esc [ parameters intermediates final.
Token parseCsi(std::string_view b, bool final, bool wheel) {
  // The linux console's F1 to F5: Esc [ [ A to E.
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() == 3) return make(final ? Token::Nothing : Token::Incomplete, 3);
    if (b[3] >= 'A' && b[3] <= 'E') return event(functionKey(b[3] - 'A' + 1), 0, 4);
    return make(Token::Nothing, isFinal(byteAt(b, 3)) ? 4 : 3);
  }
  size_t i = 2;
  while (i < b.size() && isParam(byteAt(b, i))) ++i;
  const size_t paramsEnd = i;
  // rxvt ends its shifted keys with "$", elsewhere an intermediate byte.
  const bool rxvtShift = i > 2 && i < b.size() && b[i] == '$' && b[2] <= ';';
  if (!rxvtShift)
    while (i < b.size() && isIntermediate(byteAt(b, i))) ++i;
  if (i > MAX_SEQUENCE) return make(Token::Overflow, i);
  if (i == b.size()) {
    if (!final) return make(Token::Incomplete, i);
    // Esc and "[" typed alone: not a sequence.
    if (i == 2) return make(Token::LoneEsc, 1);
    return make(Token::Nothing, i);
  }
  const uint8_t f = byteAt(b, i);
  if (!isFinal(f) && !rxvtShift) {
    if (i == 2) return make(Token::LoneEsc, 1);
    return make(Token::Nothing, i);  // broken off by a stray byte, which is kept
  }
  const size_t used = i + 1;
  const std::string_view params = b.substr(2, paramsEnd - 2);
  // A mode's report (DECRPM), the answer to asking about it: Esc [ ? mode ; state $ y.
  if (f == 'y' && i == paramsEnd + 1 && b[paramsEnd] == '$' && params.starts_with("?")) {
    const std::vector<int> n = numbers(params.substr(1));
    Token t = make(n.size() == 2 ? Token::Report : Token::Nothing, used);
    if (n.size() == 2) t.report = {n[0], n[1]};
    return t;
  }
  // Its device attributes (DA1), which every terminal answers after what it was asked before.
  if (f == 'c' && paramsEnd == i && params.starts_with("?")) return make(Token::Attributes, used);
  if (paramsEnd != i) return make(Token::Nothing, used);  // intermediates: no key of ours
  // An SGR mouse report: Esc [ < button ; column ; row M. The wheel's notches are buttons
  // 64 and 65 (with the shift keys' bits 4, 8, 16).
  if (wheel && params.starts_with("<") && f == 'M') {
    const int button = numbers(params.substr(1))[0] & ~(4 | 8 | 16);
    if (button == 64) return event(NamedKey::Up, CTRL, used);
    if (button == 65) return event(NamedKey::Down, CTRL, used);
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';'))
    return make(Token::Nothing, used);  // private forms: reports, not keys
  return csiKey(f, numbers(params), used);
}

// SS3: Esc O, then the application forms; old xterms put a modifier digit before the final.
Token parseSs3(std::string_view b, bool final) {
  size_t i = 2;
  while (i < b.size() && isParam(byteAt(b, i))) ++i;
  if (i > MAX_SEQUENCE) return make(Token::Overflow, i);
  if (i == b.size()) {
    if (!final) return make(Token::Incomplete, i);
    if (i == 2) return text(*altKey('O'), 2);
    return make(Token::Nothing, i);
  }
  const uint8_t f = byteAt(b, i);
  if (!isFinal(f)) {
    if (i == 2) return text(*altKey('O'), 2);
    return make(Token::Nothing, i);
  }
  const size_t used = i + 1;
  const std::vector<int> n = numbers(b.substr(2, i - 2));
  const int mods = modifiers(n, n.size() - 1);
  if (auto k = letterKey(static_cast<char>(f))) return event(k, mods, used);
  if (auto k = rxvtCursor(static_cast<char>(f))) return event(k, CTRL, used);
  // The keypad in application mode.
  if (f == 'M') return text("\r", used);
  if (f == 'X') return text("=", used);
  if (f >= 'j' && f <= 'y') return text(std::string(1, static_cast<char>(f - 'j' + '*')), used);
  return make(Token::Nothing, used);
}

// A typed character in UTF-8: the PC's byte for it, or with asUtf8 the character itself.
Token parseUtf8(std::string_view b, bool final, bool asUtf8) {
  const text::Utf8Start start = text::scanUtf8(b);
  if (!start.complete) {
    // Cut short by the end of what came: the rest may follow. Else the bytes up to the one
    // that breaks it are dropped (a bad lead byte alone).
    if (start.length > 0 && start.length == b.size())
      return make(final ? Token::Nothing : Token::Incomplete, start.length);
    return make(Token::Nothing, std::max<size_t>(start.length, 1));
  }
  const size_t length = start.length;
  const char32_t c = start.ch;
  if (asUtf8) {
    if (text::isC1Control(c)) return make(Token::Nothing, length);
    return text(std::string(b.substr(0, length)), length);
  }
  const auto byte = cp437FromUnicode(c);
  if (!byte || *byte < 0x80) return make(Token::Nothing, length);
  return text(std::string(1, static_cast<char>(*byte)), length);
}

// An erase character that is a control byte of no other use; a disabled one is 0.
bool eraseUsable(char erase) {
  const uint8_t e = static_cast<uint8_t>(erase);
  return e != text::NUL && e != ESC && e != text::CR && e != text::LF && e != text::TAB && e < 0x20;
}

// terminfo's sequences: the longest that matches, or a wait while one still may.
std::optional<Token> parseTerminfo(std::string_view b, bool final, const KeyDecoderSetup& setup) {
  const TerminfoKey* best = nullptr;
  bool longer = false;
  for (const TerminfoKey& entry : setup.terminfoKeys) {
    const std::string& seq = entry.sequence;
    if (seq.empty()) continue;
    if (b.substr(0, seq.size()) == seq) {
      if (!best || seq.size() > best->sequence.size()) best = &entry;
    } else if (seq.size() > b.size() && seq.compare(0, b.size(), b) == 0) {
      longer = true;
    }
  }
  if (longer && !final) return make(Token::Incomplete, b.size());
  if (!best) return std::nullopt;
  return event(best->key, 0, best->sequence.size());
}

Token parse(std::string_view b, bool final, const KeyDecoderSetup& setup, bool allowPrefix = true);

Token parseEscape(std::string_view b, bool final, const KeyDecoderSetup& setup, bool allowPrefix) {
  if (b.size() == 1) return make(final ? Token::LoneEsc : Token::Incomplete, 1);
  const uint8_t second = byteAt(b, 1);
  if (second == '[') return parseCsi(b, final, setup.wheel);
  if (second == 'O') return parseSs3(b, final);
  if (second == ESC && allowPrefix) {
    // Esc before a key's sequence: that key with Alt, as rxvt and others send it.
    const Token inner = parse(b.substr(1), final, setup, false);
    if (inner.kind == Token::Incomplete) return make(Token::Incomplete, b.size());
    if (inner.kind == Token::Overflow) return make(Token::Overflow, inner.used + 1);
    if (inner.kind == Token::Event && inner.used > 1) {
      Token t = inner;
      t.used += 1;
      t.mods |= ALT;
      t.prefixed = true;
      return t;
    }
    return make(Token::LoneEsc, 1);
  }
  if (second >= 0x20 && second <= 0x7e) {
    if (auto k = altKey(static_cast<char>(second))) return text(*k, 2);
    // Alt with a character the PC has no code for: Esc and the character, as less names
    // such a key (ESC-}), never an Esc that quits.
    return text(std::string(b.substr(0, 2)), 2);
  }
  return make(Token::LoneEsc, 1);  // the next byte is a key of its own
}

Token parse(std::string_view b, bool final, const KeyDecoderSetup& setup, bool allowPrefix) {
  if (auto t = parseTerminfo(b, final, setup)) return *t;
  const uint8_t c = byteAt(b, 0);
  if (c == ESC) return parseEscape(b, final, setup, allowPrefix);
  if (c >= 0x80) return parseUtf8(b, final, setup.utf8Text);
  if (c == 0x7f || c == 0x08 ||
      (c == static_cast<uint8_t>(setup.erase) && eraseUsable(setup.erase)))
    return text("\x08", 1);
  if (c == '\r' || c == '\n') return text("\r", 1);
  if (c == 0) return text(extendedKey(CTRL_2_SCAN_CODE), 1);
  return text(std::string(1, static_cast<char>(c)), 1);
}

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderSetup setup) : setup_(std::move(setup)) {}

void KeyDecoder::push(std::string key) {
  if (ready_.size() < MAX_READY) ready_.push_back(std::move(key));
}

void KeyDecoder::decode(bool final) {
  size_t at = 0;
  while (at < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(at);
    if (discarding_) {
      const uint8_t c = byteAt(rest, 0);
      if (isParam(c) || isIntermediate(c)) {
        ++at;
        continue;
      }
      discarding_ = false;
      if (isFinal(c)) {
        ++at;
        continue;
      }
    }
    // What waits for more bytes is short: no longer than MAX_SEQUENCE, a UTF-8 character
    // or a terminfo sequence.
    const Token t = parse(rest, final, setup_);
    if (t.kind == Token::Incomplete) break;
    at += t.used;
    switch (t.kind) {
      case Token::Overflow:
        discarding_ = true;
        break;
      case Token::Text:
        push(t.text);
        break;
      case Token::LoneEsc:
        push("\x1b");
        break;
      case Token::Report:
        // After the attributes, an answer is late: the question's answer came before them.
        if (!attributesAnswered_ && !modeState(t.report.mode) && reports_.size() < MAX_REPORTS)
          reports_.push_back(t.report);
        break;
      case Token::Attributes:
        attributesAnswered_ = true;
        break;
      case Token::Event:
        if (auto key = pcKey(t.key, t.mods)) {
          push(*key);
        } else if (t.prefixed) {
          // No Alt form: the Esc in front was a key of its own.
          if (auto plain = pcKey(t.key, t.mods & ~ALT)) {
            push("\x1b");
            push(*plain);
          }
        }
        break;
      default:
        break;
    }
  }
  pending_.erase(0, at);
}

void KeyDecoder::feed(std::string_view bytes, KeyClock::time_point now) {
  if (bytes.empty()) return;
  if (!pending_.empty() && now - pendingSince_ >= setup_.escWait) decode(true);
  pendingSince_ = now;
  pending_.append(bytes);
  decode(false);
}

std::optional<std::string> KeyDecoder::next(KeyClock::time_point now) {
  if (ready_.empty() && !pending_.empty() && now - pendingSince_ >= setup_.escWait) decode(true);
  if (ready_.empty()) return std::nullopt;
  std::string key = std::move(ready_.front());
  ready_.pop_front();
  return key;
}

std::optional<KeyClock::time_point> KeyDecoder::deadline() const {
  if (!ready_.empty()) return pendingSince_;  // already past: the keys came with the last bytes
  if (pending_.empty()) return std::nullopt;
  // Only a wait that ends in a key is worth waking for.
  KeyDecoder trial(*this);
  trial.decode(true);
  if (trial.ready_.empty()) return std::nullopt;
  return pendingSince_ + setup_.escWait;
}

std::optional<int> KeyDecoder::modeState(int mode) const {
  for (const ModeReport& report : reports_)
    if (report.mode == mode) return report.state;
  return std::nullopt;
}

void KeyDecoder::clear() {
  pending_.clear();
  ready_.clear();
  discarding_ = false;
}

}  // namespace orlimba::host
