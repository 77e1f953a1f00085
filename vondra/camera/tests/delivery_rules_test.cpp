// Delivery rules that need no stream: cropping a raw frame in place and the colour
// layout at the crop's origin, hardware event messages, the trigger-sync wait, snap
// resolutions and still blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "camera/delivery.h"
#include "kernels/debayer_raw.h"
#include "pipeline/still_input.h"

namespace vondra {
namespace {


// ---- cropping in place ----------------------------------------------------------------------

TEST(CopyRoiRowsTest, CropsRowsToTheStartAndMovesTheTrailerBehindThem) {
  // 6 x 4 frame of 2-byte pixels, each pixel (x, y) holding bytes {y, x}, then a 5-byte trailer.
  constexpr std::uint32_t kW = 6, kH = 4, kBpp = 2, kTrailer = 5;
  std::vector<std::uint8_t> buf(kW * kH * kBpp + kTrailer);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      buf[(y * kW + x) * kBpp] = static_cast<std::uint8_t>(y);
      buf[(y * kW + x) * kBpp + 1] = static_cast<std::uint8_t>(x);
    }
  const std::array<std::uint8_t, kTrailer> trailer{0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  std::memcpy(buf.data() + kW * kH * kBpp, trailer.data(), kTrailer);

  CopyRoiRows(buf.data(), kW, kH, 3, 2, 1, 1, kBpp, kTrailer);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(buf[(y * 3 + x) * kBpp], y + 1) << x << "," << y;
      EXPECT_EQ(buf[(y * 3 + x) * kBpp + 1], x + 1) << x << "," << y;
    }
  EXPECT_EQ(0, std::memcmp(buf.data() + 3 * 2 * kBpp, trailer.data(), kTrailer));
}

TEST(CopyRoiRowsTest, ARectangleOutsideTheFrameLeavesItUntouched) {
  std::vector<std::uint8_t> buf(8 * 8);
  std::iota(buf.begin(), buf.end(), 0);
  const std::vector<std::uint8_t> before = buf;
  CopyRoiRows(buf.data(), 8, 8, 4, 4, 6, 0, 1, 0);           // runs past the right edge
  CopyRoiRows(buf.data(), 8, 8, 4, 4, 0, 0xFFFFFFFEu, 1, 0);  // offset that would wrap
  EXPECT_EQ(buf, before);
}

// ---- Bayer phase at the region origin -----------------------------------------------------------

TEST(BayerPhaseTest, OrderAtEachParityOfTheOrigin) {
  // Rows: sensor order 0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG; columns: (even, even), (odd, even),
  // (even, odd), (odd, odd).
  const std::uint8_t expected[4][4] = {{0, 2, 1, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 1, 2, 0}};
  for (std::uint8_t o = 0; o < 4; ++o) {
    EXPECT_EQ(BayerOrderAt(o, 10, 20), expected[o][0]);
    EXPECT_EQ(BayerOrderAt(o, 11, 20), expected[o][1]);
    EXPECT_EQ(BayerOrderAt(o, 10, 21), expected[o][2]);
    EXPECT_EQ(BayerOrderAt(o, 11, 21), expected[o][3]);
  }
  EXPECT_EQ(RawFourCCAt(1, 0, 0), FourCC('R', 'G', 'G', 'B'));
  EXPECT_EQ(RawFourCCAt(1, 1, 1), FourCC('B', 'G', 'G', 'R'));
  EXPECT_EQ(RawFourCCAt(4, 1, 0), FourCC('Y', 'Y', 'Y', 'Y'));
}

// A colour scene through an RGGB sensor, cropped in place at even and odd offsets and
// demosaiced with the layout code of the crop's origin: every patch keeps its colour.
TEST(BayerPhaseTest, CroppedMosaicKeepsItsColoursAtEvenAndOddOffsets) {
  constexpr std::uint32_t kW = 64, kH = 48;
  struct Rgb {
    std::uint8_t r, g, b;
  };
  const Rgb patches[4] = {{200, 30, 20}, {20, 180, 40}, {30, 40, 210}, {220, 200, 40}};
  auto sceneAt = [&](std::uint32_t x, std::uint32_t y) { return patches[(x / 32) + 2 * (y / 24)]; };
  const std::uint8_t sensorOrder = 1;  // RGGB
  std::vector<std::uint8_t> mosaic(kW * kH);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      const Rgb c = sceneAt(x, y);
      const std::uint8_t colour = kernels::BayerCellColour(kernels::BayerPatternCode(RawFourCCAt(sensorOrder, 0, 0)), y, x);
      mosaic[y * kW + x] = colour == 2 ? c.r : colour == 1 ? c.g : c.b;
    }
  for (std::uint32_t left : {2u, 3u}) {
    for (std::uint32_t top : {4u, 5u}) {
      constexpr std::uint32_t cw = 48, ch = 36;
      std::vector<std::uint8_t> frame = mosaic;
      CopyRoiRows(frame.data(), kW, kH, cw, ch, left, top, 1, 0);
      std::vector<std::uint8_t> bgr(cw * ch * 3);
      ASSERT_EQ(kernels::DeBayerRaw(RawFourCCAt(sensorOrder, left, top), cw, ch, frame.data(), bgr.data(), 8, 24), 0);
      // Patch centres away from patch edges and the frame border.
      const std::pair<std::uint32_t, std::uint32_t> probes[] = {{10, 8}, {40, 8}, {10, 30}, {40, 30}};
      for (auto [px, py] : probes) {
        const Rgb want = sceneAt(px + left, py + top);
        const std::uint8_t* p = &bgr[(py * cw + px) * 3];
        EXPECT_EQ(p[2], want.r) << left << "," << top << " at " << px << "," << py;
        EXPECT_EQ(p[1], want.g) << left << "," << top << " at " << px << "," << py;
        EXPECT_EQ(p[0], want.b) << left << "," << top << " at " << px << "," << py;
      }
    }
  }
}

// ---- header bits, events, waits, snaps -----------------------------------------------------------

TEST(DeliveryRulesTest, RawHeaderBitsPerFormat) {
  const std::uint16_t expected[20] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8, 12, 12, 12, 11, 16, 16, 16, 16, 16, 10};
  for (std::uint8_t f = 0; f < 20; ++f) EXPECT_EQ(RawHeaderBits(f), expected[f]) << int{f};
  EXPECT_EQ(RawHeaderBits(20), 0);
  EXPECT_EQ(AlignedImageBytes(5, 3, 24), 16u * 3);  // 15 bytes a row padded to 16
}

TEST(DeliveryRulesTest, HardwareEventMessages) {
  struct Case {
    std::vector<std::uint8_t> message;
    std::uint32_t code;
    std::uint32_t value;
  };
  const Case cases[] = {
      {{1, 0x10, 0x27, 0, 0}, 0x4000, 10000}, {{2, 1, 0, 0, 0}, 0x4001, 1}, {{3}, 0x4002, 0},
      {{4}, 0x4004, 0},                       {{238}, 0x4003, 0},           {{255, 1, 2}, 0, 0},
      {{7}, 0, 0},
  };
  for (const Case& c : cases) {
    const HardwareEvent e = DecodeHardwareEvent(c.message.data(), c.message.size());
    EXPECT_EQ(e.code, c.code) << int{c.message[0]};
    EXPECT_EQ(e.value, c.value) << int{c.message[0]};
  }
  EXPECT_EQ(DecodeHardwareEvent(nullptr, 0).code, 0u);
}

TEST(DeliveryRulesTest, TriggerSyncWait) {
  EXPECT_EQ(TriggerSyncWaitMs(10000, 102, 4000), (10000u * 102 + 50) / 100 + 4000);
  EXPECT_EQ(TriggerSyncWaitMs(0, 102, 4000), 4000u);
  // A first term past 32 bits counts as 0 before the offset is added.
  EXPECT_EQ(TriggerSyncWaitMs(0xFFFFFFFFu, 0xFFFF, 4000), 4000u);
}

TEST(DeliveryRulesTest, SnapResolutions) {
  struct Case {
    std::uint32_t asked, preview, stored, stills;
    HRESULT hr;
    std::uint8_t resolution;
  };
  const Case cases[] = {
      {kSnapPreview, 1, 2, 0, S_OK, 1},      {kSnapStoredStill, 1, 2, 0, S_OK, 1},  // no stills: preview
      {kSnapStoredStill, 1, 2, 3, S_OK, 2},  {2, 1, 0, 0, E_NOTIMPL, 0},
      {1, 1, 0, 0, S_OK, 1},                 {3, 1, 0, 3, E_INVALIDARG, 0},
      {2, 1, 0, 3, S_OK, 2},                 {kSnapStoredStill, 0, 5, 3, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t r = 0xAA;
    EXPECT_EQ(ResolveSnapResolution(c.asked, c.preview, c.stored, c.stills, &r), c.hr) << c.asked;
    if (c.hr == S_OK) {
      EXPECT_EQ(r, c.resolution) << c.asked;
    }
  }
}

TEST(DeliveryRulesTest, StillBlockIsTheLargestLayout) {
  EXPECT_EQ(StillBlockBytes(10, 2, 24), 10u * 2 * 8);                      // w x h x 8 wins
  EXPECT_EQ(StillBlockBytes(1, 1, 64), 8u);
  EXPECT_EQ(StillBlockBytes(4000, 3000, 48), 4000ull * 3000 * 8);
}

}  // namespace
}  // namespace vondra
