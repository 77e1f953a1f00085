// Bilinear demosaic of the conversion export: border rule, interior rule (scalar and
// Highway) and the export's paths.
#include "kernels/debayer_raw.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "kernels/pixel_kernels.h"
#include "platform/wintypes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/debayer_raw.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#ifndef VONDRA_KERNELS_DEBAYER_RULES
#define VONDRA_KERNELS_DEBAYER_RULES
namespace vondra::kernels::bilinear {

// Interior rows and columns run in pairs from 2 while the pair starts at or before
// size - 3. For an odd size the last pair covers size - 2, the row (column) next to
// the bottom (right) border; stopping before size - 3 instead would leave row size - 3
// unwritten.
constexpr std::size_t InteriorEnd(std::size_t size) {
  if (size < 5) return 2;
  const std::size_t lastStart = 2 + ((size - 5) / 2) * 2;
  return lastStart + 2;
}

struct Geometry {
  std::uint8_t code;
  std::size_t width, height;
  std::size_t rowEnd, columnEnd;  // interior is [2, rowEnd) x [2, columnEnd)
  bool interior;
  std::uint8_t colour[2][2];  // output sample of the colour at [row & 1][column & 1]
};

inline Geometry MakeGeometry(std::uint8_t code, std::size_t width, std::size_t height) {
  Geometry g{code, width, height, 2, 2, width > 4 && height >= 5, {}};
  if (g.interior) {
    g.rowEnd = InteriorEnd(height);
    g.columnEnd = InteriorEnd(width);
  }
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t c = 0; c < 2; ++c) g.colour[r][c] = BayerCellColour(code, r, c);
  return g;
}

// floor(sum / count) of a window count (0 to 4 samples of one colour); 0 for none.
inline std::uint32_t WindowMean(std::uint32_t sum, std::uint32_t count) {
  switch (count) {
    case 0: return 0;
    case 1: return sum;
    case 2: return sum >> 1;
    case 3: return sum / 3;
    case 4: return sum >> 2;
    default: return sum / count;
  }
}

// Output sample positions: blue 0, green 1, red 2. The window is clipped to the frame;
// the centre, and any neighbour of its own colour, is left out of the means.
template <typename T>
inline void BorderPixel(const Geometry& g, const T* raw, std::size_t r, std::size_t c, std::uint32_t maxv, T* px) {
  const std::uint8_t own = g.colour[r & 1][c & 1];
  std::uint32_t sum[3] = {0, 0, 0};
  std::uint32_t count[3] = {0, 0, 0};
  const std::size_t r0 = r > 0 ? r - 1 : 0, r1 = std::min(r + 1, g.height - 1);
  const std::size_t c0 = c > 0 ? c - 1 : 0, c1 = std::min(c + 1, g.width - 1);
  for (std::size_t rr = r0; rr <= r1; ++rr) {
    const T* row = raw + rr * g.width;
    for (std::size_t cc = c0; cc <= c1; ++cc) {
      const std::uint8_t colour = g.colour[rr & 1][cc & 1];
      if (colour == own) continue;
      sum[colour] += row[cc];
      ++count[colour];
    }
  }
  for (int colour = 0; colour < 3; ++colour) {
    if (colour == own) {
      px[colour] = raw[r * g.width + c];
    } else {
      // The mean truncates; an integer quotient equals the truncated double quotient.
      px[colour] = static_cast<T>(std::min(WindowMean(sum[colour], count[colour]), maxv));
    }
  }
}

template <typename T>
inline void BorderSpan(const Geometry& g, const T* raw, std::size_t r, std::size_t c0, std::size_t c1,
                       std::uint32_t maxv, T* outRow, std::size_t channels) {
  for (std::size_t c = c0; c < c1; ++c) BorderPixel(g, raw, r, c, maxv, outRow + c * channels);
}

// The non-green colour of row r and whether green sits at its even columns.
inline void RowColours(const Geometry& g, std::size_t r, bool& greenAtEven, std::uint8_t& rowColour) {
  const std::uint8_t even = BayerCellColour(g.code, r, 0);
  const std::uint8_t odd = BayerCellColour(g.code, r, 1);
  greenAtEven = even == 1;
  rowColour = greenAtEven ? odd : even;
}

// The window rule for columns [c0, c1) of row r, 1 <= c0 and c1 <= width - 1: only the
// rows above and below may be cut off, so each pixel's window colours follow from the
// row's layout without the per-neighbour colour lookups of BorderPixel (same values).
template <typename T>
inline void WindowSpan(const Geometry& g, const T* raw, std::size_t r, std::size_t c0, std::size_t c1,
                       std::uint32_t maxv, T* outRow, std::size_t channels) {
  bool greenAtEven;
  std::uint8_t rowColour;
  RowColours(g, r, greenAtEven, rowColour);
  const std::size_t w = g.width;
  const T* mid = raw + r * w;
  const T* up = r > 0 ? mid - w : nullptr;
  const T* dn = r + 1 < g.height ? mid + w : nullptr;
  const std::uint32_t vertical = (up ? 1u : 0u) + (dn ? 1u : 0u);
  const int xi = rowColour, yi = 2 - rowColour;
  for (std::size_t c = c0; c < c1; ++c) {
    T* px = outRow + c * channels;
    const bool green = ((c & 1) == 0) == greenAtEven;
    const std::uint32_t across = std::uint32_t{mid[c - 1]} + mid[c + 1];
    std::uint32_t upDown = 0, diagonal = 0;
    if (up) upDown += up[c], diagonal += std::uint32_t{up[c - 1]} + up[c + 1];
    if (dn) upDown += dn[c], diagonal += std::uint32_t{dn[c - 1]} + dn[c + 1];
    if (green) {
      px[1] = mid[c];
      px[xi] = static_cast<T>(std::min(across >> 1, maxv));
      px[yi] = static_cast<T>(std::min(WindowMean(upDown, vertical), maxv));
    } else {
      px[xi] = mid[c];
      px[1] = static_cast<T>(std::min(WindowMean(across + upDown, 2 + vertical), maxv));
      px[yi] = static_cast<T>(std::min(WindowMean(diagonal, 2 * vertical), maxv));
    }
  }
}

template <typename T>
inline void InteriorSpanScalar(const Geometry& g, const T* raw, std::size_t r, std::size_t c0, std::size_t c1,
                               T* outRow, std::size_t channels) {
  bool greenAtEven;
  std::uint8_t rowColour;
  RowColours(g, r, greenAtEven, rowColour);
  const std::size_t w = g.width;
  const T* up = raw + (r - 1) * w;
  const T* mid = raw + r * w;
  const T* dn = raw + (r + 1) * w;
  const int xi = rowColour;  // the row's colour
  const int yi = 2 - rowColour;  // the column's colour
  for (std::size_t c = c0; c < c1; ++c) {
    T* px = outRow + c * channels;
    const std::uint32_t s = mid[c];
    const bool green = ((c & 1) == 0) == greenAtEven;
    if (green) {
      px[1] = static_cast<T>((s + up[c - 1]) >> 1);
      px[xi] = static_cast<T>((std::uint32_t{mid[c - 1]} + mid[c + 1]) >> 1);
      px[yi] = static_cast<T>((std::uint32_t{up[c]} + dn[c]) >> 1);
    } else {
      px[xi] = static_cast<T>(s);
      px[1] = static_cast<T>((std::uint32_t{up[c]} + dn[c] + mid[c - 1] + mid[c + 1]) >> 2);
      px[yi] = static_cast<T>((std::uint32_t{up[c - 1]} + up[c + 1] + dn[c - 1] + dn[c + 1]) >> 2);
    }
  }
}

}  // namespace vondra::kernels::bilinear
#endif

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// floor((a + b) / 2) and floor((a + b + c + d) / 4) in the sample width, without
// widening. AverageRound gives ceil((a + b) / 2); the low bit of a ^ b is what it
// rounded up. The four-sample mean builds on the two pair means h1, h2 and their
// dropped low bits l1, l2: floor((2 (h1 + h2) + l1 + l2) / 4) = floor((h1 + h2 + (l1 & l2)) / 2).
template <class V>
HWY_INLINE V Avg2(V a, V b) {
  const V one = hn::Set(hn::DFromV<V>(), 1);
  return hn::Sub(hn::AverageRound(a, b), hn::And(hn::Xor(a, b), one));
}
// Mean of four from the pair means and the pairs' dropped bits (a ^ b and c ^ d, low bit).
template <class V>
HWY_INLINE V Avg4Of(V h1, V x1, V h2, V x2) {
  const V one = hn::Set(hn::DFromV<V>(), 1);
  const V carry = hn::And(hn::And(x1, x2), one);
  return hn::Sub(hn::AverageRound(h1, h2), hn::AndNot(carry, hn::And(hn::Xor(h1, h2), one)));
}

// One row's vector run from column c; the row's layout and the pixel size are fixed per
// instance so that the loop carries no choice. Returns the first column left over.
template <bool kGreenAtEven, bool kBlueRow, std::size_t kChannels, class D, typename T>
HWY_INLINE std::size_t InteriorRunVec(D d, const T* HWY_RESTRICT up, const T* HWY_RESTRICT mid,
                                      const T* HWY_RESTRICT dn, std::size_t c, std::size_t c1,
                                      T* HWY_RESTRICT outRow) {
  const std::size_t lanes = hn::Lanes(d);
  constexpr std::size_t kPrefetchBytes = 2048;
  // Vectors start at even columns, so even lanes are even columns.
  for (; c + lanes <= c1; c += lanes) {
    // Only the row below is new to the cache (the earlier rows read the others): fetch it ahead.
    hwy::Prefetch(dn + std::min(c + kPrefetchBytes / sizeof(T), c1));
    const auto s = hn::LoadU(d, mid + c);
    const auto l = hn::LoadU(d, mid + c - 1);
    const auto rt = hn::LoadU(d, mid + c + 1);
    const auto u = hn::LoadU(d, up + c);
    const auto dw = hn::LoadU(d, dn + c);
    const auto ul = hn::LoadU(d, up + c - 1);
    const auto ur = hn::LoadU(d, up + c + 1);
    const auto dl = hn::LoadU(d, dn + c - 1);
    const auto dr = hn::LoadU(d, dn + c + 1);
    // The orthogonal mean reuses the across and vertical pair means.
    const auto across = Avg2(l, rt);
    const auto vertical = Avg2(u, dw);
    const auto orth = Avg4Of(vertical, hn::Xor(u, dw), across, hn::Xor(l, rt));
    const auto diag = Avg4Of(Avg2(ul, ur), hn::Xor(ul, ur), Avg2(dl, dr), hn::Xor(dl, dr));
    const auto greenAtGreen = Avg2(s, ul);
    hn::Vec<D> green, rowC, colC;
    if constexpr (kGreenAtEven) {
      green = hn::OddEven(orth, greenAtGreen);
      rowC = hn::OddEven(s, across);
      colC = hn::OddEven(diag, vertical);
    } else {
      green = hn::OddEven(greenAtGreen, orth);
      rowC = hn::OddEven(across, s);
      colC = hn::OddEven(vertical, diag);
    }
    const auto blue = kBlueRow ? rowC : colC;
    const auto red = kBlueRow ? colC : rowC;
    T* o = outRow + c * kChannels;
    if constexpr (kChannels == 3) {
      hn::StoreInterleaved3(blue, green, red, d, o);
    } else {
      hn::Vec<D> b0, g0, r0, a0;
      hn::LoadInterleaved4(d, o, b0, g0, r0, a0);
      hn::StoreInterleaved4(blue, green, red, a0, d, o);
    }
  }
  return c;
}

template <bool kGreenAtEven, bool kBlueRow, class D, typename T>
HWY_INLINE std::size_t InteriorRunVec(D d, const T* up, const T* mid, const T* dn, std::size_t c1, T* outRow,
                                      std::size_t channels) {
  return channels == 3 ? InteriorRunVec<kGreenAtEven, kBlueRow, 3>(d, up, mid, dn, 2, c1, outRow)
                       : InteriorRunVec<kGreenAtEven, kBlueRow, 4>(d, up, mid, dn, 2, c1, outRow);
}

// Interior columns [2, c1) of row r; returns the first column left to the scalar rule.
template <typename T>
HWY_INLINE std::size_t InteriorSpanVec(const bilinear::Geometry& g, const T* HWY_RESTRICT raw, std::size_t r,
                                       std::size_t c1, T* HWY_RESTRICT outRow, std::size_t channels) {
#if HWY_TARGET != HWY_SCALAR
  // At most 256-bit vectors: the three- and four-way interleaved stores cost more than
  // they save at 512 bits.
  const hn::CappedTag<T, 32 / sizeof(T)> d;
  bool greenAtEven;
  std::uint8_t rowColour;
  bilinear::RowColours(g, r, greenAtEven, rowColour);
  const std::size_t w = g.width;
  const T* up = raw + (r - 1) * w;
  const T* mid = raw + r * w;
  const T* dn = raw + (r + 1) * w;
  const bool blueRow = rowColour == 0;
  std::size_t c;
  if (greenAtEven) {
    c = blueRow ? InteriorRunVec<true, true>(d, up, mid, dn, c1, outRow, channels)
                : InteriorRunVec<true, false>(d, up, mid, dn, c1, outRow, channels);
  } else {
    c = blueRow ? InteriorRunVec<false, true>(d, up, mid, dn, c1, outRow, channels)
                : InteriorRunVec<false, false>(d, up, mid, dn, c1, outRow, channels);
  }
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
  // The compiler does not always clear the upper vector halves before the scalar
  // helpers (built for the baseline instruction set) and before returning; legacy
  // instructions then run slowly here and in the caller's code.
  _mm256_zeroupper();
#endif
  return c;
#else
  (void)g, (void)raw, (void)r, (void)c1, (void)outRow, (void)channels;
  return 2;
#endif
}

template <typename T>
void DemosaicRowsT(std::uint8_t code, std::uint32_t width, std::uint32_t height, const T* raw, T* out,
                   std::size_t pitch, std::uint32_t channels, std::uint32_t maxv, std::uint32_t rowBegin,
                   std::uint32_t rowEnd, bool vector) {
  const bilinear::Geometry g = bilinear::MakeGeometry(code, width, height);
  for (std::size_t r = rowBegin; r < rowEnd && r < g.height; ++r) {
    T* outRow = out + (r - rowBegin) * pitch;
    const bool borderRow = !g.interior || r < 2 || r >= g.rowEnd;
    if (vector) {
      // The first and last columns keep the clipped window; the rest of a border row
      // and the inner border columns take the lookup-free form of the same rule.
      const std::size_t middleEnd = borderRow ? g.width - 1 : 2;
      bilinear::BorderSpan(g, raw, r, 0, 1, maxv, outRow, channels);
      bilinear::WindowSpan(g, raw, r, 1, middleEnd, maxv, outRow, channels);
      if (!borderRow) {
        const std::size_t c = InteriorSpanVec(g, raw, r, g.columnEnd, outRow, channels);
        bilinear::InteriorSpanScalar(g, raw, r, c, g.columnEnd, outRow, channels);
        bilinear::WindowSpan(g, raw, r, g.columnEnd, g.width - 1, maxv, outRow, channels);
      }
      bilinear::BorderSpan(g, raw, r, g.width - 1, g.width, maxv, outRow, channels);
      continue;
    }
    if (borderRow) {
      bilinear::BorderSpan(g, raw, r, 0, g.width, maxv, outRow, channels);
      continue;
    }
    bilinear::BorderSpan(g, raw, r, 0, 2, maxv, outRow, channels);
    bilinear::InteriorSpanScalar(g, raw, r, 2, g.columnEnd, outRow, channels);
    bilinear::BorderSpan(g, raw, r, g.columnEnd, g.width, maxv, outRow, channels);
  }
}

void DemosaicRows8Vec(std::uint8_t code, std::uint32_t width, std::uint32_t height, const std::uint8_t* raw,
                      std::uint8_t* out, std::size_t pitch, std::uint32_t channels, std::uint32_t rowBegin,
                      std::uint32_t rowEnd) {
  DemosaicRowsT(code, width, height, raw, out, pitch, channels, 255u, rowBegin, rowEnd, true);
}
void DemosaicRows16Vec(std::uint8_t code, std::uint32_t width, std::uint32_t height, const std::uint16_t* raw,
                       std::uint16_t* out, std::size_t pitch, std::uint32_t channels, std::uint32_t maxv,
                       std::uint32_t rowBegin, std::uint32_t rowEnd) {
  DemosaicRowsT(code, width, height, raw, out, pitch, channels, maxv, rowBegin, rowEnd, true);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(DemosaicRows8Vec);
HWY_EXPORT(DemosaicRows16Vec);

std::uint8_t BayerPatternCode(std::uint32_t fourcc) {
  const std::uint8_t order = BayerOrderOfFourcc(fourcc);
  return order < 4 ? order : static_cast<std::uint8_t>(BayerOrder::GRBG);
}

void DemosaicBilinearRows8(std::uint8_t code, std::uint32_t width, std::uint32_t height, const std::uint8_t* raw,
                           std::uint8_t* out, std::size_t pitch, std::uint32_t channels, std::uint32_t rowBegin,
                           std::uint32_t rowEnd, bool useSimd) {
  if (width < 4 || height < 4 || (channels != 3 && channels != 4)) return;
  if (useSimd) {
    HWY_DYNAMIC_DISPATCH(DemosaicRows8Vec)(code & 3, width, height, raw, out, pitch, channels, rowBegin, rowEnd);
  } else {
    HWY_STATIC_DISPATCH(DemosaicRowsT)<std::uint8_t>(code & 3, width, height, raw, out, pitch, channels, 255u,
                                                     rowBegin, rowEnd, false);
  }
}

void DemosaicBilinearRows16(std::uint8_t code, std::uint32_t width, std::uint32_t height, const std::uint16_t* raw,
                            std::uint16_t* out, std::size_t pitch, std::uint32_t channels, std::uint32_t bitDepth,
                            std::uint32_t rowBegin, std::uint32_t rowEnd, bool useSimd) {
  if (width < 4 || height < 4 || (channels != 3 && channels != 4)) return;
  const std::uint32_t maxv = MaxSample(bitDepth);
  if (useSimd) {
    HWY_DYNAMIC_DISPATCH(DemosaicRows16Vec)(code & 3, width, height, raw, out, pitch, channels, maxv, rowBegin,
                                            rowEnd);
  } else {
    HWY_STATIC_DISPATCH(DemosaicRowsT)<std::uint16_t>(code & 3, width, height, raw, out, pitch, channels, maxv,
                                                      rowBegin, rowEnd, false);
  }
}

namespace {

// Deep input to 8-bit output: demosaic bands of rows at 16 bits, then Depth16To8 each
// band into the caller's rows. A band's fourth samples are preset to the caller's
// bytes shifted up by (bit depth - 8), which Depth16To8 turns back into the same bytes.
std::int32_t DeepTo8(std::uint8_t code, std::uint32_t w, std::uint32_t h, const std::uint16_t* raw,
                     std::uint8_t* out, std::uint32_t channels, std::uint32_t bitDepth, bool useSimd) {
  constexpr std::uint32_t kBandRows = 32;
  const std::size_t pitch16 = PaddedRowSamples16(w, channels);
  const std::size_t pitch8 = PaddedRowBytes8(w, channels);
  std::unique_ptr<std::uint16_t[]> band(new (std::nothrow) std::uint16_t[pitch16 * kBandRows]);
  if (!band) return E_OUTOFMEMORY;
  const std::uint32_t shift = bitDepth - 8;
  for (std::uint32_t r0 = 0; r0 < h; r0 += kBandRows) {
    const std::uint32_t rows = std::min(kBandRows, h - r0);
    if (channels == 4) {
      for (std::uint32_t r = 0; r < rows; ++r)
        for (std::size_t x = 0; x < w; ++x)
          band[r * pitch16 + 4 * x + 3] = static_cast<std::uint16_t>(out[(r0 + r) * pitch8 + 4 * x + 3] << shift);
    }
    DemosaicBilinearRows16(code, w, h, raw, band.get(), pitch16, channels, bitDepth, r0, r0 + rows, useSimd);
    Depth16To8(band.get(), out + r0 * pitch8, w, rows, channels, bitDepth, useSimd);
  }
  return S_OK;
}

}  // namespace

std::int32_t DeBayerRaw(std::uint32_t fourcc, std::int32_t width, std::int32_t height, const void* raw,
                        void* output, std::int32_t bitDepth, std::int32_t outputBits, bool useSimd) {
  if (raw == nullptr || output == nullptr) return E_POINTER;
  if (bitDepth < 8 || bitDepth > 16) return E_INVALIDARG;
  const bool deep = bitDepth > 8;
  std::uint32_t channels = 0;
  bool wideOut = false;
  switch (outputBits) {
    case 24: channels = 3; break;
    case 32: channels = 4; break;
    case 48: channels = deep ? 3 : 0; wideOut = true; break;
    case 64: channels = deep ? 4 : 0; wideOut = true; break;
    default: break;
  }
  if (channels == 0) return E_INVALIDARG;
  if (width < 4 || height < 4) return E_INVALIDARG;
  // Row pitches and offsets are computed in size_t; refuse sizes whose bytes overflow.
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  if (std::uint64_t{w} * h > (std::uint64_t{1} << 40)) return E_INVALIDARG;

  const std::uint8_t code = BayerPatternCode(fourcc);
  const std::int32_t partial = h < 5 ? S_FALSE : S_OK;
  if (!deep) {
    DemosaicBilinearRows8(code, w, h, static_cast<const std::uint8_t*>(raw), static_cast<std::uint8_t*>(output),
                          PaddedRowBytes8(w, channels), channels, 0, h, useSimd);
    return partial;
  }
  const auto* raw16 = static_cast<const std::uint16_t*>(raw);
  if (wideOut) {
    DemosaicBilinearRows16(code, w, h, raw16, static_cast<std::uint16_t*>(output), PaddedRowSamples16(w, channels),
                           channels, static_cast<std::uint32_t>(bitDepth), 0, h, useSimd);
    return partial;
  }
  return DeepTo8(code, w, h, raw16, static_cast<std::uint8_t*>(output), channels,
                 static_cast<std::uint32_t>(bitDepth), useSimd);
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
