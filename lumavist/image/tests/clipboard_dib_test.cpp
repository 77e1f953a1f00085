/*
 * Feeds small in-memory clipboard bitmaps to ClipboardDibTo24 and reads the resulting pixels back
 * directly. One test runs a table of bit depths that must all give the same kind of 24-bit
 * bottom-up image; the other covers top-down input and blocks that must yield an empty result.
 * Every input is put together by one helper.
 */
#include "image/clipboard_dib.h"

#include <gtest/gtest.h>

#include "image_fixtures.h"

namespace lumavist::image {
namespace {

using imagetest::Bytes;

// A 2 x 2 packed DIB as the clipboard holds it (rows given bottom-up unless h is negative).
Bytes Dib(std::uint16_t bits, std::uint32_t compression, const Bytes& extra, const Bytes& rows, std::int32_t h = 2) {
  // `extra` sits between header and rows, where a palette or the three colour masks belong. Rows
  // are padded to 4 bytes, so a 2 x 2 image needs 8 bytes up to 16 bits and 16 bytes at 24 or 32.
  return imagetest::Concat(imagetest::Concat(imagetest::InfoHeader(2, h, bits, compression), extra), rows);
}

TEST(ClipboardDib, EveryBitCountBecomes24Bit) {
  Bytes palette2 = {0, 0, 0, 0, 30, 20, 10, 0};
  Bytes palette16(64, 0), palette256(1024, 0);
  // Entries are blue, green, red, unused. Index 5 is the high nibble of 0x50, the left pixel.
  palette16[4 * 5] = 30, palette16[4 * 5 + 1] = 20, palette16[4 * 5 + 2] = 10;
  palette256[4 * 200] = 30, palette256[4 * 200 + 1] = 20, palette256[4 * 200 + 2] = 10;
  struct Case {
    const char* name;
    Bytes dib;
  };
  const Case cases[] = {
      // Each sets the bottom-left pixel to blue 30, green 20, red 10 (or its nearest form).
      {"1-bit", Dib(1, 0, palette2, {0x80, 0, 0, 0, 0, 0, 0, 0})},
      {"4-bit", Dib(4, 0, palette16, {0x50, 0, 0, 0, 0, 0, 0, 0})},
      {"8-bit", Dib(8, 0, palette256, {200, 0, 0, 0, 0, 0, 0, 0})},
      {"16-bit 5-5-5", Dib(16, 0, {}, {0x43, 0x04, 0, 0, 0, 0, 0, 0})},       // r 1, g 2, b 3 -> 8, 16, 24
      {"16-bit 5-6-5", Dib(16, 3, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0x83, 0x08, 0, 0, 0, 0, 0, 0})},
      {"24-bit", Dib(24, 0, {}, {30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"32-bit", Dib(32, 0, {}, {30, 20, 10, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"32-bit fields red low", Dib(32, 3, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0}, {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    const PackedDib d = ClipboardDibTo24(c.dib.data(), c.dib.size());
    ASSERT_TRUE(d) << c.name;
    const BitmapInfoHeader h = d.Header();
    EXPECT_EQ(h.biBitCount, 24) << c.name;
    EXPECT_EQ(h.biWidth, 2);
    EXPECT_EQ(h.biHeight, 2);
    const std::uint8_t* p = d.Pixels();
    // The case name picks the expected values, so a 16-bit case must keep this prefix.
    if (std::string(c.name).rfind("16-bit", 0) == 0) {
      EXPECT_EQ(p[0], 24) << c.name;
      EXPECT_EQ(p[2], 8) << c.name;
      EXPECT_EQ(p[1], 16) << c.name;
    } else {
      EXPECT_EQ(p[0], 30) << c.name;
      EXPECT_EQ(p[1], 20) << c.name;
      EXPECT_EQ(p[2], 10) << c.name;
    }
    // For the 32-bit case this also shows that the source's fourth byte, 99, is dropped.
    EXPECT_EQ(p[3], 0) << c.name;  // the next pixel is black
  }
}

TEST(ClipboardDib, TopDownRowsAndRefusals) {
  // Height -2: the first stored row is the top one and ends up last in memory.
  const Bytes top = Dib(24, 0, {}, {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0}, -2);
  const PackedDib d = ClipboardDibTo24(top.data(), top.size());
  ASSERT_TRUE(d);
  EXPECT_EQ(d.Pixels()[0], 4);
  EXPECT_EQ(d.Pixels()[d.Stride()], 1);
  const Bytes rle = Dib(8, 1, Bytes(1024, 0), Bytes(8, 0));
  EXPECT_FALSE(ClipboardDibTo24(rle.data(), rle.size()));
  // Two padded rows need 16 bytes; this has 15.
  const Bytes cut = Dib(24, 0, {}, Bytes(15, 0));
  EXPECT_FALSE(ClipboardDibTo24(cut.data(), cut.size()));
  EXPECT_FALSE(ClipboardDibTo24(nullptr, 0));
  // Rows of 12-bit pixels would need only 8 bytes, so the refusal is not for length.
  const Bytes twelve = Dib(12, 0, {}, Bytes(16, 0));
  EXPECT_FALSE(ClipboardDibTo24(twelve.data(), twelve.size()));
}

}  // namespace
}  // namespace lumavist::image
