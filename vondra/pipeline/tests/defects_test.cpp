// Defective pixels: the hot-pixel search of dark frames and the listed correction, the
// dynamic defect correction in its output and raw forms, the per-crop preparation of
// static tables and the cache cleared beside a grab thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pipeline/defects.h"
#include "pipeline/still_input.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace defects_test {
namespace {

using test::FakeServices;

template <class T>
PipelinePtr<T> Make(FakeServices& services, const PipelineModel& model, std::uint8_t format, std::int32_t w,
                    std::int32_t h, std::uint8_t phase = 1) {
  return test::MakePipeline<T>(services, model, {format, kOutputRgb24, w, h, false, phase, false});
}

// An 8-bit RGGB dark frame whose interior weighted mean (over the whole frame's pixel
// count) is about 10: a green pixel of 45 (weighted 26.4) is above mean + 16, a blue one
// of 200 (weighted 22.8) is not.
TEST(HotPixels, WeightedRuleOnABayerDarkFrame) {
  FakeServices services;
  constexpr std::int32_t w = 20, h = 20;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, w, h, 1);
  std::vector<std::uint8_t> dark(w * h, 0);
  // Interior pixels weigh about 15.6 each whatever their colour.
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      const std::uint8_t c = BayerColourAt(1, x, y);
      dark[y * w + x] = c == kBayerRed ? 52 : c == kBayerGreen ? 27 : 137;
    }
  }
  const int gx = 7, gy = 4;  // green in RGGB (odd column, even row)
  const int bx = 9, by = 9;  // blue (odd, odd)
  ASSERT_EQ(BayerColourAt(1, gx, gy), kBayerGreen);
  ASSERT_EQ(BayerColourAt(1, bx, by), kBayerBlue);
  dark[gy * w + gx] = 45;
  dark[by * w + bx] = 200;
  double sum = 0;
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      const std::uint8_t c = BayerColourAt(1, x, y);
      sum += dark[y * w + x] * (c == kBayerRed ? 0.299 : c == kBayerGreen ? 0.587 : 0.114);
    }
  }
  const double mean = sum / (w * h);
  ASSERT_GT(mean, 9.9);
  ASSERT_LT(mean, 10.3);
  FindHotPixels(*p, dark.data(), w, h, 1);
  ASSERT_EQ(p->hotPixels.size(), 1u);
  EXPECT_EQ(p->hotPixels[0], std::make_pair(std::uint16_t(gx), std::uint16_t(gy)));
}

TEST(HotPixels, DeepFramesCountIn8BitUnitsAndBrightDarkFramesListNothing) {
  FakeServices services;
  constexpr std::int32_t w = 12, h = 12;
  auto p = Make<std::uint16_t>(services, test::MonoModel(), 2, w, h);
  ASSERT_EQ(p->bitDepth, 12);
  std::vector<std::uint16_t> dark(w * h, 256);  // 16 in 8-bit units, uniform
  FindHotPixels(*p, dark.data(), w, h, 4);
  EXPECT_TRUE(p->hotPixels.empty());
  dark[5 * w + 6] = 256 + 16 * 40;  // 40 above in 8-bit units
  FindHotPixels(*p, dark.data(), w, h, 4);
  ASSERT_EQ(p->hotPixels.size(), 1u);
  EXPECT_EQ(p->hotPixels[0], std::make_pair(std::uint16_t(6), std::uint16_t(5)));
  p->hotPixels.clear();
  // 192 in 8-bit units; over the whole frame's count the mean is 192 x 64 / 144 = 85.
  std::vector<std::uint16_t> bright(w * h, 192 * 16);
  bright[5 * w + 6] = 4095;
  FindHotPixels(*p, bright.data(), w, h, 4);
  EXPECT_TRUE(p->hotPixels.empty()) << "mean above 64: too bright to tell";
}

TEST(HotPixels, ListedCorrectionNeedsTheDefectSwitchesAndSkipsTheBorder) {
  FakeServices services;
  constexpr std::int32_t w = 8, h = 8;
  auto p = Make<std::uint8_t>(services, test::MonoModel(), 0, w, h);
  p->hotPixels = {{3, 3}, {0, 4}, {7, 7}};
  std::vector<std::uint8_t> f(w * h);
  for (int i = 0; i < w * h; ++i) f[i] = static_cast<std::uint8_t>(i);
  auto g = f;
  p->frame.settings.flags &= ~settings_flags::kStaticDefect;
  FixHotPixels(*p, g.data(), w, h);
  EXPECT_EQ(g, f) << "static defect flag off";
  p->frame.settings.flags |= settings_flags::kStaticDefect;
  FixHotPixels(*p, g.data(), w, h);
  // Mono: distance 1.
  EXPECT_EQ(g[3 * w + 3], (f[2 * w + 3] + f[4 * w + 3] + f[3 * w + 2] + f[3 * w + 4]) >> 2);
  EXPECT_EQ(g[4 * w + 0], f[4 * w + 0]);
  EXPECT_EQ(g[7 * w + 7], f[7 * w + 7]);
}

// ------------------------------------------------------------------ dynamic

TEST(DynamicDefectTest, ABrightPixelAmongDarkNeighboursTakesTheirMedian) {
  constexpr std::int32_t w = 7, h = 7;
  std::vector<std::uint8_t> img(w * h, 0);
  const int around[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  int k = 0;
  for (int dy = -2; dy <= 2; dy += 2) {
    for (int dx = -2; dx <= 2; dx += 2) {
      if (dx || dy) img[(3 + dy) * w + 3 + dx] = static_cast<std::uint8_t>(around[k++]);
    }
  }
  img[3 * w + 3] = 200;
  auto a = img;
  DynamicDefectMono(a.data(), w, h, 0, 50);
  EXPECT_EQ(a[3 * w + 3], (40 + 50) >> 1);
  auto b = img;
  DynamicDefectMono(b.data(), w, h, 0, 0);
  EXPECT_EQ(b, img) << "both thresholds 0: nothing";
  auto c = img;
  DynamicDefectMono(c.data(), w, h, 50, 0);
  EXPECT_EQ(c[3 * w + 3], 200) << "t2 = 0: no pixel is ever hot";
  // A dark pixel among bright neighbours (all cold with t1 = 50).
  std::vector<std::uint8_t> cold(w * h, 100);
  cold[3 * w + 3] = 10;
  DynamicDefectMono(cold.data(), w, h, 50, 0);
  EXPECT_EQ(cold[3 * w + 3], 100);
}

// The colour forms test each of the first three channels on its own, never the fourth,
// and never the one-pixel border; images of height 2 are untouched.
TEST(DynamicDefectTest, ColourFormsPerChannelAndTheBorderStays) {
  constexpr std::int32_t w = 6, h = 5;
  for (const std::uint32_t channels : {3u, 4u}) {
    SCOPED_TRACE(channels);
    const std::size_t pitch = OutputRowPitch<std::uint16_t>(w, channels);
    std::vector<std::uint16_t> img(pitch * h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint16_t* px = img.data() + pitch * y + x * channels;
        px[0] = 1000;
        px[1] = 2000;
        px[2] = 3000;
        if (channels == 4) px[3] = 7;
      }
    }
    auto at = [&](std::vector<std::uint16_t>& v, int x, int y, int c) -> std::uint16_t& {
      return v[pitch * y + x * channels + c];
    };
    at(img, 2, 2, 1) = 9000;  // a hot green sample
    at(img, 0, 0, 0) = 9000;  // on the border
    if (channels == 4) at(img, 2, 2, 3) = 9000;
    auto out = img;
    if (channels == 4) {
      DynamicDefect(out.data(), w, h, 0, 50);
    } else {
      DynamicDefectRgb(out.data(), w, h, 0, 50);
    }
    EXPECT_EQ(at(out, 2, 2, 1), 2000);
    EXPECT_EQ(at(out, 2, 2, 0), 1000);
    EXPECT_EQ(at(out, 0, 0, 0), 9000);
    if (channels == 4) {
      EXPECT_EQ(at(out, 2, 2, 3), 9000);
    }
    auto flat = img;
    DynamicDefectRgb(flat.data(), w, 2, 0, 50);
    EXPECT_EQ(flat, img);
  }
}

// ------------------------------------------------------------------ static tables

TEST(StaticDefects, CalDefectUsesTheModelsSpacing) {
  FakeServices services;
  DefectEntry entries[1];
  entries[0].x = 0;
  entries[0].y = 0;
  DefectTable table;
  table.count = 1;
  table.entries = entries;
  auto colour = Make<std::uint8_t>(services, test::ColourModel(), 0, 16, 16);
  DefectCacheEntry& e = CalDefect(*colour, colour->defectCache[0][0], table, 16, 16, nullptr);
  ASSERT_EQ(e.count, 1);
  EXPECT_EQ(e.entries[0].kind, 2);
  EXPECT_EQ(e.entries[0].dx[0], 2);
  EXPECT_EQ(e.entries[0].dy[1], 2);
  auto mono = Make<std::uint8_t>(services, test::MonoModel(), 0, 16, 16);
  DefectCacheEntry& m = CalDefect(*mono, mono->defectCache[0][0], table, 16, 16, nullptr);
  ASSERT_EQ(m.count, 1);
  EXPECT_EQ(m.entries[0].dx[0], 1);
}

// The control layer clears the cache from its thread while frames are corrected on the
// grab thread (run under TSan too).
TEST(StaticDefects, ClearBesideTheGrabThread) {
  FakeServices services;
  constexpr std::int32_t w = 32, h = 32;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, w, h);
  std::vector<DefectEntry> entries(20);
  for (int i = 0; i < 20; ++i) {
    entries[i].x = static_cast<std::int16_t>(4 + i);
    entries[i].y = static_cast<std::int16_t>(6 + i % 7);
  }
  DefectTable table;
  table.count = 20;
  table.entries = entries.data();
  std::atomic<bool> stop{false};
  std::thread grab([&] {
    std::vector<std::uint8_t> f(w * h, 50);
    while (!stop) PL_CorrectDefects(*p, &table, w, h, f.data(), nullptr);
  });
  for (int i = 0; i < 300; ++i) PL_DefectClear(*p);
  stop = true;
  grab.join();
  SUCCEED();
}

}  // namespace
}  // namespace defects_test
}  // namespace vondra
