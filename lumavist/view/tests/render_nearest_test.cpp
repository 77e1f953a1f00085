#include "view/render_nearest.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumavist::view
