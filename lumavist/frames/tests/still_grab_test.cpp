// What a capture keeps of the grabbed picture: the rectangle from the view's region (with
// the +0.5 rounding, scaled to a still), the default preset of the still resolution, the
// clamps and empty results, the row sizes, and the bottom-up crop copy for 24 and 48 bits.
#include <gtest/gtest.h>

#include <cstring>

#include "frames/still_grab.h"

namespace lumavist::frames {
namespace {

using Roi = std::array<float, 4>;
using Preset = std::array<std::int32_t, 4>;

// Runs GrabCropRect over frames and stills. Edges get +0.5 and are truncated, so 10.4 becomes 10
// and 20.5 becomes 21. That also lets -1 through, because -0.5 truncates to 0, while -2 becomes -1
// and the region is dropped.
TEST(StillGrab, CropRectangleTable) {
  struct Case {
    const char* what;
    GrabCropInput in;
    // Empty when nothing can be grabbed.
    std::optional<GrabRect> rect;
  };
  // A frame grab: picture and live size are equal, so region edges are used unscaled.
  const auto frame = [](std::optional<Roi> roi, std::int32_t format = kCaptureRgb24, bool crop = true) {
    GrabCropInput in;
    in.format = format;
    in.crop = crop;
    in.width = in.liveWidth = 640;
    in.height = in.liveHeight = 480;
    in.viewRoi = roi;
    return in;
  };
  // A still of twice the live size in both directions, so a region edge of 101 becomes 202.
  const auto still = [](std::optional<Roi> roi, std::optional<Preset> preset = std::nullopt) {
    GrabCropInput in;
    in.still = true;
    in.width = 1280;
    in.height = 960;
    in.liveWidth = 640;
    in.liveHeight = 480;
    in.viewRoi = roi;
    in.stillPreset = preset;
    return in;
  };
  // A preset is given in still pixels and is cut with the scaled region: (0,0,320,240) becomes
  // (0,0,640,480), and cut with (100,100,1000,900) leaves (100,100,640,480). Without an overlap
  // the preset wins. It is then clamped to the still, so one starting at 1300 in a 1280 wide still
  // leaves nothing.
  const Case cases[] = {
      {"no region: the whole picture", frame(std::nullopt), GrabRect{0, 0, 640, 480}},
      {"a region, +0.5 truncated", frame(Roi{10.4f, 20.5f, 100.49f, 200.6f}), GrabRect{10, 21, 100, 201}},
      {"a region reaching the right and bottom edges", frame(Roi{320, 240, 640, 480}), GrabRect{320, 240, 640, 480}},
      {"a region beyond the right edge is not used", frame(Roi{320, 0, 641, 100}), GrabRect{0, 0, 640, 480}},
      {"a region with a negative edge is not used", frame(Roi{-2, 0, 100, 100}), GrabRect{0, 0, 640, 480}},
      {"-1 + 0.5 truncates to 0", frame(Roi{-1, 0, 100, 100}), GrabRect{0, 0, 100, 100}},
      {"an empty region is not used", frame(Roi{100, 100, 100, 200}), GrabRect{0, 0, 640, 480}},
      {"RAW is never cropped", frame(Roi{10, 10, 100, 100}, kCaptureRaw), GrabRect{0, 0, 640, 480}},
      {"RGB48 is cropped", frame(Roi{10, 10, 100, 100}, kCaptureRgb48), GrabRect{10, 10, 100, 100}},
      {"no crop asked", frame(Roi{10, 10, 100, 100}, kCaptureRgb24, false), GrabRect{0, 0, 640, 480}},
      {"a still without region: the whole still", still(std::nullopt), GrabRect{0, 0, 1280, 960}},
      {"a still with a region: scaled to still pixels", still(Roi{10, 11, 101, 201}), GrabRect{20, 22, 202, 402}},
      {"a default preset cut with the region", still(Roi{0, 0, 320, 240}, Preset{100, 100, 1000, 900}),
       GrabRect{100, 100, 640, 480}},
      {"a default preset outside the region replaces it", still(Roi{0, 0, 40, 40}, Preset{200, 200, 600, 400}),
       GrabRect{200, 200, 600, 400}},
      {"a preset is clamped to the still", still(std::nullopt, Preset{1000, 800, 2000, 1000}),
       GrabRect{1000, 800, 1280, 960}},
      {"a preset entirely outside the still: nothing", still(std::nullopt, Preset{1300, 0, 1400, 100}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<GrabRect> r = GrabCropRect(c.in);
    // Must stop the test on a mismatch, because the block below reads both rectangles.
    ASSERT_EQ(r.has_value(), c.rect.has_value());
    if (r) {
      EXPECT_EQ(r->left, c.rect->left);
      EXPECT_EQ(r->top, c.rect->top);
      EXPECT_EQ(r->right, c.rect->right);
      EXPECT_EQ(r->bottom, c.rect->bottom);
    }
  }
  GrabCropInput none = frame(std::nullopt);
  // A picture without width gives no rectangle, even with no region set.
  none.width = 0;
  EXPECT_FALSE(GrabCropRect(none));
}

TEST(StillGrab, RowSizesAreFourByteAligned) {
  EXPECT_EQ(GrabBitsPerPixel(kCaptureRgb24), 24);
  EXPECT_EQ(GrabBitsPerPixel(kCaptureRaw), 24);
  EXPECT_EQ(GrabBitsPerPixel(kCaptureRgb48), 48);
  // ((bits x W + 31) / 8) with the two low bits cleared.
  for (std::int32_t w : {1, 2, 3, 5, 7, 640, 641})
    for (std::int32_t bits : {24, 48})
      EXPECT_EQ(GrabRowBytes(bits, w), static_cast<std::size_t>(((bits * w + 31) / 8) & ~3)) << bits << " " << w;
  // 5 pixels of 24 bits are 15 bytes, padded to 16; at 48 bits 30 bytes are padded to 32.
  EXPECT_EQ(GrabRowBytes(24, 5), 16u);
  EXPECT_EQ(GrabRowBytes(48, 5), 32u);
}

// A bottom-up picture whose sample at picture line y, column x, byte k is distinct.
image::PackedDib Picture(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  const std::size_t stride = GrabRowBytes(bits, w);
  // A 40-byte header followed directly by the padded rows.
  image::PackedDib p = image::PackedDib::Allocate(40 + stride * h);
  image::BitmapInfoHeader hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = bits;
  // A recognisable value that lets the crop test see whether the header fields are carried over.
  hd.biXPelsPerMeter = hd.biYPelsPerMeter = 3937;
  p.SetHeader(hd);
  // Picture line y is stored as row h - 1 - y, since the bottom line comes first in memory. Byte
  // values wrap at 256.
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w * bits / 8; ++x)
      p.data()[40 + static_cast<std::size_t>(h - 1 - y) * stride + x] = static_cast<std::uint8_t>(y * 31 + x * 7);
  return p;
}

TEST(StillGrab, CropCopiesTheRectangleOfABottomUpPicture) {
  for (std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{48}}) {
    SCOPED_TRACE(bits);
    const image::PackedDib full = Picture(13, 9, bits);
    const GrabRect rect{3, 2, 8, 7};
    const image::PackedDib crop = CropGrab(full, rect);
    ASSERT_TRUE(crop);
    const image::BitmapInfoHeader h = crop.Header();
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 5);
    EXPECT_EQ(h.biBitCount, bits);
    EXPECT_EQ(h.biXPelsPerMeter, 3937);  // the rest of the header is kept
    // The crop has its own row size, 16 or 32 bytes, and not that of the 13-pixel source. At 24
    // bits its first byte on the top line is 2 x 31 + 9 x 7 = 125.
    const std::size_t stride = GrabRowBytes(bits, 5), bpp = bits / 8;
    ASSERT_EQ(crop.size(), 40 + stride * 5);
    for (std::int32_t y = 0; y < 5; ++y)
      for (std::size_t x = 0; x < 5 * bpp; ++x)
        ASSERT_EQ(crop.data()[40 + static_cast<std::size_t>(4 - y) * stride + x],
                  static_cast<std::uint8_t>((y + 2) * 31 + (x + 3 * bpp) * 7))
            << y << "," << x;
  }
  const image::PackedDib full = Picture(13, 9, 24);
  // Refused in turn: one column beyond the 13-pixel width, an empty width, and a depth of 8 bits.
  EXPECT_FALSE(CropGrab(full, {0, 0, 14, 9}));
  EXPECT_FALSE(CropGrab(full, {5, 5, 5, 9}));
  EXPECT_FALSE(CropGrab(Picture(4, 4, 8), {0, 0, 2, 2}));
}

TEST(StillGrab, ScalePairsOfFrameGrabsAndStills) {
  LiveGeometry g;
  g.full = {4096, 3000};
  g.video = {1024, 750};
  g.stillFull = {4096, 3000};
  g.still = {2048, 1500};
  g.binning = 2;
  g.binX = 1;
  // Without ratios: full over shown width, times the binning for a frame grab.
  EXPECT_EQ(CaptureScalePair(g, false), std::make_pair(4096 * 2, 1024));
  // A still uses its own sizes and leaves the binning out.
  EXPECT_EQ(CaptureScalePair(g, true), std::make_pair(4096, 2048));
  // With ratios: the ratios (with both binnings for a frame grab).
  g.ratioNumerator = 4;
  g.ratioDenominator = 1;
  g.binX = 3;
  g.stillRatioNumerator = 2;
  g.stillRatioDenominator = 1;
  // The ratio now replaces the sizes: 4 x 2 x 3 = 24 to 1. The still's ratio stays 2 to 1, without
  // either binning.
  EXPECT_EQ(CaptureScalePair(g, false), std::make_pair(4 * 2 * 3, 1));
  EXPECT_EQ(CaptureScalePair(g, true), std::make_pair(2, 1));
  // A ratio with one part missing is no ratio.
  g.stillRatioDenominator = 0;
  // Back to the still sizes, although the numerator is still 2.
  EXPECT_EQ(CaptureScalePair(g, true), std::make_pair(4096, 2048));
}

}  // namespace
}  // namespace lumavist::frames
