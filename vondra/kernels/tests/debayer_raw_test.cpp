// The conversion export's bilinear demosaic: documented pixels, border rule, sizes,
// statuses, the untouched fourth sample, and the vector path (interior and its own
// border pass) = scalar reference on every compiled target, whole and in bands.
#include "kernels/debayer_raw.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_test_util.h"
#include "kernels/pixel_kernels.h"
#include "platform/wintypes.h"

namespace vondra::kernels {
namespace {

using test::ForEachTarget;
using test::Rng;

const uint32_t kRggb = FourCC('R', 'G', 'G', 'B');
const uint32_t kBggr = FourCC('B', 'G', 'G', 'R');
const uint32_t kGrbg = FourCC('G', 'R', 'B', 'G');
const uint32_t kGbrg = FourCC('G', 'B', 'R', 'G');

size_t OutBytes(uint32_t w, uint32_t h, int bits) {
  return bits <= 32 ? PaddedRowBytes8(w, bits / 8) * h : PaddedRowSamples16(w, bits / 16) * h * 2;
}

TEST(DeBayerRaw, TileTable) {
  // Each FourCC names its tile row-major: the colours of (0,0), (0,1), (1,0), (1,1).
  const struct {
    uint32_t fourcc;
    uint8_t colours[4];
  } cases[] = {{kRggb, {2, 1, 1, 0}},
               {kBggr, {0, 1, 1, 2}},
               {kGrbg, {1, 2, 0, 1}},
               {kGbrg, {1, 0, 2, 1}},
               {FourCC('Y', '8', ' ', ' '), {1, 2, 0, 1}}};  // unknown: G R / B G
  for (const auto& c : cases) {
    const uint8_t code = BayerPatternCode(c.fourcc);
    EXPECT_EQ(c.colours[0], BayerCellColour(code, 0, 0)) << c.fourcc;
    EXPECT_EQ(c.colours[1], BayerCellColour(code, 0, 1)) << c.fourcc;
    EXPECT_EQ(c.colours[2], BayerCellColour(code, 1, 0)) << c.fourcc;
    EXPECT_EQ(c.colours[3], BayerCellColour(code, 1, 1)) << c.fourcc;
  }
}

TEST(DeBayerRaw, KnownColourSceneComesBackAtEveryPhase) {
  // A flat colour scene (B, G, R) = (30, 120, 200) sampled through each FourCC's tile
  // demosaics back to the scene at every pixel: no phase swaps red and blue.
  const uint8_t scene[3] = {30, 120, 200};
  for (uint32_t fourcc : {kRggb, kBggr, kGrbg, kGbrg}) {
    const uint8_t code = BayerPatternCode(fourcc);
    const uint32_t w = 12, h = 9;
    std::vector<uint8_t> raw(w * h);
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t c = 0; c < w; ++c) raw[r * w + c] = scene[BayerCellColour(code, r, c)];
    std::vector<uint8_t> out(OutBytes(w, h, 24));
    ASSERT_EQ(S_OK, DeBayerRaw(fourcc, w, h, raw.data(), out.data(), 8, 24));
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t c = 0; c < w; ++c)
        for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(scene[k], out[r * PaddedRowBytes8(w, 3) + 3 * c + k]);
  }
}

TEST(DeBayerRaw, UniformFrameGivesUniformGreyBordersIncluded) {
  ForEachTarget([] {
    for (uint32_t fourcc : {kRggb, kBggr, kGrbg, kGbrg}) {
      for (int bits : {24, 32}) {
        const uint32_t w = 37, h = 11;
        std::vector<uint8_t> raw(w * h, 77);
        std::vector<uint8_t> out(OutBytes(w, h, bits), 0);
        ASSERT_EQ(S_OK, DeBayerRaw(fourcc, w, h, raw.data(), out.data(), 8, bits));
        const uint32_t ch = bits / 8;
        for (uint32_t r = 0; r < h; ++r)
          for (uint32_t c = 0; c < w; ++c)
            for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(77, out[r * PaddedRowBytes8(w, ch) + c * ch + k]) << r << "," << c;
      }
      const uint32_t w = 20, h = 9;
      std::vector<uint16_t> raw(w * h, 3000);
      std::vector<uint16_t> out(OutBytes(w, h, 48) / 2, 0);
      ASSERT_EQ(S_OK, DeBayerRaw(fourcc, w, h, raw.data(), out.data(), 12, 48));
      for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < 3 * w; ++c) ASSERT_EQ(3000, out[r * PaddedRowSamples16(w, 3) + c]);
    }
  });
}

TEST(DeBayerRaw, DocumentedInteriorPixels) {
  ForEachTarget([] {
    const uint32_t w = 40, h = 8;
    std::vector<uint8_t> raw(w * h);
    Rng(2).Fill(raw.data(), raw.size());
    std::vector<uint8_t> out(OutBytes(w, h, 24));
    ASSERT_EQ(S_OK, DeBayerRaw(kRggb, w, h, raw.data(), out.data(), 8, 24));
    auto s = [&](int r, int c) { return uint32_t{raw[r * w + c]}; };
    const size_t pitch = PaddedRowBytes8(w, 3);
    for (uint32_t c0 : {2u, 20u, 34u}) {  // head, vector body, tail
      const uint8_t* px = &out[2 * pitch + 3 * c0];
      // Red site (2, c0): red own, green orthogonal mean, blue diagonal mean.
      EXPECT_EQ(s(2, c0), px[2]);
      EXPECT_EQ((s(1, c0) + s(3, c0) + s(2, c0 - 1) + s(2, c0 + 1)) >> 2, px[1]);
      EXPECT_EQ((s(1, c0 - 1) + s(1, c0 + 1) + s(3, c0 - 1) + s(3, c0 + 1)) >> 2, px[0]);
      // Green site (2, c0 + 1): green with its upper-left neighbour; red across, blue down.
      const uint8_t* g = px + 3;
      EXPECT_EQ((s(2, c0 + 1) + s(1, c0)) >> 1, g[1]);
      EXPECT_EQ((s(2, c0) + s(2, c0 + 2)) >> 1, g[2]);
      EXPECT_EQ((s(1, c0 + 1) + s(3, c0 + 1)) >> 1, g[0]);
    }
  });
}

// Border rule by hand for one pixel: mean of the other colours among the in-frame
// neighbours of the 3 x 3 window.
TEST(DeBayerRaw, BorderRuleAtTheCorner) {
  const uint32_t w = 6, h = 6;
  std::vector<uint16_t> raw(w * h);
  for (uint32_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint16_t>(100 * i + 7);
  std::vector<uint16_t> out(OutBytes(w, h, 48) / 2);
  ASSERT_EQ(S_OK, DeBayerRaw(kRggb, w, h, raw.data(), out.data(), 16, 48));
  // (0,0) is red: green from (0,1) and (1,0), blue from (1,1).
  EXPECT_EQ(raw[0], out[2]);
  EXPECT_EQ((raw[1] + raw[6]) / 2, out[1]);
  EXPECT_EQ(raw[7], out[0]);
  // The mean is limited to the bit depth's largest value.
  std::vector<uint16_t> hot(w * h, 0);
  hot[1] = hot[6] = 5000;
  ASSERT_EQ(S_OK, DeBayerRaw(kRggb, w, h, hot.data(), out.data(), 12, 48));
  EXPECT_EQ(4095, out[1]);
}

// The vector means are built from rounded-up pair averages and their dropped low bits;
// the scenes put those bits at their extremes (all ones, top values next to top - 1,
// alternating odd and even samples) as well as at random.
TEST(DeBayerRaw, VectorPathEqualsScalarOnEveryTarget) {
  enum Scene { kRandom, kTop, kTopAndBelow, kOddEven, kZeroAndTop };
  Rng rng(4);
  for (Scene scene : {kRandom, kTop, kTopAndBelow, kOddEven, kZeroAndTop}) {
    for (uint32_t w : {4u, 5u, 6u, 7u, 9u, 33u, 64u, 67u, 130u}) {
      for (uint32_t h : {4u, 5u, 6u, 7u, 10u}) {
        std::vector<uint16_t> raw(w * h);
        rng.Fill(raw.data(), raw.size(), 0xFFFF);
        std::vector<uint8_t> raw8(raw.begin(), raw.end());
        for (size_t i = 0; i < raw.size(); ++i) {
          const bool pick = ((i + i / w) & 1) != 0 || (raw[i] & 0x100) != 0;
          switch (scene) {
            case kRandom: break;
            case kTop: raw[i] = 0xFFFF, raw8[i] = 0xFF; break;
            case kTopAndBelow: raw[i] = pick ? 0xFFFF : 0xFFFE, raw8[i] = pick ? 0xFF : 0xFE; break;
            case kOddEven: raw[i] = pick ? 0x8001 : 0x7FFE, raw8[i] = pick ? 0x81 : 0x7E; break;
            case kZeroAndTop: raw[i] = pick ? 0xFFFF : 0, raw8[i] = pick ? 0xFF : 0; break;
          }
        }
        for (uint8_t code = 0; code < 4; ++code) {
          for (uint32_t ch : {3u, 4u}) {
            const size_t p16 = PaddedRowSamples16(w, ch), p8 = PaddedRowBytes8(w, ch);
            std::vector<uint16_t> want16(p16 * h, 0xABCD);
            std::vector<uint8_t> want8(p8 * h, 0xAB);
            DemosaicBilinearRows16(code, w, h, raw.data(), want16.data(), p16, ch, 16, 0, h, false);
            DemosaicBilinearRows8(code, w, h, raw8.data(), want8.data(), p8, ch, 0, h, false);
            ForEachTarget([&] {
              std::vector<uint16_t> got16(p16 * h, 0xABCD);
              std::vector<uint8_t> got8(p8 * h, 0xAB);
              DemosaicBilinearRows16(code, w, h, raw.data(), got16.data(), p16, ch, 16, 0, h, true);
              DemosaicBilinearRows8(code, w, h, raw8.data(), got8.data(), p8, ch, 0, h, true);
              ASSERT_EQ(want16, got16) << "scene " << scene << " " << w << "x" << h << " code " << int(code)
                                       << " ch " << ch;
              ASSERT_EQ(want8, got8) << "scene " << scene << " " << w << "x" << h << " code " << int(code)
                                     << " ch " << ch;
              // Bands meeting at a border row and at an interior row give the same rows.
              for (uint32_t split : {1u, 2u, h - 2}) {
                std::vector<uint8_t> banded8(p8 * h, 0xAB);
                DemosaicBilinearRows8(code, w, h, raw8.data(), banded8.data(), p8, ch, 0, split, true);
                DemosaicBilinearRows8(code, w, h, raw8.data(), banded8.data() + split * p8, p8, ch, split, h, true);
                ASSERT_EQ(want8, banded8) << w << "x" << h << " code " << int(code) << " split " << split;
              }
            });
          }
        }
      }
    }
  }
}

TEST(DeBayerRaw, EveryPixelIsWrittenAtOddSizes) {
  // A frame of odd height and width: every pixel of every row gets a value (interior
  // pairs run while they start at or before size - 3). Sentinel 0xEE must not survive
  // in the three colour samples; the fourth sample keeps it.
  for (uint32_t w : {5u, 7u, 9u, 11u}) {
    for (uint32_t h : {5u, 7u, 9u}) {
      std::vector<uint8_t> raw(w * h, 10);
      std::vector<uint8_t> out(OutBytes(w, h, 32), 0xEE);
      ASSERT_EQ(S_OK, DeBayerRaw(kRggb, w, h, raw.data(), out.data(), 8, 32));
      for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) {
          const uint8_t* px = &out[r * w * 4 + c * 4];
          ASSERT_EQ(10, px[0]) << w << "x" << h << " at " << r << "," << c;
          ASSERT_EQ(10, px[1]);
          ASSERT_EQ(10, px[2]);
          ASSERT_EQ(0xEE, px[3]);
        }
    }
  }
}

TEST(DeBayerRaw, FourthSampleKeepsTheCallersValueOnEveryPath) {
  const uint32_t w = 70, h = 40;
  std::vector<uint16_t> raw(w * h);
  Rng(8).Fill(raw.data(), raw.size(), 0x3FF);
  // Deep input to 32 bits goes through the 16-bit demosaic and Depth16To8.
  std::vector<uint8_t> out(OutBytes(w, h, 32));
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(S_OK, DeBayerRaw(kBggr, w, h, raw.data(), out.data(), 10, 32));
  for (size_t px = 0; px < size_t{w} * h; ++px) ASSERT_EQ(static_cast<uint8_t>((4 * px + 3) * 7), out[4 * px + 3]);
  std::vector<uint16_t> out16(OutBytes(w, h, 64) / 2, 0x5A5A);
  ASSERT_EQ(S_OK, DeBayerRaw(kBggr, w, h, raw.data(), out16.data(), 10, 64));
  for (size_t px = 0; px < size_t{w} * h; ++px) ASSERT_EQ(0x5A5A, out16[4 * px + 3]);
}

TEST(DeBayerRaw, DeepToEightBitsEqualsDemosaicThenDepthConversion) {
  const uint32_t w = 45, h = 70;  // more rows than one band of the conversion
  std::vector<uint16_t> raw(w * h);
  Rng(12).Fill(raw.data(), raw.size(), 0xFFF);
  std::vector<uint16_t> wide(PaddedRowSamples16(w, 3) * h);
  ASSERT_EQ(S_OK, DeBayerRaw(kGrbg, w, h, raw.data(), wide.data(), 12, 48));
  std::vector<uint8_t> want(PaddedRowBytes8(w, 3) * h);
  scalar::Depth16To8(wide.data(), want.data(), w, h, 3, 12);
  for (bool simd : {false, true}) {
    std::vector<uint8_t> got(want.size());
    ASSERT_EQ(S_OK, DeBayerRaw(kGrbg, w, h, raw.data(), got.data(), 12, 24, simd));
    // Row padding is not written by either path; compare the pixels.
    for (uint32_t r = 0; r < h; ++r)
      ASSERT_EQ(0, std::memcmp(&want[r * PaddedRowBytes8(w, 3)], &got[r * PaddedRowBytes8(w, 3)], 3 * w)) << r;
  }
}

TEST(DeBayerRaw, StatusAndRefusals) {
  std::vector<uint16_t> raw(64 * 64, 100);
  std::vector<uint8_t> out(OutBytes(64, 64, 64), 0x11);
  const auto untouched = out;
  struct Case {
    int w, h, depth, bits;
    int32_t want;
  };
  const Case refused[] = {
      {16, 16, 7, 24, E_INVALIDARG},  {16, 16, 17, 24, E_INVALIDARG}, {16, 16, 8, 48, E_INVALIDARG},
      {16, 16, 8, 64, E_INVALIDARG},  {16, 16, 12, 16, E_INVALIDARG}, {16, 16, 12, 40, E_INVALIDARG},
      {3, 16, 8, 24, E_INVALIDARG},   {16, 3, 12, 48, E_INVALIDARG},  {-16, 16, 8, 24, E_INVALIDARG},
      {16, -5, 8, 24, E_INVALIDARG},  {0, 0, 8, 24, E_INVALIDARG},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(c.want, DeBayerRaw(kRggb, c.w, c.h, raw.data(), out.data(), c.depth, c.bits))
        << c.w << "x" << c.h << " depth " << c.depth << " bits " << c.bits;
  }
  EXPECT_EQ(E_POINTER, DeBayerRaw(kRggb, 16, 16, nullptr, out.data(), 8, 24));
  EXPECT_EQ(E_POINTER, DeBayerRaw(kRggb, 16, 16, raw.data(), nullptr, 8, 24));
  EXPECT_EQ(untouched, out);

  // 4 x 4: border rule alone; the direct paths report it.
  std::vector<uint8_t> raw8(16, 50);
  std::vector<uint8_t> small(PaddedRowBytes8(4, 3) * 4, 0);
  EXPECT_EQ(S_FALSE, DeBayerRaw(kRggb, 4, 4, raw8.data(), small.data(), 8, 24));
  EXPECT_EQ(50, small[0]);
  EXPECT_EQ(50, small[small.size() - 1]);
  std::vector<uint16_t> small16(PaddedRowSamples16(4, 3) * 4);
  EXPECT_EQ(S_FALSE, DeBayerRaw(kRggb, 4, 4, raw.data(), small16.data(), 12, 48));
  EXPECT_EQ(S_OK, DeBayerRaw(kRggb, 4, 4, raw.data(), small.data(), 12, 24));
}

}  // namespace
}  // namespace vondra::kernels
