// The host's key sources over real descriptors: a pipe as redirected standard input, a
// pseudo-terminal as the keyboard; and the raw mode they rely on.

#include "host/terminal/key_sources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal.h"
#include "tests/support/descriptors.h"

namespace orlimba::host {
namespace {

using Poll = KeySource::Poll;

using support::Pipe;
using support::Pty;

// Waits and polls until the source gives something other than Nothing. A source that
// never does fails here rather than hanging, after many rounds.
Poll nextEvent(KeySource& keys, std::string& key) {
  for (int round = 0; round < 10000; ++round) {
    const Poll p = keys.poll(key);
    if (p != Poll::Nothing) return p;
    keys.wait();
  }
  ADD_FAILURE() << "no key and no end";
  return Poll::Nothing;
}

std::vector<std::string> keysUntilEnd(KeySource& keys) {
  std::vector<std::string> got;
  std::string key;
  while (nextEvent(keys, key) == Poll::Key) {
    got.push_back(key);
    if (got.size() > 100) break;
  }
  return got;
}

TEST(StreamKeys, EachByteOfTheInputIsAKeyAndItsEndIsTheEnd) {
  Pipe input;
  StreamKeys keys(input.read);
  input.send(std::string("ab\x1b[A\0\r", 7));
  input.closeWrite();
  const std::vector<std::string> want = {"a", "b", "\x1b", "[", "A", std::string(1, '\0'), "\r"};
  EXPECT_EQ(keysUntilEnd(keys), want);
  std::string key;
  EXPECT_EQ(keys.poll(key), Poll::End) << "the end stays the end";
}

TEST(StreamKeys, AnOpenEmptyInputIsNotItsEnd) {
  Pipe input;
  StreamKeys keys(input.read);
  std::string key;
  EXPECT_EQ(keys.poll(key), Poll::Nothing);
  input.send("x");
  EXPECT_EQ(nextEvent(keys, key), Poll::Key);
  EXPECT_EQ(key, "x");
  EXPECT_EQ(keys.poll(key), Poll::Nothing);
}

TEST(StreamKeys, AClosedStandardInputEndsAtOnce) {
  Pipe input;
  const int fd = ::dup(input.read);
  StreamKeys keys(fd);
  ::close(fd);  // as when the program is started with standard input closed
  std::string key;
  EXPECT_EQ(nextEvent(keys, key), Poll::End);
}

TEST(TerminalKeys, SequencesAndCharactersBecomePcKeys) {
  Pty pty;
  TerminalKeys keys(pty.slave, KeyDecoderSetup{});
  pty.type("\x1b[Aq\x1bOB\r\x03\x1a");
  const std::vector<std::string> want = {
      std::string("\0H", 2), "q", std::string("\0P", 2), "\r", "\x03", "\x1a"};
  std::vector<std::string> got;
  std::string key;
  while (got.size() < want.size() && nextEvent(keys, key) == Poll::Key) got.push_back(key);
  EXPECT_EQ(got, want);
}

TEST(TerminalKeys, ALoneEscIsGivenOnceItsWaitIsOver) {
  Pty pty;
  TerminalKeys keys(pty.slave, KeyDecoderSetup{});
  pty.type("\x1b");
  std::string key;
  EXPECT_EQ(nextEvent(keys, key), Poll::Key);  // wait() ends at the Esc's deadline
  EXPECT_EQ(key, "\x1b");
  EXPECT_EQ(keys.poll(key), Poll::Nothing);
}

TEST(TerminalKeys, AnUnknownSequenceDoesNotHideTheKeysBehindIt) {
  Pty pty;
  TerminalKeys keys(pty.slave, KeyDecoderSetup{});
  pty.type("\x1b[200~\x1b[99;99zab");
  std::string key;
  std::vector<std::string> got;
  while (got.size() < 2 && nextEvent(keys, key) == Poll::Key) got.push_back(key);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
}

// Asking the terminal about a mode (DECRQM): its answer is read, never a key; a key typed
// before the answer ends the wait and stays; no answer in time is no answer, and one that
// comes later is swallowed.
TEST(TerminalKeys, AskingAModeReadsTheAnswerAndKeepsTheKeys) {
  struct Case {
    const char* what;
    std::string answer;  // what the terminal sends back at once
    std::optional<int> state;
    std::vector<std::string> keys;  // what poll gives after the asking
  };
  const Case cases[] = {
      {"joins clusters", "\x1b[?2027;3$y", 3, {}},
      {"keys before and after the answer", "a\x1b[?2027;1$yb", 1, {"a", "b"}},
      {"a key and no answer", "k", std::nullopt, {"k"}},
      {"keys after the answer", "\x1b[?2027;2$yq", 2, {"q"}},
      {"the answer to another mode", "\x1b[?1049;1$y", std::nullopt, {}},
      {"no answer", "", std::nullopt, {}},
      // A terminal that does not know the mode answers only the attributes asked after it;
      // a mode's answer after those is late.
      {"the attributes, and no answer before them", "\x1b[?62;22c\x1b[?2027;1$y", std::nullopt, {}},
      {"the answer, then the attributes", "\x1b[?2027;2$y\x1b[?1;2c", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty;
    TerminalKeys keys(pty.slave, KeyDecoderSetup{});
    std::string asked;
    const std::optional<int> state = keys.askMode(2027, [&](std::string_view bytes) {
      asked = bytes;
      if (!c.answer.empty()) pty.type(c.answer);
    });
    EXPECT_EQ(asked, "\x1b[?2027$p\x1b[c");
    EXPECT_EQ(state, c.state);
    // A late answer is no key either.
    pty.type("\x1b[?2027;1$yz");
    std::vector<std::string> want = c.keys;
    want.push_back("z");
    std::vector<std::string> got;
    std::string key;
    while (got.size() < want.size() && nextEvent(keys, key) == Poll::Key) got.push_back(key);
    EXPECT_EQ(got, want);
  }
}

TEST(TerminalKeys, AHangUpEndsTheInputAndWaitingNeverBlocksAfterIt) {
  Pty pty;
  TerminalKeys keys(pty.slave, KeyDecoderSetup{});
  pty.type("k");
  std::string key;
  ASSERT_EQ(nextEvent(keys, key), Poll::Key);
  pty.hangUp();
  EXPECT_EQ(nextEvent(keys, key), Poll::End);
  keys.wait();  // returns at once
  EXPECT_EQ(keys.poll(key), Poll::End);
}

TEST(TerminalKeys, TypedAheadKeysAreDiscarded) {
  Pty pty;
  TerminalKeys keys(pty.slave, KeyDecoderSetup{});
  pty.type("abc");
  pollfd ready{pty.slave, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, -1), 1);
  keys.discardTypedAhead();
  std::string key;
  EXPECT_EQ(keys.poll(key), Poll::Nothing);
  pty.type("z");
  EXPECT_EQ(nextEvent(keys, key), Poll::Key);
  EXPECT_EQ(key, "z");
}

// A resize ends a wait for keys: one that came before the wait, and one during it. Run in a
// child of its own without a controlling terminal, since the terminal's handlers are the
// whole process's.
TEST(TerminalKeys, AResizeEndsTheWaitForKeys) {
  Pipe ready;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    int failures = 0;
    {
      Terminal terminal;
      Pty pty;
      TerminalKeys keys(pty.slave, KeyDecoderSetup{}, terminal.wakeFd());
      std::string key;
      raise(SIGWINCH);
      keys.wait();  // the resize came first: no waiting for a key
      failures += keys.poll(key) != Poll::Nothing;
      failures += !terminal.takeRedraw();
      const char byte = 1;
      failures += ::write(ready.write, &byte, 1) != 1;
      keys.wait();  // ended by the resize the parent sends
      failures += keys.poll(key) != Poll::Nothing;
      failures += !terminal.takeRedraw();
      pty.type("x");
      keys.wait();
      failures += keys.poll(key) != Poll::Key || key != "x";
    }
    _exit(failures);
  }
  pollfd readyFd{ready.read, POLLIN, 0};
  char byte;
  if (::poll(&readyFd, 1, 5000) != 1 || ::read(ready.read, &byte, 1) != 1) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "the wait did not end on the resize that came before it";
  }
  usleep(50'000);
  ASSERT_EQ(kill(child, SIGWINCH), 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 500 && done == 0; ++i) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) usleep(10'000);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the wait did not end on the resize";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "checks that failed in the child";
}

// ESCDELAY as ncurses reads it, in milliseconds; what is not a number from 0 to 10000 is
// ignored and the wait stays 25 ms.
TEST(EscDelay, TheVariableSetsTheLoneEscWaitAndAnythingElseIsIgnored) {
  const struct {
    const char* value;
    int ms;
  } cases[] = {
      {nullptr, 25}, {"", 25},    {"0", 0},         {"1", 1},      {"25", 25},
      {"100", 100},  {"007", 7},  {"10000", 10000}, {"10001", 25}, {"99999999999999999999999", 25},
      {"-5", 25},    {"+5", 25},  {" 5", 25},       {"5 ", 25},    {"5ms", 25},
      {"2.5", 25},   {"abc", 25}, {"0x10", 25},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escDelayOf(c.value).count(), c.ms) << (c.value ? c.value : "(unset)");
  }
}

TEST(RawMode, KeysArriveUntouchedAndOutputIsSentAsItIs) {
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | IXOFF | INLCR | IGNCR | ISTRIP | BRKINT | IUTF8;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  cooked.c_cflag = CS8 | CREAD;
  cooked.c_cc[VMIN] = 0;
  cooked.c_cc[VERASE] = 0x7f;
  const termios raw = rawMode(cooked);
  for (tcflag_t flag : {tcflag_t{ICRNL}, tcflag_t{IXON}, tcflag_t{IXOFF}, tcflag_t{INLCR},
                        tcflag_t{IGNCR}, tcflag_t{ISTRIP}, tcflag_t{BRKINT}})
    EXPECT_EQ(raw.c_iflag & flag, 0u) << "input flag " << flag;
  for (tcflag_t flag : {tcflag_t{ECHO}, tcflag_t{ICANON}, tcflag_t{ISIG}, tcflag_t{IEXTEN}})
    EXPECT_EQ(raw.c_lflag & flag, 0u) << flag;
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  // What raw mode does not need is kept.
  EXPECT_NE(raw.c_iflag & IUTF8, 0u);
  EXPECT_EQ(raw.c_cflag, cooked.c_cflag);
  EXPECT_EQ(raw.c_cc[VERASE], 0x7f);
}

}  // namespace
}  // namespace orlimba::host
