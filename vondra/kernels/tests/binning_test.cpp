// Software binning against a naive reference written from the index formula, over
// sample type x factor x method x sampling, on every compiled target; the documented
// examples; and the dispatch rule of the binning step.
#include "kernels/binning.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_test_util.h"

namespace vondra::kernels {
namespace {

using test::ForEachTarget;
using test::Rng;

// Reference: every output sample from its own N x N source samples, into a separate
// buffer, then laid over a copy of the input as the in-place kernels must leave it.
template <typename T>
std::vector<T> Reference(const std::vector<T>& in, uint32_t W, uint32_t H, uint32_t N, BinMethod m, uint32_t depth,
                         bool same) {
  const uint32_t oW = (W / N) & ~1u, oH = (H / N) & ~1u;
  const uint64_t limit = std::min<uint64_t>((1ull << depth) - 1, (1ull << (8 * sizeof(T))) - 1);
  std::vector<T> out = in;
  for (uint32_t y = 0; y < oH; ++y) {
    for (uint32_t x = 0; x < oW; ++x) {
      uint64_t sum = 0;
      for (uint32_t mm = 0; mm < N; ++mm) {
        for (uint32_t k = 0; k < N; ++k) {
          const uint32_t r = same ? 2 * N * (y / 2) + (y % 2) + 2 * mm : y * N + mm;
          const uint32_t c = same ? 2 * N * (x / 2) + (x % 2) + 2 * k : x * N + k;
          sum += in[size_t{r} * W + c];
        }
      }
      uint64_t v = m == BinMethod::SumClamp ? std::min(sum, limit)
                   : m == BinMethod::Sum    ? sum % (1ull << (8 * sizeof(T)))
                                            : sum / (N * N);
      out[size_t{y} * oW + x] = static_cast<T>(v);
    }
  }
  return out;
}

std::vector<uint8_t> RgbReference(const std::vector<uint8_t>& in, uint32_t W, uint32_t H, uint32_t N, BinMethod m) {
  const uint32_t oW = (W / N) & ~1u, oH = (H / N) & ~1u;
  std::vector<uint8_t> out = in;
  for (uint32_t y = 0; y < oH; ++y)
    for (uint32_t x = 0; x < oW; ++x)
      for (uint32_t b = 0; b < 3; ++b) {
        uint32_t sum = 0;
        for (uint32_t mm = 0; mm < N; ++mm)
          for (uint32_t k = 0; k < N; ++k) sum += in[3 * (size_t{y * N + mm} * W + x * N + k) + b];
        const uint32_t v = m == BinMethod::SumClamp ? std::min(sum, 255u) : m == BinMethod::Sum ? sum % 256 : sum / (N * N);
        out[3 * (size_t{y} * oW + x) + b] = static_cast<uint8_t>(v);
      }
  return out;
}

constexpr BinMethod kMethods[] = {BinMethod::SumClamp, BinMethod::Sum, BinMethod::Average};

template <typename T>
void CheckRawTable(uint32_t mask, uint32_t depth) {
  Rng rng(sizeof(T) * 100 + depth);
  for (uint32_t N = 2; N <= 8; ++N) {
    // Odd quotients and leftover columns and rows, and rows of more than two chunks of
    // the vector form (256 output samples).
    const uint32_t k = N > 4 ? 2 : 1;
    const uint32_t sizes[][2] = {{10 * k, 9 * k}, {13 * k, 17 * k}, {24 * k, 24 * k}, {15 * k, 31 * k},
                                 {520 * N + 3, 2 * N + 1}};
    for (BinMethod m : kMethods) {
      for (bool same : {false, true}) {
        for (bool simd : {false, true}) {
          for (const auto& s : sizes) {
            const uint32_t W = s[0], H = s[1];
            std::vector<T> frame(size_t{W} * H);
            rng.Fill(frame.data(), frame.size(), mask);
            const auto want = Reference(frame, W, H, N, m, depth, same);
            if constexpr (sizeof(T) == 1) {
              BinRaw8(frame.data(), W, H, N, m, uint8_t(depth), same, simd);
            } else {
              BinRaw16(frame.data(), W, H, N, m, uint8_t(depth), same, simd);
            }
            ASSERT_EQ(want, frame) << "N " << N << " method " << int(m) << " same " << same << " simd " << simd
                                   << " " << W << "x" << H;
          }
        }
      }
    }
  }
}

TEST(SoftBinning, RawKernelsEqualReferenceOnEveryTarget) {
  ForEachTarget([] {
    CheckRawTable<uint8_t>(0xFF, 8);
    CheckRawTable<uint16_t>(0xFFF, 12);
    CheckRawTable<uint16_t>(0xFFFF, 16);
  });
}

TEST(SoftBinning, RgbKernelsEqualReferenceOnEveryTarget) {
  ForEachTarget([] {
    Rng rng(9);
    for (uint32_t N = 2; N <= 8; ++N)
      for (BinMethod m : kMethods)
        for (bool simd : {false, true})
          for (uint32_t W : {15u, 24u, 610u}) {
            const uint32_t H = 2 * N + 3;
            std::vector<uint8_t> frame(size_t{W} * H * 3);
            rng.Fill(frame.data(), frame.size());
            const auto want = RgbReference(frame, W, H, N, m);
            BinRgb(frame.data(), W, H, N, m, simd);
            ASSERT_EQ(want, frame) << "N " << N << " method " << int(m) << " W " << W;
          }
  });
}

TEST(SoftBinning, OutputSizeRule) {
  EXPECT_EQ(4u, BinnedDimension(10, 2));
  EXPECT_EQ(6u, BinnedDimension(13, 2));
  EXPECT_EQ(4u, BinnedDimension(15, 3));
  EXPECT_EQ(8u, BinnedDimension(24, 3));
  EXPECT_EQ(0u, BinnedDimension(3, 2));
}

TEST(SoftBinning, DocumentedGroups) {
  // 8-bit group 200, 100, 50, 10 as one adjacent 2 x 2 block (its copies fill a 4 x 4 frame).
  const std::vector<uint8_t> block = {200, 100, 200, 100, 50, 10, 50, 10, 200, 100, 200, 100, 50, 10, 50, 10};
  const std::pair<BinMethod, uint8_t> cases8[] = {{BinMethod::SumClamp, 255}, {BinMethod::Sum, 104}, {BinMethod::Average, 90}};
  for (auto [m, want] : cases8) {
    auto f = block;
    BinRaw8(f.data(), 4, 4, 2, m, 8, false);
    EXPECT_EQ(want, f[0]);
    EXPECT_EQ(want, f[3]);
  }
  // Four RAW12 samples of 4000 and four RAW16 samples of 65535.
  const struct {
    uint16_t sample;
    uint8_t depth;
    uint16_t clamp, sum, avg;
  } cases16[] = {{4000, 12, 4095, 16000, 4000}, {65535, 16, 65535, 65532, 65535}};
  for (const auto& c : cases16) {
    const BinMethod methods[] = {BinMethod::SumClamp, BinMethod::Sum, BinMethod::Average};
    const uint16_t wants[] = {c.clamp, c.sum, c.avg};
    for (int i = 0; i < 3; ++i) {
      std::vector<uint16_t> f(16, c.sample);
      BinRaw16(f.data(), 4, 4, 2, methods[i], c.depth, true);
      EXPECT_EQ(wants[i], f[0]);
    }
  }
  // 8-bit plain sum wraps: 4 x 255 = 252. Average drops the remainder: 1,1,1,2 -> 1.
  std::vector<uint8_t> f(16, 255);
  BinSum<uint8_t, 2>(f.data(), 4, 4, 0);
  EXPECT_EQ(252, f[0]);
  std::vector<uint8_t> g = {1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  BinAverage<uint8_t, 2>(g.data(), 4, 4, 0);
  EXPECT_EQ(1, g[0]);
  // A 3 x 3 group summing to 80 averages to 8; a 7 x 7 group summing to 97 to 1.
  std::vector<uint8_t> h3(36, 0);
  for (int i = 0; i < 8; ++i) h3[(i / 3) * 6 + i % 3] = 10;  // 8 samples of 10 in the first block
  BinAverage<uint8_t, 3>(h3.data(), 6, 6, 0);
  EXPECT_EQ(8, h3[0]);
  std::vector<uint16_t> h7(14 * 14, 0);
  h7[0] = 97;
  BinAverage<uint16_t, 7>(h7.data(), 14, 14, 0);
  EXPECT_EQ(1, h7[0]);
}

TEST(SoftBinning, SameColourSamplingKeepsTheMosaic) {
  // Output (0,0) from (0,0),(2,0),(0,2),(2,2); (1,0) from columns 1 and 3 of rows 0 and
  // 2; (0,1) from columns 0 and 2 of rows 1 and 3; (2,0) from columns 4, 6 of rows 0, 2.
  const uint32_t W = 8, H = 4;
  std::vector<uint16_t> f(W * H);
  for (uint32_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint16_t>(1u << (i % 16)) & 0x0FFF;
  std::vector<uint16_t> in = f;
  BinSum<uint16_t, 2>(f.data(), W, H, 1);
  auto at = [&](uint32_t c, uint32_t r) { return in[r * W + c]; };
  EXPECT_EQ(uint16_t(at(0, 0) + at(2, 0) + at(0, 2) + at(2, 2)), f[0]);
  EXPECT_EQ(uint16_t(at(1, 0) + at(3, 0) + at(1, 2) + at(3, 2)), f[1]);
  EXPECT_EQ(uint16_t(at(4, 0) + at(6, 0) + at(4, 2) + at(6, 2)), f[2]);
  EXPECT_EQ(uint16_t(at(0, 1) + at(2, 1) + at(0, 3) + at(2, 3)), f[4]);
  // The same frame binned as monochrome differs.
  std::vector<uint16_t> mono = in;
  BinSum<uint16_t, 2>(mono.data(), W, H, 0);
  EXPECT_NE(std::vector<uint16_t>(f.begin(), f.begin() + 8), std::vector<uint16_t>(mono.begin(), mono.begin() + 8));
}

TEST(SoftBinning, EverySampleOfAGroupCountsOnce) {
  ForEachTarget([] {
    for (uint32_t N = 2; N <= 8; ++N) {
      for (bool same : {false, true}) {
        const uint32_t W = 4 * N, H = 2 * N;
        for (uint32_t pos = 0; pos < W * H; ++pos) {
          std::vector<uint16_t> f(W * H, 0);
          f[pos] = 1;
          BinRaw16(f.data(), W, H, N, BinMethod::Sum, 16, same);
          uint32_t total = 0;
          for (uint32_t i = 0; i < 4 * 2; ++i) total += f[i];
          // The 1 lands in exactly one output sample (every input is in some group here).
          ASSERT_EQ(1u, total) << "N " << N << " pos " << pos << " same " << same;
        }
      }
      // RGB: 128 in one pixel of an 8 x 8 block averages to 2 in that channel.
      if (N == 8) {
        std::vector<uint8_t> rgb(3 * 16 * 16, 0);
        rgb[3 * (5 * 16 + 6)] = 128;
        BinRgbAverage<8>(rgb.data(), 16, 16);
        EXPECT_EQ(2, rgb[0]);
        EXPECT_EQ(0, rgb[1]);
      }
    }
  });
}

TEST(SoftBinning, ClampLimitsFollowTheFormat) {
  const struct {
    uint8_t format;
    uint32_t want;
  } cases[] = {{0, 255}, {1, 1023}, {13, 2047}, {3, 16383}, {17, 65535}};
  for (const auto& c : cases) {
    std::vector<uint16_t> f16(16, 60000);
    std::vector<uint8_t> f8(16, 255);
    void* data = c.format == 0 ? static_cast<void*>(f8.data()) : static_cast<void*>(f16.data());
    ASSERT_TRUE(SoftBinDispatch(data, 4, 4, 2, 0x00, c.format, true));
    EXPECT_EQ(c.want, c.format == 0 ? f8[0] : f16[0]) << int(c.format);
  }
}

TEST(SoftBinning, DispatchLeavesOtherFramesAlone) {
  std::vector<uint8_t> f(64 * 3);
  Rng(1).Fill(f.data(), f.size());
  const auto before = f;
  for (uint8_t format : {5, 6, 7, 9, 10, 11, 20, 255}) EXPECT_FALSE(SoftBinDispatch(f.data(), 8, 8, 2, 0x80, format, true));
  for (uint8_t factor : {0, 1, 9, 15}) EXPECT_FALSE(SoftBinDispatch(f.data(), 8, 8, factor, 0x80, 0, true));
  EXPECT_FALSE(SoftBinDispatch(nullptr, 8, 8, 2, 0x80, 0, true));
  EXPECT_EQ(before, f);
  // W = 3 gives an empty output: nothing written.
  EXPECT_TRUE(SoftBinDispatch(f.data(), 3, 8, 2, 0x80, 0, true));
  EXPECT_EQ(before, f);
}

TEST(SoftBinning, DispatchPicksMethodAndSampleWidth) {
  // Method bytes: 0x00 clamp, 0x40 plain sum, anything else average; RAW8 8-bit samples,
  // deeper formats 16-bit, RGB888 per byte.
  const struct {
    uint8_t method;
    uint8_t want8;
  } cases[] = {{0x00, 255}, {0x40, 252}, {0x80, 255}, {0x20, 255}};
  for (const auto& c : cases) {
    std::vector<uint8_t> f(16, 255);
    ASSERT_TRUE(SoftBinDispatch(f.data(), 4, 4, 2, c.method, 0, false));
    EXPECT_EQ(c.want8, f[0]) << int(c.method);
  }
  std::vector<uint16_t> g(16, 1000);
  ASSERT_TRUE(SoftBinDispatch(g.data(), 4, 4, 2, 0x40, 2, false));
  EXPECT_EQ(4000, g[0]);
  std::vector<uint8_t> rgb(3 * 16, 100);
  ASSERT_TRUE(SoftBinDispatch(rgb.data(), 4, 4, 2, 0x00, kPixelFormatRgb888, true));
  EXPECT_EQ(255, rgb[0]);
  EXPECT_EQ(100, rgb[3 * 4]);  // past the 2 x 2 output: untouched
}

}  // namespace
}  // namespace vondra::kernels
