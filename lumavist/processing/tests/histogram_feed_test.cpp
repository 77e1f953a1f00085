// The histogram pane's counts for still pictures, by format.
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "processing/histogram_feed.h"

namespace {

using namespace kerneltest;
using lumavist::processing::CountHistogram;

// Six pixels go in, so the three expected counts (2 + 3 + 1) account for the whole picture.
TEST(HistogramFeed, GreyPaletteCountsEveryValueAsMono) {
  const auto feed = CountHistogram(GreyImage(3, 2, {0, 7, 7, 255, 7, 0}));
  EXPECT_EQ(feed.depth, 8u);
  EXPECT_TRUE(feed.mono);
  // Asserted rather than expected: the lines below index up to 255 and would read past a shorter
  // vector.
  ASSERT_EQ(feed.counts.size(), 256u);
  EXPECT_EQ(feed.counts[0], 2u);
  EXPECT_EQ(feed.counts[7], 3u);
  EXPECT_EQ(feed.counts[255], 1u);
}

TEST(HistogramFeed, TwentyFourBitBlocksAreRedGreenBlue) {
  // Channels that differ: each block must count its own channel.
  auto feed = CountHistogram(ColourImage(2, 1, 24, {{200, 100, 50}, {200, 1, 2}}));
  EXPECT_EQ(feed.depth, 8u);
  EXPECT_FALSE(feed.mono);
  // Three blocks of 256 laid end to end, so a channel's level v sits at 0, 256 or 512 plus v.
  ASSERT_EQ(feed.counts.size(), 768u);
  EXPECT_EQ(feed.counts[200], 2u);        // red
  EXPECT_EQ(feed.counts[256 + 100], 1u);  // green
  EXPECT_EQ(feed.counts[256 + 1], 1u);
  EXPECT_EQ(feed.counts[512 + 50], 1u);   // blue
  EXPECT_EQ(feed.counts[512 + 2], 1u);
  // A grey 24-bit image is mono with three equal blocks.
  feed = CountHistogram(ColourImage(2, 1, 24, {{9, 9, 9}, {30, 30, 30}}));
  // Mono depends on the pixel values here, not on the format; the three blocks remain, unlike the
  // single block of a grey palette.
  EXPECT_TRUE(feed.mono);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(feed.counts[256 * c + 9], 1u);
    EXPECT_EQ(feed.counts[256 * c + 30], 1u);
  }
}

// Depth is a third of the pixel width: 48 gives 16 bits and 65536 levels a block, 36 gives 12 bits
// and 4096.
TEST(HistogramFeed, DeepColourUsesItsSampleBits) {
  auto feed = CountHistogram(DeepColourImage(2, 1, 48, {{{65535, 2, 3}}, {{0, 2, 3}}}));
  EXPECT_EQ(feed.depth, 16u);
  ASSERT_EQ(feed.counts.size(), 3u * 65536u);
  EXPECT_EQ(feed.counts[65535], 1u);
  EXPECT_EQ(feed.counts[0], 1u);
  // Both pixels share green 2 and blue 3, hence counts of 2, while their reds fall on the two end
  // levels.
  EXPECT_EQ(feed.counts[65536 + 2], 2u);
  EXPECT_EQ(feed.counts[2 * 65536 + 3], 2u);
  feed = CountHistogram(DeepColourImage(1, 1, 36, {{{4095, 4095, 4095}}}));
  EXPECT_EQ(feed.depth, 12u);
  EXPECT_TRUE(feed.mono);
  EXPECT_EQ(feed.counts.size(), 3u * 4096u);
  EXPECT_EQ(feed.counts[4095], 1u);
}

TEST(HistogramFeed, OtherFormatsClearThePane) {
  const lumavist::processing::HistogramFeed cleared;
  EXPECT_EQ(CountHistogram(PaletteImage(1, 1, 8, {{1, 2, 3}}, {0})), cleared);  // coloured palette
  EXPECT_EQ(CountHistogram(ColourImage(1, 1, 32, {{1, 2, 3}})), cleared);
  EXPECT_EQ(CountHistogram(DeepGreyImage(1, 1, 16, {5})), cleared);
  EXPECT_EQ(CountHistogram(PackedDib()), cleared);
  EXPECT_EQ(cleared.depth, 0u);
  // A cleared feed is also mono, so depth 0 is what tells it from a counted grey picture.
  EXPECT_TRUE(cleared.mono);
}

}  // namespace
