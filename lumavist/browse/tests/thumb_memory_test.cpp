// The bound on held thumbnail pixels: the least recently shown entries lose their pixels
// first, visible ones never, and a dropped entry keeps the facts sorting needs.
#include <gtest/gtest.h>

#include "browse/thumb_memory.h"

namespace lumavist::browse {
namespace {

TEST(ThumbMemory, LeastRecentlyUsedGoFirstAndKeptOnesStay) {
  ThumbLru lru(3);
  for (std::uint64_t s = 1; s <= 6; ++s) lru.Use(s);
  lru.Use(2);  // shown again: now the most recent
  // Over by three: 1, 3 and 4 are the oldest, but 3 is visible and stays.
  const std::vector<std::uint64_t> out = lru.TakeOverflow([](std::uint64_t s) { return s == 3; });
  EXPECT_EQ(out, (std::vector<std::uint64_t>{1, 4, 5}));
  EXPECT_EQ(lru.Size(), 3u);
  EXPECT_TRUE(lru.TakeOverflow(nullptr).empty());
  // Everything kept: nothing is dropped, even over the limit.
  lru.SetLimit(1);
  EXPECT_TRUE(lru.TakeOverflow([](std::uint64_t) { return true; }).empty());
  EXPECT_EQ(lru.Size(), 3u);
  lru.Forget(2);
  EXPECT_EQ(lru.TakeOverflow(nullptr), (std::vector<std::uint64_t>{6}));
}

TEST(ThumbMemory, DroppedEntryKeepsItsFactsAndIsMadeAgainWhenChanged) {
  BrowseEntry e;
  e.flags = kEntryDone;
  e.thumbs.large = {2, 1, std::vector<std::uint8_t>(8, 7)};
  e.thumbs.small = {1, 1, std::vector<std::uint8_t>(4, 7)};
  e.thumbs.imageWidth = 4000;
  e.thumbs.imageHeight = 3000;
  ASSERT_TRUE(HoldsThumbPixels(e));
  DropThumbPixels(e);
  EXPECT_FALSE(HoldsThumbPixels(e));
  EXPECT_EQ(e.thumbs.large.bits.capacity(), 0u);
  EXPECT_TRUE(e.Done());
  EXPECT_TRUE(e.Evicted());
  EXPECT_EQ(e.thumbs.imageWidth, 4000);
  EXPECT_EQ(e.thumbs.large.width, 2);
  e.ResetThumbnails();
  EXPECT_FALSE(e.Done());
  EXPECT_FALSE(e.Evicted());
}

}  // namespace
}  // namespace lumavist::browse
