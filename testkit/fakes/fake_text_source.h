#pragma once
// A text source in memory for the Linux viewer's tests: bytes that arrive in the pieces a
// test queues, and that it may cut short, as a pipe or a changing file would.

#include <deque>
#include <string>

#include "seam/text_source.h"

namespace orlimba::fakes {

class FakeTextSource : public TextSource {
 public:
  explicit FakeTextSource(std::string bytes = {}, bool ended = true)
      : bytes_(std::move(bytes)), ended_(ended) {}

  // Bytes that the next take() gives.
  void arrive(std::string piece) { pieces_.push_back(std::move(piece)); }
  // The next take() finds only the first size bytes (a file cut short).
  void cutTo(size_t size) { cut_ = size; }
  void end() { ended_ = true; }
  void reopen() { ended_ = false; }

  // Empty, no address at all, as an empty mapped file has.
  std::string_view bytes() const override {
    return bytes_.empty() ? std::string_view{} : std::string_view{bytes_};
  }
  Take take(size_t) override {
    if (cut_ != std::string::npos) {
      bytes_.resize(cut_);
      cut_ = std::string::npos;
      return Take::More;
    }
    if (stopped_) return Take::End;
    if (pieces_.empty()) return ended_ ? Take::End : Take::Nothing;
    bytes_ += pieces_.front();
    pieces_.pop_front();
    return Take::More;
  }
  void stop() override { stopped_ = true; }
  const std::string& problem() const override { return problem_; }

 private:
  std::string bytes_;
  std::deque<std::string> pieces_;
  size_t cut_ = std::string::npos;
  bool ended_;
  bool stopped_ = false;
  std::string problem_;
};

}  // namespace orlimba::fakes
