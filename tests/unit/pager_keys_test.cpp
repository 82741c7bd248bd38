// The Linux viewer's keys: less's defaults and the PC's keys to their actions, counts, the
// runs of two keys, and every other key refused.

#include "linux_viewer/pager_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orlimba::pager {
namespace {

using namespace std::string_literals;

struct Case {
  std::vector<std::string> keys;
  Action action;
};

// Feeds the keys: every one but the last is pending, the last completes the command.
Command typed(const std::vector<std::string>& keys) {
  KeyReader reader;
  for (size_t i = 0; i + 1 < keys.size(); ++i)
    EXPECT_EQ(reader.feed(keys[i]), KeyReader::Result::Pending) << "key " << i;
  EXPECT_EQ(reader.feed(keys.back()), KeyReader::Result::Done);
  return reader.command();
}

TEST(PagerKeys, LessDefaultsAndThePcKeysGiveTheirActions) {
  const std::vector<Case> cases = {
      {{"q"}, Action::Quit},
      {{"Q"}, Action::Quit},
      {{":", "q"}, Action::Quit},
      {{"Z", "Z"}, Action::Quit},
      {{"\x1b"}, Action::Quit},
      {{" "}, Action::PageDown},
      {{"f"}, Action::PageDown},
      {{"\x06"}, Action::PageDown},
      {{"\x16"}, Action::PageDown},
      {{"z"}, Action::PageDown},
      {{"\0Q"s}, Action::PageDown},
      {{"b"}, Action::PageUp},
      {{"\x02"}, Action::PageUp},
      {{"\0/"s}, Action::PageUp},
      {{"w"}, Action::PageUp},
      {{"\0I"s}, Action::PageUp},
      {{"\r"}, Action::LineDown},
      {{"j"}, Action::LineDown},
      {{"e"}, Action::LineDown},
      {{"\x0e"}, Action::LineDown},
      {{"\x05"}, Action::LineDown},
      {{"\0P"s}, Action::LineDown},
      {{"k"}, Action::LineUp},
      {{"y"}, Action::LineUp},
      {{"\x10"}, Action::LineUp},
      {{"\x19"}, Action::LineUp},
      {{"\0H"s}, Action::LineUp},
      {{"d"}, Action::HalfDown},
      {{"\x04"}, Action::HalfDown},
      {{"u"}, Action::HalfUp},
      {{"\x15"}, Action::HalfUp},
      {{"g"}, Action::First},
      {{"<"}, Action::First},
      {{"\0G"s}, Action::First},
      {{"G"}, Action::Last},
      {{">"}, Action::Last},
      {{"\0O"s}, Action::Last},
      {{"\0K"s}, Action::Left},
      {{"\0M"s}, Action::Right},
      {{"/"}, Action::SearchForward},
      {{"?"}, Action::SearchBackward},
      {{"n"}, Action::RepeatSearch},
      {{"N"}, Action::RepeatSearchBack},
      {{"h"}, Action::Help},
      {{"\x03"}, Action::Interrupt},
      {{"\x1a"}, Action::Suspend},
      {{"\0\x91"s}, Action::ThreeDown},
      {{"\0\x8d"s}, Action::ThreeUp},
  };
  for (const Case& c : cases) {
    const Command command = typed(c.keys);
    EXPECT_EQ(command.action, c.action) << testing::PrintToString(c.keys);
    EXPECT_FALSE(command.count);
  }
}

TEST(PagerKeys, EveryOtherKeyIsRefusedAndForgetsWhatWasTyped) {
  // "H" is not Up, Alt-V's neighbour Alt-B is nothing, F1 is nothing.
  for (const std::string& key : {"H"s, "x"s, "\t"s, "\0;"s, "\0\x30"s, "\x7f"s}) {
    KeyReader reader;
    EXPECT_EQ(reader.feed(key), KeyReader::Result::Refused) << testing::PrintToString(key);
  }
  // A run broken off: ':' then 'y' is refused, and the next 'q' quits on its own.
  KeyReader reader;
  EXPECT_EQ(reader.feed(":"), KeyReader::Result::Pending);
  EXPECT_EQ(reader.feed("y"), KeyReader::Result::Refused);
  EXPECT_EQ(reader.pending(), "");
  EXPECT_EQ(reader.feed("Z"), KeyReader::Result::Pending);
  EXPECT_EQ(reader.feed("\0P"s), KeyReader::Result::Refused);
  EXPECT_EQ(reader.feed("q"), KeyReader::Result::Done);
  EXPECT_EQ(reader.command().action, Action::Quit);
}

TEST(PagerKeys, ANumberBeforeAKeyIsItsCount) {
  EXPECT_EQ(typed({"4", "2", "g"}).count, 42);
  EXPECT_EQ(typed({"5", "0", "%"}).count, 50);
  EXPECT_EQ(typed({"0", "G"}).count, 0);
  EXPECT_EQ(typed({"3", "j"}).action, Action::LineDown);
  // The count goes with one command only.
  KeyReader reader;
  for (const char* key : {"7", "g"}) reader.feed(key);
  EXPECT_EQ(reader.feed("g"), KeyReader::Result::Done);
  EXPECT_FALSE(reader.command().count);
  // Digits past what a count can hold are dropped rather than overflowing.
  KeyReader many;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(many.feed("9"), KeyReader::Result::Pending);
  EXPECT_EQ(many.feed("g"), KeyReader::Result::Done);
  EXPECT_EQ(many.command().count, 999'999'999'999'999);
}

TEST(PagerKeys, TheTableNamesEachKeyOnceAndNoKeyTwice) {
  std::set<std::string_view> keys;
  std::set<Action> actions;
  std::optional<Action> previous;
  for (const KeyBinding& binding : keyTable()) {
    EXPECT_TRUE(keys.insert(binding.keys).second) << binding.name << " is bound twice";
    EXPECT_FALSE(binding.name.empty());
    EXPECT_FALSE(describe(binding.action).empty());
    // The help lists an action's keys on one line: they stand together in the table.
    if (binding.action != previous) {
      EXPECT_TRUE(actions.insert(binding.action).second) << binding.name << " stands apart";
    }
    previous = binding.action;
  }
  EXPECT_EQ(actions.size(), static_cast<size_t>(Action::Repaint) + 1);  // the last action
}

// The modes that read keys of their own (the prompt, a search or a count under way, a mark's
// letter) ask the table what a key stops or does.
TEST(PagerKeys, EscAndCtrlCStopWorkAndTheTableSaysWhatAKeyAloneDoes) {
  for (std::string_view key : {"\x1b", "\x03"}) EXPECT_TRUE(stopsWork(key)) << key.size();
  for (std::string_view key : {"q", "Q", "\r", "\b", "x", ""}) EXPECT_FALSE(stopsWork(key)) << key;
  EXPECT_EQ(actionOf("q"), Action::Quit);
  EXPECT_EQ(actionOf("Q"), Action::Quit);
  EXPECT_EQ(actionOf("\x1b"), Action::Quit);
  EXPECT_EQ(actionOf("\x03"), Action::Interrupt);
  EXPECT_EQ(actionOf(":"), std::nullopt) << "only the start of :q";
  EXPECT_EQ(actionOf("x"), std::nullopt);
}

}  // namespace
}  // namespace orlimba::pager
