// Live histogram buffers: counts of the set format reach the owner, other formats are
// announced without being read, a full queue drops instead of waiting, and a format change
// while the pipeline thread holds a buffer never brings the old size back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "processing/live_histogram.h"

namespace {

using lumavist::processing::LiveHistogramBuffers;

struct Posted {
  std::atomic<int> ready{0};
  std::atomic<std::uint32_t> formatBits{0};
  std::atomic<bool> formatMono{false};
};

TEST(LiveHistogram, FormatAnnouncedThenCountsDelivered) {
  Posted posted;
  LiveHistogramBuffers buffers([&posted](std::uint32_t bits, bool mono) {
    if (bits == 0) {
      ++posted.ready;
    } else {
      posted.formatBits = bits;
      posted.formatMono = mono;
    }
  });
  // The provisional format of an 8-bit camera is 0 bits: the first histogram announces 8.
  buffers.SetFormat(0, false);
  std::vector<std::uint32_t> colour(3 * 256);
  std::iota(colour.begin(), colour.end(), 1u);
  LiveHistogramBuffers::Callback(colour.data(), 8, &buffers);
  EXPECT_EQ(posted.formatBits.load(), 8u);
  EXPECT_FALSE(posted.formatMono.load());
  EXPECT_EQ(buffers.TakeReady(), nullptr);
  buffers.SetFormat(8, false);
  LiveHistogramBuffers::Callback(colour.data(), 8, &buffers);
  EXPECT_EQ(posted.ready.load(), 1);
  const std::vector<std::uint32_t>* shown = buffers.TakeReady();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(*shown, colour);
  // A mono histogram of 12 bits (flag bit 15) is announced, not read.
  std::vector<std::uint32_t> mono(4096, 7);
  LiveHistogramBuffers::Callback(mono.data(), 12 | 0x8000, &buffers);
  EXPECT_EQ(posted.formatBits.load(), 12u);
  EXPECT_TRUE(posted.formatMono.load());
  buffers.SetFormat(12, true);
  LiveHistogramBuffers::Callback(mono.data(), 12 | 0x8000, &buffers);
  ASSERT_NE(buffers.TakeReady(), nullptr);
  EXPECT_EQ(buffers.TakeReady()->size(), 4096u);
}

TEST(LiveHistogram, FullQueueDropsAndOldBuffersStayOut) {
  LiveHistogramBuffers buffers([](std::uint32_t, bool) {});
  buffers.SetFormat(8, true);
  std::vector<std::uint32_t> counts(256, 1);
  for (int i = 0; i < 5; ++i) {
    counts[0] = static_cast<std::uint32_t>(i);
    EXPECT_TRUE(buffers.Push(counts.data(), 8, true));
  }
  // Three buffers: the fourth and fifth histograms were dropped; the oldest is shown first.
  EXPECT_EQ(buffers.Dropped(), 2u);
  EXPECT_EQ(buffers.TakeReady()->at(0), 0u);
  EXPECT_EQ(buffers.TakeReady()->at(0), 1u);
  EXPECT_FALSE(buffers.Push(counts.data(), 10, true));
}

TEST(LiveHistogram, PipelineThreadAgainstFormatChanges) {
  std::atomic<int> posts{0};
  LiveHistogramBuffers buffers([&posts](std::uint32_t, bool) { ++posts; });
  buffers.SetFormat(8, false);
  std::atomic<bool> stop{false};
  // The camera switches between 8 and 10 bits; every histogram holds its own size.
  std::thread pipeline([&] {
    std::vector<std::uint32_t> eight(3 * 256, 8), ten(3 * 1024, 10);
    for (int i = 0; !stop; ++i) {
      const bool wide = (i / 50) % 2 == 1;
      LiveHistogramBuffers::Callback(wide ? ten.data() : eight.data(), wide ? 10 : 8, &buffers);
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; (i < 400 || posts < 500) && std::chrono::steady_clock::now() < until; ++i) {
    buffers.SetFormat(i % 2 ? 10 : 8, false);
    for (int k = 0; k < 20; ++k)
      if (const auto* shown = buffers.TakeReady()) {
        const std::uint32_t bits = buffers.Bits();
        ASSERT_EQ(shown->size(), 3u << bits);
        ASSERT_EQ(shown->front(), bits);
      }
  }
  stop = true;
  pipeline.join();
  EXPECT_GE(posts.load(), 500);
}

}  // namespace
