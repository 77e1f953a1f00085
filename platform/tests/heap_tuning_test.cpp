// Large blocks stay in the heap once the process asked for it: a picture-sized block is
// neither mapped on its own nor handed back to the system when it is freed.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/heap_tuning.h"
#include "testsupport/huge_pages.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator ignores the settings
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(HeapTuning, PictureSizedBlocksAreKeptInTheHeap) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer replaces the C library's allocator";
  ASSERT_TRUE(platform::KeepLargeBlocksInHeap());
  // Below the mapping threshold (a 20-megapixel grey picture) and above it.
  constexpr std::size_t kPicture = 20u << 20;
  const struct mallinfo2 before = mallinfo2();
  void* block = std::malloc(kPicture);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kPicture);
  const struct mallinfo2 held = mallinfo2();
  EXPECT_EQ(held.hblkhd, before.hblkhd);  // not a mapping of its own
  EXPECT_GE(held.arena, before.arena + kPicture);
  std::free(block);
  const struct mallinfo2 freed = mallinfo2();
  EXPECT_EQ(freed.arena, held.arena);  // kept for the next picture
  EXPECT_GE(freed.fordblks, kPicture);

  void* large = std::malloc(platform::kHeapMapThresholdBytes + 4096);
  ASSERT_NE(large, nullptr);
  EXPECT_GT(mallinfo2().hblkhd, before.hblkhd);  // above the threshold: mapped
  std::free(large);
}

using testsupport::AdvisedForHugePages;

TEST(HeapTuning, LargeBlocksAreAdvisedForHugePagesOnTheirWholeHugePagesOnly) {
  constexpr std::size_t kHuge = platform::kHugePageBytes;
  constexpr std::size_t kBytes = 5 * kHuge + 12345;
  void* raw = std::aligned_alloc(kHuge, 8 * kHuge);
  ASSERT_NE(raw, nullptr);
  auto* base = static_cast<unsigned char*>(raw);
  // A block that starts 4 KiB into a huge page: its first whole one starts a huge page later.
  unsigned char* block = base + 4096;
  ASSERT_FALSE(AdvisedForHugePages(base + kHuge)) << "no advice before";
  platform::AdviseHugePages(block, kBytes);
  EXPECT_FALSE(AdvisedForHugePages(base)) << "the part before the first whole huge page";
  EXPECT_TRUE(AdvisedForHugePages(base + kHuge));
  EXPECT_TRUE(AdvisedForHugePages(base + 5 * kHuge - 1));
  EXPECT_FALSE(AdvisedForHugePages(base + 5 * kHuge)) << "the part after the last whole huge page";
  std::memset(block, 7, kBytes);  // still an ordinary block
  EXPECT_EQ(block[kBytes - 1], 7);

  // Under two huge pages: left alone.
  platform::AdviseHugePages(base + 6 * kHuge, 2 * kHuge - 1);
  EXPECT_FALSE(AdvisedForHugePages(base + 6 * kHuge));
  platform::AdviseHugePages(nullptr, kBytes);
  std::free(raw);
}

}  // namespace
