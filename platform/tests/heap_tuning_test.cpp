// Large blocks stay in the heap once the process asked for it: a picture-sized block is
// neither mapped on its own nor handed back to the system when it is freed.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/heap_tuning.h"
#include "testsupport/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Four threads each take `rounds` blocks of `bytes`, mark every page with a mark of their own,
// read the marks back and free the block (asking for a spare after each take when `askSpare`).
// Answers how many blocks were found written by another thread meanwhile.
int TakersOnFourThreads(std::size_t bytes, int rounds, bool askSpare) {
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, bytes, rounds, askSpare, &clashes] {
      for (int i = 0; i < rounds; ++i) {
        auto* block = static_cast<unsigned char*>(platform::MallocReusing(bytes));
        ASSERT_NE(block, nullptr);
        if (askSpare) platform::PrepareSpareBlock(bytes);
        const auto mark = static_cast<unsigned char>(t * 16 + i + 1);
        for (std::size_t at = 0; at < bytes; at += 4096) block[at] = mark;
        std::this_thread::yield();
        for (std::size_t at = 0; at < bytes; at += 4096) {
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
  return clashes.load();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator ignores the settings
#else
constexpr bool kOwnAllocator = false;
#endif

// A block of `bytes` the heap's freed memory cannot serve: one that either grew the heap or was
// mapped on its own (`mapped` says which). Freed memory earlier tests or rounds left in the heap
// serves a request first, whatever the thresholds; blocks it served are added to `served`, for
// the caller to free. Null when no fresh block came.
void* FreshBlock(std::size_t bytes, std::vector<void*>& served, bool& mapped) {
  const std::size_t tries = mallinfo2().fordblks / bytes + 2;
  for (std::size_t i = 0; i < tries; ++i) {
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    const struct mallinfo2 after = mallinfo2();
    mapped = after.hblkhd > before.hblkhd;
    if (mapped || after.arena > before.arena) return block;
    served.push_back(block);
  }
  return nullptr;
}

TEST(HeapTuning, PictureSizedBlocksAreKeptInTheHeap) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer replaces the C library's allocator";
  ASSERT_TRUE(platform::KeepLargeBlocksInHeap());
  // The heap's free top goes back first: freeing the picture below must not take it past the
  // trim threshold because of memory earlier tests freed.
  malloc_trim(0);
  std::vector<void*> served;
  bool mapped = false;
  // Below the mapping threshold (a 20-megapixel grey picture) and above it.
  constexpr std::size_t kPicture = 20u << 20;
  void* block = FreshBlock(kPicture, served, mapped);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(mapped) << "a picture under the threshold was mapped on its own";
  std::memset(block, 1, kPicture);
  const struct mallinfo2 held = mallinfo2();
  std::free(block);
  const struct mallinfo2 freed = mallinfo2();
  EXPECT_EQ(freed.arena, held.arena) << "the freed picture went back to the system";
  EXPECT_GE(freed.fordblks, kPicture);

  void* large = FreshBlock(platform::kHeapMapThresholdBytes + 4096, served, mapped);
  ASSERT_NE(large, nullptr);
  EXPECT_TRUE(mapped) << "a block above the threshold grew the heap";
  std::free(large);
  for (void* b : served) std::free(b);
}

// Bytes the C library counts as handed out, from its heaps and mapped on their own: a kept
// block counts, one given back to a heap or to the system does not.
std::size_t InUseBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A 20-megapixel colour picture, which the heap maps, and a grey one with its header and
// palette, which it carves from itself: either is kept when freed and serves the next picture
// of about its size, its pages already there; the two newest are kept, no more.
TEST(HeapTuning, FreedPictureBlocksServeTheNextPictures) {
  for (const std::size_t kPicture : {std::size_t{60} << 20, (std::size_t{20} << 20) + 1078}) {
    SCOPED_TRACE(kPicture);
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
    void* small = platform::MallocReusing(kPicture / 3 * 2);
    EXPECT_NE(small, first);
    std::free(small);  // still a plain malloc block

    if (kOwnAllocator) continue;  // the counts below are the C library's
    // Under a picture's size: straight back to the heap, nothing kept.
    // (What is kept goes by a block's room, which may be a few bytes more than asked.)
    void* heapBlock = platform::MallocReusing(platform::kPictureBlockBytes - 4096);
    ASSERT_NE(heapBlock, nullptr);
    const std::size_t heldSmall = InUseBytes();
    platform::FreeBlock(heapBlock);
    EXPECT_GE(heldSmall, InUseBytes() + platform::kPictureBlockBytes - 4096) << "a block under a picture's size was kept";
    // Three freed: the oldest goes back, the two newest stay. The kept ones are all of this
    // size first, so none of another size goes back in its place.
    void* filler[2] = {platform::MallocReusing(kPicture), platform::MallocReusing(kPicture)};
    for (void* f : filler) platform::FreeBlock(f);
    void* blocks[3];
    for (void*& b : blocks) b = platform::MallocReusing(kPicture);
    const std::size_t heldAll = InUseBytes();
    for (void* b : blocks) platform::FreeBlock(b);
    const std::size_t heldAfter = InUseBytes();
    EXPECT_GE(heldAll, heldAfter + kPicture) << "no block went back";
    // A block the heap maps spans whole huge pages and is made a huge page larger still, for
    // its start, so one block back is a little over kPicture; two would be twice that.
    EXPECT_LE(heldAll, heldAfter + kPicture + 2 * platform::kHugePageBytes + (1u << 20)) << "more than one block went back";
    void* a = platform::MallocReusing(kPicture);
    void* b = platform::MallocReusing(kPicture);
    EXPECT_TRUE((a == blocks[1] && b == blocks[2]) || (a == blocks[2] && b == blocks[1]));
    platform::FreeBlock(a);
    platform::FreeBlock(b);
  }
}

// Kept steps as a user makes them (each takes a grey picture's block and asks for a spare; a
// few small blocks are made between), all dropped, then more steps: the pictures the cache
// did not keep went back to the heap, and those rooms serve the new steps and their spares.
// Blocks asked larger than the pictures (for a huge-page start) would not fit there.
TEST(HeapTuning, GreyPicturesFreedToTheHeapServeTheNextSteps) {
  if (kOwnAllocator) GTEST_SKIP() << "the heap's counts are the C library's";
  ASSERT_TRUE(platform::KeepLargeBlocksInHeap());
  constexpr std::size_t kGrey = (20u << 20) + 1078;
  // Grey blocks earlier tests left kept would serve the first steps, and fewer spares would
  // leave fewer rooms; ones made before the settings above are mappings of their own, which
  // leave none. Two mapped blocks of another size take their places.
  for (void* other : {platform::MallocReusing(120u << 20), platform::MallocReusing(120u << 20)})
    platform::FreeBlock(other);
  std::vector<void*> small;
  const auto steps = [&small](int count) {
    std::vector<void*> pictures;
    for (int i = 0; i < count; ++i) {
      auto* block = static_cast<unsigned char*>(platform::MallocReusing(kGrey));
      EXPECT_NE(block, nullptr);
      if (!block) break;
      platform::PrepareSpareBlock(kGrey);
      std::memset(block, i, kGrey);
      pictures.push_back(block);
      small.push_back(std::malloc(64));
      EXPECT_TRUE(platform::WaitForSpareBlock(std::chrono::seconds(30))) << "the spare was not made in 30 s";
    }
    return pictures;
  };
  for (void* p : steps(6)) platform::FreeBlock(p);
  // Two kept, five rooms in the heap (four pictures and the spare): enough for four more steps
  // and their spares. The heap's free top goes back first, so that what it serves shows.
  malloc_trim(0);
  const std::size_t heapBefore = mallinfo2().arena;
  const std::vector<void*> again = steps(4);
  EXPECT_EQ(mallinfo2().arena, heapBefore) << "the heap grew while freed pictures lay in it";
  for (void* p : again) platform::FreeBlock(p);
  for (void* p : small) std::free(p);
}

// Pictures made and dropped on several threads at once: a kept block goes to one taker only.
// Picture sizes from the heap and mapped on their own.
constexpr std::size_t kHeapPicture = platform::kPictureBlockBytes + (3u << 20);
constexpr std::size_t kMappedPicture = platform::kHeapMapThresholdBytes + (1u << 20);

TEST(HeapTuning, KeptBlocksGoToOneThreadAtATime) {
  for (const std::size_t bytes : {kHeapPicture, kMappedPicture}) EXPECT_EQ(TakersOnFourThreads(bytes, 12, false), 0) << bytes;
}

using testsupport::AdvisedForHugePages;

// Pages of [block, block + bytes) the process holds in memory.
std::size_t ResidentPages(const void* block, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(block) / page * page;
  const std::size_t span = reinterpret_cast<std::uintptr_t>(block) + bytes - at;
  std::vector<unsigned char> in((span + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(at), span, in.data()) != 0) return 0;
  std::size_t n = 0;
  for (const unsigned char c : in) n += c & 1;
  return n;
}

// A fresh picture-sized block for contents written at once has its huge pages advised before
// the first touch; one the heap maps also starts on a huge page, so every huge page it spans is
// advised. Zeroed and small blocks come as the C library makes them. All stay plain malloc
// blocks.
TEST(HeapTuning, FreshPictureBlocksAreAdvisedForHugePages) {
  constexpr std::size_t kHuge = platform::kHugePageBytes;
  enum class Advice { kNone, kInside, kWhole };
  struct Case {
    std::size_t bytes;
    bool zeroed;
    Advice advice;
  } const cases[] = {
      {platform::kHeapMapThresholdBytes, false, Advice::kWhole},
      {(60u << 20) + 1234, false, Advice::kWhole},  // a 20-megapixel colour picture and its header
      {(60u << 20) + 1234, true, Advice::kNone},    // calloc: a fresh mapping is zero without a touch
      {(20u << 20) + 1078, false, Advice::kInside},  // a grey one, header and palette: from the heap
      {platform::kPictureBlockBytes, false, Advice::kInside},
      {platform::kPictureBlockBytes - 1, false, Advice::kNone},
      {100, false, Advice::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto* block = static_cast<unsigned char*>(platform::MallocReusing(c.bytes, c.zeroed));
    ASSERT_NE(block, nullptr);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    if (c.advice == Advice::kWhole) {
      EXPECT_EQ(at % kHuge, 0u);
      EXPECT_TRUE(AdvisedForHugePages(block));
      // The last bytes' huge page too, although the block ends inside it.
      EXPECT_TRUE(AdvisedForHugePages(block + c.bytes - 1));
    }
    if (c.advice == Advice::kInside) {
      const std::uintptr_t firstWhole = (at + kHuge - 1) & ~(kHuge - 1);
      EXPECT_TRUE(AdvisedForHugePages(reinterpret_cast<void*>(firstWhole)));
      EXPECT_TRUE(AdvisedForHugePages(reinterpret_cast<void*>(((at + c.bytes) & ~(kHuge - 1)) - 1)));
    }
    if (c.zeroed) {
      EXPECT_EQ(block[c.bytes - 1], 0);
    }
    std::memset(block, 0x3C, c.bytes);
    EXPECT_EQ(block[c.bytes - 1], 0x3C);
    if (c.advice != Advice::kNone && !kOwnAllocator) {
      EXPECT_GE(malloc_usable_size(block), c.bytes);
    }
    std::free(block);  // not FreeBlock: a plain malloc block, whatever its alignment
  }
}

// A spare asked for is made in the background, every page of it in memory, and serves the
// next request of its size; no second one while one is under way or a kept block would
// serve; sizes the cache does not keep get none. For a grey picture's block, which the heap
// carves from itself, and a colour one's, which it maps.
TEST(HeapTuning, SpareBlockServesTheNextPictureWithItsPagesInMemory) {
  for (const std::size_t kPicture : {(std::size_t{20} << 20) + 1078, (std::size_t{48} << 20) + 40}) {
    SCOPED_TRACE(kPicture);
    // Blocks of other sizes kept from the tests before must not serve it.
    void* others[2] = {platform::MallocReusing(120u << 20), platform::MallocReusing(120u << 20)};
    platform::FreeBlock(others[0]);
    platform::FreeBlock(others[1]);
    ASSERT_TRUE(platform::WaitForSpareBlock(std::chrono::seconds(30))) << "an earlier spare never ended";
    // Freed heap memory in memory would look like a spare below.
    malloc_trim(0);

    platform::PrepareSpareBlock(kPicture);
    platform::PrepareSpareBlock(kPicture);  // one under way: nothing more
    ASSERT_TRUE(platform::WaitForSpareBlock(std::chrono::seconds(30))) << "the spare was not made in 30 s";
    auto* spare = static_cast<unsigned char*>(platform::MallocReusing(kPicture));
    ASSERT_NE(spare, nullptr);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(spare);
    const std::size_t spanned = (at + kPicture + page - 1) / page - at / page;
    EXPECT_EQ(ResidentPages(spare, kPicture), spanned) << "the spare's pages are not all in memory";
    if (!kOwnAllocator) {
      EXPECT_TRUE(AdvisedForHugePages(spare + kPicture / 2));
    }
    // Only one was made: the next block of the size comes fresh, little of it in memory (a
    // sanitizer's allocator writes its own page of it; a huge page the heap's small blocks
    // share stays).
    const std::size_t fewPages = spanned / 4;
    auto* fresh = static_cast<unsigned char*>(platform::MallocReusing(kPicture));
    ASSERT_NE(fresh, nullptr);
    EXPECT_LE(ResidentPages(fresh, kPicture), fewPages) << "a second spare was made";
    std::memset(spare, 1, kPicture);
    std::memset(fresh, 2, kPicture);

    // A kept block of the size serves already: no spare.
    platform::FreeBlock(fresh);
    platform::PrepareSpareBlock(kPicture);
    ASSERT_TRUE(platform::WaitForSpareBlock(std::chrono::seconds(30)));
    EXPECT_EQ(platform::MallocReusing(kPicture), fresh);
    auto* third = static_cast<unsigned char*>(platform::MallocReusing(kPicture));
    EXPECT_LE(ResidentPages(third, kPicture), fewPages) << "a spare was made beside a kept block";
    std::free(third);
    std::free(fresh);
    platform::FreeBlock(spare);  // kept, for the size check below to find
    // Sizes the cache does not keep: nothing is made, so nothing is under way.
    for (const std::size_t bytes :
         {std::size_t{1} << 20, platform::kPictureBlockBytes - 1, std::size_t{200} << 20, std::size_t{0}}) {
      platform::PrepareSpareBlock(bytes);
      EXPECT_TRUE(platform::WaitForSpareBlock(std::chrono::milliseconds(0))) << bytes;
    }
  }
}

// Spares asked for from several threads while others take and free pictures of the size:
// each block goes to one taker, and at most one spare is under way.
TEST(HeapTuning, SparesAskedFromManyThreadsGoToOneTakerEach) {
  for (const std::size_t bytes : {kHeapPicture, kMappedPicture + (2u << 20)}) {
    EXPECT_EQ(TakersOnFourThreads(bytes, 8, true), 0) << bytes;
    EXPECT_TRUE(platform::WaitForSpareBlock(std::chrono::seconds(30))) << bytes;
  }
}

TEST(HeapTuning, LargeBlocksAreAdvisedForHugePagesOnTheirWholeHugePagesOnly) {
  constexpr std::size_t kHuge = platform::kHugePageBytes;
  constexpr std::size_t kBytes = 5 * kHuge + 12345;
  // A mapping of its own: heap memory may carry the advice a freed picture block was given.
  constexpr std::size_t kMapped = 9 * kHuge;
  void* raw = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(raw, MAP_FAILED);
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  auto* base = reinterpret_cast<unsigned char*>((at + kHuge - 1) & ~(kHuge - 1));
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
  munmap(raw, kMapped);
}

}  // namespace
