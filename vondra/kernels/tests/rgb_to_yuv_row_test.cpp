// RGB to YUV over runs of pixels: the documented values, and the per-pixel rule's bytes for
// every run length around the vector width, both colour orders and every depth.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/rgb_to_yuv.h"
#include "kernels/rgb_to_yuv_row.h"
#include "kernel_test_util.h"

namespace vondra::kernels {
namespace {

TEST(RgbToYuvRow, DocumentedValuesInBothOrders) {
  struct Case {
    std::uint8_t r, g, b, y, u, v;
  };
  // Repeated past one vector so the vector part sees them, not only the tail.
  const Case cases[] = {{0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 128}, {255, 0, 0, 81, 90, 240},
                        {0, 255, 0, 144, 53, 34},      {0, 0, 255, 40, 240, 109},      {176, 176, 176, 167, 127, 128},
                        {100, 150, 200, 136, 157, 102}};
  for (std::uint32_t red : {0u, 2u}) {
    std::vector<std::uint8_t> rgb, yuv;
    for (int rep = 0; rep < 20; ++rep)
      for (const Case& c : cases) {
        const std::uint8_t px[3] = {red == 0 ? c.r : c.b, c.g, red == 0 ? c.b : c.r};
        rgb.insert(rgb.end(), px, px + 3);
      }
    yuv.assign(rgb.size(), 0);
    RgbToYuvRow8(rgb.data(), yuv.data(), rgb.size() / 3, red, 8);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
      const Case& c = cases[i % std::size(cases)];
      ASSERT_EQ(yuv[3 * i], c.y) << i;
      ASSERT_EQ(yuv[3 * i + 1], c.u) << i;
      ASSERT_EQ(yuv[3 * i + 2], c.v) << i;
    }
  }
  // 16-bit at depth 12, with samples above the depth's maximum clamped.
  std::vector<std::uint16_t> rgb16(3 * 40), yuv16(3 * 40);
  for (std::size_t i = 0; i < 40; ++i) {
    const std::uint16_t s = (i % 2) ? 4095 : 65535;
    rgb16[3 * i] = rgb16[3 * i + 1] = rgb16[3 * i + 2] = s;
  }
  RgbToYuvRow16(rgb16.data(), yuv16.data(), 40, 0, 12);
  for (std::size_t i = 0; i < 40; ++i) {
    const bool inRange = i % 2;
    EXPECT_EQ(yuv16[3 * i], inRange ? 3772 : 4095);
    EXPECT_EQ(yuv16[3 * i + 1], 2048);
    EXPECT_EQ(yuv16[3 * i + 2], 2048);
  }
}

template <typename T>
void MatchesReference(std::initializer_list<std::uint8_t> depths) {
  std::mt19937 rng(7);
  for (std::uint8_t depth : depths) {
    for (std::uint32_t red : {0u, 2u}) {
      for (std::size_t pixels : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 17u, 31u, 33u, 63u, 65u, 1001u}) {
        std::vector<T> rgb(3 * pixels);
        // Full-width samples: above the depth's maximum too, where the clamps act.
        for (auto& s : rgb) s = static_cast<T>(rng());
        std::vector<T> fast(rgb.size(), 0xAB), plain(rgb.size(), 0xAB);
        RgbToYuvRowReference<T>(rgb.data(), plain.data(), pixels, red, depth);
        test::ForEachTarget([&] {
          std::fill(fast.begin(), fast.end(), T(0xAB));
          RgbToYuvRow<T>(rgb.data(), fast.data(), pixels, red, depth);
          ASSERT_EQ(fast, plain) << "depth " << int(depth) << " red " << red << " pixels " << pixels;
        });
      }
    }
  }
}

TEST(RgbToYuvRow, MatchesThePerPixelRule8) { MatchesReference<std::uint8_t>({1, 2, 5, 7, 8}); }
TEST(RgbToYuvRow, MatchesThePerPixelRule16) { MatchesReference<std::uint16_t>({1, 8, 10, 11, 12, 14, 16}); }

// 16-bit samples within the depth's maximum take the single-precision estimate at depths
// 8 to 12; a sample above the maximum sends its vector to the double rule. Long runs, so
// that many pixels land next to a whole number and take the fall-backs; scenes of greys
// (U and V whole numbers) and of the maximum; a few over-range samples among in-range ones.
TEST(RgbToYuvRow, SixteenBitSamplesWithinTheDepthMatchThePerPixelRule) {
  enum Scene { kRandom, kGrey, kTop, kSomeAbove };
  std::mt19937 rng(11);
  for (std::uint8_t depth : {8, 9, 10, 11, 12, 13}) {
    const std::uint32_t maxv = (1u << depth) - 1u;
    for (Scene scene : {kRandom, kGrey, kTop, kSomeAbove}) {
      for (std::uint32_t red : {0u, 2u}) {
        const std::size_t pixels = scene == kRandom ? 200003 : 1003;
        std::vector<std::uint16_t> rgb(3 * pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
          for (int c = 0; c < 3; ++c) {
            std::uint32_t v = rng() % (maxv + 1);
            if (scene == kGrey) v = (i * 37) % (maxv + 1);
            if (scene == kTop) v = maxv;
            if (scene == kSomeAbove && i % 97 == 5) v = maxv + 1 + rng() % (65535 - maxv);
            rgb[3 * i + c] = static_cast<std::uint16_t>(v);
          }
        }
        std::vector<std::uint16_t> plain(rgb.size()), fast(rgb.size());
        RgbToYuvRowReference<std::uint16_t>(rgb.data(), plain.data(), pixels, red, depth);
        test::ForEachTarget([&] {
          std::fill(fast.begin(), fast.end(), 0xABCD);
          RgbToYuvRow16(rgb.data(), fast.data(), pixels, red, depth);
          ASSERT_EQ(fast, plain) << "depth " << int(depth) << " scene " << scene << " red " << red;
        });
      }
    }
  }
}

TEST(RgbToYuvRow, EveryEightBitColourOfOneChannelPair) {
  // All 65536 (R, G) pairs with three blues: every product value of two channels.
  for (std::uint8_t blue : {0, 128, 255}) {
    std::vector<std::uint8_t> rgb(3 * 65536), fast(rgb.size()), plain(rgb.size());
    for (std::size_t i = 0; i < 65536; ++i) {
      rgb[3 * i] = static_cast<std::uint8_t>(i);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
      rgb[3 * i + 2] = blue;
    }
    RgbToYuvRow8(rgb.data(), fast.data(), 65536, 0, 8);
    RgbToYuvRowReference<std::uint8_t>(rgb.data(), plain.data(), 65536, 0, 8);
    ASSERT_EQ(fast, plain) << int(blue);
  }
}

// Every 8-bit colour, both sample orders, from an odd start so the vectors meet every
// alignment: the single-precision estimate and its fall-backs (lane by lane, or a quarter
// vector in double precision) give the rule's bytes, whole-number results (grey 176's U,
// for one) included. Over all colours this proves the 8-bit form exact on every target.
TEST(RgbToYuvRow, EveryEightBitColourInBothOrders) {
  constexpr std::size_t kColours = std::size_t{1} << 24;
  std::vector<std::uint8_t> rgb(3 * (kColours + 1)), fast(rgb.size()), plain(rgb.size());
  for (std::size_t i = 0; i < kColours; ++i) {
    rgb[3 * (i + 1)] = static_cast<std::uint8_t>(i >> 16);
    rgb[3 * (i + 1) + 1] = static_cast<std::uint8_t>(i >> 8);
    rgb[3 * (i + 1) + 2] = static_cast<std::uint8_t>(i);
  }
  for (const std::uint32_t red : {0u, 2u}) {
    const std::size_t start = red == 0 ? 1 : 0;
    const std::size_t pixels = kColours + 1 - start;
    RgbToYuvRowReference<std::uint8_t>(rgb.data() + 3 * start, plain.data(), pixels, red, 8);
    test::ForEachTarget([&] {
      std::fill(fast.begin(), fast.end(), 0xAB);
      RgbToYuvRow8(rgb.data() + 3 * start, fast.data(), pixels, red, 8);
      ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + 3 * pixels, plain.begin())) << "red " << red;
    });
  }
  // Whole vectors of greys, whose U and V are exactly 128 in the plain fraction.
  for (const std::uint8_t level : {0, 176, 195, 255}) {
    std::vector<std::uint8_t> grey(3 * 256, level), want(grey.size());
    RgbToYuvRowReference<std::uint8_t>(grey.data(), want.data(), 256, 0, 8);
    test::ForEachTarget([&] {
      std::vector<std::uint8_t> out(grey.size());
      RgbToYuvRow8(grey.data(), out.data(), 256, 0, 8);
      EXPECT_EQ(out, want) << int(level);
    });
  }
}

}  // namespace
}  // namespace vondra::kernels
