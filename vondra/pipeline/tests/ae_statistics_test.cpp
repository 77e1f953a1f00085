// Brightness statistics of raw frames: bottom-up row addressing, the rectangle cut to the
// frame, the peak average over whole and partial bins, the YUV, complementary-colour and
// device-processor forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pipeline/ae_statistics.h"
#include "pipeline/tests/test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace ae_statistics_test {
namespace {

using test::FakeServices;

// A w x h frame stored bottom-up whose top row (counted from the top) is `top` and all
// other rows `rest`.
template <class S>
std::vector<S> TopRowFrame(std::int32_t w, std::int32_t h, S top, S rest) {
  std::vector<S> f(static_cast<std::size_t>(w) * h, rest);
  std::fill(f.end() - w, f.end(), top);  // the last stored row is the top one
  return f;
}

TEST(AeStatistics, PlainMeansReadRowsBottomUp) {
  FakeServices log;
  const auto bytes = TopRowFrame<std::uint8_t>(8, 4, 200, 10);
  EXPECT_EQ(AvgIntensityByte(&log, bytes.data(), 8, 4, Rect32{0, 0, 8, 1}), 200);
  EXPECT_EQ(AvgIntensityByte(&log, bytes.data(), 8, 4, Rect32{0, 1, 8, 4}), 10);
  EXPECT_EQ(AvgIntensityByte(&log, bytes.data(), 8, 4, Rect32{0, 0, 8, 4}), (200 + 3 * 10) / 4);
  // Cut to the frame: a rectangle reaching past every edge measures the frame.
  EXPECT_EQ(AvgIntensityByte(&log, bytes.data(), 8, 4, Rect32{-5, -5, 50, 50}), 57);

  // 16-bit samples of depth 12 are divided by 16; depth 8 is not scaled.
  const auto wide = TopRowFrame<std::uint16_t>(8, 4, 4000, 160);
  EXPECT_EQ(AvgIntensityUshort(&log, wide.data(), 8, 4, Rect32{0, 0, 8, 1}, 12), 250);
  EXPECT_EQ(AvgIntensityUshort(&log, wide.data(), 8, 4, Rect32{0, 1, 8, 4}, 12), 10);
  EXPECT_EQ(AvgIntensityUshort(&log, wide.data(), 8, 4, Rect32{0, 1, 8, 4}, 8), 160);
  EXPECT_EQ(AvgIntensityUshort(&log, wide.data(), 8, 4, Rect32{0, 0, 8, 1}, 8), 255);  // limited
}

TEST(AeStatistics, ABadRectangleAnswersMinusOneWithItsLine) {
  FakeServices log;
  log.flags = kTraceDebugClass;
  const std::vector<std::uint8_t> f(32, 1);
  EXPECT_EQ(AvgIntensityByte(&log, f.data(), 8, 4, Rect32{9, 0, 12, 4}), -1);
  EXPECT_TRUE(log.Logged("AvgIntensityByte: bad, w = 8, h = 4, rc = [9, 0, 12, 4]"));
  std::uint32_t histogram[256];
  EXPECT_EQ(PeakAverageIntensityByte(&log, f.data(), 8, 4, Rect32{2, 3, 2, 4}, 10, histogram), -1);
  EXPECT_TRUE(log.Logged("PeakAverageIntensityByte: bad, w = 8, h = 4, rc = [2, 3, 2, 4]"));
  log.ClearLines();
  const std::int32_t expand[256] = {};
  EXPECT_EQ(AvgIntensityYuv(&log, f.data(), 4, 4, Rect32{0, 4, 4, 8}, 11, expand), -1);
  EXPECT_EQ(AvgIntensityGmcy(&log, f.data(), 8, 4, Rect32{0, 0, 0, 4}), -1);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(AeStatistics, PeakAverageTakesWholeBinsThenPartOfTheCompletingOne) {
  FakeServices log;
  // 100 samples: 10 at 200, 90 at 50.
  std::vector<std::uint8_t> f(100, 50);
  std::fill(f.begin(), f.begin() + 10, 200);
  std::uint32_t histogram[256];
  struct Case {
    std::uint32_t percent;
    std::int32_t expected;
  };
  for (const Case c : {Case{1, 200}, Case{10, 200}, Case{15, (10 * 200 + 5 * 50) / 15}, Case{50, (2000 + 40 * 50) / 50},
                       Case{99, (2000 + 89 * 50) / 99}}) {
    EXPECT_EQ(PeakAverageIntensityByte(&log, f.data(), 10, 10, Rect32{0, 0, 10, 10}, c.percent, histogram),
              c.expected)
        << c.percent;
  }
  // Fewer samples than one percent: K is at least 1, the brightest sample.
  EXPECT_EQ(PeakAverageIntensityByte(&log, f.data(), 10, 10, Rect32{0, 9, 5, 10}, 1, histogram), 200);

  // 16-bit at depth 10: bins of 1024, the mean divided by 4; samples beyond the depth
  // count in the top bin.
  std::vector<std::uint16_t> w(100, 200);
  std::fill(w.begin(), w.begin() + 10, 1000);
  w[99] = 60000;
  std::vector<std::uint32_t> bins(1024);
  EXPECT_EQ(PeakAverageIntensityUshort(&log, w.data(), 10, 10, Rect32{0, 0, 10, 10}, 10, 10, bins.data()),
            (1023 + 9 * 1000) / 10 / 4);
}

TEST(AeStatistics, YuvSumsTheLumaBytesOfEachLayout) {
  FakeServices log;
  std::int32_t expand[256];
  for (int y = 0; y < 256; ++y) expand[y] = static_cast<std::int32_t>((y - 16) * 1.164);
  // One row of four pixels; luma 116 expands to 116, 216 to 232, 16 to 0.
  const std::uint8_t vuyy[8] = {128, 128, 116, 216, 128, 128, 16, 16};  // V U Y Y
  const std::uint8_t uyvy[8] = {128, 116, 128, 216, 128, 16, 128, 16};  // U Y V Y
  EXPECT_EQ(AvgIntensityYuv(&log, vuyy, 4, 1, Rect32{0, 0, 2, 1}, 6, expand), (116 + 232) / 2);
  EXPECT_EQ(AvgIntensityYuv(&log, vuyy, 4, 1, Rect32{0, 0, 4, 1}, 6, expand), (116 + 232) / 4);
  EXPECT_EQ(AvgIntensityYuv(&log, uyvy, 4, 1, Rect32{0, 0, 2, 1}, 11, expand), (116 + 232) / 2);
  EXPECT_EQ(AvgIntensityYuv(&log, uyvy, 4, 1, Rect32{1, 0, 3, 1}, 11, expand), 232 / 2);
  // Other YUV layouts sum nothing; a negative expansion is limited to 0.
  EXPECT_EQ(AvgIntensityYuv(&log, uyvy, 4, 1, Rect32{0, 0, 4, 1}, 5, expand), 0);
  const std::uint8_t dark[8] = {128, 0, 128, 0, 128, 0, 128, 0};
  EXPECT_EQ(AvgIntensityYuv(&log, dark, 4, 1, Rect32{0, 0, 4, 1}, 11, expand), 0);
}

TEST(AeStatistics, ComplementaryColourCountsThreeHalves) {
  FakeServices log;
  const std::vector<std::uint8_t> grey(16, 100), bright(16, 200);
  EXPECT_EQ(AvgIntensityGmcy(&log, grey.data(), 4, 4, Rect32{0, 0, 4, 4}), 150);
  EXPECT_EQ(AvgIntensityGmcy(&log, bright.data(), 4, 4, Rect32{0, 0, 4, 4}), 255);
}

TEST(AeStatistics, DeviceProcessorTrailer) {
  struct Offset {
    std::uint8_t format;
    bool wide;
    std::uint64_t bytes;
  };
  // 100 x 10 pixels.
  for (const Offset o : {Offset{0, false, 1000}, Offset{0, true, 2000}, Offset{12, false, 1504},
                         Offset{12, true, 1504}, Offset{19, false, 1264}, Offset{8, false, 3000},
                         Offset{8, true, 6000}, Offset{11, false, 2000}, Offset{6, true, 4000}}) {
    EXPECT_EQ(IspTrailerOffset(o.format, 100, 10, o.wide), o.bytes) << int{o.format} << " " << o.wide;
  }
  FakeServices log;
  // A 4 x 2 RAW8 frame, then red, green and blue sums over the rectangle.
  std::vector<std::uint8_t> frame(8 + 24, 0);
  const std::int64_t rgb[3] = {1000, 2000, 500};
  std::memcpy(frame.data() + 8, rgb, sizeof rgb);
  const Rect32 all{0, 0, 4, 2};
  // 0.299 x 1000 + 0.587 x 2000 + 0.114 x 500 = 1530, over 8 samples.
  EXPECT_EQ(GetAverageIntensityIsp(&log, frame.data(), frame.size(), 4, 2, all, 0, 8, false), 191);
  EXPECT_EQ(GetAverageIntensityIsp(&log, frame.data(), frame.size(), 4, 2, all, 0, 10, false), 47);
  // A buffer that ends before the trailer does is not read.
  EXPECT_EQ(GetAverageIntensityIsp(&log, frame.data(), frame.size() - 1, 4, 2, all, 0, 8, false), -1);
  EXPECT_EQ(GetAverageIntensityIsp(&log, frame.data(), 0, 4, 2, all, 0, 8, false), -1);
}

}  // namespace
}  // namespace ae_statistics_test
}  // namespace vondra
