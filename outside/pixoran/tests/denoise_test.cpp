// BM3D and adaptive multi-scale retinex on small packed blocks: hand-computed results on
// 2 x 2 pictures, the noise removed from a synthetic picture, progress and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "block.h"
#include "bm3d.h"
#include "pixoran/pixoran.h"
#include "surround.h"

namespace {

using pixorantest::Block;

Block Grey2x2(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  Block g(2, 2, 8);
  *g.At(0, 0) = a;
  *g.At(1, 0) = b;
  *g.At(0, 1) = c;
  *g.At(1, 1) = d;
  return g;
}

std::vector<int> Pixels2x2(Block& g) { return {*g.At(0, 0), *g.At(1, 0), *g.At(0, 1), *g.At(1, 1)}; }

// One 2 x 2 block, strength 1 (deviation 5, hard threshold 13.5). Its orthonormal DCT:
// mean term (a+b+c+d)/2, horizontal (a-b+c-d)/2, vertical (a+b-c-d)/2, diagonal (a-b-c+d)/2.
TEST(Bm3d, TwoByTwoBlocksAgainstTheirSpectra) {
  struct Case {
    std::vector<int> in, out;
    const char* why;
  } cases[] = {
      // Horizontal -4 is under the threshold: flat at 102, which the Wiener pass keeps (the
      // mean term passes whole, the others are 0 in the basic estimate).
      {{100, 104, 100, 104}, {102, 102, 102, 102}, "step under the threshold"},
      // Horizontal -40 stays; Wiener: -40 x 1600 / (1600 + 25) = -39.38 beside the mean
      // term 240, so (240 - 39.38) / 2 = 100.31 and (240 + 39.38) / 2 = 139.69.
      {{100, 140, 100, 140}, {100, 140, 100, 140}, "step over the threshold"},
      {{77, 77, 77, 77}, {77, 77, 77, 77}, "flat"},
  };
  for (const Case& c : cases) {
    Block g = Grey2x2(static_cast<std::uint8_t>(c.in[0]), static_cast<std::uint8_t>(c.in[1]),
                      static_cast<std::uint8_t>(c.in[2]), static_cast<std::uint8_t>(c.in[3]));
    ASSERT_EQ(quex_bm3d(g.bytes.data(), 1.0f, 2, 3), kQuexOk) << c.why;
    EXPECT_EQ(Pixels2x2(g), c.out) << c.why;
  }
}

// A smooth picture with two squares and seeded Gaussian noise of deviation 15.
struct NoisyScene {
  std::vector<double> clean;
  Block noisy{64, 64, 8};
  NoisyScene() {
    std::mt19937 rng(87);
    std::normal_distribution<double> noise(0.0, 15.0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        double v = 60 + x + y / 2.0;
        if (x >= 10 && x < 30 && y >= 12 && y < 28) v += 70;
        if (x >= 40 && x < 56 && y >= 36 && y < 60) v -= 40;
        clean.push_back(v);
        *noisy.At(x, y) = static_cast<std::uint8_t>(std::clamp(std::lround(v + noise(rng)), 0L, 255L));
      }
  }
  double Psnr(Block& b) const {
    double se = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const double d = *b.At(x, y) - clean[static_cast<std::size_t>(y * 64 + x)];
        se += d * d;
      }
    return 10 * std::log10(255.0 * 255.0 / (se / (64 * 64)));
  }
};

TEST(Bm3d, RemovesMostOfTheNoiseOfASyntheticPicture) {
  NoisyScene scene;
  const double before = scene.Psnr(scene.noisy);
  ASSERT_LT(before, 25.5);  // deviation 15: about 24.6 dB
  std::vector<int> seen;
  const auto progress = [](void* context, std::int32_t percent) {
    static_cast<std::vector<int>*>(context)->push_back(percent);
    return std::int32_t{0};
  };
  // Strength 3: deviation 15; block 8 and search 16 as the dialog's defaults give them.
  ASSERT_EQ(quex_bm3d_progress(scene.noisy.bytes.data(), 3.0f, 8, 16, progress, &seen), kQuexOk);
  const double after = scene.Psnr(scene.noisy);
  // About 13.6 dB: the sparser grid of reference blocks, taken for speed, must keep it
  // above 12.8 dB.
  EXPECT_GT(after - before, 12.8) << before << " dB to " << after << " dB";
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
}

// FNV-1a over the samples, top row first: pins every output byte of a run.
std::uint64_t SampleHash(Block& b) {
  const int bytesPer = b.bits == 8 ? 1 : 2;
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x)
      for (int k = 0; k < bytesPer; ++k) h = (h ^ b.At(x, y)[k]) * 1099511628211ull;
  return h;
}

// The denoised bytes, pinned: a change to the matching, the transforms or the order of any
// sum shows here. Odd sizes put flush blocks at the right and bottom edges; the 12-bit
// picture scales to fractional levels.
TEST(Bm3d, OutputBytesArePinned) {
  struct Case {
    int w, h, bits, block, search;
    float strength;
    std::uint64_t hash;
    int x, y, value;  // one sample by hand, so a mismatch says where it went
  } cases[] = {
      {64, 64, 8, 8, 16, 3.0f, 0x63dabfbb4e36e0f4ull, 20, 20, 157},
      {61, 45, 8, 4, 8, 2.0f, 0x8d8217647e7d0bb8ull, 60, 44, 142},
      {61, 45, 12, 8, 16, 3.0f, 0xe385da82dc37b8b7ull, 5, 40, 1382},
  };
  for (const Case& c : cases) {
    NoisyScene scene;
    Block b(c.w, c.h, c.bits);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int v = *scene.noisy.At(x, y);
        if (c.bits == 8) *b.At(x, y) = static_cast<std::uint8_t>(v);
        else b.Set16(x, y, static_cast<std::uint16_t>(v * 16 + (x * 7 + y * 3) % 16));
      }
    ASSERT_EQ(quex_bm3d(b.bytes.data(), c.strength, c.block, c.search), kQuexOk);
    const int got = c.bits == 8 ? *b.At(c.x, c.y) : b.Get16(c.x, c.y);
    EXPECT_EQ(got, c.value) << c.w << "x" << c.h << " " << c.bits << " bits";
    EXPECT_EQ(SampleHash(b), c.hash) << std::hex << SampleHash(b);
  }
}

// Every way of doing the work gives the same bits: the AVX2 or the baseline loops, block
// spectra kept per row or transformed as matched, one thread or several.
TEST(Bm3d, EveryWayOfWorkingGivesTheSameBits) {
  NoisyScene scene;
  cv::Mat1f noisy(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noisy(y, x) = *scene.noisy.At(x, y);
  // Six copies one above the other: enough reference rows for several threads' share; four
  // side by side: rows of several strips of reference blocks.
  cv::Mat1f mosaic;
  cv::repeat(noisy, 6, 4, mosaic);
  struct Case {
    cv::Rect area;
    int block, search;
  } cases[] = {{{0, 0, 64, 64}, 8, 16},   {{2, 5, 61, 45}, 4, 8},   {{0, 0, 64, 40}, 16, 24},
               {{0, 0, 64, 384}, 8, 16},  {{1, 0, 63, 383}, 4, 8},  {{0, 0, 256, 64}, 8, 16},
               {{3, 1, 250, 140}, 4, 8}};
  const int threadsBefore = cv::getNumThreads();
  for (const Case& c : cases) {
    const cv::Mat1f picture = mosaic(c.area).clone();
    const auto run = [&](bool wide, std::size_t budget, int threads) {
      cv::setNumThreads(threads);
      pixoran::Bm3dParams params{15.0f, c.block, c.search, wide, budget};
      cv::Mat1f out;
      EXPECT_TRUE(pixoran::Bm3dDenoise(picture, params, nullptr, out));
      return out;
    };
    const cv::Mat1f reference = run(true, pixoran::Bm3dParams{}.spectraBudget, 1);
    for (const auto& [wide, budget, threads] : {std::tuple(false, pixoran::Bm3dParams{}.spectraBudget, 1),
                                                 std::tuple(true, std::size_t{0}, 1), std::tuple(false, std::size_t{0}, 1),
                                                 std::tuple(true, pixoran::Bm3dParams{}.spectraBudget, 3)}) {
      const cv::Mat1f other = run(wide, budget, threads);
      ASSERT_EQ(other.size(), reference.size());
      EXPECT_EQ(std::memcmp(other.data, reference.data, reference.total() * sizeof(float)), 0)
          << c.block << " block, wide " << wide << ", budget " << budget << ", threads " << threads;
    }
  }
  cv::setNumThreads(threadsBefore);
}

TEST(Bm3d, StoppingLeavesThePictureUntouched) {
  NoisyScene scene;
  const std::vector<std::uint8_t> before = scene.noisy.bytes;
  int calls = 0;
  const auto stop = [](void* context, std::int32_t) {
    ++*static_cast<int*>(context);
    return std::int32_t{1};
  };
  EXPECT_EQ(quex_bm3d_progress(scene.noisy.bytes.data(), 2.0f, 8, 16, stop, &calls), kQuexAborted);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(scene.noisy.bytes, before);
}

TEST(Bm3d, DeepGreyIsScaledAndOtherInputRefused) {
  Block deep(4, 4, 12);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) deep.Set16(x, y, 2000);
  ASSERT_EQ(quex_bm3d(deep.bytes.data(), 2.0f, 4, 8), kQuexOk);
  EXPECT_EQ(deep.Get16(3, 3), 2000);

  Block colour(4, 4, 24), grey(4, 4, 8);
  EXPECT_EQ(quex_bm3d(colour.bytes.data(), 2.0f, 4, 8), kQuexInvalidArg);
  EXPECT_EQ(quex_bm3d(grey.bytes.data(), 2.0f, 3, 8), kQuexInvalidArg);  // not a power of two
  EXPECT_EQ(quex_bm3d(grey.bytes.data(), 2.0f, 64, 80), kQuexInvalidArg);
  EXPECT_EQ(quex_bm3d(grey.bytes.data(), 0.0f, 4, 8), kQuexInvalidArg);
  EXPECT_EQ(quex_bm3d(grey.bytes.data(), 2.0f, 4, 0), kQuexInvalidArg);
  EXPECT_EQ(quex_bm3d(nullptr, 2.0f, 4, 8), kQuexInvalidArg);
  // A block larger than the picture shrinks to fit.
  Block small = Grey2x2(100, 104, 100, 104);
  ASSERT_EQ(quex_bm3d(small.bytes.data(), 1.0f, 32, 64), kQuexOk);
  EXPECT_EQ(Pixels2x2(small), (std::vector<int>{102, 102, 102, 102}));
}

// A dark half (30) and a bright half (200), each with a detail square 20 levels above it.
Block HalfLitScene(int bits) {
  Block b(64, 32, bits);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool left = x < 32;
      int v = left ? 30 : 200;
      if (y >= 12 && y < 20 && ((x >= 12 && x < 20) || (x >= 44 && x < 52))) v += 20;
      if (bits == 8) {
        *b.At(x, y) = static_cast<std::uint8_t>(v);
      } else {
        // Colour: the same brightness in channels that differ.
        *b.At(x, y, 0) = static_cast<std::uint8_t>(v * 3 / 4);
        *b.At(x, y, 1) = static_cast<std::uint8_t>(v);
        *b.At(x, y, 2) = static_cast<std::uint8_t>(std::min(255, v * 5 / 4));
      }
    }
  return b;
}

// The retinex's wide surrounds are blurred on a reduced copy: against the direct blur of a
// scene with edges, a ramp and noise, every pixel stays within a fraction of a level.
TEST(Amsr, WideSurroundsFollowTheDirectBlur) {
  cv::Mat1f scene(401, 603);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-20.f, 20.f);
  for (int y = 0; y < scene.rows; ++y)
    for (int x = 0; x < scene.cols; ++x) {
      float v = 40.f + 0.2f * x + noise(random);
      if ((x / 60 + y / 50) % 3 == 0) v += 120.f;
      scene(y, x) = std::clamp(v, 0.f, 255.f);
    }
  for (double sigma : {3.0, 12.0, 16.0, 41.0, 150.0}) {
    cv::Mat direct;
    cv::GaussianBlur(scene, direct, cv::Size(0, 0), sigma, 0, cv::BORDER_REFLECT);
    const cv::Mat fast = pixoran::GaussianSurround(scene, sigma);
    ASSERT_EQ(fast.size(), scene.size());
    ASSERT_EQ(fast.type(), CV_32F);
    double worst = 0;
    cv::minMaxLoc(cv::abs(fast - direct), nullptr, &worst);
    EXPECT_LT(worst, 0.75) << "sigma " << sigma;
    if (sigma < 16) {
      EXPECT_EQ(worst, 0.0) << "narrow blurs are made directly";
    }
  }
}

TEST(Amsr, EvensTheLightingAndLiftsDarkDetail) {
  Block grey = HalfLitScene(8);
  ASSERT_EQ(quex_amsr(grey.bytes.data()), kQuexOk);
  const int darkDetail = *grey.At(15, 15) - *grey.At(4, 4);
  const int halves = *grey.At(60, 28) - *grey.At(4, 28);
  EXPECT_GT(darkDetail, 20) << "the dark square stands out more than before";
  EXPECT_LT(std::abs(halves), 170) << "the halves are closer than before";
}

TEST(Amsr, ColourPixelsKeepTheirChannelRatios) {
  Block colour = HalfLitScene(24);
  ASSERT_EQ(quex_amsr(colour.bytes.data()), kQuexOk);
  for (const auto& [x, y] : {std::pair{4, 4}, std::pair{15, 15}, std::pair{60, 28}}) {
    const double b = *colour.At(x, y, 0), g = *colour.At(x, y, 1), r = *colour.At(x, y, 2);
    ASSERT_GT(g, 8) << x << "," << y;
    if (r < 255) {
      EXPECT_NEAR(r / g, 1.25, 0.1) << x << "," << y;
    }
    EXPECT_NEAR(b / g, 0.75, 0.1) << x << "," << y;
  }
}

TEST(Amsr, AFlatPictureStaysAndOtherDepthsAreRefused) {
  Block flat(8, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) *flat.At(x, y) = 90;
  const std::vector<std::uint8_t> before = flat.bytes;
  ASSERT_EQ(quex_amsr(flat.bytes.data()), kQuexOk);
  EXPECT_EQ(flat.bytes, before);
  Block palette(2, 2, 8);
  palette.bytes[40] = 255;
  EXPECT_EQ(quex_amsr(palette.bytes.data()), kQuexInvalidArg);
  EXPECT_EQ(quex_amsr(nullptr), kQuexInvalidArg);
}

}  // namespace
