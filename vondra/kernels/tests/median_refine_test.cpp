// The demosaic refinement run on every target gives the plain form's samples: both byte
// orders, 3 and 4 samples a pixel, runs shorter and longer than the span of differences
// formed ahead, samples at the extremes of 8 and 16 bits (clamping both ways), and the
// samples outside the run untouched. One hand-worked pixel pins the rule itself.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_test_util.h"
#include "kernels/median_refine.h"

namespace vondra::kernels {
namespace {

template <typename T>
void ExpectVectorMatchesPlain(std::int32_t maxv, std::uint32_t mask, std::uint64_t seed) {
  const std::int32_t widths[] = {3, 4, 9, 33, 65, 66, 258, 259, 600};
  test::Rng rng(seed);
  for (const std::uint32_t channels : {3u, 4u}) {
    for (const std::uint32_t red : {0u, 2u}) {
      for (const std::int32_t width : widths) {
        for (const bool extremes : {false, true}) {
          const std::size_t samples = static_cast<std::size_t>(width) * channels;
          std::vector<T> image(3 * samples);
          rng.Fill(image.data(), image.size(), mask);
          if (extremes) {
            for (T& v : image) v = (rng.Next() & 1) != 0 ? static_cast<T>(mask) : T{0};
          }
          // Every run that leaves a column on either side, and one from column 1 to the end.
          const std::int32_t runs[][2] = {{1, width - 1}, {1, 2}, {width / 2, width - 1}};
          for (const auto& run : runs) {
            if (run[0] >= run[1]) continue;
            std::vector<T> want = image;
            MedianRefineRun<T>(want.data(), want.data() + samples, want.data() + 2 * samples, channels, red, 2 - red,
                               maxv, run[0], run[1], false);
            test::ForEachTarget([&] {
              std::vector<T> got = image;
              MedianRefineRun<T>(got.data(), got.data() + samples, got.data() + 2 * samples, channels, red, 2 - red,
                                 maxv, run[0], run[1], true);
              ASSERT_EQ(got, want) << "width " << width << " channels " << channels << " red " << red << " run "
                                   << run[0] << ".." << run[1] << " extremes " << extremes;
            });
          }
        }
      }
    }
  }
}

TEST(MedianRefineRun, VectorFormGivesThePlainSamplesOnEveryTarget) {
  ExpectVectorMatchesPlain<std::uint8_t>(255, 0xFF, 1);
  ExpectVectorMatchesPlain<std::uint16_t>(4095, 0xFFF, 2);
  ExpectVectorMatchesPlain<std::uint16_t>(65535, 0xFFFF, 3);
  // Samples above the depth: computed ones clamp to it.
  ExpectVectorMatchesPlain<std::uint16_t>(1023, 0xFFF, 4);
}

// Two rows refined as a pair give the samples of one run after the other, whatever the two
// ranges: equal, the lower row a column behind or ahead, one range empty or much longer,
// ranges shorter and longer than the span the lower row trails by.
template <typename T>
void ExpectPairMatchesTwoRuns(std::int32_t maxv, std::uint32_t mask, std::uint64_t seed) {
  test::Rng rng(seed);
  for (const std::int32_t width : {4, 9, 70, 300, 1031}) {
    for (const std::uint32_t channels : {3u, 4u}) {
      const std::size_t samples = static_cast<std::size_t>(width) * channels;
      std::vector<T> image(4 * samples);
      rng.Fill(image.data(), image.size(), mask);
      const std::int32_t end = width - 1, mid = width / 2;
      const std::int32_t ranges[][4] = {{1, end, 1, end},   {2, end, 1, end - 1}, {1, end - 1, 2, end},
                                        {1, end, 1, 1},     {1, 1, 1, end},       {mid, end, 1, end},
                                        {1, mid, mid, end}, {1, end, end - 1, end}};
      for (const auto& r : ranges) {
        for (const std::uint32_t red : {0u, 2u}) {
          std::vector<T> want = image;
          T* rows[4];
          for (int i = 0; i < 4; ++i) rows[i] = want.data() + i * samples;
          MedianRefineRun<T>(rows[0], rows[1], rows[2], channels, red, 2 - red, maxv, r[0], r[1], false);
          MedianRefineRun<T>(rows[1], rows[2], rows[3], channels, red, 2 - red, maxv, r[2], r[3], false);
          test::ForEachTarget([&] {
            for (const bool simd : {false, true}) {
              std::vector<T> got = image;
              T* g[4];
              for (int i = 0; i < 4; ++i) g[i] = got.data() + i * samples;
              MedianRefinePair<T>(g[0], g[1], g[2], g[3], channels, red, 2 - red, maxv, r[0], r[1], r[2], r[3],
                                  simd);
              ASSERT_EQ(got, want) << "width " << width << " channels " << channels << " red " << red
                                   << " ranges " << r[0] << ".." << r[1] << ", " << r[2] << ".." << r[3]
                                   << " simd " << simd;
            }
          });
        }
      }
    }
  }
}

TEST(MedianRefineRun, PairGivesTheSamplesOfOneRowAfterTheOther) {
  ExpectPairMatchesTwoRuns<std::uint8_t>(255, 0xFF, 5);
  ExpectPairMatchesTwoRuns<std::uint16_t>(4095, 0xFFF, 6);
  ExpectPairMatchesTwoRuns<std::uint16_t>(65535, 0xFFFF, 7);
}

// Up to four rows refined side by side give the samples of one run after the other: the
// ranges the wavefront hands out (each row a column left of the one above, short and longer
// than the span a row trails by), equal ones, an empty row between others, a lower row
// longer than the one above, and a group cut at the bottom.
template <typename T>
void ExpectRowsMatchRuns(std::int32_t maxv, std::uint32_t mask, std::uint64_t seed) {
  test::Rng rng(seed);
  for (const std::int32_t width : {5, 70, 300, 1031}) {
    for (const std::uint32_t channels : {3u, 4u}) {
      const std::size_t samples = static_cast<std::size_t>(width) * channels;
      std::vector<T> image(6 * samples);
      rng.Fill(image.data(), image.size(), mask);
      const std::int32_t end = width - 1, mid = width / 2;
      struct Ranges {
        std::int32_t x0[4], x1[4];
      };
      const Ranges ranges[] = {
          {{1, 1, 1, 1}, {end, end - 1, end - 2, end - 3}},
          {{mid, mid - 1, mid - 2, mid - 3}, {end, end - 1, end - 2, end - 3}},
          {{1, 1, 1, 1}, {mid, mid - 1, mid - 2, mid - 3}},
          {{1, 1, 1, 1}, {end, end, end, end}},
          {{1, 1, 1, 1}, {end, 1, end, end}},
          {{1, 1, 1, 1}, {mid, end, end, end}},
          {{2, 1, 3, 1}, {end, end - 1, end, 2}},
      };
      for (const Ranges& r : ranges) {
        for (std::int32_t n = 1; n <= kMaxRefineRows; ++n) {
          for (const std::uint32_t red : {0u, 2u}) {
            std::vector<T> want = image;
            for (std::int32_t k = 0; k < n; ++k) {
              T* row = want.data() + (k + 1) * samples;
              MedianRefineRun<T>(row - samples, row, row + samples, channels, red, 2 - red, maxv, r.x0[k], r.x1[k],
                                 false);
            }
            test::ForEachTarget([&] {
              for (const bool simd : {false, true}) {
                std::vector<T> got = image;
                T* rows[4];
                for (int k = 0; k < 4; ++k) rows[k] = got.data() + (k + 1) * samples;
                MedianRefineRows<T>(got.data(), rows, n, got.data() + (n + 1) * samples, channels, red, 2 - red,
                                    maxv, r.x0, r.x1, simd);
                ASSERT_EQ(got, want) << "width " << width << " channels " << channels << " red " << red << " rows "
                                     << n << " first range " << r.x0[0] << ".." << r.x1[0] << " simd " << simd;
              }
            });
          }
        }
      }
    }
  }
}

TEST(MedianRefineRun, RowsSideBySideGiveTheSamplesOfOneRowAfterTheOther) {
  ExpectRowsMatchRuns<std::uint8_t>(255, 0xFF, 8);
  ExpectRowsMatchRuns<std::uint16_t>(4095, 0xFFF, 9);
}

TEST(MedianRefineRun, OnePixelByHand) {
  // RGB pixels; the centre of the middle row is refined. Red - green of the eight
  // neighbours: 10 20 30 40 50 60 70 -80 -> median (30 + 40) / 2 = 35; blue - green all
  // -5 -> -5. Green - red of N, W, E, S: -20 -40 -50 -70 -> (-40 - 50) / 2 = -45; green
  // - blue 5. Red 100 + 35 = 135, blue 95, green ((5 + 95) + (135 - 45)) / 2 = 95.
  auto pixel = [](std::int32_t dr) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(100 + dr), 100, 95};
  };
  auto row = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    std::vector<std::uint8_t> r = pixel(a), m = pixel(b), e = pixel(c);
    r.insert(r.end(), m.begin(), m.end());
    r.insert(r.end(), e.begin(), e.end());
    return r;
  };
  const std::vector<std::uint8_t> up = row(10, 20, 30), down = row(60, 70, -80);
  std::vector<std::uint8_t> mid = row(40, 0, 50);
  for (const bool simd : {false, true}) {
    std::vector<std::uint8_t> got = mid;
    MedianRefineRun<std::uint8_t>(up.data(), got.data(), down.data(), 3, 0, 2, 255, 1, 2, simd);
    EXPECT_EQ(got[3], 135) << simd;
    EXPECT_EQ(got[4], 95) << simd;
    EXPECT_EQ(got[5], 95) << simd;
    EXPECT_EQ(got[0], mid[0]);
    EXPECT_EQ(got[6], mid[6]);
  }
}

}  // namespace
}  // namespace vondra::kernels
