// Frame blocks: aligned, whole lines long, and the large ones advised for huge pages, as
// are the pipeline's large work buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame_block.h"
#include "base/frame_bytes.h"
#include "pipeline/aligned_buffer.h"
#include "testsupport/huge_pages.h"

namespace vondra {
namespace {

// The first whole huge page inside a block.
const void* FirstHugePage(const void* block) {
  // Adding one less than the page size and masking the low bits rounds the address up to a page
  // boundary, which works only for a power-of-two size. With 0x200000-byte pages, 0x200100 becomes
  // 0x400000, while 0x400000 stays put. The block must be long enough to reach past that boundary,
  // or the result points outside it.
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  return reinterpret_cast<const void*>((at + platform::kHugePageBytes - 1) & ~(platform::kHugePageBytes - 1));
}

TEST(FrameBlock, AlignedWholeLinesAndLargeOnesAdvisedForHugePages) {
  struct Case {
    std::size_t bytes;
    bool advised;
  };
  // The sizes sit on both sides of the 256-byte line, where rounding errors would show. The
  // product is 59,885,568 bytes.
  const Case cases[] = {{0, false}, {1, false}, {255, false}, {256, false}, {257, false},
                        {5472u * 3648u * 3u, true}, {4u << 20, true}};
  for (const Case& c : cases) {
    std::uint8_t* block = AllocateFrameBlock(c.bytes);
    ASSERT_NE(block, nullptr) << c.bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 256, 0u) << c.bytes;
    // Whole lines: the rounded-up size is the block's.
    const std::size_t lines = c.bytes == 0 ? 256 : (c.bytes + 255) / 256 * 256;
    // Writing the whole rounded length shows that the tail is usable: a request for 257 bytes must
    // give 512, and a request for none still gives one line.
    std::memset(block, 0x5A, lines);
    EXPECT_EQ(block[lines - 1], 0x5A);
    if (c.advised) {
      EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(block))) << c.bytes;
    }
    std::free(block);
  }
  // Adding 255 to this size would wrap to 154 and round down to 0, so the request has to fail
  // before the sum is used.
  EXPECT_EQ(AllocateFrameBlock(static_cast<std::size_t>(-1) - 100), nullptr) << "no rounding past the top";
}

TEST(FrameBlock, LargePipelineBuffersAreAdvisedForHugePages) {
  // The count is in elements, so two-byte samples make this buffer 119,771,136 bytes.
  AlignedBuffer<std::uint16_t> work(5472u * 3648u * 3u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(work.data()) % AlignedBuffer<std::uint16_t>::kAlignment, 0u);
  EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(work.data())));
  EXPECT_EQ(work[work.size() - 1], 0) << "zeroed";
}

TEST(FrameBytes, FrameSizedVectorsAreAdvisedAndHoldTheirBytes) {
  constexpr std::size_t kFrame = 5472u * 3648u;  // a 20-megapixel 8-bit frame
  std::vector<std::uint8_t> source(kFrame);
  for (std::size_t i = 0; i < kFrame; ++i) source[i] = static_cast<std::uint8_t>(i * 7);

  const std::vector<std::uint8_t> zeros = MakeFrameBytes(kFrame);
  ASSERT_EQ(zeros.size(), kFrame);
  EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(zeros.data())));
  EXPECT_EQ(zeros[kFrame / 2], 0);
  EXPECT_EQ(zeros[kFrame - 1], 0);
  const std::vector<std::uint8_t> filled = MakeFrameBytes(kFrame, 0xFF);
  EXPECT_EQ(filled[kFrame - 1], 0xFF);

  const std::vector<std::uint8_t> copy = CopyFrameBytes(source);
  EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(copy.data())));
  EXPECT_EQ(copy, source);

  // Assigning keeps storage that is large enough, and grows into advised storage.
  std::vector<std::uint8_t> reused;
  AssignFrameBytes(reused, kFrame / 2, 3);
  const std::uint8_t* first = reused.data();
  EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(first)));
  // The smaller size must reuse the block yet overwrite the 3s left there, since the default fill
  // is zero.
  AssignFrameBytes(reused, kFrame / 4);
  EXPECT_EQ(reused.data(), first);
  EXPECT_EQ(reused.size(), kFrame / 4);
  EXPECT_EQ(reused[kFrame / 4 - 1], 0);
  AssignFrameBytes(reused, kFrame, 9);
  EXPECT_TRUE(testsupport::AdvisedForHugePages(FirstHugePage(reused.data())));
  EXPECT_EQ(reused[kFrame - 1], 9);

  EXPECT_TRUE(MakeFrameBytes(0).empty());
  EXPECT_TRUE(CopyFrameBytes(nullptr, 0).empty());
}

}  // namespace
}  // namespace vondra
