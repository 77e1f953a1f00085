#include "view/render_nearest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lumavist::view {
namespace {

image::PackedDib Make(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  image::BitmapInfoHeader hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biBitCount = bits;
  return image::NewPackedDib(hdr);
}

TEST(RenderNearestTest, BottomUpRowsComeOutTopDownWithRgbOrder) {
  // 2 x 2, 24 bits: memory row 0 is the bottom row.
  image::PackedDib img = Make(2, 2, 24);
  const std::uint8_t bottom[6] = {1, 2, 3, 4, 5, 6};     // B G R, B G R
  const std::uint8_t top[6] = {10, 20, 30, 40, 50, 60};
  std::memcpy(img.Pixels(), bottom, 6);
  std::memcpy(img.Pixels() + img.Stride(), top, 6);
  const wxImage out = RenderNearest(img, {0, 0, 2, 2}, {4, 4});
  ASSERT_TRUE(out.IsOk());
  EXPECT_EQ(out.GetRed(0, 0), 30);
  EXPECT_EQ(out.GetGreen(0, 0), 20);
  EXPECT_EQ(out.GetBlue(0, 0), 10);
  EXPECT_EQ(out.GetRed(3, 1), 60);
  EXPECT_EQ(out.GetRed(0, 2), 3);
  EXPECT_EQ(out.GetBlue(3, 3), 4);
  // A bottom-up source rectangle: memory row 1 only is the top row.
  const wxImage topOnly = RenderNearest(img, {1, 1, 2, 2}, {1, 1});
  EXPECT_EQ(topOnly.GetRed(0, 0), 60);
}

TEST(RenderNearestTest, PaletteImagesAndRefusals) {
  image::PackedDib img = Make(8, 1, 1);
  ASSERT_TRUE(img);
  std::uint8_t* pal = img.Palette();
  pal[0] = 0; pal[1] = 0; pal[2] = 0;       // black
  pal[4] = 255; pal[5] = 128; pal[6] = 64;  // B G R of index 1
  img.Pixels()[0] = 0x80;                   // leftmost pixel in the top bit
  const wxImage out = RenderNearest(img, {0, 0, 8, 1}, {8, 1});
  ASSERT_TRUE(out.IsOk());
  EXPECT_EQ(out.GetRed(0, 0), 64);
  EXPECT_EQ(out.GetGreen(0, 0), 128);
  EXPECT_EQ(out.GetBlue(0, 0), 255);
  EXPECT_EQ(out.GetRed(1, 0), 0);
  EXPECT_FALSE(RenderNearest(Make(2, 2, 16), {0, 0, 2, 2}, {2, 2}).IsOk());
  EXPECT_FALSE(RenderNearest(Make(2, 2, 24), {0, 0, 3, 2}, {2, 2}).IsOk());
  EXPECT_FALSE(RenderNearest(image::PackedDib(), {0, 0, 1, 1}, {1, 1}).IsOk());
}

// The paint buffer's rows hold the same picture as RenderNearest's image, pixel for pixel, at
// every depth and scale; the unused fourth byte and the bytes past each row stay as they were.
TEST(RenderNearestTest, FourByteRowsMatchTheImageAtEveryDepth) {
  struct Case {
    std::uint16_t bits;
    IntRect source;
    PixelSize size;
  } const cases[] = {{24, {0, 0, 7, 5}, {7, 5}},  {24, {1, 1, 6, 4}, {13, 9}}, {32, {0, 0, 7, 5}, {3, 2}},
                     {8, {2, 0, 7, 5}, {11, 7}},  {4, {0, 1, 7, 5}, {7, 8}},   {1, {0, 0, 7, 5}, {14, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    image::PackedDib img = Make(7, 5, c.bits);
    ASSERT_TRUE(img);
    for (std::size_t i = 0; i < img.Stride() * 5; ++i) img.Pixels()[i] = static_cast<std::uint8_t>(i * 37 + 11);
    if (c.bits <= 8)
      for (int i = 0; i < (1 << c.bits) * 4; ++i) img.Palette()[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const wxImage want = RenderNearest(img, c.source, c.size);
    ASSERT_TRUE(want.IsOk());
    const std::size_t stride = static_cast<std::size_t>(c.size.width) * 4 + 8;
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(c.size.height), 0xA5);
    ASSERT_TRUE(RenderNearestInto(img, c.source, c.size, rows.data(), stride));
    for (int y = 0; y < c.size.height; ++y) {
      for (int x = 0; x < c.size.width; ++x) {
        const std::uint8_t* p = rows.data() + y * stride + x * 4;
        EXPECT_EQ(p[0], want.GetBlue(x, y)) << x << "," << y;
        EXPECT_EQ(p[1], want.GetGreen(x, y)) << x << "," << y;
        EXPECT_EQ(p[2], want.GetRed(x, y)) << x << "," << y;
        EXPECT_EQ(p[3], 0xA5);
      }
      for (std::size_t i = static_cast<std::size_t>(c.size.width) * 4; i < stride; ++i)
        EXPECT_EQ(rows[y * stride + i], 0xA5);
    }
  }
  // Where RenderNearest gives no picture nothing is written.
  std::vector<std::uint8_t> rows(64, 0xA5);
  EXPECT_FALSE(RenderNearestInto(Make(2, 2, 16), {0, 0, 2, 2}, {2, 2}, rows.data(), 8));
  EXPECT_FALSE(RenderNearestInto(Make(2, 2, 24), {0, 0, 3, 2}, {2, 2}, rows.data(), 8));
  EXPECT_FALSE(RenderNearestInto(Make(2, 2, 24), {0, 0, 2, 2}, {2, 2}, rows.data(), 7));  // rows too short
  EXPECT_EQ(rows, std::vector<std::uint8_t>(64, 0xA5));
}

}  // namespace
}  // namespace lumavist::view
