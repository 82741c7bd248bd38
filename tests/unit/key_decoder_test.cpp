#include "host/terminal/key_decoder.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "host/terminal/terminfo_keys.h"

namespace orlimba::host {
namespace {

using Keys = std::vector<std::string>;
using namespace std::chrono_literals;

const KeyClock::time_point T0 = KeyClock::time_point{} + 1h;

std::string ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// Keys as readable text for failure messages: NUL-led keys as "<code>".
std::string show(const Keys& keys) {
  std::string out;
  for (const std::string& k : keys) {
    // Appended piece by piece: GCC 12 warns of "<" + a string (-Wrestrict) where it is not so.
    if (k.size() == 2 && k[0] == '\0') {
      out.append("<").append(std::to_string(static_cast<uint8_t>(k[1]))).append(">");
    } else {
      for (char c : k)
        out.append("[").append(std::to_string(static_cast<unsigned char>(c))).append("]");
    }
    out += " ";
  }
  return out;
}
std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == 0x1b) {
      out += "ESC";
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Keys drain(KeyDecoder& d, KeyClock::time_point now) {
  Keys keys;
  while (auto k = d.next(now)) keys.push_back(*k);
  return keys;
}

// Every part arrives at once, then the keyboard falls silent long enough for any Esc.
Keys decodeParts(const std::vector<std::string>& parts, KeyDecoderSetup setup = {}) {
  KeyDecoder d(std::move(setup));
  Keys keys;
  for (const std::string& p : parts) {
    d.feed(p, T0);
    for (auto& k : drain(d, T0)) keys.push_back(k);
  }
  for (auto& k : drain(d, T0 + 1s)) keys.push_back(k);
  return keys;
}
Keys decode(const std::string& bytes, KeyDecoderSetup setup = {}) {
  return decodeParts({bytes}, std::move(setup));
}

struct Case {
  std::string bytes;
  Keys keys;
};

const std::vector<Case>& keyTable() {
  static const std::vector<Case> table = {
      // Cursor keys, normal and application forms.
      {"\x1b[A", {ext(72)}},
      {"\x1b[B", {ext(80)}},
      {"\x1b[C", {ext(77)}},
      {"\x1b[D", {ext(75)}},
      {"\x1b[H", {ext(71)}},
      {"\x1b[F", {ext(79)}},
      {"\x1bOA", {ext(72)}},
      {"\x1bOB", {ext(80)}},
      {"\x1bOC", {ext(77)}},
      {"\x1bOD", {ext(75)}},
      {"\x1bOH", {ext(71)}},
      {"\x1bOF", {ext(79)}},
      // The "~" keys, rxvt's Home and End among them.
      {"\x1b[1~", {ext(71)}},
      {"\x1b[2~", {ext(82)}},
      {"\x1b[3~", {ext(83)}},
      {"\x1b[4~", {ext(79)}},
      {"\x1b[5~", {ext(73)}},
      {"\x1b[6~", {ext(81)}},
      {"\x1b[7~", {ext(71)}},
      {"\x1b[8~", {ext(79)}},
      // Function keys in every form.
      {"\x1bOP", {ext(59)}},
      {"\x1bOQ", {ext(60)}},
      {"\x1bOR", {ext(61)}},
      {"\x1bOS", {ext(62)}},
      {"\x1b[11~", {ext(59)}},
      {"\x1b[12~", {ext(60)}},
      {"\x1b[13~", {ext(61)}},
      {"\x1b[14~", {ext(62)}},
      {"\x1b[15~", {ext(63)}},
      {"\x1b[17~", {ext(64)}},
      {"\x1b[18~", {ext(65)}},
      {"\x1b[19~", {ext(66)}},
      {"\x1b[20~", {ext(67)}},
      {"\x1b[21~", {ext(68)}},
      {"\x1b[23~", {ext(133)}},
      {"\x1b[24~", {ext(134)}},
      {"\x1b[[A", {ext(59)}},
      {"\x1b[[E", {ext(63)}},
      // Shift, Ctrl and Alt with the function keys (xterm's forms).
      {"\x1b[1;2P", {ext(84)}},
      {"\x1b[1;2S", {ext(87)}},
      {"\x1b[21;2~", {ext(93)}},
      {"\x1b[1;5P", {ext(94)}},
      {"\x1b[15;5~", {ext(98)}},
      {"\x1b[21;5~", {ext(103)}},
      {"\x1b[1;3P", {ext(104)}},
      {"\x1b[1;3S", {std::string("\0k", 2)}},
      {"\x1b[21;3~", {ext(113)}},
      {"\x1b[23;2~", {ext(135)}},
      {"\x1b[24;2~", {ext(136)}},
      {"\x1b[23;5~", {ext(137)}},
      {"\x1b[24;5~", {ext(138)}},
      {"\x1b[23;3~", {ext(139)}},
      {"\x1b[24;3~", {ext(140)}},
      {"\x1b[1;7P", {ext(104)}},  // Ctrl+Alt: Alt wins, as on the PC
      {"\x1b[1;9S", {ext(107)}},  // Meta as Alt
      {"\x1bO5P", {ext(94)}},     // old xterm: the modifier inside SS3
      {"\x1bO1;2Q", {ext(85)}},
      // Ctrl with the cursor keys.
      {"\x1b[1;5D", {ext(115)}},
      {"\x1b[1;5C", {ext(116)}},
      {"\x1b[1;5F", {ext(117)}},
      {"\x1b[6;5~", {ext(118)}},
      {"\x1b[1;5H", {ext(119)}},
      {"\x1b[5;5~", {ext(132)}},
      {"\x1b[1;5A", {ext(141)}},
      {"\x1b[1;5B", {ext(145)}},
      {"\x1b[2;5~", {ext(146)}},
      {"\x1b[3;5~", {ext(147)}},
      // Alt with the cursor keys.
      {"\x1b[1;3H", {ext(151)}},
      {"\x1b[1;3A", {ext(152)}},
      {"\x1b[5;3~", {ext(153)}},
      {"\x1b[1;3D", {ext(155)}},
      {"\x1b[1;3C", {ext(157)}},
      {"\x1b[1;3F", {ext(159)}},
      {"\x1b[1;3B", {ext(160)}},
      {"\x1b[6;3~", {ext(161)}},
      {"\x1b[2;3~", {ext(162)}},
      {"\x1b[3;3~", {ext(163)}},
      // Shift with the cursor keys is the plain key.
      {"\x1b[1;2A", {ext(72)}},
      {"\x1b[1;2D", {ext(75)}},
      {"\x1b[5;2~", {ext(73)}},
      {"\x1b[3;2~", {ext(83)}},
      // rxvt's shifted forms.
      {"\x1b[a", {ext(72)}},
      {"\x1bOa", {ext(141)}},
      {"\x1bOd", {ext(115)}},
      {"\x1b[2^", {ext(146)}},
      {"\x1b[11^", {ext(94)}},
      {"\x1b[23$", {ext(135)}},
      // Esc in front of a sequence: that key with Alt, where the PC has one.
      {"\x1b\x1b[A", {ext(152)}},
      {"\x1b\x1b[11~", {ext(104)}},
      {"\x1b\x1bOS", {ext(107)}},
      {"\x1b\x1b[Z", {"\x1b", ext(15)}},
      {"\x1b\x1bx", {"\x1b", ext(45)}},
      {"\x1b\x1b", {"\x1b", "\x1b"}},
      // Shift+Tab.
      {"\x1b[Z", {ext(15)}},
      // Alt with characters.
      {"\x1bq", {ext(16)}},
      {"\x1bQ", {ext(16)}},
      {"\x1bm", {ext(50)}},
      {"\x1b"
       "1",
       {ext(120)}},
      {"\x1b"
       "9",
       {ext(128)}},
      {"\x1b"
       "0",
       {ext(129)}},
      {"\x1b-", {ext(130)}},
      {"\x1b=", {ext(131)}},
      // Alt with a character the PC has no code for: Esc and the character, one key.
      {"\x1b,", {"\x1b,"}},
      {"\x1b}", {"\x1b}"}},
      {"\x1b(", {"\x1b("}},
      {"\x1b ", {"\x1b "}},
      {"\x1b\x1b}", {"\x1b", "\x1b}"}},
      {"\x1b[", {"\x1b", "["}},
      {"\x1bO", {ext(24)}},
      {"\x1b\x7f", {"\x1b", "\x08"}},
      {"\x1b\r", {"\x1b", "\r"}},
      {"\x1b\xc3\xa9", {"\x1b", "\x82"}},
      // Single bytes.
      {"\x1b", {"\x1b"}},
      {"\x7f", {"\x08"}},
      {"\x08", {"\x08"}},
      {"\r", {"\r"}},
      {"\n", {"\r"}},
      {"\t", {"\t"}},
      {"\x01", {"\x01"}},
      {"\x03", {"\x03"}},
      {"\x1a", {"\x1a"}},
      {" ", {" "}},
      {"~", {"~"}},
      {std::string("\0", 1), {ext(3)}},
      // The application keypad.
      {"\x1bOM", {"\r"}},
      {"\x1bOp", {"0"}},
      {"\x1bOy", {"9"}},
      {"\x1bOk", {"+"}},
      {"\x1bOE", {}},
      {"\x1b[E", {}},
      // Typed characters beyond ASCII.
      {"\xc3\x87", {"\x80"}},
      {"\xc3\xa9", {"\x82"}},
      {"\xc3\xbf", {"\x98"}},
      {"\xc2\xa0", {"\xff"}},
      {"\xe2\x96\x91", {"\xb0"}},
      {"\xe2\x96\xa0", {"\xfe"}},
      {"\xce\xb2", {"\xe1"}},
      {"\xe2\x82\xac", {}},      // euro sign: not on the PC
      {"\xe2\x98\xba", {}},      // the picture of 1 is not a typed character
      {"\xf0\x9f\x98\x80", {}},  // emoji
      {"\xc2\x85", {}},          // a C1 control
      // Sequences that name no key, and broken bytes: nothing, and what follows survives.
      {"\x1b[99~x", {"x"}},
      {"\x1b[16~", {}},
      {"\x1b[?1;2c", {}},
      {"\x1b[<0;3;4M", {}},
      {"\x1b[>1;2c", {}},
      {"\x1b[1;5X", {}},
      {"\x1b[1 q", {}},
      {"\x1b[1;5", {}},
      {"\x1b[1\x1b[B", {ext(80)}},
      {"\x1b[[z", {}},
      {"\x1bO1;5", {}},
      {"\xff", {}},
      {"\xc3", {}},
      {"\xc3"
       "A",
       {"A"}},
      {"\xe0\x80\x80", {}},
      {"\xed\xa0\x80", {}},
      {"\xf5\x80\x80\x80", {}},
      {"\x80z", {"z"}},
      // Keys in a row.
      {"a\x1b[Ab", {"a", ext(72), "b"}},
      {"\x1b[A\x1b[B\x1bOP", {ext(72), ext(80), ext(59)}},
      {"\x1bx\x1b", {ext(45), "\x1b"}},
  };
  return table;
}

TEST(KeyDecoder, DecodesEveryKeyFamily) {
  for (const Case& c : keyTable())
    EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << escaped(c.bytes);
}

TEST(KeyDecoder, SplitReadsDecodeAsOneRead) {
  for (const Case& c : keyTable()) {
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      const Keys keys = decodeParts({c.bytes.substr(0, cut), c.bytes.substr(cut)});
      EXPECT_EQ(show(keys), show(c.keys)) << escaped(c.bytes) << " cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(show(decodeParts(bytes)), show(c.keys)) << escaped(c.bytes) << " byte by byte";
  }
}

// The same bytes read again make the same keys, whatever was read before them.
TEST(KeyDecoder, BytesReadAgainDecodeAsTheFirstTime) {
  KeyDecoder d;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : keyTable()) {
      d.feed(c.bytes, T0);
      EXPECT_EQ(show(drain(d, T0 + 1s)), show(c.keys)) << escaped(c.bytes) << " pass " << pass;
    }
  }
  d.feed("x", T0);
  EXPECT_EQ(show(drain(d, T0)), show({"x"}));
  d.feed("\x1b", T0);
  d.feed("x", T0 + 10ms);
  EXPECT_EQ(show(drain(d, T0 + 1s)), show({ext(45)}));  // Alt+X, not Esc then x
  // The same while keys not yet taken wait before it.
  KeyDecoder e;
  e.feed("a", T0);
  e.feed("\x1b[B", T0);
  e.feed("\x1b[B", T0);
  EXPECT_EQ(show(drain(e, T0)), show({"a", ext(80), ext(80)}));
}

// The PC numbers its function keys in runs: F1 to F10 from 59, with Shift from 84, Ctrl
// from 94 and Alt from 104; F11 and F12 from 133, two apart for each shift key.
TEST(KeyDecoder, FunctionKeysWithEveryShiftKey) {
  const std::string xterm[12] = {"1;%P",  "1;%Q",  "1;%R",  "1;%S",  "15;%~", "17;%~",
                                 "18;%~", "19;%~", "20;%~", "21;%~", "23;%~", "24;%~"};
  const struct {
    char parameter;
    int low, high;
  } shifts[] = {{'1', 59, 133}, {'2', 84, 135}, {'5', 94, 137}, {'3', 104, 139}};
  for (int n = 1; n <= 12; ++n) {
    for (const auto& shift : shifts) {
      std::string bytes = "\x1b[" + xterm[n - 1];
      bytes[bytes.find('%')] = shift.parameter;
      const int code = n <= 10 ? shift.low + n - 1 : shift.high + n - 11;
      EXPECT_EQ(show(decode(bytes)), show({ext(code)})) << escaped(bytes);
    }
  }
}

TEST(KeyDecoder, AltLettersGiveTheScanCodeOfTheirKey) {
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  const int codes[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(show(decode(std::string("\x1b") + letters[i])), show({ext(codes[i])})) << letters[i];
    const char capital = static_cast<char>(letters[i] - 'a' + 'A');
    EXPECT_EQ(show(decode(std::string("\x1b") + capital)), show({ext(codes[i])})) << capital;
  }
}

TEST(KeyDecoder, CtrlLettersArriveAsThemselves) {
  for (int c = 1; c <= 26; ++c) {
    if (c == 8 || c == 10) continue;  // Backspace and line feed have keys of their own
    const std::string byte(1, static_cast<char>(c));
    EXPECT_EQ(show(decode(byte)), show({byte})) << c;
  }
}

TEST(KeyDecoder, LoneEscWaitsExactlyItsTime) {
  KeyDecoder d;
  d.feed("\x1b", T0);
  EXPECT_EQ(d.next(T0), std::nullopt);
  EXPECT_EQ(d.deadline(), T0 + LONE_ESC_WAIT);
  EXPECT_EQ(d.next(T0 + LONE_ESC_WAIT - 1ns), std::nullopt);
  EXPECT_EQ(d.next(T0 + LONE_ESC_WAIT), "\x1b");
  EXPECT_EQ(d.next(T0 + LONE_ESC_WAIT), std::nullopt);
  EXPECT_EQ(d.deadline(), std::nullopt);
}

TEST(KeyDecoder, ByteWithinTheWaitJoinsTheEscAndOneAfterItDoesNot) {
  {
    KeyDecoder d;
    d.feed("\x1b", T0);
    d.feed("x", T0 + LONE_ESC_WAIT - 1ns);
    EXPECT_EQ(show(drain(d, T0 + 1s)), show({ext(45)}));
  }
  {
    KeyDecoder d;
    d.feed("\x1b", T0);
    d.feed("x", T0 + LONE_ESC_WAIT);  // nobody asked in between: the Esc was alone all the same
    EXPECT_EQ(show(drain(d, T0 + LONE_ESC_WAIT)), show({"\x1b", "x"}));
  }
  {
    KeyDecoder d;
    d.feed("\x1b", T0);
    d.feed("[", T0 + LONE_ESC_WAIT + 1ms);
    d.feed("A", T0 + LONE_ESC_WAIT + 2ms);
    EXPECT_EQ(show(drain(d, T0 + 1s)), show({"\x1b", "[", "A"}));
  }
}

// The wait set up (ESCDELAY) replaces the default: an Esc waits exactly that long, and with
// none at all a sequence that comes in one read is still one key.
TEST(KeyDecoder, TheSetUpEscWaitIsTheWaitOfALoneEsc) {
  for (const auto wait : {0ms, 1ms, 100ms, 10000ms}) {
    SCOPED_TRACE(std::to_string(wait.count()) + " ms");
    KeyDecoderSetup setup;
    setup.escWait = wait;
    KeyDecoder d(setup);
    d.feed("\x1b", T0);
    EXPECT_EQ(d.deadline(), T0 + wait);
    if (wait > 0ms) {
      EXPECT_EQ(d.next(T0 + wait - 1ns), std::nullopt);
    }
    EXPECT_EQ(d.next(T0 + wait), "\x1b");
    d.feed("\x1b[A", T0 + 1h);
    EXPECT_EQ(show(drain(d, T0 + 1h)), show({ext(72)}));
    d.feed("\x1b", T0 + 2h);
    d.feed("x", T0 + 2h + wait);  // at the wait's end: too late to be Alt+X
    EXPECT_EQ(show(drain(d, T0 + 3h)), show({"\x1b", "x"}));
  }
}

TEST(KeyDecoder, EachPartOfASequenceRestartsTheWait) {
  KeyDecoder d;
  d.feed("\x1b", T0);
  d.feed("[", T0 + 20ms);
  EXPECT_EQ(d.next(T0 + 20ms + LONE_ESC_WAIT - 1ns), std::nullopt);
  d.feed("A", T0 + 20ms + LONE_ESC_WAIT - 1ns);
  EXPECT_EQ(show(drain(d, T0 + 1s)), show({ext(72)}));
}

TEST(KeyDecoder, DeadlineOnlyWhenWaitingCanGiveAKey) {
  KeyDecoder d;
  EXPECT_EQ(d.deadline(), std::nullopt);
  d.feed("\x1b[1;5", T0);  // half a sequence: nothing comes of waiting
  EXPECT_EQ(d.deadline(), std::nullopt);
  d.clear();
  d.feed("\xe2\x96", T0 + 1ms);
  EXPECT_EQ(d.deadline(), std::nullopt);
  d.clear();
  d.feed("\x1bO", T0 + 2ms);
  EXPECT_EQ(d.deadline(), T0 + 2ms + LONE_ESC_WAIT);
  d.feed("A", T0 + 3ms);
  EXPECT_NE(d.deadline(), std::nullopt);  // a key is ready now
  EXPECT_LE(*d.deadline(), T0 + 3ms);
  EXPECT_EQ(d.next(T0 + 3ms), ext(72));
  EXPECT_EQ(d.deadline(), std::nullopt);
}

TEST(KeyDecoder, ClearDropsReadyKeysAndAPendingEsc) {
  KeyDecoder d;
  d.feed("ab\x1b", T0);
  d.clear();
  EXPECT_EQ(show(drain(d, T0 + 1s)), "");
  d.feed("c", T0 + 2s);
  EXPECT_EQ(show(drain(d, T0 + 2s)), show({"c"}));
}

TEST(KeyDecoder, AnOverlongSequenceIsDroppedWithoutHoldingIt) {
  std::string flood = "\x1b[";
  for (int i = 0; i < 20000; ++i) flood += ";1";
  const Keys whole = decode(flood + "Az");
  EXPECT_EQ(show(whole), show({"z"}));
  // The same in reads of 100 bytes, as a terminal would deliver it.
  std::vector<std::string> parts;
  const std::string all = flood + "Az";
  for (size_t i = 0; i < all.size(); i += 100) parts.push_back(all.substr(i, 100));
  EXPECT_EQ(show(decodeParts(parts)), show({"z"}));
  // A stray byte ends the noise and is a key again.
  EXPECT_EQ(show(decode(flood + "\x01"
                                "b")),
            show({"\x01", "b"}));
}

TEST(KeyDecoder, RandomInputDecodesTheSameInAnyReads) {
  // Bytes that build and break sequences, so that most inputs are near-misses.
  const std::string alphabet = "\x1b\x1b\x1b[[O;;1235~~ABPSZaq^$\x7f\r\xc3\xa9\xe2\x96\x80\xff";
  std::mt19937 random(437);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    const Keys whole = decode(bytes);
    std::vector<std::string> parts;
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = 1 + random() % 5;
      parts.push_back(bytes.substr(at, n));
      at += n;
    }
    ASSERT_EQ(show(decodeParts(parts)), show(whole)) << escaped(bytes);
    for (const std::string& key : whole) {
      // A key is one character, NUL and a scan code, or Esc and a printable character.
      ASSERT_TRUE(key.size() == 1 ||
                  (key.size() == 2 &&
                   (key[0] == '\0' || (key[0] == '\x1b' && key[1] >= 0x20 && key[1] < 0x7f))))
          << escaped(bytes);
    }
  }
}

TEST(KeyDecoder, TheErasedCharacterIsBackspace) {
  KeyDecoderSetup setup;
  setup.erase = 0x1f;
  EXPECT_EQ(show(decode("\x1f\x7f\x08", setup)), show({"\x08", "\x08", "\x08"}));
  EXPECT_EQ(show(decode("\x1f")), show({"\x1f"}));
  setup.erase = 0;  // disabled
  EXPECT_EQ(show(decode(std::string("\0", 1), setup)), show({ext(3)}));
}

TEST(KeyDecoder, TerminfoSequencesComeFirstAndWaitForTheirWholeLength) {
  KeyDecoderSetup setup;
  setup.terminfoKeys = {
      {"\x1bQz", NamedKey::F1}, {"\x1b[A", NamedKey::Down}, {"\x1b[2", NamedKey::Insert}};
  EXPECT_EQ(show(decode("\x1bQz", setup)), show({ext(59)}));
  EXPECT_EQ(show(decodeParts({"\x1bQ", "z"}, setup)), show({ext(59)}));
  EXPECT_EQ(show(decode("\x1bQ", setup)), show({ext(16)}));  // the wait ended: Alt+Q
  EXPECT_EQ(show(decode("\x1bQy", setup)), show({ext(16), "y"}));
  EXPECT_EQ(show(decode("\x1b[A", setup)), show({ext(80)}));
  EXPECT_EQ(show(decode("\x1b\x1bQz", setup)), show({ext(104)}));
  // The longest match wins: "\x1b[2~" is Insert from the built-in forms only when longer.
  EXPECT_EQ(show(decode("\x1b[2", setup)), show({ext(82)}));
}

class TerminfoKeys : public ::testing::Test {
 protected:
  bool load(const char* term) {
    const int fd = ::open("/dev/null", O_WRONLY);
    int err = 0;
    const bool ok = setupterm(term, fd, &err) == OK && err == 1;
    ::close(fd);
    return ok;
  }
  void TearDown() override {
    if (cur_term) del_curterm(cur_term);
    cur_term = nullptr;
  }
};

TEST_F(TerminfoKeys, XtermKeysAndItsModifiedFunctionKeys) {
  if (!load("xterm")) GTEST_SKIP() << "no terminfo entry for xterm";
  const auto keys = terminfoKeys();
  const auto has = [&](const std::string& seq, NamedKey key) {
    return std::find(keys.begin(), keys.end(), TerminfoKey{seq, key}) != keys.end();
  };
  EXPECT_TRUE(has("\x1bOA", NamedKey::Up));
  EXPECT_TRUE(has("\x1bOP", NamedKey::F1));
  EXPECT_TRUE(has("\x1b[24~", NamedKey::F12));
  EXPECT_TRUE(has("\x1b[Z", NamedKey::BackTab));
  for (const auto& [seq, key] : keys) {
    EXPECT_EQ(seq[0], '\x1b') << escaped(seq);
    EXPECT_NE(seq, "\x1b[1;3S");  // xterm's F52, which is Alt+F4
  }
  KeyDecoderSetup setup;
  setup.terminfoKeys = keys;
  EXPECT_EQ(show(decode("\x1b[1;3S\x1b[1;2P\x1bOA\x1b[A\x1b[1;5A", setup)),
            show({ext(107), ext(84), ext(72), ext(72), ext(141)}));
}

TEST_F(TerminfoKeys, LinuxConsoleFunctionKeys) {
  if (!load("linux")) GTEST_SKIP() << "no terminfo entry for linux";
  KeyDecoderSetup setup;
  setup.terminfoKeys = terminfoKeys();
  EXPECT_EQ(show(decode("\x1b[[A\x1b[[E\x1b[1~\x1b[4~", setup)),
            show({ext(59), ext(63), ext(71), ext(79)}));
}

}  // namespace
}  // namespace orlimba::host

namespace orlimba::host {
namespace {

// A mode's report, the terminal's answer to the viewer's question: no key, however it is
// split, and its state kept, the first one for each mode.
TEST(KeyDecoder, AModeReportIsNoKeyAndItsStateIsKept) {
  const std::string report = "\x1b[?2027;3$y";
  for (size_t cut = 1; cut < report.size(); ++cut) {
    KeyDecoder d;
    d.feed(std::string("a").append(report, 0, cut), T0);
    d.feed(report.substr(cut) + "b", T0);
    EXPECT_EQ(show(drain(d, T0 + 1s)), show({"a", "b"})) << "cut at " << cut;
    EXPECT_EQ(d.modeState(2027), 3);
    EXPECT_EQ(d.modeState(1049), std::nullopt);
  }
  KeyDecoder d;
  d.feed("\x1b[?2027;3$y\x1b[?2027;4$y\x1b[?2027$y", T0);
  EXPECT_TRUE(drain(d, T0 + 1s).empty());
  EXPECT_EQ(d.modeState(2027), 3) << "the first, and a report without a state is none";
}

// Mouse reports, asked for by the Linux viewer's --mouse: the wheel's notches are Ctrl+Up
// and Ctrl+Down; every other report, and every report when none were asked for, is nothing.
TEST(KeyDecoderMouse, TheWheelInSgrReportsGivesCtrlArrowsOnlyWhenAskedFor) {
  KeyDecoderSetup wheel;
  wheel.wheel = true;
  const std::string reports = "\x1b[<64;10;5M\x1b[<65;1;1M\x1b[<0;3;3M\x1b[<0;3;3m\x1b[<81;2;2M";
  EXPECT_EQ(show(decode(reports, wheel)), show({ext(141), ext(145), ext(145)}));
  EXPECT_EQ(show(decode(reports + "q")), show({"q"}));
}

}  // namespace
}  // namespace orlimba::host

namespace orlimba::host {
namespace {

// The Linux viewer's prompt takes a pattern in the text's own encoding: a typed character
// comes as its UTF-8 bytes, also one the PC has no byte for; a C1 control and broken bytes
// are still nothing, and keys keep their PC strings.
TEST(KeyDecoderUtf8, TypedCharactersComeAsThemselvesWhenAskedFor) {
  KeyDecoderSetup utf8;
  utf8.utf8Text = true;
  EXPECT_EQ(show(decode("J\xc3\xb6rg\xe2\x82\xac\xe8\xbe\x9b\xf0\x9f\x98\x80", utf8)),
            show({"J", "\xc3\xb6", "r", "g", "\xe2\x82\xac", "\xe8\xbe\x9b", "\xf0\x9f\x98\x80"}));
  EXPECT_EQ(show(decode("\xc2\x85\xc3(\xed\xa0\x80z\x1b[A", utf8)), show({"(", "z", ext(72)}));
  EXPECT_EQ(show(decode("\xc3\xb6")), show({"\x94"})) << "the PC's byte otherwise";
}

}  // namespace
}  // namespace orlimba::host
