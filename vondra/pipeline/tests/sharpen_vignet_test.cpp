// Vignetting correction and sharpening: the worked numbers of the rules, the tables read
// within their bounds, and both stages in the frame drivers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pipeline/frame_drivers.h"
#include "pipeline/settings_access.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/tests/test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace sharpen_vignet_test {
namespace {

using test::FakeServices;

// ------------------------------------------------------------------ vignetting tables

TEST(VignetTables, RadiusCountAndCornerRadii) {
  struct Case {
    std::int32_t w, h, count, corner;
  };
  for (const Case c : {Case{6, 8, 5, 5}, Case{1920, 1080, 1101, 1101}, Case{1, 1, 1, 0}, Case{7, 5, 4, 3}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(VignetRadiusCount(c.w, c.h), c.count);
    std::vector<std::int32_t> radius(static_cast<std::size_t>(c.w) * c.h, -1);
    std::vector<double> gain(static_cast<std::size_t>(c.count), -1);
    FillVignetTables(0.0, 0.125, c.w, c.h, radius.data(), gain.data());
    EXPECT_EQ(radius[0], c.corner);
    EXPECT_EQ(radius[static_cast<std::size_t>(c.h / 2) * c.w + c.w / 2], 0);  // the centre
    for (double g : gain) EXPECT_EQ(g, 1.0);                                  // amount 0
  }
}

TEST(VignetTables, GainIsTheFourthPowerOfTheCosineBeyondTheMidpoint) {
  // 6 x 8: R = 5, midpoint 0.125 leaves radii below 0.625 alone.
  std::vector<double> up(5), down(5);
  FillVignetTables(1.0, 0.125, 6, 8, nullptr, up.data());
  FillVignetTables(-1.0, 0.125, 6, 8, nullptr, down.data());
  EXPECT_EQ(up[0], 1.0);
  EXPECT_EQ(down[0], 1.0);
  EXPECT_NEAR(up[4], 2.6918311547872005, 1e-12);
  EXPECT_NEAR(down[4], 0.371494325794388, 1e-12);
  for (int r = 1; r < 5; ++r) {
    EXPECT_GT(up[r], up[r - 1]);      // brighter towards the corners
    EXPECT_LT(down[r], down[r - 1]);  // darker
  }
  // A midpoint of a quarter keeps radius 1 at gain 1 too.
  FillVignetTables(1.0, 0.25, 6, 8, nullptr, up.data());
  EXPECT_EQ(up[1], 1.0);
}

// ------------------------------------------------------------------ vignetting rows

struct VignetPixel {
  double s;
  std::uint8_t r, g, b;     // in
  std::uint8_t R, G, B;     // out
};

TEST(VignetRows, WorkedPixelsInBothOrdersAndTheFourthSampleKept) {
  const VignetPixel cases[] = {
      {2.0, 100, 100, 100, 218, 218, 218},  // gain 2 on grey 100
      {1.0, 100, 100, 100, 99, 99, 99},     // gain 1 still drops one level
      {1.0, 255, 255, 255, 254, 254, 254},
      {1.5, 200, 100, 30, 255, 170, 100},   // red limited to the maximum
      {0.5, 200, 100, 30, 129, 29, 0},      // blue limited to zero
  };
  for (const VignetPixel& c : cases) {
    SCOPED_TRACE(c.s);
    const std::int32_t radius[1] = {0};
    const double gain[1] = {c.s};
    std::uint8_t rgbx[4] = {c.r, c.g, c.b, 77};
    VignetCorrectRgb<std::uint8_t>(rgbx, 1, 1, 4, 4, radius, gain, 1, 8);
    EXPECT_EQ(rgbx[0], c.R);
    EXPECT_EQ(rgbx[1], c.G);
    EXPECT_EQ(rgbx[2], c.B);
    EXPECT_EQ(rgbx[3], 77);
    std::uint8_t bgr[4] = {c.b, c.g, c.r, 0};
    VignetCorrectBgr<std::uint8_t>(bgr, 1, 1, 4, 3, radius, gain, 1, 8);
    EXPECT_EQ(bgr[2], c.R);
    EXPECT_EQ(bgr[1], c.G);
    EXPECT_EQ(bgr[0], c.B);
  }
  // Sixteen-bit samples are limited to their own depth.
  const std::int32_t radius[1] = {0};
  const double gain[1] = {100.0};
  std::uint16_t wide[3] = {1000, 1000, 1000};
  VignetCorrectRgb<std::uint16_t>(wide, 1, 1, 4, 3, radius, gain, 1, 12);
  EXPECT_EQ(wide[0], 4095);
}

TEST(VignetRows, ACornerAtTheTableLengthTakesTheLastGainAndGreyStaysInItsRow) {
  // 1920 x 1080: the corner's radius equals the table length. The table is exactly R
  // long, so a read past it would show under the address sanitizer.
  const std::int32_t w = 1920, h = 1080, count = VignetRadiusCount(w, h);
  std::vector<std::int32_t> radius(static_cast<std::size_t>(w) * h);
  std::vector<double> gain(static_cast<std::size_t>(count));
  FillVignetTables(-1.0, 0.0, w, h, radius.data(), gain.data());
  ASSERT_EQ(radius[0], count);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w), 200);  // first row only, pitch w
  VignetCorrectRgb<std::uint8_t>(grey.data(), w, 1, static_cast<std::size_t>(w), 1, radius.data(), gain.data(),
                                 gain.size(), 8);
  // The last gain is cos^4(1100 / 1101) = 0.0857: 200 becomes 0.1, stored as 0.
  EXPECT_NEAR(gain.back(), 0.08570420647017557, 1e-12);
  EXPECT_EQ(grey[0], 0) << "corner corrected with the last gain";
  EXPECT_LT(grey[0], grey[w / 2]);  // darker at the corner than at the top middle
}

TEST(VignetSetter, LimitsAndRebuildsTheGainWhileOn) {
  FakeServices services;
  auto p = test::MakePipeline<std::uint8_t>(services, test::ColourModel(), {.width = 6, .height = 8});
  ASSERT_TRUE(p);
  EXPECT_EQ(PL_SetVignet(*p, 250.0, 0.5), S_OK);
  EXPECT_EQ(PL_Settings(*p).vignetAmount, 100.0);
  EXPECT_EQ(PL_Settings(*p).vignetMidpoint, 0.25);
  EXPECT_EQ(PL_SetVignet(*p, -250.0, -1.0), S_OK);
  EXPECT_EQ(PL_Settings(*p).vignetAmount, -100.0);
  EXPECT_EQ(PL_Settings(*p).vignetMidpoint, 0.0);

  std::vector<std::int32_t> radius(48);
  std::vector<double> gain(5);
  ASSERT_EQ(PL_SetVignet(*p, 0.0, 0.125), S_OK);
  BuildVignetTables(*p, 6, 8, radius.data(), gain.data());
  PL_InstallVignetTables(*p, std::move(radius), std::move(gain));
  PL_SetVignetEnable(*p, true);
  ASSERT_EQ(PL_SetVignet(*p, 1.0, 0.125), S_OK);
  EXPECT_NEAR(p->vignetGain[4], 2.6918311547872005, 1e-12);
}

// A uniform grey frame through the grey driver: with amount 0 every pixel loses one
// level; with a positive amount the corners come out brighter than the centre.
TEST(VignetInPipeline, GreyFrameThroughTheDriver) {
  FakeServices services;
  const std::int32_t w = 16, h = 12;
  auto p = test::MakePipeline<std::uint8_t>(services, test::MonoModel(),
                                            {.format = 0, .outputKind = kOutputGrey8, .width = w, .height = h});
  ASSERT_TRUE(p);
  std::vector<std::int32_t> radius(static_cast<std::size_t>(w) * h);
  std::vector<double> gain(static_cast<std::size_t>(VignetRadiusCount(w, h)));
  BuildVignetTables(*p, w, h, radius.data(), gain.data());
  PL_InstallVignetTables(*p, std::move(radius), std::move(gain));
  PL_SetVignetEnable(*p, true);
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, 1);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h, 100), out(pitch * h);
  PL_ProcessMono(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) ASSERT_EQ(out[pitch * y + x], 99) << x << "," << y;

  ASSERT_EQ(PL_SetVignet(*p, 1.0, 0.0), S_OK);
  std::fill(raw.begin(), raw.end(), 100);
  PL_ProcessMono(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
  const std::uint8_t centre = out[pitch * (h / 2) + w / 2];
  EXPECT_EQ(centre, 99);
  EXPECT_GT(out[0], centre + 20);
  EXPECT_GT(out[pitch * (h - 1) + w - 1], centre + 20);
}

// ------------------------------------------------------------------ sharpening

TEST(UsmSetter, PacksChecksAndDefaultsTheRadius) {
  FakeServices services;
  auto p = test::MakePipeline<std::uint8_t>(services, test::ColourModel(), {});
  ASSERT_TRUE(p);
  EXPECT_EQ(PL_SetUSM(*p, 100), S_OK);
  EXPECT_EQ(p->usmStrength, 100);
  EXPECT_EQ(p->usmRadius, 2);
  EXPECT_EQ(p->usmThreshold, 0);
  EXPECT_EQ(PL_SetUSM(*p, 50 | (3 << 16) | (10 << 24)), S_OK);
  EXPECT_EQ(p->usmStrength, 50);
  EXPECT_EQ(p->usmRadius, 3);
  EXPECT_EQ(p->usmThreshold, 10);
  for (const std::int32_t bad : {501, 100 | (11 << 16)}) {
    EXPECT_EQ(PL_SetUSM(*p, bad), E_INVALIDARG);
    EXPECT_EQ(p->usmStrength, 50);
    EXPECT_EQ(p->usmRadius, 3);
    EXPECT_EQ(p->usmThreshold, 10);
  }
  EXPECT_EQ(PL_SetUSM(*p, 500 | (10 << 16) | (255 << 24)), S_OK);
}

TEST(GaussianKernel, FixedRowsThenTheComputedForm) {
  EXPECT_EQ(GetGaussianKernel(3), (std::vector<double>{0.25, 0.5, 0.25}));
  EXPECT_EQ(GetGaussianKernel(5), (std::vector<double>{0.0625, 0.25, 0.375, 0.25, 0.0625}));
  const auto seven = GetGaussianKernel(7);
  EXPECT_DOUBLE_EQ(seven[3], 0.28125);
  // Radius 4: nine taps, sigma 1.7.
  const auto nine = GetGaussianKernel(9);
  ASSERT_EQ(nine.size(), 9u);
  double sum = 0;
  for (double v : nine) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_NEAR(nine[3] / nine[4], std::exp(-1.0 / (2 * 1.7 * 1.7)), 1e-12);
  EXPECT_NEAR(nine[0] / nine[4], std::exp(-16.0 / (2 * 1.7 * 1.7)), 1e-12);
  // The accelerated branch uses sigma 0.3 r + 0.5 at every radius: radius 1 gives 0.8.
  const auto ipp = GetGaussianKernelIpp(3);
  EXPECT_NEAR(ipp[0] / ipp[1], std::exp(-1.0 / (2 * 0.8 * 0.8)), 1e-6);
}

TEST(GaussianBlur, EdgeTapsAreLeftOutAndRenormalised) {
  // One row 0, 0, 90 of grey samples, radius 1: the last sample averages 0.25 x 0 +
  // 0.5 x 90 over 0.75 = 60; its vertical pass has one row only, and stays.
  const std::uint8_t src[4] = {0, 0, 90, 0};
  std::uint8_t temp[4] = {}, blur[4] = {};
  GaussianBlur<std::uint8_t>(src, temp, blur, 3, 1, 4, 1, GetGaussianKernel(3));
  EXPECT_EQ(blur[0], 0);
  EXPECT_EQ(blur[1], 23);  // 22.5 rounds up
  EXPECT_EQ(blur[2], 60);
}

// A vertical step edge (left `lo`, right `hi`) in every layout the output can have.
template <class T>
std::vector<T> StepImage(std::int32_t w, std::int32_t h, std::uint32_t channels, T lo, T hi) {
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  std::vector<T> image(pitch * h, 0);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < channels; ++c)
        image[pitch * y + static_cast<std::size_t>(x) * channels + c] =
            c == 3 ? T(7) : static_cast<T>((x < w / 2 ? lo : hi) + c);
  return image;
}

struct SharpenCase {
  std::uint32_t outputKind;
  bool simd;
};

class SharpenEdge : public testing::TestWithParam<SharpenCase> {};

TEST_P(SharpenEdge, RaisesTheEdgeContrastByTheRule) {
  FakeServices services;
  const SharpenCase c = GetParam();
  const std::int32_t w = 10, h = 6;
  auto p = test::MakePipeline<std::uint8_t>(services, test::ColourModel(), {.outputKind = c.outputKind, .width = w, .height = h});
  ASSERT_TRUE(p);
  p->useSimd = c.simd ? 1 : 0;
  p->useIpp = 0;  // the built-in blur with its fixed rows
  const std::uint32_t ch = p->channels;
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, ch);
  ASSERT_EQ(PL_SetUSM(*p, 100 | (1 << 16)), S_OK);  // amount 128, radius 1, threshold 0
  auto image = StepImage<std::uint8_t>(w, h, ch, 80, 160);
  Sharpen(*p, image.data(), w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = image.data() + pitch * y;
    for (std::uint32_t k = 0; k < std::min(ch, 3u); ++k) {
      // Beside the edge the blur is 100 and 140: 80 -> 80 - 20 = 60, 160 -> 180.
      EXPECT_EQ(row[4 * ch + k], 60 + k) << y;
      EXPECT_EQ(row[5 * ch + k], 180 + k) << y;
      EXPECT_EQ(row[0 * ch + k], 80 + k);
      EXPECT_EQ(row[9 * ch + k], 160 + k);
    }
    if (ch == 4) {
      for (std::int32_t x = 0; x < w; ++x) EXPECT_EQ(row[x * 4 + 3], 7) << "fourth sample kept";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SharpenEdge,
                         testing::Values(SharpenCase{kOutputGrey8, false}, SharpenCase{kOutputGrey8, true},
                                         SharpenCase{kOutputRgb24, false}, SharpenCase{kOutputRgb24, true},
                                         SharpenCase{kOutputRgb32, false}, SharpenCase{kOutputRgb32, true}));

TEST(Sharpen, ThresholdStrengthAndSixteenBitLimits) {
  FakeServices services;
  const std::int32_t w = 10, h = 4;
  auto p = test::MakePipeline<std::uint8_t>(services, test::MonoModel(),
                                            {.outputKind = kOutputGrey8, .width = w, .height = h});
  ASSERT_TRUE(p);
  p->useIpp = 0;
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, 1);
  // 80 | 120: the blur beside the edge is 90 and 110, differences of exactly 10.
  for (const auto& [threshold, left] : {std::pair{10, 80}, std::pair{9, 70}}) {
    ASSERT_EQ(PL_SetUSM(*p, 100 | (1 << 16) | (threshold << 24)), S_OK);
    auto image = StepImage<std::uint8_t>(w, h, 1, 80, 120);
    Sharpen(*p, image.data(), w, h);
    EXPECT_EQ(image[4], left) << threshold;
  }
  // Strength 0: nothing changes.
  ASSERT_EQ(PL_SetUSM(*p, 0), S_OK);
  auto image = StepImage<std::uint8_t>(w, h, 1, 80, 160);
  const auto before = image;
  Sharpen(*p, image.data(), w, h);
  EXPECT_EQ(image, before);
  // Strength 500 (amount 640) drives the edge to both limits.
  ASSERT_EQ(PL_SetUSM(*p, 500 | (1 << 16)), S_OK);
  Sharpen(*p, image.data(), w, h);
  EXPECT_EQ(image[pitch + 4], 0);
  EXPECT_EQ(image[pitch + 5], 255);

  // Sixteen bits at depth 12: the limit is 4095.
  auto q = test::MakePipeline<std::uint16_t>(services, test::MonoModel(),
                                             {.format = 2, .outputKind = kOutputGrey16, .width = w, .height = h});
  ASSERT_TRUE(q);
  ASSERT_EQ(PL_SetUSM(*q, 500 | (1 << 16)), S_OK);
  auto wide = StepImage<std::uint16_t>(w, h, 1, 1000, 3000);
  Sharpen(*q, wide.data(), w, h);
  EXPECT_EQ(wide[4], 0);
  EXPECT_EQ(wide[5], 4095);
}

// Sharpening runs in the grey driver: an edge comes out steeper than it went in.
TEST(SharpenInPipeline, GreyDriverSteepensAnEdge) {
  FakeServices services;
  const std::int32_t w = 16, h = 8;
  auto p = test::MakePipeline<std::uint8_t>(services, test::MonoModel(),
                                            {.outputKind = kOutputGrey8, .width = w, .height = h});
  ASSERT_TRUE(p);
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, 1);
  auto run = [&] {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h), out(pitch * h);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) raw[static_cast<std::size_t>(y) * w + x] = x < w / 2 ? 80 : 160;
    PL_ProcessMono(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
    return int{out[pitch * 3 + w / 2]} - int{out[pitch * 3 + w / 2 - 1]};
  };
  EXPECT_EQ(run(), 80);
  ASSERT_EQ(PL_SetUSM(*p, 100 | (1 << 16)), S_OK);
  p->useIpp = 0;
  EXPECT_EQ(run(), 120);  // blur 100 | 140: 60 | 180
  // The accelerated branch blurs with sigma 0.8 at radius 1: 99 | 141, so 61 | 179.
  p->useIpp = 1;
  EXPECT_EQ(run(), 118);
}

}  // namespace
}  // namespace sharpen_vignet_test
}  // namespace vondra
