// Frame blocks: aligned, whole lines long, and the large ones advised for huge pages, as
// are the pipeline's large work buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/frame_block.h"
#include "pipeline/aligned_buffer.h"
#include "testsupport/huge_pages.h"

namespace vondra {
namespace {

// The first whole huge page inside a block.
const void* FirstHugePage(const void* block) {
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  return reinterpret_cast<const void*>((at + platform::kHugePageBytes - 1) & ~(platform::kHugePageBytes - 1));
}

TEST(FrameBlock, AlignedWholeLinesAndLargeOnesAdvisedForHugePages) {
  struct Case {
    std::size_t bytes;
    bool advised;
  };
  const Case cases[] = {{0, false}, {1, false}, {255, false}, {256, false}, {257, false},
                        {5472u * 3648u * 3u, true}, {4u << 20, true}};
  for (const Case& c : cases) {
    std::uint8_t* block = AllocateFrameBlock(c.bytes);
    ASSERT_NE(block, nullptr) << c.bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 256, 0u) << c.bytes;
    // Whole lines: the rounded-up size is the block's.
    const std::size_t lines = c.bytes == 0 ? 256 : (c.bytes + 255) / 256 * 256;
    std::memset(block, 0x5A, lines);
    EXPECT_EQ(block[lines - 1], 0x5A);
    if (c.advised) {
      EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(block))) << c.bytes;
    }
    std::free(block);
  }
  EXPECT_EQ(AllocateFrameBlock(static_cast<std::size_t>(-1) - 100), nullptr) << "no rounding past the top";
}

TEST(FrameBlock, LargePipelineBuffersAreAdvisedForHugePages) {
  AlignedBuffer<std::uint16_t> work(5472u * 3648u * 3u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(work.data()) % AlignedBuffer<std::uint16_t>::kAlignment, 0u);
  EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(work.data())));
  EXPECT_EQ(work[work.size() - 1], 0) << "zeroed";
}

}  // namespace
}  // namespace vondra
