// Method 1: at each interior pixel eight directional gradients are measured; the
// directions whose gradient stays within min + max / 2 vote, and each missing colour is
// the pixel's own sample plus the mean colour difference over the voting directions.
#include <algorithm>
#include <cstdlib>

#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

namespace {

// |a(i1, j1) - a(i2, j2)| relative to the centre.
struct Diff {
  std::int8_t i1, j1, i2, j2;
};

// A gradient: full-weight differences and differences that count half (each halved on
// its own, rounding down, before the sum).
struct Gradient {
  Diff full[4];
  std::uint8_t fullCount;
  Diff half[4];
  std::uint8_t halfCount;
};

// The mean of 1, 2 or 4 samples, rounding down.
struct Estimate {
  std::int8_t at[4][2];
  std::uint8_t count;
};

// Directions, in vote order: N, E, W, S, NE, SE, NW, SW.
constexpr int kDirections = 8;

// Gradients at a red or blue pixel; the axis ones also serve green pixels.
constexpr Gradient kColourGradients[kDirections] = {
    {{{0, -2, 0, 0}, {0, -1, 0, 1}}, 2, {{1, -1, 1, 1}, {-1, -1, -1, 1}, {1, -2, 1, 0}, {-1, -2, -1, 0}}, 4},
    {{{2, 0, 0, 0}, {1, 0, -1, 0}}, 2, {{2, -1, 0, -1}, {2, 1, 0, 1}, {1, -1, -1, -1}, {1, 1, -1, 1}}, 4},
    {{{-2, 0, 0, 0}, {1, 0, -1, 0}}, 2, {{-2, -1, 0, -1}, {-2, 1, 0, 1}, {-1, -1, 1, -1}, {-1, 1, 1, 1}}, 4},
    {{{0, 2, 0, 0}, {0, 1, 0, -1}}, 2, {{1, 1, 1, -1}, {-1, 1, -1, -1}, {1, 2, 1, 0}, {-1, 2, -1, 0}}, 4},
    {{{2, -2, 0, 0}, {1, -1, -1, 1}}, 2, {{0, -1, -1, 0}, {1, 0, 0, 1}, {2, -1, 1, 0}, {1, -2, 0, -1}}, 4},
    {{{2, 2, 0, 0}, {1, 1, -1, -1}}, 2, {{1, 0, 0, -1}, {0, 1, -1, 0}, {2, 1, 1, 0}, {1, 2, 0, 1}}, 4},
    {{{-2, -2, 0, 0}, {-1, -1, 1, 1}}, 2, {{0, -1, 1, 0}, {-1, 0, 0, 1}, {-2, -1, -1, 0}, {-1, -2, 0, -1}}, 4},
    {{{-2, 2, 0, 0}, {-1, 1, 1, -1}}, 2, {{-1, 0, 0, -1}, {0, 1, 1, 0}, {-2, 1, -1, 0}, {-1, 2, 0, 1}}, 4},
};

// Diagonal gradients at a green pixel (directions NE, SE, NW, SW).
constexpr Gradient kGreenDiagonals[4] = {
    {{{2, -2, 0, 0}, {1, -1, -1, 1}, {2, -1, 0, 1}, {1, -2, -1, 0}}, 4, {}, 0},
    {{{2, 2, 0, 0}, {1, 1, -1, -1}, {2, 1, 0, -1}, {1, 2, -1, 0}}, 4, {}, 0},
    {{{-2, -2, 0, 0}, {-1, -1, 1, 1}, {-2, -1, 0, 1}, {-1, -2, 1, 0}}, 4, {}, 0},
    {{{-2, 2, 0, 0}, {-1, 1, 1, -1}, {-2, 1, 0, -1}, {-1, 2, 1, 0}}, 4, {}, 0},
};

// Estimates at a red or blue pixel: own colour, other colour, green.
constexpr Estimate kColourEstimates[kDirections][3] = {
    {{{{0, 0}, {0, -2}}, 2}, {{{-1, -1}, {1, -1}}, 2}, {{{0, -1}}, 1}},
    {{{{0, 0}, {2, 0}}, 2}, {{{1, -1}, {1, 1}}, 2}, {{{1, 0}}, 1}},
    {{{{0, 0}, {-2, 0}}, 2}, {{{-1, -1}, {-1, 1}}, 2}, {{{-1, 0}}, 1}},
    {{{{0, 0}, {0, 2}}, 2}, {{{-1, 1}, {1, 1}}, 2}, {{{0, 1}}, 1}},
    {{{{0, 0}, {2, -2}}, 2}, {{{1, -1}}, 1}, {{{1, 0}, {0, -1}, {2, -1}, {1, -2}}, 4}},
    {{{{0, 0}, {2, 2}}, 2}, {{{1, 1}}, 1}, {{{1, 0}, {0, 1}, {2, 1}, {1, 2}}, 4}},
    {{{{0, 0}, {-2, -2}}, 2}, {{{-1, -1}}, 1}, {{{-1, 0}, {0, -1}, {-2, -1}, {-1, -2}}, 4}},
    {{{{0, 0}, {-2, 2}}, 2}, {{{-1, 1}}, 1}, {{{-1, 0}, {0, 1}, {-2, 1}, {-1, 2}}, 4}},
};

// Estimates at a green pixel: green, colour H (left/right neighbours), colour V.
constexpr Estimate kGreenEstimates[kDirections][3] = {
    {{{{0, 0}, {0, -2}}, 2}, {{{-1, 0}, {1, 0}, {-1, -2}, {1, -2}}, 4}, {{{0, -1}}, 1}},
    {{{{0, 0}, {2, 0}}, 2}, {{{1, 0}}, 1}, {{{0, -1}, {0, 1}, {2, -1}, {2, 1}}, 4}},
    {{{{0, 0}, {-2, 0}}, 2}, {{{-1, 0}}, 1}, {{{0, -1}, {0, 1}, {-2, -1}, {-2, 1}}, 4}},
    {{{{0, 0}, {0, 2}}, 2}, {{{-1, 0}, {1, 0}, {-1, 2}, {1, 2}}, 4}, {{{0, 1}}, 1}},
    {{{{1, -1}}, 1}, {{{1, 0}, {1, -2}}, 2}, {{{0, -1}, {2, -1}}, 2}},
    {{{{1, 1}}, 1}, {{{1, 0}, {1, 2}}, 2}, {{{0, 1}, {2, 1}}, 2}},
    {{{{-1, -1}}, 1}, {{{-1, 0}, {-1, -2}}, 2}, {{{0, -1}, {-2, -1}}, 2}},
    {{{{-1, 1}}, 1}, {{{-1, 0}, {-1, 2}}, 2}, {{{0, 1}, {-2, 1}}, 2}},
};

// The tables are read with constant indices only, so once inlined every count and
// offset is a constant: the loops unroll and the reads become fixed addresses.
template <class T>
[[gnu::always_inline]] inline std::int32_t At(const T* a, std::ptrdiff_t s, std::int8_t i, std::int8_t j) {
  return a[j * s + i];
}

template <class T>
[[gnu::always_inline]] inline std::int32_t GradientAt(const T* a, std::ptrdiff_t s, const Gradient& g) {
  std::int32_t sum = 0;
  for (int t = 0; t < g.fullCount; ++t) {
    sum += std::abs(At(a, s, g.full[t].i1, g.full[t].j1) - At(a, s, g.full[t].i2, g.full[t].j2));
  }
  for (int t = 0; t < g.halfCount; ++t) {
    sum += std::abs(At(a, s, g.half[t].i1, g.half[t].j1) - At(a, s, g.half[t].i2, g.half[t].j2)) >> 1;
  }
  return sum;
}

template <class T>
[[gnu::always_inline]] inline std::int32_t EstimateAt(const T* a, std::ptrdiff_t s, const Estimate& e) {
  std::int32_t sum = 0;
  for (int t = 0; t < e.count; ++t) sum += At(a, s, e.at[t][0], e.at[t][1]);
  return sum >> (e.count == 4 ? 2 : (e.count == 2 ? 1 : 0));
}

template <bool kGreen>
constexpr const Gradient& GradientOf(int d) {
  return kGreen && d >= 4 ? kGreenDiagonals[d - 4] : kColourGradients[d];
}

// Votes over the directions within the threshold; sums[k] collects estimate k.
template <bool kGreen, class T>
[[gnu::always_inline]] inline std::int32_t Vote(const T* a, std::ptrdiff_t s, std::int32_t (&sums)[3]) {
  const auto& est = kGreen ? kGreenEstimates : kColourEstimates;
  std::int32_t g[kDirections];
#pragma GCC unroll 8
  for (int d = 0; d < kDirections; ++d) g[d] = GradientAt(a, s, GradientOf<kGreen>(d));
  std::int32_t lo = g[0], hi = g[0];
  for (int d = 1; d < kDirections; ++d) {
    lo = std::min(lo, g[d]);
    hi = std::max(hi, g[d]);
  }
  const std::int32_t threshold = lo + (hi >> 1);
  std::int32_t used = 0;
  sums[0] = sums[1] = sums[2] = 0;
#pragma GCC unroll 8
  for (int d = 0; d < kDirections; ++d) {
    // Every estimate is formed and masked in: no branch on the data.
    const std::int32_t in = g[d] <= threshold ? 1 : 0;
    used += in;
    for (int k = 0; k < 3; ++k) sums[k] += EstimateAt(a, s, est[d][k]) & -in;
  }
  return used;
}

}  // namespace

template <class T>
void DemosaicVngRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                     const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                     std::int32_t y0, std::int32_t y1) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, y0, y1);
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::ptrdiff_t s = w;

  // Both passes read only the raw frame, so one sweep does the work of the two.
  for (std::int32_t y = std::max(2, y0); y <= std::min(h - 3, y1 - 1); ++y) {
    T* row = f.Row(y);
    // Pixels alternate between green and the row's other colour: each kind in its own loop.
    for (std::int32_t first = 2; first <= 3; ++first) {
      const std::uint8_t own = f.Code(first, y);
      const std::uint8_t side = f.Code(first + 1, y);
      for (std::int32_t x = first; x <= w - 3; x += 2) {
        const T* a = raw + static_cast<std::ptrdiff_t>(y) * w + x;
        const std::int32_t centre = a[0];
        T* px = row + static_cast<std::ptrdiff_t>(x) * channels;
        std::int32_t sums[3];
        if (own == 1) {
          const std::int32_t k = Vote<true>(a, s, sums);
          px[1] = a[0];
          px[side] = f.Clamp(centre + (sums[1] - sums[0]) / k);
          px[2 - side] = f.Clamp(centre + (sums[2] - sums[0]) / k);
        } else {
          const std::int32_t k = Vote<false>(a, s, sums);
          px[own] = a[0];
          px[2 - own] = f.Clamp(centre + (sums[1] - sums[0]) / k);
          px[1] = f.Clamp(centre + (sums[2] - sums[0]) / k);
        }
      }
    }
  }
}

template <class T>
void DemosaicVng(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                 const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown) {
  DemosaicVngRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h);
}

template void DemosaicVng<std::uint8_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                        const std::uint8_t*, std::uint8_t*, std::uint8_t, std::uint8_t, bool);
template void DemosaicVng<std::uint16_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                         const std::uint16_t*, std::uint16_t*, std::uint8_t, std::uint8_t, bool);

template void DemosaicVngRows<std::uint8_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                            const std::uint8_t*, std::uint8_t*, std::uint8_t, std::uint8_t, bool,
                                            std::int32_t, std::int32_t);
template void DemosaicVngRows<std::uint16_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                             const std::uint16_t*, std::uint16_t*, std::uint8_t, std::uint8_t, bool,
                                             std::int32_t, std::int32_t);

}  // namespace vondra
