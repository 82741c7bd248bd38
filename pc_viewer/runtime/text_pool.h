#pragma once
// The text pool: the one budget that every string built at run time shares. Its exhaustion
// is error 14. Costs are charged and given back by the objects that own the bytes, so no
// path, an error's included, can leak room.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orlimba {

constexpr int TEXT_POOL_SIZE = 41006;
constexpr int READ_PIECE_LENGTH = 255;
constexpr size_t MAX_TEXT_LENGTH = 32767;

// Two bytes of bookkeeping plus the text, rounded up to an even size; nothing when empty.
constexpr int stringCost(size_t length) {
  if (length == 0) return 0;
  return static_cast<int>(length % 2 == 0 ? 2 + length : 3 + length);
}

// The block of an open file: its buffer of bufferSize bytes and its full path.
constexpr int fileBlockCost(int bufferSize, int pathLength) {
  return 4 + 2 * ((bufferSize + pathLength + 29) / 2);
}

class TextPool {
 public:
  explicit TextPool(int capacity = TEXT_POOL_SIZE) : capacity_(capacity) {}
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  // Raises 14 when the cost does not fit beside everything live. Freed room is always
  // reusable: only the live total counts, as after compaction.
  void take(int cost);
  void give(int cost) noexcept { used_ -= cost; }
  bool fits(int cost) const { return cost <= capacity_ - used_; }

  int capacity() const { return capacity_; }
  int used() const { return used_; }
  int free() const { return capacity_ - used_; }

 private:
  int capacity_;
  int used_ = 0;
};

// Room taken from the pool for as long as the object lives.
class PoolCharge {
 public:
  PoolCharge() = default;
  PoolCharge(TextPool& pool, int cost) : pool_(&pool), cost_(cost) { pool.take(cost); }
  PoolCharge(PoolCharge&& other) noexcept
      : pool_(std::exchange(other.pool_, nullptr)), cost_(std::exchange(other.cost_, 0)) {}
  PoolCharge& operator=(PoolCharge&& other) noexcept {
    if (this != &other) {
      release();
      pool_ = std::exchange(other.pool_, nullptr);
      cost_ = std::exchange(other.cost_, 0);
    }
    return *this;
  }
  ~PoolCharge() { release(); }
  int cost() const { return cost_; }
  void release() noexcept {
    if (pool_) pool_->give(cost_);
    pool_ = nullptr;
    cost_ = 0;
  }

 private:
  TextPool* pool_ = nullptr;
  int cost_ = 0;
};

// A text value: bytes whose room comes from the pool. Its length is fixed once made;
// its bytes may be rewritten in place.
class Text {
 public:
  Text() = default;
  Text(TextPool& pool, std::string bytes)
      : charge_(pool, stringCost(bytes.size())), bytes_(std::move(bytes)) {}
  Text(TextPool& pool, std::string_view bytes)
      : charge_(pool, stringCost(bytes.size())), bytes_(bytes) {}
  Text(TextPool& pool, const char* bytes) : Text(pool, std::string_view(bytes)) {}
  // A text the PC never held, so none of its room: the Linux mode's file name, of any
  // length, as the host was given it.
  static Text unpooled(std::string bytes) {
    Text text;
    text.bytes_ = std::move(bytes);
    return text;
  }
  Text(Text&&) noexcept = default;
  // The old text is freed after the new one was made (the new one exists already).
  Text& operator=(Text&&) noexcept = default;

  const std::string& bytes() const { return bytes_; }
  // For rewriting bytes in place; the length must stay as it is.
  char* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  bool operator==(std::string_view other) const { return bytes_ == other; }

 private:
  PoolCharge charge_;
  std::string bytes_;
};

}  // namespace orlimba
