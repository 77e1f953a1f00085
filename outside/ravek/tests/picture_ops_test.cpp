// Pure picture operations: device-format conversion, binning, the overlay measures and
// grabbing into a bottom-up DIB in each capture format.
#include "core/picture_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ravek {
namespace {

// Checks the picture operations on planes small enough to work out by hand. A Plane holds the
// samples of one pixel kind, and a Frame groups an ordinary picture with optional deep and raw
// planes, from which WriteDib takes the one its format argument asks for. Numbered builds planes
// with recognisable bytes for the grab test, while U32 and U16 read the header fields back out of
// the written buffer. The tests share no state, so they can run in any order.
TEST(PixelConvert, YuyvAndUyvyGiveBt601LimitedRangeColours) {
  // Y, U, V and the BGR they stand for.
  const struct {
    std::uint8_t y, u, v;
    std::uint8_t b, g, r;
  } table[] = {
      {16, 128, 128, 0, 0, 0},       {235, 128, 128, 255, 255, 255}, {81, 90, 240, 0, 0, 255},
      {145, 54, 34, 0, 255, 0},      {41, 240, 110, 255, 0, 0},      {126, 128, 128, 128, 128, 128},
  };
  for (const auto& row : table) {
    // Two pixels share one U and one V; giving both the same Y makes both expect the same colour.
    const std::uint8_t yuyv[4] = {row.y, row.u, row.y, row.v};
    const std::uint8_t uyvy[4] = {row.u, row.y, row.v, row.y};
    std::uint8_t out[6];
    YuyvToBgr(yuyv, out, 2);
    for (int p = 0; p < 2; ++p) {
      // The tolerance leaves room for integer rounding: Y 126 scales to (126 - 16) * 255 / 219,
      // about 128.1.
      EXPECT_NEAR(row.b, out[3 * p + 0], 2) << int(row.y) << "," << int(row.u) << "," << int(row.v);
      EXPECT_NEAR(row.g, out[3 * p + 1], 2);
      EXPECT_NEAR(row.r, out[3 * p + 2], 2);
    }
    std::uint8_t out2[6];
    UyvyToBgr(uyvy, out2, 2);
    // Here no tolerance applies: both byte orders must go through the same arithmetic.
    EXPECT_EQ(0, std::memcmp(out, out2, 6));
  }
  const std::uint8_t rgb[3] = {10, 20, 30};
  std::uint8_t bgr[3];
  RgbToBgr(rgb, bgr, 1);
  EXPECT_EQ(30, bgr[0]);
  EXPECT_EQ(10, bgr[2]);
}

// Bytes step by 7 from 3, so the largest plane used here, 36 bytes, ends at 248 without wrapping.
// No value repeats within a plane, and a swapped row or shifted sample shows up.
Plane Numbered(PixelKind kind, std::int32_t w, std::int32_t h) {
  Plane p(kind, w, h);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return p;
}

TEST(Binning, AveragesEachChannelOverTheBlockAndDropsThePartialEdge) {
  Plane in(PixelKind::Bgr24, 5, 3);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 5; ++x) {
      std::uint8_t* p = in.Row(y) + x * 3;
      // Blue varies only with x and green only with y, so averaging along the wrong axis or mixing
      // channels changes the result.
      p[0] = static_cast<std::uint8_t>(x * 10);
      p[1] = static_cast<std::uint8_t>(y * 20);
      p[2] = 200;
    }
  // 5x3 in 2x2 blocks leaves 2x1: column 4 and row 2 fill no block.
  const Plane out = BinPlane(in, 2, 2);
  ASSERT_EQ(2, out.width);
  ASSERT_EQ(1, out.height);
  EXPECT_EQ(5, out.Row(0)[0]);    // (0 + 10) / 2
  EXPECT_EQ(10, out.Row(0)[1]);   // (0 + 20) / 2
  EXPECT_EQ(200, out.Row(0)[2]);
  EXPECT_EQ(25, out.Row(0)[3]);   // (20 + 30) / 2
  const Plane same = BinPlane(in, 1, 1);
  EXPECT_EQ(in.pixels, same.pixels);
}

TEST(Measures, LuminanceAndFocusFollowTheirRule) {
  Plane flat(PixelKind::Grey8, 4, 4);
  std::fill(flat.pixels.begin(), flat.pixels.end(), std::uint8_t{90});
  EXPECT_EQ(90u, Measure(flat).luminance);
  EXPECT_EQ(0u, Measure(flat).focusTotal);

  // A vertical edge: 0 | 100 on each of 2 rows gives one horizontal step per row.
  Plane edge(PixelKind::Grey8, 2, 2);
  edge.pixels = {0, 100, 0, 100};
  EXPECT_EQ(50u, Measure(edge).luminance);
  // Focus is a sum, not a mean: 100 from each of two rows, and nothing from the equal vertical
  // neighbours.
  EXPECT_EQ(200u, Measure(edge).focusTotal);

  Plane white(PixelKind::Bgr24, 1, 1);
  white.pixels = {255, 255, 255};
  EXPECT_EQ(255u, Measure(white).luminance);
}

// Copies the bytes because a field inside a byte vector need not be aligned. The caller keeps at +
// 4 within the buffer.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

TEST(GrabDib, EveryFormatWritesItsHeaderAndBottomUpRows) {
  Frame f;
  f.picture = Numbered(PixelKind::Bgr24, 3, 2);
  auto deep = std::make_shared<Plane>(Numbered(PixelKind::Bgr48, 3, 2));
  auto raw = std::make_shared<Plane>(Numbered(PixelKind::Grey8, 3, 2));
  f.deep = deep;
  f.raw = raw;
  f.seq = 7;
  f.timestampUs = 1234;
  f.exposureUs = 5000;
  // Pairs each capture format with its bit count and the plane its pixels must come from.
  const struct {
    std::int32_t format;
    std::uint16_t bits;
    const Plane* plane;
  } table[] = {{RAVEK_CAPTURE_RGB24, 24, &f.picture}, {RAVEK_CAPTURE_RGB48, 48, deep.get()}, {RAVEK_CAPTURE_RAW, 8, raw.get()}};
  for (const auto& row : table) {
    const std::size_t rowBytes = DibRowBytes(3, row.bits);
    // The 0xEE fill makes bytes that were not written visible, so zero padding below must come
    // from WriteDib. Pixels start right after the 40-byte header, at 8 bits too.
    std::vector<std::uint8_t> buffer(40 + rowBytes * 2, 0xEE);
    RavekGrabInfo info{};
    // The size passed counts pixel bytes only; the header's 40 come on top.
    ASSERT_TRUE(WriteDib(f, row.format, buffer.data(), rowBytes * 2, &info)) << row.format;
    EXPECT_EQ(40u, U32(buffer, 0));
    EXPECT_EQ(3u, U32(buffer, 4));
    EXPECT_EQ(2u, U32(buffer, 8));  // positive: bottom-up
    EXPECT_EQ(1u, U16(buffer, 12));
    EXPECT_EQ(row.bits, U16(buffer, 14));
    EXPECT_EQ(rowBytes * 2, U32(buffer, 20));
    const std::size_t used = 3u * row.bits / 8;
    // The first DIB row is the picture's last row; padding is zero.
    EXPECT_EQ(0, std::memcmp(buffer.data() + 40, row.plane->Row(1), used));
    EXPECT_EQ(0, std::memcmp(buffer.data() + 40 + rowBytes, row.plane->Row(0), used));
    for (std::size_t i = used; i < rowBytes; ++i) EXPECT_EQ(0, buffer[40 + i]);
    EXPECT_EQ(7u, info.seq);
    EXPECT_EQ(1234u, info.timestamp);
    EXPECT_EQ(RAVEK_GRAB_TIMESTAMP | RAVEK_GRAB_EXPOSURE, info.flag);
    EXPECT_EQ(5000u, info.exposureUs);
    // One byte short: refused, nothing written.
    std::vector<std::uint8_t> small(40 + rowBytes * 2 - 1, 0xEE);
    EXPECT_FALSE(WriteDib(f, row.format, small.data(), small.size() - 40, nullptr));
    // A header begun before the size check would have left 40 here.
    EXPECT_EQ(0xEE, small[0]);
  }
}

TEST(GrabDib, GreyPicturesBecomeThreeEqualSamplesAndMissingDataIsRefused) {
  Frame f;
  f.picture = Plane(PixelKind::Grey8, 2, 1);
  f.picture.pixels = {10, 200};
  // Two 24-bit pixels take 6 bytes, padded to 8.
  std::vector<std::uint8_t> buffer(40 + 8);
  ASSERT_TRUE(WriteDib(f, RAVEK_CAPTURE_RGB24, buffer.data(), 8, nullptr));
  const std::uint8_t expected[8] = {10, 10, 10, 200, 200, 200, 0, 0};
  EXPECT_EQ(0, std::memcmp(buffer.data() + 40, expected, 8));
  EXPECT_FALSE(HasFormat(f, RAVEK_CAPTURE_RAW));
  EXPECT_FALSE(HasFormat(f, RAVEK_CAPTURE_RGB48));
  EXPECT_FALSE(WriteDib(f, RAVEK_CAPTURE_RAW, buffer.data(), 8, nullptr));
  // Format 3 is refused although the picture is there and the same buffer has just held an RGB24
  // grab.
  EXPECT_FALSE(WriteDib(f, 3, buffer.data(), 8, nullptr));
}

}  // namespace
}  // namespace ravek
