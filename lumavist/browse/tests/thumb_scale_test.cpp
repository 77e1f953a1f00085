// Thumbnail sizes and pixels: fitting into the box, area averaging and bilinear scaling of
// 24-bit images, and the other depths made 24-bit.
#include <gtest/gtest.h>

#include <cstring>

#include "browse/thumb_scale.h"

namespace lumavist::browse {
namespace {

image::PackedDib Dib(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = bits;
  return image::NewPackedDib(header);
}

TEST(ThumbScale, TargetSizesFitTheBoxAndNeverGrow) {
  struct Case { std::int32_t w, h, box; Size2 want; };
  const Case cases[] = {
      {500, 500, 96, {96, 96}}, {1000, 10, 96, {96, 1}},   {50, 40, 96, {50, 40}}, {10, 1000, 96, {1, 96}},
      {100000, 1, 96, {96, 1}}, {400, 300, 32, {32, 24}}, {300, 400, 96, {72, 96}}, {96, 97, 96, {95, 96}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThumbTargetSize(c.w, c.h, c.box), c.want) << c.w << "x" << c.h << " in " << c.box;
}

TEST(ThumbScale, AreaAveragingOfTwoByTwo) {
  // Four pixels into one: each channel the mean of four, rounded half up.
  const std::uint8_t src[] = {10, 0, 255, 20, 1, 255, 0, 0,  // row 0 (2 pixels + 2 padding bytes)
                              30, 2, 255, 41, 2, 254, 0, 0};
  std::uint8_t dst[4] = {9, 9, 9, 9};
  ResampleDib24(dst, 1, 1, src, 2, 2, 8);
  EXPECT_EQ(dst[0], 25);   // 101 / 4 = 25.25
  EXPECT_EQ(dst[1], 1);    // 5 / 4 = 1.25
  EXPECT_EQ(dst[2], 255);  // 1019 / 4 = 254.75
}

TEST(ThumbScale, AreaAveragingSplitsStraddlingPixels) {
  // 3 x 2 into 2 x 1: the middle column gives half of itself to each target pixel.
  const std::uint8_t two[] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 0, 0, 0,
                              0, 0, 0, 100, 100, 100, 200, 200, 200, 0, 0, 0};
  std::uint8_t half[8] = {};
  ResampleDib24(half, 2, 1, two, 3, 2, 12);
  EXPECT_EQ(half[0], 33);   // (0 + 50) x 2 rows / 3 = 33.3
  EXPECT_EQ(half[3], 167);  // (50 + 200) x 2 / 3 = 166.7
  // A single row keeps its height: bilinear instead.
  const std::uint8_t one[] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 0, 0, 0};
  std::uint8_t out[8] = {};
  ResampleDib24(out, 2, 1, one, 3, 1, 12);
  // tw < sw but th == sh: the bilinear path (the target is not smaller in both directions).
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 150);  // x = 1.5: half of 100 and 200
}

TEST(ThumbScale, TwentyFourBitImagesScaleByTheirShape) {
  // 1 x 1000 keeps its width: bilinear. A vertical ramp keeps its order.
  image::PackedDib tall = Dib(1, 1000, 24);
  for (int y = 0; y < 1000; ++y) std::memset(tall.Pixels() + y * tall.Stride(), y / 4, 3);
  const Thumb t = MakeThumbnail(tall, 96);
  ASSERT_EQ(t.width, 1);
  ASSERT_EQ(t.height, 96);
  EXPECT_EQ(t.bits.size(), 4u * 96);
  EXPECT_EQ(t.bits[0], 0);
  EXPECT_EQ(t.bits[3], 0);  // padding stays zero
  EXPECT_NEAR(t.bits[95 * 4], (95 * 1000 / 96) / 4, 1);

  // 400 x 300, left half black and right half white: area averaging keeps the edge sharp
  // and the halves pure.
  image::PackedDib wide = Dib(400, 300, 24);
  for (int y = 0; y < 300; ++y) std::memset(wide.Pixels() + y * wide.Stride() + 600, 255, 600);
  const Thumb w = MakeThumbnail(wide, 96);
  ASSERT_EQ(w.width, 96);
  ASSERT_EQ(w.height, 72);
  for (int x = 0; x < 96; ++x) EXPECT_EQ(w.bits[40 * Thumb::Stride(96) + x * 3], x < 48 ? 0 : 255) << x;
}

TEST(ThumbScale, OtherDepthsBecomeTwentyFourBit) {
  // 8-bit grey palette.
  image::PackedDib grey = Dib(200, 100, 8);
  for (int y = 0; y < 100; ++y) std::memset(grey.Pixels() + y * grey.Stride(), y < 50 ? 10 : 200, 200);
  ThumbSet set = MakeThumbSet(grey, 96, 32);
  EXPECT_EQ(set.greyFlag, 2);
  EXPECT_EQ(set.bitCount, 8);
  ASSERT_EQ(set.large.width, 96);
  ASSERT_EQ(set.large.height, 48);
  EXPECT_EQ(set.large.bits[0], 10);
  EXPECT_EQ(set.large.bits[47 * Thumb::Stride(96) + 2], 200);
  EXPECT_EQ(set.small.width, 32);
  EXPECT_EQ(set.small.height, 16);

  // 48-bit through its 24-bit copy: the top byte of each sample.
  image::PackedDib deep = Dib(10, 10, 48);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x) {
      deep.Pixels()[y * deep.Stride() + x * 2] = 0x34;
      deep.Pixels()[y * deep.Stride() + x * 2 + 1] = 0x12;
    }
  set = MakeThumbSet(deep, 96, 32);
  EXPECT_EQ(set.bitCount, 48);
  EXPECT_EQ(set.greyFlag, 0);
  ASSERT_EQ(set.large.width, 10);
  EXPECT_EQ(set.large.bits[0], 0x12);

  // 12-bit grey in 16-bit samples.
  image::PackedDib g12 = Dib(4, 4, 12);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      g12.Pixels()[y * g12.Stride() + x * 2] = 0xF0;
      g12.Pixels()[y * g12.Stride() + x * 2 + 1] = 0x0A;  // 0x0AF0 >> 4 = 0xAF
    }
  set = MakeThumbSet(g12, 96, 32);
  EXPECT_EQ(set.large.bits[1], 0xAF);
}

TEST(ThumbScale, NoImageGivesADamagedSet) {
  const ThumbSet set = MakeThumbSet(image::PackedDib(), 96, 32);
  EXPECT_TRUE(set.damaged);
  EXPECT_TRUE(set.large.empty());
  EXPECT_TRUE(set.small.empty());
}

}  // namespace
}  // namespace lumavist::browse
