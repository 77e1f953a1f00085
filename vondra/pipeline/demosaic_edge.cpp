// Method 2: green at red and blue sites along the smoothest of four directions, then red
// and blue guided by green: horizontally and vertically at green sites, along the
// smoother diagonal at red and blue sites. The output is the working image of the later
// passes, which read the greens that the earlier ones (or the border fill) wrote.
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

// The vector form works on runs of this many columns, its planes on the stack.
constexpr std::int32_t kRun = 1024;

// Pass 1 of interior row y in vector form: the same samples as the plain loop writes.
template <class T>
void GreenRowVector(const demosaic::BayerFrame<T>& f, std::int32_t y, std::uint32_t greenParity,
                    std::uint8_t colour) {
  T green[kRun];
  const T* a = f.raw + static_cast<std::ptrdiff_t>(y) * f.w;
  T* row = f.Row(y);
  const std::ptrdiff_t ch = f.ch;
  for (std::int32_t x0 = 2; x0 <= f.w - 3; x0 += kRun) {
    const std::int32_t x1 = std::min(f.w - 2, x0 + kRun);
    kernels::EdgeGreenRun<T>(a, f.w, greenParity, f.maxv, x0, x1, green);
    if (ch == 3) {
      // Whole pixels: the colour the pixel lacks gets a placeholder the colour pass
      // overwrites (no other pass reads it), so the stores need no gaps.
      const T* planes[3] = {a + x0, a + x0, a + x0};
      planes[1] = green;
      kernels::InterleaveRun<T>(planes[0], planes[1], planes[2], x1 - x0, row + x0 * ch);
      continue;
    }
    for (std::int32_t x = x0; x < x1; ++x) {
      T* px = row + x * ch;
      px[1] = green[x - x0];
      if (static_cast<std::uint32_t>(x & 1) != greenParity) px[colour] = a[x];
    }
  }
}

// Passes 2 and 3 of the alternating interior rows [ya, yb] of band [y0, y1) in vector
// form, in strips of kRun columns. A strip keeps the greens of three rows, so each row's
// greens are taken out of the image once. With 3 samples a pixel, rows that no other band
// reads meanwhile (all but y0 and y1 - 1) get whole pixels stored, the green and own
// samples as they stand.
template <class T>
void ColourRowsVector(const demosaic::BayerFrame<T>& f, std::int32_t ya, std::int32_t yb, std::int32_t y0,
                      std::int32_t y1) {
  T greens[3][kRun + 2], same[kRun], other[kRun];
  const std::ptrdiff_t ch = f.ch;
  for (std::int32_t x0 = 2; x0 <= f.w - 3; x0 += kRun) {
    const std::int32_t x1 = std::min(f.w - 2, x0 + kRun);
    const std::int32_t n = x1 - x0 + 2;
    std::int32_t held[3] = {-1, -1, -1};
    auto greensOf = [&](std::int32_t y) -> const T* {
      T* g = greens[y % 3];
      if (held[y % 3] != y) {
        const T* px = f.Row(y) + (x0 - 1) * ch;
        if (y >= y0 && y < y1) {
          kernels::ChannelRun<T>(px, f.ch, 1, n, g);
        } else {
          // A neighbouring band writes the other samples of its rows meanwhile: read its
          // greens one by one rather than whole pixels.
          for (std::int32_t i = 0; i < n; ++i) g[i] = px[i * ch + 1];
        }
        held[y % 3] = y;
      }
      return g;
    };
    for (std::int32_t y = ya; y <= yb; ++y) {
      std::uint32_t greenParity = 0;
      std::uint8_t colour = 0;
      if (!f.Alternating(y, greenParity, colour)) continue;
      const T* up = greensOf(y - 1);
      const T* mid = greensOf(y);
      const T* down = greensOf(y + 1);
      const T* a = f.raw + static_cast<std::ptrdiff_t>(y) * f.w;
      T* row = f.Row(y);
      const std::uint8_t lacking = static_cast<std::uint8_t>(2 - colour);
      kernels::EdgeColourRun<T>(a, f.w, up, mid, down, greenParity, f.maxv, x0, x1, same, other);
      if (f.ch == 3 && y > y0 && y < y1 - 1) {
        const T* planes[3];
        planes[colour] = same, planes[1] = mid + 1, planes[lacking] = other;
        kernels::InterleaveRun<T>(planes[0], planes[1], planes[2], x1 - x0, row + x0 * ch);
        continue;
      }
      for (std::int32_t x = x0; x < x1; ++x) {
        T* px = row + x * ch;
        if (static_cast<std::uint32_t>(x & 1) == greenParity) px[colour] = same[x - x0];
        px[lacking] = other[x - x0];
      }
    }
  }
}

}  // namespace

// Pass 1: green everywhere in the interior.
template <class T>
void DemosaicEdgeGreenRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                           const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                           std::int32_t y0, std::int32_t y1, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, y0, y1);
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::ptrdiff_t s = w;
  for (std::int32_t y = std::max(2, y0); y <= std::min(h - 3, y1 - 1); ++y) {
    std::uint32_t greenParity = 0;
    std::uint8_t colour = 0;
    if (useSimd && f.Alternating(y, greenParity, colour)) {
      GreenRowVector(f, y, greenParity, colour);
      continue;
    }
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
                            std::int32_t y0, std::int32_t y1, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::ptrdiff_t s = w;
  const std::ptrdiff_t ch = channels;
  // The pass reads greens only and writes none but the ones already there, so the vector
  // strips and the plain rows may go in any order.
  const std::int32_t ya = std::max(2, y0), yb = std::min(h - 3, y1 - 1);
  if (useSimd) ColourRowsVector(f, ya, yb, y0, y1);
  for (std::int32_t y = ya; y <= yb; ++y) {
    std::uint32_t greenParity = 0;
    std::uint8_t colour = 0;
    if (useSimd && f.Alternating(y, greenParity, colour)) continue;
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

template <class T>
void DemosaicEdge(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                  const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown, bool useSimd) {
  DemosaicEdgeGreenRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h, useSimd);
  DemosaicEdgeColourRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h, useSimd);
}

#define VONDRA_EDGE_INSTANTIATE(T)                                                                                \
  template void DemosaicEdge<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t, const T*, T*,   \
                                std::uint8_t, std::uint8_t, bool, bool);                                          \
  template void DemosaicEdgeGreenRows<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,        \
                                         const T*, T*, std::uint8_t, std::uint8_t, bool, std::int32_t,            \
                                         std::int32_t, bool);                                                     \
  template void DemosaicEdgeColourRows<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,       \
                                          const T*, T*, std::uint8_t, std::uint8_t, bool, std::int32_t,           \
                                          std::int32_t, bool);

VONDRA_EDGE_INSTANTIATE(std::uint8_t)
VONDRA_EDGE_INSTANTIATE(std::uint16_t)
#undef VONDRA_EDGE_INSTANTIATE

}  // namespace vondra
