// The text pool: what strings and file blocks cost, reuse of freed room, and error 14 at
// exactly the limit, on every path.

#include "pc_viewer/runtime/text_pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc_viewer/runtime/raise.h"
#include "testkit/fakes/raised.h"

namespace orlimba {
namespace {

int raised(const std::function<void()>& action) { return fakes::errorRaisedBy(action); }

TEST(TextPool, TheCostOfAString) {
  const std::vector<std::pair<size_t, int>> rows{
      {0, 0},   {1, 4},     {2, 4},     {3, 6},     {4, 6},         {8, 10},
      {80, 82}, {254, 256}, {255, 258}, {256, 258}, {32766, 32768}, {32767, 32770},
  };
  for (const auto& [length, cost] : rows) EXPECT_EQ(stringCost(length), cost) << length;
  TextPool pool;
  const Text text(pool, "abc");
  EXPECT_EQ(pool.used(), 6);
}

TEST(TextPool, TheCostOfAFileBlock) {
  EXPECT_EQ(fileBlockCost(512, 13), 558);
  EXPECT_EQ(fileBlockCost(1, 13), 46);
  EXPECT_EQ(TEXT_POOL_SIZE - fileBlockCost(512, 13), 40448);
  // The per-mode forms, for every length a full path can have.
  for (int p = 3; p <= 129; ++p) {
    EXPECT_EQ(fileBlockCost(512, p), 544 + 2 * ((p + 1) / 2)) << p;
    EXPECT_EQ(fileBlockCost(1, p), 4 + 2 * ((p + 30) / 2)) << p;
    EXPECT_EQ(TEXT_POOL_SIZE - fileBlockCost(512, p), 40462 - 2 * ((p + 1) / 2)) << p;
  }
}

TEST(TextPool, ARequestFitsUpToTheLastByteAndIsRefusedPastIt) {
  TextPool pool;
  PoolCharge most(pool, TEXT_POOL_SIZE - 4);
  EXPECT_EQ(raised([&] { Text(pool, "abc"); }), 14);  // 6 bytes, 4 free
  EXPECT_EQ(pool.free(), 4);
  Text last(pool, "a");
  EXPECT_EQ(pool.free(), 0);
  const Text empty(pool, "");  // takes no room, even from a full pool
  EXPECT_EQ(raised([&] { Text(pool, "b"); }), 14);
  EXPECT_EQ(raised([&] { PoolCharge(pool, 1); }), 14);
  EXPECT_EQ(pool.used(), TEXT_POOL_SIZE);

  TextPool small(100);  // a machine with less memory has a smaller pool
  EXPECT_EQ(raised([&] { Text(small, std::string(99, 'x')); }), 14);
  const Text fits(small, std::string(98, 'x'));
  EXPECT_EQ(small.free(), 0);
}

TEST(TextPool, FreedRoomIsReusedWhereverItLay) {
  TextPool pool;
  PoolCharge rest(pool, TEXT_POOL_SIZE - 60);
  std::vector<Text> texts;
  for (int i = 0; i < 10; ++i) texts.emplace_back(pool, "abcd");  // 6 bytes each
  EXPECT_EQ(pool.free(), 0);
  // Two rooms apart from each other hold one string of both sizes together.
  texts[2] = Text();
  texts[7] = Text();
  EXPECT_EQ(pool.free(), 12);
  const Text joined(pool, "0123456789");
  EXPECT_EQ(pool.free(), 0);
}

TEST(TextPool, ATextGivesItsRoomBackOnEveryPath) {
  TextPool pool;
  const auto buildAndFail = [&] {
    std::vector<Text> made;
    for (int i = 0; i < 100; ++i) made.emplace_back(pool, std::string(300, 'x'));
    Text tooBig(pool, std::string(32767, 'x'));  // does not fit beside them
  };
  EXPECT_EQ(raised(buildAndFail), 14);
  EXPECT_EQ(pool.used(), 0);

  Text moved(pool, "abcdef");
  Text target = std::move(moved);
  EXPECT_EQ(pool.used(), 8);
  { Text dies = std::move(target); }
  EXPECT_EQ(pool.used(), 0);
  { Text moveOnly(std::move(moved)); }  // the moved-from one owns nothing
  EXPECT_EQ(pool.used(), 0);
}

TEST(TextPool, ReplacingATextMakesTheNewOneWhileTheOldOneLives) {
  TextPool pool;
  Text slot(pool, "0123456789");  // 12 bytes
  PoolCharge rest(pool, pool.free() - 4);
  slot = Text(pool, "a");  // 4 bytes fit beside the old 12
  EXPECT_EQ(slot, "a");
  EXPECT_EQ(pool.free(), 12);
  slot = Text(pool, std::string(10, 'b'));
  EXPECT_EQ(pool.free(), 4);
  // 6 bytes would fit once the old text is gone, but not beside it: the slot keeps it.
  EXPECT_EQ(raised([&] { slot = Text(pool, "abc"); }), 14);
  EXPECT_EQ(slot, std::string(10, 'b'));
  EXPECT_EQ(pool.free(), 4);
}

TEST(TextPool, EightCharacterLinesBesideATextFileBlockOfAThirteenCharacterPath) {
  // Each line of 8 characters costs 10, and storing one needs a one-character string for a
  // moment (the form-feed test): 4,044 of them fit, the 4,045th does not.
  TextPool pool;
  const PoolCharge block(pool, fileBlockCost(512, 13));
  std::vector<Text> lines;
  for (int i = 0; i < 4044; ++i) {
    lines.emplace_back(pool, "12345678");
    const Text moment(pool, "x");
  }
  EXPECT_EQ(pool.free(), 8);
  EXPECT_EQ(raised([&] { lines.emplace_back(pool, "12345678"); }), 14);
  EXPECT_EQ(lines.size(), 4044u);
}

}  // namespace
}  // namespace orlimba
