// The enhancement operations on small packed blocks with known results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "enhance_fixture.h"
#include "pixoran/pixoran.h"

namespace {

// A packed block: header, palette (identity grey for 8 bits), bottom-up rows.
struct Block {
  std::vector<std::uint8_t> bytes;
  int w, h, bits;
  Block(int w_, int h_, int bits_)
      : bytes(pixoran_test::EmptyBlock(w_, h_, bits_)), w(w_), h(h_), bits(bits_),
        stride(static_cast<int>(pixoran_test::BlockStride(w_, bits_))), palette(bits_ == 8 ? 1024 : 0) {}
  int stride = 0, palette = 0;
  // Sample c of pixel (x, y from the top).
  std::uint8_t* At(int x, int y, int c = 0) {
    const int bytesPer = bits == 8 ? 1 : bits == 24 ? 3 : bits <= 16 ? 2 : 6;
    const int sample = bits > 24 || (bits > 8 && bits <= 16) ? 2 : 1;
    return &bytes[40 + palette + static_cast<std::size_t>(stride) * (h - 1 - y) + x * bytesPer + c * sample];
  }
  std::uint16_t Get16(int x, int y, int c = 0) {
    std::uint16_t v;
    std::memcpy(&v, At(x, y, c), 2);
    return v;
  }
  void Set16(int x, int y, std::uint16_t v, int c = 0) { std::memcpy(At(x, y, c), &v, 2); }
};

TEST(Pixoran, LaplacianSharpenOnGreyAndSixteenBit) {
  // A bright centre on 50: the centre is pushed up to the limit, its edge neighbours down.
  Block grey(3, 3, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) *grey.At(x, y) = 50;
  *grey.At(1, 1) = 100;
  ASSERT_EQ(quex_laplaciansharp(grey.bytes.data()), kQuexOk);
  EXPECT_EQ(*grey.At(1, 1), 255);  // 100 + 200, clamped
  EXPECT_EQ(*grey.At(1, 0), 0);    // 50 - 50
  EXPECT_EQ(*grey.At(0, 0), 50);   // corners see no change
  // 12-bit grey clamps at 4095.
  Block deep(3, 3, 12);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) deep.Set16(x, y, 1000);
  deep.Set16(1, 1, 2000);
  ASSERT_EQ(quex_laplaciansharp(deep.bytes.data()), kQuexOk);
  EXPECT_EQ(deep.Get16(1, 1), 4095);  // 2000 + 4000
  EXPECT_EQ(deep.Get16(1, 0), 0);
  EXPECT_EQ(deep.Get16(2, 2), 1000);
}

TEST(Pixoran, DeinterlaceRebuildsEverySecondRowFromTheTop) {
  Block colour(2, 4, 24);
  const std::uint8_t rows[4] = {10, 99, 30, 77};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 3; ++c) *colour.At(x, y, c) = static_cast<std::uint8_t>(rows[y] + c);
  ASSERT_EQ(quex_deinterlace(colour.bytes.data()), kQuexOk);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(*colour.At(1, 0, c), 10 + c);
    EXPECT_EQ(*colour.At(1, 1, c), 20 + c);  // (10 + 30) / 2
    EXPECT_EQ(*colour.At(1, 2, c), 30 + c);
    EXPECT_EQ(*colour.At(1, 3, c), 30 + c);  // the last row copies the one above
  }
}

TEST(Pixoran, WienerFilterKeepsFlatAreasAndSmoothsNoise) {
  Block deep(6, 6, 48);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) deep.Set16(x, y, static_cast<std::uint16_t>(1000 * (c + 1)), c);
  deep.Set16(2, 2, 9000, 0);  // one outlier in the blue samples
  ASSERT_EQ(quex_awf(deep.bytes.data()), kQuexOk);
  EXPECT_EQ(deep.Get16(5, 5, 1), 2000);  // the flat channels stay
  EXPECT_EQ(deep.Get16(5, 5, 2), 3000);
  EXPECT_LT(deep.Get16(2, 2, 0), 9000);  // the outlier is pulled towards its neighbourhood
  EXPECT_GT(deep.Get16(2, 2, 0), 1000);
}

TEST(Pixoran, DecolorGivesANewGreyBlockOfTheSameSize) {
  Block colour(4, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      *colour.At(x, y, 0) = static_cast<std::uint8_t>(x * 60);
      *colour.At(x, y, 1) = static_cast<std::uint8_t>(y * 100);
      *colour.At(x, y, 2) = 128;
    }
  std::int32_t hr = 1;
  void* grey = quex_decolor(colour.bytes.data(), &hr);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(hr, kQuexOk);
  std::int32_t w, h;
  std::uint16_t bits;
  std::memcpy(&w, static_cast<std::uint8_t*>(grey) + 4, 4);
  std::memcpy(&h, static_cast<std::uint8_t*>(grey) + 8, 4);
  std::memcpy(&bits, static_cast<std::uint8_t*>(grey) + 14, 2);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(quex_dib_size(grey), 40u + 1024u + 4u * 3u);
  const auto* palette = static_cast<std::uint8_t*>(grey) + 40;
  EXPECT_EQ(palette[4 * 77 + 2], 77);
  std::free(grey);
}

TEST(Pixoran, DepthsTheOperationsCannotTakeAreRefused) {
  Block palette(2, 2, 8);
  palette.bytes[40] = 255;  // entry 0 not black: no longer the grey palette
  const std::vector<std::uint8_t> before = palette.bytes;
  EXPECT_EQ(quex_awf(palette.bytes.data()), kQuexInvalidArg);
  EXPECT_EQ(quex_laplaciansharp(palette.bytes.data()), kQuexInvalidArg);
  EXPECT_EQ(quex_deinterlace(palette.bytes.data()), kQuexInvalidArg);
  EXPECT_EQ(palette.bytes, before);
  std::int32_t hr = 0;
  Block grey(2, 2, 8);
  EXPECT_EQ(quex_decolor(grey.bytes.data(), &hr), nullptr);
  EXPECT_EQ(hr, kQuexInvalidArg);
  EXPECT_EQ(quex_decolor(nullptr, &hr), nullptr);
  EXPECT_EQ(quex_awf(nullptr), kQuexInvalidArg);
}

}  // namespace

// The accelerated-kernel switch: on at start, off and on again, and an operation gives the
// same result both ways.
TEST(Pixoran, TheAcceleratedKernelsSwitchOffAndOn) {
  ASSERT_EQ(quex_get_ipp(), 1);
  Block a(16, 8, 24), b(16, 8, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) *a.At(x, y, c) = *b.At(x, y, c) = static_cast<std::uint8_t>((x * 37 + y * 11 + c * 5) & 0xFF);
  ASSERT_EQ(quex_laplaciansharp(a.bytes.data()), kQuexOk);
  quex_set_ipp(0);
  EXPECT_EQ(quex_get_ipp(), 0);
  ASSERT_EQ(quex_laplaciansharp(b.bytes.data()), kQuexOk);
  quex_set_ipp(1);
  EXPECT_EQ(quex_get_ipp(), 1);
  EXPECT_EQ(a.bytes, b.bytes);
}
