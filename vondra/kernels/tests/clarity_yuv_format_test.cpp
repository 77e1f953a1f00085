// Clarity measure, RGB to YUV and the pixel-format check: the documented values and
// the refusals.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/clarity.h"
#include "kernels/luma_tables.h"
#include "kernels/pixel_format_check.h"
#include "kernels/rgb_to_yuv.h"

namespace vondra::kernels {
namespace {

TEST(LumaTables, ValuesAndSumLimit) {
  EXPECT_EQ(76, kLumaRed[255]);
  EXPECT_EQ(149, kLumaGreen[255]);
  EXPECT_EQ(29, kLumaBlue[255]);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(static_cast<int>(i * 0.299), kLumaRed[i]);
    ASSERT_LE(kLumaRed[i] + kLumaGreen[i] + kLumaBlue[i], 254);
  }
}

TEST(ClarityMeasure, DocumentedValues) {
  // 2 x 2 grey region 0, 0, 10, 10 (rows padded to 4 bytes).
  const uint8_t grey[] = {0, 0, 0, 0, 10, 10, 0, 0};
  EXPECT_DOUBLE_EQ(25.0, CalcClarityFactor(grey, 8, 2, 2, 0, 0, 2, 2));
  // Uniform region gives 0.
  std::vector<uint8_t> flat(16 * 8, 9);
  EXPECT_DOUBLE_EQ(0.0, CalcClarityFactor(flat.data(), 8, 16, 8, 1, 1, 14, 6));
  // 24-bit white: brightness 254 everywhere, and 0 against black.
  std::vector<uint8_t> bgr(((2 * 24 + 31) / 32 * 4) * 2, 0);
  for (int c = 0; c < 3; ++c) bgr[3 + c] = 255, bgr[8 + 3 + c] = 255;  // right column white
  EXPECT_DOUBLE_EQ(254.0 * 254.0 / 4, CalcClarityFactor(bgr.data(), 24, 2, 2, 0, 0, 2, 2));
}

TEST(ClarityMeasure, RegionLimits) {
  std::vector<uint8_t> img(12 * 10);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 37);
  EXPECT_GE(CalcClarityFactor(img.data(), 8, 12, 10, 10, 8, 2, 2), 0.0);  // to the last column and row
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 8, 12, 10, 11, 8, 2, 2));
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 8, 12, 10, 10, 9, 2, 2));
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 8, 12, 10, 0, 0, 1, 5));
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 8, 12, 10, 0, 0, 5, 1));
  EXPECT_EQ(-1.0, CalcClarityFactor(nullptr, 8, 12, 10, 0, 0, 2, 2));
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 12, 12, 10, 0, 0, 2, 2));
  // Negative offsets would read before the image.
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 8, 12, 10, -1, 0, 2, 2));
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 8, 12, 10, 0, -3, 2, 2));
  // x + w overflowing 32 bits is still a region outside the image.
  EXPECT_EQ(-1.0, CalcClarityFactor(img.data(), 8, 12, 10, 0x7FFFFFFF, 0, 2, 2));
}

TEST(ClarityMeasure, CentreRegion) {
  // 10 x 10: the 2 x 2 region at (4, 4).
  std::vector<uint8_t> img(12 * 10, 0);
  img[4 * 12 + 4] = 0;
  img[4 * 12 + 5] = 0;
  img[5 * 12 + 4] = 10;
  img[5 * 12 + 5] = 10;
  img[0] = 200;  // outside the region
  EXPECT_DOUBLE_EQ(25.0, CalcClarityFactorCentre(img.data(), 8, 10, 10));
  EXPECT_EQ(-1.0, CalcClarityFactorCentre(img.data(), 8, 9, 10));
  EXPECT_EQ(-1.0, CalcClarityFactorCentre(img.data(), 8, -10, 10));
}

TEST(ClarityMeasure, SixteenBitLayouts) {
  // Grey 16: rows of width rounded up to even samples (3 -> 4).
  const uint16_t grey[] = {0, 100, 0, 0xFFFF, 0, 100, 0, 0xFFFF};
  EXPECT_DOUBLE_EQ(2500.0, CalcClarityFactor(grey, 16, 3, 2, 0, 0, 2, 2));
  // 48-bit B, G, R: brightness trunc(0.587 G + 0.299 R + 0.114 B); a 3-pixel-wide image
  // has rows of 9 samples rounded up to 10, so row 1 starts at sample 10.
  std::vector<uint16_t> bgr(20, 0);
  const uint16_t px[3] = {1000, 2000, 3000};
  std::memcpy(&bgr[0], px, sizeof px);
  std::memcpy(&bgr[10], px, sizeof px);
  const double b = std::trunc(0.587 * 2000 + 0.299 * 3000 + 0.114 * 1000);
  for (int bits : {30, 33, 36, 42, 48, 64}) EXPECT_DOUBLE_EQ(b * b / 4, CalcClarityFactor(bgr.data(), bits, 3, 2, 0, 0, 2, 2)) << bits;
}

TEST(RgbToYuv, DocumentedValues8) {
  const struct {
    uint32_t r, g, b;
    uint8_t y, u, v;
  } cases[] = {
      {0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 128}, {255, 0, 0, 81, 90, 240},
      {0, 255, 0, 144, 53, 34},      {0, 0, 255, 40, 240, 109},      {100, 150, 200, 136, 157, 102},
      {176, 176, 176, 167, 127, 128},  // U is 127.99999999999999: fails under FMA contraction
      {0x1FF, 0x100, 0x100, 81, 90, 240},  // bits above the eighth are ignored
  };
  for (const auto& c : cases) {
    uint8_t y, u, v;
    RgbToYuv<uint8_t>(c.r, c.g, c.b, &y, &u, &v, 8);
    EXPECT_EQ(c.y, y) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(c.u, u) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(c.v, v) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(RgbToYuv, DocumentedValues16) {
  const struct {
    uint32_t r, g, b;
    uint8_t depth;
    uint16_t y, u, v;
  } cases[] = {
      {0, 0, 0, 16, 4112, 32896, 32896},
      {65535, 65535, 65535, 16, 60395, 32896, 32896},
      {4095, 4095, 4095, 12, 3772, 2048, 2048},
      {65535, 65535, 65535, 12, 4095, 2048, 2048},  // above max: clamped
  };
  for (const auto& c : cases) {
    uint16_t y, u, v;
    RgbToYuv<uint16_t>(c.r, c.g, c.b, &y, &u, &v, c.depth);
    EXPECT_EQ(c.y, y);
    EXPECT_EQ(c.u, u);
    EXPECT_EQ(c.v, v);
  }
}

TEST(PixelFormatCheck, ExcludedLists) {
  ExcludedPixelFormats none;
  for (uint8_t f = 0; f < 20; ++f) EXPECT_TRUE(PixelFormatAllowed(none, f));
  ExcludedPixelFormats res1{{2, 4}, 2};  // RAW12, RAW16
  EXPECT_FALSE(PixelFormatAllowed(res1, 2));
  EXPECT_FALSE(PixelFormatAllowed(res1, 4));
  EXPECT_TRUE(PixelFormatAllowed(res1, 0));
  ExcludedPixelFormats first{{3, 4}, 1};  // only RAW14 counts
  EXPECT_FALSE(PixelFormatAllowed(first, 3));
  EXPECT_TRUE(PixelFormatAllowed(first, 4));
  // A device count above 8 reads no further than the 8 codes.
  ExcludedPixelFormats wild{{0, 1, 2, 3, 4, 5, 6, 7}, 0xFFFF};
  EXPECT_FALSE(PixelFormatAllowed(wild, 7));
  EXPECT_TRUE(PixelFormatAllowed(wild, 8));
}

}  // namespace
}  // namespace vondra::kernels
