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

// The tables as pointer offsets for one raw stride, built once per frame.
struct Offsets {
  std::ptrdiff_t full[4][2];
  std::uint8_t fullCount;
  std::ptrdiff_t half[4][2];
  std::uint8_t halfCount;
};
struct EstimateOffsets {
  std::ptrdiff_t at[4];
  std::uint8_t count;
  std::uint8_t shift;
};

struct CompiledTables {
  Offsets colourGrad[kDirections];
  Offsets greenGrad[kDirections];
  EstimateOffsets colourEst[kDirections][3];
  EstimateOffsets greenEst[kDirections][3];
};

Offsets Compile(const Gradient& g, std::ptrdiff_t stride) {
  Offsets o{};
  o.fullCount = g.fullCount;
  o.halfCount = g.halfCount;
  for (int t = 0; t < g.fullCount; ++t) {
    o.full[t][0] = g.full[t].j1 * stride + g.full[t].i1;
    o.full[t][1] = g.full[t].j2 * stride + g.full[t].i2;
  }
  for (int t = 0; t < g.halfCount; ++t) {
    o.half[t][0] = g.half[t].j1 * stride + g.half[t].i1;
    o.half[t][1] = g.half[t].j2 * stride + g.half[t].i2;
  }
  return o;
}

EstimateOffsets Compile(const Estimate& e, std::ptrdiff_t stride) {
  EstimateOffsets o{};
  o.count = e.count;
  o.shift = e.count == 4 ? 2 : (e.count == 2 ? 1 : 0);
  for (int t = 0; t < e.count; ++t) o.at[t] = e.at[t][1] * stride + e.at[t][0];
  return o;
}

CompiledTables CompileTables(std::ptrdiff_t stride) {
  CompiledTables c{};
  for (int d = 0; d < kDirections; ++d) {
    c.colourGrad[d] = Compile(kColourGradients[d], stride);
    c.greenGrad[d] = d < 4 ? c.colourGrad[d] : Compile(kGreenDiagonals[d - 4], stride);
    for (int k = 0; k < 3; ++k) {
      c.colourEst[d][k] = Compile(kColourEstimates[d][k], stride);
      c.greenEst[d][k] = Compile(kGreenEstimates[d][k], stride);
    }
  }
  return c;
}

template <class T>
std::int32_t GradientAt(const T* a, const Offsets& o) {
  std::int32_t g = 0;
  for (int t = 0; t < o.fullCount; ++t) g += std::abs(a[o.full[t][0]] - a[o.full[t][1]]);
  for (int t = 0; t < o.halfCount; ++t) g += std::abs(a[o.half[t][0]] - a[o.half[t][1]]) >> 1;
  return g;
}

template <class T>
std::int32_t EstimateAt(const T* a, const EstimateOffsets& e) {
  std::int32_t s = 0;
  for (int t = 0; t < e.count; ++t) s += a[e.at[t]];
  return s >> e.shift;
}

// Votes over the directions within the threshold; sums[k] collects estimate k.
template <class T>
std::int32_t Vote(const T* a, const Offsets (&grad)[kDirections], const EstimateOffsets (&est)[kDirections][3],
                  std::int32_t (&sums)[3]) {
  std::int32_t g[kDirections];
  for (int d = 0; d < kDirections; ++d) g[d] = GradientAt(a, grad[d]);
  const auto [lo, hi] = std::minmax_element(g, g + kDirections);
  const std::int32_t threshold = *lo + (*hi >> 1);
  std::int32_t used = 0;
  sums[0] = sums[1] = sums[2] = 0;
  for (int d = 0; d < kDirections; ++d) {
    if (g[d] > threshold) continue;
    ++used;
    for (int k = 0; k < 3; ++k) sums[k] += EstimateAt(a, est[d][k]);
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
  const CompiledTables tables = CompileTables(w);

  // Both passes read only the raw frame, so one sweep does the work of the two.
  for (std::int32_t y = std::max(2, y0); y <= std::min(h - 3, y1 - 1); ++y) {
    T* row = f.Row(y);
    for (std::int32_t x = 2; x <= w - 3; ++x) {
      const T* a = raw + static_cast<std::ptrdiff_t>(y) * w + x;
      const std::int32_t centre = a[0];
      T* px = row + static_cast<std::ptrdiff_t>(x) * channels;
      const std::uint8_t own = f.Code(x, y);
      std::int32_t sums[3];
      if (own == 1) {
        const std::int32_t k = Vote(a, tables.greenGrad, tables.greenEst, sums);
        const std::uint8_t side = f.Code(x + 1, y);
        px[1] = a[0];
        px[side] = f.Clamp(centre + (sums[1] - sums[0]) / k);
        px[2 - side] = f.Clamp(centre + (sums[2] - sums[0]) / k);
      } else {
        const std::int32_t k = Vote(a, tables.colourGrad, tables.colourEst, sums);
        px[own] = a[0];
        px[2 - own] = f.Clamp(centre + (sums[1] - sums[0]) / k);
        px[1] = f.Clamp(centre + (sums[2] - sums[0]) / k);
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
