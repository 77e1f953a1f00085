// Large blocks stay in the heap once the process asked for it: a picture-sized block is
// neither mapped on its own nor handed back to the system when it is freed.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

// A picture-sized block the heap maps is kept when freed and serves the next picture of about
// its size, its pages already there; the two newest are kept, no more.
TEST(HeapTuning, FreedPictureBlocksServeTheNextPictures) {
  constexpr std::size_t kPicture = 60u << 20;  // a 20-megapixel colour picture
  auto* first = static_cast<unsigned char*>(platform::MallocReusing(kPicture));
  ASSERT_NE(first, nullptr);
  std::memset(first, 0x5A, kPicture);
  platform::FreeBlock(first);
  // A little smaller: the same block, as it was left.
  auto* again = static_cast<unsigned char*>(platform::MallocReusing(kPicture - 100000));
  ASSERT_EQ(again, first);
  EXPECT_EQ(again[kPicture - 100001], 0x5A);
  platform::FreeBlock(again);
  // Zeroed when asked for zeros.
  auto* zeroed = static_cast<unsigned char*>(platform::MallocReusing(kPicture, true));
  ASSERT_EQ(zeroed, first);
  EXPECT_EQ(zeroed[0], 0);
  EXPECT_EQ(zeroed[kPicture - 1], 0);
  platform::FreeBlock(zeroed);
  // Far smaller than the kept block: not served by it (the rest would lie idle).
  void* small = platform::MallocReusing(40u << 20);
  EXPECT_NE(small, first);
  // Blocks under the map threshold go straight back to the heap.
  void* heapBlock = platform::MallocReusing(1u << 20);
  platform::FreeBlock(heapBlock);
  std::free(small);  // still a plain malloc block

  if (kOwnAllocator) return;  // the mapping counts below are the C library's
  // Three freed: the oldest goes back to the system, the two newest stay mapped.
  void* blocks[3];
  for (void*& b : blocks) b = platform::MallocReusing(kPicture);
  const std::size_t mappedAll = mallinfo2().hblkhd;
  for (void* b : blocks) platform::FreeBlock(b);
  const std::size_t mappedAfter = mallinfo2().hblkhd;
  EXPECT_LT(mappedAfter, mappedAll);
  EXPECT_GE(mappedAfter + kPicture + (1u << 20), mappedAll) << "only one block went back";
  void* a = platform::MallocReusing(kPicture);
  void* b = platform::MallocReusing(kPicture);
  EXPECT_TRUE((a == blocks[1] && b == blocks[2]) || (a == blocks[2] && b == blocks[1]));
  platform::FreeBlock(a);
  platform::FreeBlock(b);
}

// Pictures made and dropped on several threads at once: a kept block goes to one taker only.
TEST(HeapTuning, KeptBlocksGoToOneThreadAtATime) {
  constexpr std::size_t kPicture = platform::kHeapMapThresholdBytes + (1u << 20);
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &clashes] {
      for (int i = 0; i < 12; ++i) {
        auto* block = static_cast<unsigned char*>(platform::MallocReusing(kPicture));
        ASSERT_NE(block, nullptr);
        const auto mark = static_cast<unsigned char>(t * 16 + i);
        for (std::size_t at = 0; at < kPicture; at += 4096) block[at] = mark;
        std::this_thread::yield();
        for (std::size_t at = 0; at < kPicture; at += 4096) {
          if (block[at] != mark) {
            ++clashes;
            break;
          }
        }
        platform::FreeBlock(block);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(clashes.load(), 0);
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
