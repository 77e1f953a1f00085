// The default demosaic: border fill, then plain means over 2 x 2 blocks of the interior.
// Both rules are those of the conversion export's kernel (kernels/debayer_raw.h), which
// runs row by row with vector forms; the pipeline only maps its channel layout and row
// order onto it.
#include <algorithm>

#include "kernels/debayer_raw.h"
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {
namespace {

// The kernel's Bayer code whose colours fall on the same output samples as the channel
// map at `phase` (the kernel writes blue at sample 0, so an RGB map names the order with
// red and blue exchanged); kBayerNone when the map is no Bayer tile.
std::uint8_t KernelCode(std::uint8_t phase, const std::uint8_t channelMap[16]) {
  // The first code whose 2 x 2 cell agrees with the map at all four positions is returned, so four
  // colour comparisons per code settle the order.
  for (std::uint8_t code = 0; code < 4; ++code) {
    bool same = true;
    for (std::uint8_t x = 0; x < 2; ++x) {
      for (std::uint8_t y = 0; y < 2; ++y) {
        // The two lookups take their coordinates in opposite order: row then column for the
        // kernel, x then y for the map. Swapping one pair would exchange the two off-diagonal
        // cells.
        same = same && kernels::BayerCellColour(code, y, x) == channelMap[BayerMapIndex(phase, x, y)];
      }
    }
    if (same) return code;
  }
  return kBayerNone;
}

// The 8-bit overload takes a bit depth only so that the templates below can call either overload
// with the same arguments; the value is dropped.
void KernelRows(std::uint8_t code, std::int32_t w, std::int32_t h, const std::uint8_t* raw, std::uint8_t* out,
                std::size_t pitch, std::uint8_t channels, std::uint8_t, std::int32_t y0, std::int32_t y1,
                bool useSimd) {
  kernels::DemosaicBilinearRows8(code, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), raw, out, pitch,
                                 channels, static_cast<std::uint32_t>(y0), static_cast<std::uint32_t>(y1), useSimd);
}
// The 16-bit overload does pass the depth on; both callers clamp it to 1..16 first. They also clip
// the rows to the frame, so the casts to unsigned never see a negative row.
void KernelRows(std::uint8_t code, std::int32_t w, std::int32_t h, const std::uint16_t* raw, std::uint16_t* out,
                std::size_t pitch, std::uint8_t channels, std::uint8_t bitDepth, std::int32_t y0, std::int32_t y1,
                bool useSimd) {
  kernels::DemosaicBilinearRows16(code, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), raw, out, pitch,
                                  channels, bitDepth, static_cast<std::uint32_t>(y0), static_cast<std::uint32_t>(y1),
                                  useSimd);
}

// A channel map that is no Bayer tile: the same rules, sample by sample from the map.
template <class T>
void GenericRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h, const T* raw,
                 T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown, std::int32_t y0,
                 std::int32_t y1) {
  // The frame object turns positions into colours and output rows; raw itself is indexed directly,
  // top row first.
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  // The border has to come first: with an odd width or height the 2 x 2 blocks below run one
  // column or row into it and overwrite the fill there.
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, y0, y1);
  if (!f.HasInterior()) return;
  // Left column of the last whole block that still has a neighbour to its right. Width 8 gives 4,
  // so the loop ends at column 5; width 9 gives 6, so it ends at column 7, which belongs to the
  // border, and reads column 8 at most.
  const std::int32_t lastX = 2 + 2 * ((w - 5) / 2);
  const std::int32_t lastY = 2 + 2 * ((h - 5) / 2);
  // Signed, because the rows above are reached with negative offsets.
  const std::ptrdiff_t stride = w;
  // The band is cut to the block rows, so a band lying wholly in the border does nothing here.
  for (std::int32_t y = std::max(y0, 2); y < std::min(y1, lastY + 2); ++y) {
    const T* r = raw + static_cast<std::ptrdiff_t>(y) * stride;
    T* row = f.Row(y);
    for (std::int32_t x = 2; x <= lastX + 1; ++x) {
      const std::uint8_t own = f.Code(x, y);
      const T* a = r + x;
      const std::int32_t n = a[-stride], s = a[stride], west = a[-1], east = a[1];
      T* px = row + static_cast<std::ptrdiff_t>(x) * channels;
      if (own == 1) {
        // On a green sample, green is the mean of the sample and its upper left diagonal
        // neighbour, not the sample alone. The shift drops the fraction: 10 and 13 give 11.
        px[1] = static_cast<T>((a[0] + a[-stride - 1]) >> 1);
        // The colour of the horizontal neighbours comes from west and east, that of the vertical
        // ones from north and south.
        px[f.Code(x + 1, y)] = static_cast<T>((west + east) >> 1);
        px[f.Code(x, y + 1)] = static_cast<T>((n + s) >> 1);
      } else {
        px[own] = a[0];
        px[1] = static_cast<T>((n + s + west + east) >> 2);
        // Codes 0 and 2 are the two other colours, so 2 - own is the opposite one, found on the
        // four diagonals. Four 16-bit samples add up to at most 262140, which fits the 32-bit sum.
        px[2 - own] = static_cast<T>((a[-stride - 1] + a[-stride + 1] + a[stride - 1] + a[stride + 1]) >> 2);
      }
    }
  }
}

}  // namespace

// Here y0 and y1 are image rows, clipped to the frame, and out is the start of the whole output
// frame even when only a band is written.
template <class T>
void DemosaicBilinearRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                          const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                          std::int32_t y0, std::int32_t y1, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, h);
  if (y0 >= y1) return;
  const std::uint8_t code = KernelCode(phase & 3, channelMap);
  if (code == kBayerNone) {
    GenericRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, y0, y1);
    return;
  }
  constexpr std::uint8_t kBits = sizeof(T) * 8;
  // A depth of 0 becomes 1, and one wider than the sample type becomes the type's width, so 20
  // becomes 16 for 16-bit samples.
  const std::uint8_t depth = bitDepth < 1 ? 1 : (bitDepth > kBits ? kBits : bitDepth);
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  if (upsideDown) {
    // With this flag set, image row y is stored as row y, so one call covers the band. The
    // kernel's output pointer is that of row y0, while raw stays at the frame's start.
    KernelRows(code, w, h, raw, out + static_cast<std::size_t>(y0) * pitch, pitch, channels, depth, y0, y1, useSimd);
    return;
  }
  // Bottom-up rows: one kernel call per row, each into its stored row.
  for (std::int32_t y = y0; y < y1; ++y) {
    KernelRows(code, w, h, raw, out + static_cast<std::size_t>(h - 1 - y) * pitch, pitch, channels, depth, y, y + 1,
               useSimd);
  }
}

// Tells a caller beforehand whether DemosaicBilinearStored can do the work, since that function
// returns without writing when the map matches no kernel code.
bool DemosaicBilinearTiled(std::uint8_t phase, const std::uint8_t channelMap[16]) {
  return channelMap != nullptr && KernelCode(phase & 3, channelMap) != kBayerNone;
}

// Works on stored rows rather than image rows, and dst is where row firstStored goes, not the
// start of a frame. A caller can thus fill a buffer holding just those rows.
template <class T>
void DemosaicBilinearStored(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                            const T* raw, T* dst, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                            std::int32_t firstStored, std::int32_t rows, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels) || dst == nullptr) return;
  if (firstStored < 0 || rows <= 0 || firstStored >= h) return;
  // Cuts the count at the frame's end without forming a sum that could overflow: with h 480,
  // firstStored 470 and rows 20, ten rows are written.
  rows = std::min(rows, h - firstStored);
  const std::uint8_t code = KernelCode(phase & 3, channelMap);
  if (code == kBayerNone) return;
  constexpr std::uint8_t kBits = sizeof(T) * 8;
  const std::uint8_t depth = bitDepth < 1 ? 1 : (bitDepth > kBits ? kBits : bitDepth);
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  if (upsideDown) {
    KernelRows(code, w, h, raw, dst, pitch, channels, depth, firstStored, firstStored + rows, useSimd);
    return;
  }
  // Stored row s holds image row h - 1 - s.
  for (std::int32_t k = 0; k < rows; ++k) {
    // Going down the stored rows means going up the image: with h 480 and firstStored 100, the
    // first row written is image row 379, the next 378.
    const std::int32_t y = h - 1 - (firstStored + k);
    KernelRows(code, w, h, raw, dst + static_cast<std::size_t>(k) * pitch, pitch, channels, depth, y, y + 1, useSimd);
  }
}

template <class T>
void DemosaicBilinear(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                      const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                      bool useSimd) {
  DemosaicBilinearRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h, useSimd);
}

// The templates are defined in this source file, so other sources can link only to the sample
// types instantiated here.
#define VONDRA_BILINEAR_INSTANTIATE(T)                                                                           \
  template void DemosaicBilinearRows<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t, const T*, \
                                        T*, std::uint8_t, std::uint8_t, bool, std::int32_t, std::int32_t, bool);    \
  template void DemosaicBilinear<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t, const T*, T*, \
                                    std::uint8_t, std::uint8_t, bool, bool);                                       \
  template void DemosaicBilinearStored<T>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,         \
                                          const T*, T*, std::uint8_t, std::uint8_t, bool, std::int32_t,             \
                                          std::int32_t, bool);

VONDRA_BILINEAR_INSTANTIATE(std::uint8_t)
VONDRA_BILINEAR_INSTANTIATE(std::uint16_t)
#undef VONDRA_BILINEAR_INSTANTIATE

}  // namespace vondra
