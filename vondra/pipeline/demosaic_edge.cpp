// Method 2: green at red and blue sites along the smoothest of four directions, then red
// and blue guided by green: horizontally and vertically at green sites, along the
// smoother diagonal at red and blue sites. In the plain form (the reference) the output
// is the working image of the later passes, which read the greens that the earlier ones
// (or the border fill) wrote; the vector form works each row's greens and those of the
// rows around out into planes and writes every pixel once, in one pass per band.
#include <algorithm>
#include <cstdlib>

#include "kernels/edge_directed_row.h"
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

std::int64_t EdgeGuidedInterpolate(std::int32_t gc, std::int32_t g1, std::int32_t c1, std::int32_t g2,
                                   std::int32_t c2) {
  if ((g1 < gc && gc < g2) || (g2 < gc && gc < g1)) {
    return c1 + static_cast<std::int64_t>(gc - g1) * (c2 - c1) / (g2 - g1);
  }
  return (2 * gc - g1 - g2) / 4 + ((c1 + c2) >> 1);
}

namespace {

// The guided colour in the sample type's own width: for 8-bit samples the product fits
// 32 bits, so the division need not be a 64-bit one; the value is the same.
template <class T>
std::int64_t Guided(std::int32_t gc, std::int32_t g1, std::int32_t c1, std::int32_t g2, std::int32_t c2) {
  if constexpr (sizeof(T) == 1) {
    if ((g1 < gc && gc < g2) || (g2 < gc && gc < g1)) return c1 + (gc - g1) * (c2 - c1) / (g2 - g1);
    return (2 * gc - g1 - g2) / 4 + ((c1 + c2) >> 1);
  } else {
    return EdgeGuidedInterpolate(gc, g1, c1, g2, c2);
  }
}

// The one-pass form works on strips of this many columns, its planes on the stack (48 KB
// at most). Whole rows, where they fit, measured faster than strips of 2048 or 4096
// columns: the raw rows stream in as long runs.
constexpr std::int32_t kRun = 8192;

// Green of image row y, columns x0 - 1 .. x1, to g[x - x0 + 1]: the interior rule, or on
// the border ring what the border fill writes there (the sample at green sites, else the
// mean of the green neighbours).
template <class T>
void GreensOf(const demosaic::BayerFrame<T>& f, std::int32_t y, std::uint32_t greenParity, std::int32_t x0,
              std::int32_t x1, T* g) {
  auto ring = [&](std::int32_t x) {
    g[x - x0 + 1] = static_cast<T>(f.Code(x, y) == 1 ? f.A(x, y) : demosaic::BorderMean(f, x, y, 1));
  };
  if (y < 2 || y > f.h - 3) {
    // Every column here has both row neighbours (x0 >= 2, x1 <= w - 2).
    demosaic::RowBorderMeans(f, y, x0 - 1, x1 + 1, [&](std::int32_t x, const std::int32_t mean[3]) {
      g[x - x0 + 1] = static_cast<T>(f.Code(x, y) == 1 ? f.A(x, y) : mean[1]);
    });
    return;
  }
  const std::int32_t xa = std::max(2, x0 - 1), xb = std::min(f.w - 2, x1 + 1);
  for (std::int32_t x = x0 - 1; x < xa; ++x) ring(x);
  kernels::EdgeGreenRun<T>(f.raw + static_cast<std::ptrdiff_t>(y) * f.w, f.w, greenParity, f.maxv, xa, xb,
                           g + (xa - x0 + 1));
  for (std::int32_t x = xb; x <= x1; ++x) ring(x);
}

// Interior rows [ya, yb] in one pass, strip by strip: each row's greens (and the two rows
// around) are worked out into planes, never read back from the image, so a band needs
// nothing another band writes.
template <class T>
void EdgeRowsOnePass(const demosaic::BayerFrame<T>& f, std::int32_t ya, std::int32_t yb) {
  // Two spare samples: the vector loads reach one column past the strip (unused lanes).
  T greens[3][kRun + 4] = {};
  std::uint32_t parity[2] = {0, 0};
  std::uint8_t colourOf[2] = {0, 0};
  f.Alternating(0, parity[0], colourOf[0]);
  f.Alternating(1, parity[1], colourOf[1]);
  for (std::int32_t x0 = 2; x0 <= f.w - 3; x0 += kRun) {
    const std::int32_t x1 = std::min(f.w - 2, x0 + kRun);
    for (std::int32_t y = ya - 1; y <= ya; ++y) GreensOf(f, y, parity[y & 1], x0, x1, greens[y % 3]);
    for (std::int32_t y = ya; y <= yb; ++y) {
      GreensOf(f, y + 1, parity[(y + 1) & 1], x0, x1, greens[(y + 1) % 3]);
      const T* up = greens[(y - 1) % 3];
      const T* mid = greens[y % 3];
      const T* down = greens[(y + 1) % 3];
      const std::uint32_t greenParity = parity[y & 1];
      const std::uint8_t colour = colourOf[y & 1];
      kernels::EdgeColourPixels<T>(f.raw + static_cast<std::ptrdiff_t>(y) * f.w, f.w, up, mid, down,
                                   greenParity, f.maxv, x0, x1, colour, f.ch, f.Row(y));
      // The row's ring pixels while its samples and output are in cache.
      if (x0 == 2) demosaic::FillBorderPixel(f, 0, y), demosaic::FillBorderPixel(f, 1, y);
      if (x1 == f.w - 2) demosaic::FillBorderPixel(f, f.w - 2, y), demosaic::FillBorderPixel(f, f.w - 1, y);
    }
  }
}

}  // namespace

// Pass 1: green everywhere in the interior.
template <class T>
void DemosaicEdgeGreenRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                           const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                           std::int32_t y0, std::int32_t y1) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, y0, y1);
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::ptrdiff_t s = w;
  for (std::int32_t y = std::max(2, y0); y <= std::min(h - 3, y1 - 1); ++y) {
    T* row = f.Row(y);
    for (std::int32_t x = 2; x <= w - 3; ++x) {
      const T* a = raw + y * s + x;
      T* px = row + static_cast<std::ptrdiff_t>(x) * channels;
      const std::uint8_t own = f.Code(x, y);
      if (own == 1) {
        px[1] = a[0];
        continue;
      }
      const std::int32_t c = a[0];
      const std::int32_t vert = std::abs(a[-s] - a[s]);
      const std::int32_t horz = std::abs(a[-1] - a[1]);
      const std::int32_t cost[4] = {vert + 2 * std::abs(a[-2 * s] - c), horz + 2 * std::abs(a[2] - c),
                                    horz + 2 * std::abs(a[-2] - c), vert + 2 * std::abs(a[2 * s] - c)};
      const std::ptrdiff_t step[4] = {-s, 1, -1, s};  // N, E, W, S; ties go to the first
      int best = 0;
      for (int d = 1; d < 4; ++d) {
        if (cost[d] < cost[best]) best = d;
      }
      const std::ptrdiff_t o = step[best];
      const std::int32_t e = 3 * a[o] + a[-o] + c - a[2 * o];
      px[1] = f.Clamp(e / 4);
      px[own] = a[0];
    }
  }
}

// Passes 2 and 3: they write different pixels and read only greens, so one sweep does both.
template <class T>
void DemosaicEdgeColourRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                            const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                            std::int32_t y0, std::int32_t y1) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::ptrdiff_t s = w;
  const std::ptrdiff_t ch = channels;
  for (std::int32_t y = std::max(2, y0); y <= std::min(h - 3, y1 - 1); ++y) {
    T* row = f.Row(y);
    const T* up = f.Row(y - 1);
    const T* down = f.Row(y + 1);
    for (std::int32_t x = 2; x <= w - 3; ++x) {
      const T* a = raw + y * s + x;
      T* px = row + x * ch;
      const std::uint8_t own = f.Code(x, y);
      if (own == 1) {
        // The two missing colours of a green pixel from its axis neighbours.
        const std::int32_t gc = a[0];
        const std::uint8_t side = f.Code(x + 1, y);
        px[side] = f.Clamp(Guided<T>(gc, px[1 - ch], a[-1], px[1 + ch], a[1]));
        px[2 - side] = f.Clamp(Guided<T>(gc, up[x * ch + 1], a[-s], down[x * ch + 1], a[s]));
        continue;
      }
      // The other of red and blue along the smoother diagonal.
      const std::int32_t c = a[0];
      const std::int32_t gc = px[1];
      const std::int32_t gSE = down[(x + 1) * ch + 1], gNW = up[(x - 1) * ch + 1];
      const std::int32_t gNE = up[(x + 1) * ch + 1], gSW = down[(x - 1) * ch + 1];
      const std::int32_t dMain = std::abs(a[2 * s + 2] - c) + std::abs(a[-2 * s - 2] - c) +
                                 std::abs(a[-s - 1] - a[s + 1]) + std::abs(gSE - gc) + std::abs(gNW - gc);
      const std::int32_t dAnti = std::abs(a[2 * s - 2] - c) + std::abs(a[-2 * s + 2] - c) +
                                 std::abs(a[s - 1] - a[-s + 1]) + std::abs(gNE - gc) + std::abs(gSW - gc);
      px[2 - own] = dMain < dAnti ? f.Clamp(Guided<T>(gc, gNW, a[-s - 1], gSE, a[s + 1]))
                                  : f.Clamp(Guided<T>(gc, gNE, a[-s + 1], gSW, a[s - 1]));
    }
  }
}

bool EdgeRunsInOnePass(std::uint8_t phase, const std::uint8_t channelMap[16]) {
  const demosaic::BayerFrame<std::uint8_t> f(phase, channelMap, 0, 0, nullptr, nullptr, 8, 3, true);
  std::uint32_t parity = 0;
  std::uint8_t colour = 0;
  return f.Alternating(0, parity, colour) && f.Alternating(1, parity, colour);
}

template <class T>
void DemosaicEdgeRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                      const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                      std::int32_t y0, std::int32_t y1) {
  if (!demosaic::WritableFrame(w, h, channels) || !EdgeRunsInOnePass(phase, channelMap)) return;
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) {
    DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, y0, y1);
    return;
  }
  // The outer two rows here; the interior rows' ring pixels go with the rows.
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, y0, std::min(y1, 2));
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, std::max(y0, h - 2), y1);
  const std::int32_t ya = std::max(2, y0), yb = std::min(h - 3, y1 - 1);
  if (ya <= yb) EdgeRowsOnePass(f, ya, yb);
}

template <class T>
void DemosaicEdge(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                  const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown, bool useSimd) {
  if (useSimd && EdgeRunsInOnePass(phase, channelMap)) {
    DemosaicEdgeRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h);
    return;
  }
  DemosaicEdgeGreenRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h);
  DemosaicEdgeColourRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h);
}

#define VONDRA_EDGE_INSTANTIATE(T)                                                                                \
  template void DemosaicEdge<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t, const T*, T*,   \
                                std::uint8_t, std::uint8_t, bool, bool);                                          \
  template void DemosaicEdgeRows<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t, const T*,   \
                                    T*, std::uint8_t, std::uint8_t, bool, std::int32_t, std::int32_t);            \
  template void DemosaicEdgeGreenRows<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,        \
                                         const T*, T*, std::uint8_t, std::uint8_t, bool, std::int32_t,            \
                                         std::int32_t);                                                           \
  template void DemosaicEdgeColourRows<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,       \
                                          const T*, T*, std::uint8_t, std::uint8_t, bool, std::int32_t,           \
                                          std::int32_t);

VONDRA_EDGE_INSTANTIATE(std::uint8_t)
VONDRA_EDGE_INSTANTIATE(std::uint16_t)
#undef VONDRA_EDGE_INSTANTIATE

}  // namespace vondra
