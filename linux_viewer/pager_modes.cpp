/*
 * Turns keys into changes of state for the prompt, the help screen and running work, and tells the
 * caller by the returned value what became of each key. Nothing is painted or searched here. Keys
 * typed during work queue up in WorkingMode and are handed back oldest first, once search, goingTo
 * and placing are all empty.
 */
#include "linux_viewer/pager_modes.h"

#include <algorithm>

#include "linux_viewer/pager_keys.h"
#include "linux_viewer/pager_screen.h"

namespace orlimba::pager {

namespace {

// Keys typed while a search runs wait for it, up to this many.
constexpr size_t MAX_KEYS_AHEAD = 64;

}  // namespace

// Clears both kind flags, so openFilter and openExamine must set theirs after calling it.
void PromptMode::open(Search::Direction direction) {
  open_ = true;
  filter_ = examine_ = false;
  direction_ = direction;
  text_.clear();
}

void PromptMode::openFilter() {
  open(Search::Direction::Forward);
  filter_ = true;
}

void PromptMode::openExamine() {
  open(Search::Direction::Forward);
  examine_ = true;
}

PromptMode::Outcome PromptMode::feed(const std::string& key) {
  if (stopsWork(key)) {
    open_ = false;
    return Outcome::Cancelled;
  }
  // The prompt stays open and keeps its text until take() is called.
  if (key == "\r") return Outcome::Entered;
  if (key == "\b" || key == "\x7f") {
    if (text_.empty()) {
      open_ = false;
      return Outcome::Cancelled;
    }
    // A whole character goes: its continuation bytes with its first.
    while (!text_.empty() && (static_cast<uint8_t>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
    // Only the first byte is left by now: of "é" (C3 A9) the loop drops A9 and this drops C3.
    if (!text_.empty()) text_.pop_back();
    return Outcome::Typing;
  }
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
  // refused.
  if (!key.empty() && static_cast<uint8_t>(key[0]) >= 0x20 && key[0] != 0x7f) {
    text_ += key;  // a character, in UTF-8 from a terminal; a PC key starts with NUL
    return Outcome::Typing;
  }
  return Outcome::Refused;
}

std::string PromptMode::barText() const {
  if (filter_) return "&" + text_;
  if (examine_) return "Examine: " + text_;
  return (direction_ == Search::Direction::Forward ? "/" : "?") + text_;
}

std::string PromptMode::take() {
  open_ = false;
  // The moved-from text is not relied on: open() clears it before the next typing.
  return std::move(text_);
}

bool HelpMode::feed(const std::string& key, int textRows) {
  KeyReader reader;
  if (reader.feed(key) != KeyReader::Result::Done) return false;
  // The highest first row: 40 help lines in 24 rows stop at 16, and help that fits stays at 0.
  const int last = std::max(static_cast<int>(helpLines().size()) - textRows, 0);
  const int page = std::max(textRows, 1);
  const int half = std::max(page / 2, 1);
  int by = 0;
  switch (reader.command().action) {
    case Action::Quit:
    case Action::Help:
      open_ = false;
      return true;
    case Action::LineDown:
      by = 1;
      break;
    case Action::LineUp:
      by = -1;
      break;
    case Action::ThreeDown:
      by = 3;
      break;
    case Action::ThreeUp:
      by = -3;
      break;
    case Action::HalfDown:
      by = half;
      break;
    case Action::HalfUp:
      by = -half;
      break;
    case Action::PageDown:
      by = page;
      break;
    case Action::PageUp:
      by = -page;
      break;
    default:
      return false;
  }
  top_ = std::clamp(top_ + by, 0, last);
  return true;
}

WorkingMode::Outcome WorkingMode::feed(const std::string& key) {
  if (stopsWork(key)) {
    // The window stays where it was: what was typed for after it goes with it.
    search.reset();
    goingTo.reset();
    placing.reset();
    keysAhead_.clear();
    return Outcome::Stopped;
  }
  // Tested before the queue, so quitting neither waits for the work nor fails when the queue is
  // full.
  if (actionOf(key) == Action::Quit) return Outcome::Quit;
  if (keysAhead_.size() >= MAX_KEYS_AHEAD) return Outcome::Refused;
  keysAhead_.push_back(key);
  return Outcome::Waits;
}

bool WorkingMode::nextKeyAhead(std::string& key) {
  // Asked again for each key, since one handed out may start new work that the rest must wait for.
  if (active() || keysAhead_.empty()) return false;
  key = std::move(keysAhead_.front());
  keysAhead_.pop_front();
  return true;
}

}  // namespace orlimba::pager
