#include "view/pixel_readout.h"

#include <gtest/gtest.h>

namespace lumavist::view {
// Named apart: the tests of one program share a unity batch.
namespace pixel_readout_test {
namespace {

image::PackedDib Blank(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  return image::NewPackedDib(h);
}

void SetPalette(image::PackedDib& img, std::uint32_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = img.Palette() + 4 * index;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// The top-left pixel of a bottom-up image is read from the last row in memory.
TEST(PixelReadout, TwentyFourAndThirtyTwoBitsReadTheirRowFromTheBottom) {
  for (std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}}) {
    image::PackedDib img = Blank(3, 2, bits);
    std::uint8_t* topLeft = img.Pixels() + img.Stride();  // memory row 1
    topLeft[0] = 30;
    topLeft[1] = 20;
    topLeft[2] = 10;
    std::uint8_t* bottomRight = img.Pixels() + 2 * bits / 8;  // memory row 0, x 2
    bottomRight[1] = 200;
    EXPECT_EQ(PixelReadoutText(img, 0, 0, "Gray"), "XY: 0, 0; RGB: 10, 20, 30; Gray: 18") << bits;  // 18.15
    EXPECT_EQ(PixelReadoutText(img, 2, 1, "Gray"), "XY: 2, 1; RGB: 0, 200, 0; Gray: 117") << bits;  // 117.4
    EXPECT_EQ(PixelReadoutText(img, 1, 0, "G"), "XY: 1, 0; RGB: 0, 0, 0; G: 0") << bits;
  }
}

TEST(PixelReadout, PaletteImagesReadTheEntryOfTheirIndex) {
  image::PackedDib eight = Blank(2, 1, 8);
  eight.Pixels()[1] = 2;
  SetPalette(eight, 2, 200, 100, 50);
  EXPECT_EQ(PixelReadoutText(eight, 1, 0, "Gray"), "XY: 1, 0; RGB: 200, 100, 50; Gray: 124");  // 124.2
  // The leftmost pixel sits in the high bits: pixel 1 of a 4-bit row is the low nibble.
  image::PackedDib four = Blank(3, 1, 4);
  four.Pixels()[0] = 0x35;
  SetPalette(four, 5, 100, 0, 0);
  SetPalette(four, 3, 0, 0, 100);
  EXPECT_EQ(PixelReadoutText(four, 1, 0, "Gray"), "XY: 1, 0; RGB: 100, 0, 0; Gray: 29");  // 29.9
  EXPECT_EQ(PixelReadoutText(four, 0, 0, "Gray"), "XY: 0, 0; RGB: 0, 0, 100; Gray: 11");  // 11.4
  // Pixel 9 of a 1-bit row: byte 1, second bit from the top.
  image::PackedDib one = Blank(10, 1, 1);
  one.Pixels()[1] = 0x40;
  SetPalette(one, 0, 0, 0, 0);
  SetPalette(one, 1, 0, 10, 0);
  EXPECT_EQ(PixelReadoutText(one, 9, 0, "Gray"), "XY: 9, 0; RGB: 0, 10, 0; Gray: 5");  // 5.87
  EXPECT_EQ(PixelReadoutText(one, 8, 0, "Gray"), "XY: 8, 0; RGB: 0, 0, 0; Gray: 0");
}

TEST(PixelReadout, DeepColourShowsSixteenBitSamples) {
  for (std::uint16_t bits : {std::uint16_t{48}, std::uint16_t{36}}) {
    image::PackedDib img = Blank(2, 1, bits);
    std::uint8_t* p = img.Pixels() + 6;  // x 1: B, G, R little-endian
    const std::uint16_t b = 1000, g = 2001, r = 3000;
    for (int i = 0; i < 3; ++i) {
      const std::uint16_t v = i == 0 ? b : i == 1 ? g : r;
      p[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      p[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    EXPECT_EQ(PixelReadoutText(img, 1, 0, "Gray"), "XY: 1, 0; RGB: 3000, 2001, 1000; Gray: 2185") << bits;  // 2185.6
  }
}

TEST(PixelReadout, NothingOutsideTheImageOrForOtherDepths) {
  image::PackedDib img = Blank(4, 3, 24);
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{4, 0}, std::pair{0, 3}})
    EXPECT_EQ(PixelReadoutText(img, x, y, "Gray"), "") << x << "," << y;
  EXPECT_EQ(PixelReadoutText(Blank(4, 3, 16), 1, 1, "Gray"), "") << "16-bit grey empties the pane";
  EXPECT_EQ(PixelReadoutText(Blank(4, 3, 12), 1, 1, "Gray"), "");
  EXPECT_EQ(PixelReadoutText(image::PackedDib(), 0, 0, "Gray"), "");
  // A block shorter than its header says reads nothing.
  image::PackedDib shortBlock = image::PackedDib::CopyOf(img.data(), img.size() - 1);
  EXPECT_EQ(PixelReadoutText(shortBlock, 0, 0, "Gray"), "");
  // A long label is cut with the rest at 127 characters.
  EXPECT_EQ(PixelReadoutText(img, 0, 0, std::string(200, 'x')).size(), kPixelReadoutMax);
}

}  // namespace
}  // namespace pixel_readout_test
}  // namespace lumavist::view
