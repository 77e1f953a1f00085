// The built-in Bayer demosaics of the pipeline: the border fill every method starts with,
// the default bilinear method, the gradient-vote method (1), the edge-directed method (2)
// and the homogeneity-directed method (3).
//
// All are plain functions over the caller's buffers. Pixel (x, y) of the raw frame has
// colour code channelMap[4 * phase + 2 * (x & 1) + (y & 1)] (0..2, 1 green), which is
// also the index of that colour's sample in the output pixel, so one body serves both
// byte orders. Output rows are padded to OutputRowPitch and stored bottom-up unless
// upsideDown is set; a fourth sample per pixel is never written.
//
// Frames whose smaller side is below 4 are left untouched; at 4 only the border fill
// writes. Phase must be 0..3 (the dispatch guards it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/aligned_buffer.h"

namespace vondra {

// Writes the two outermost rows and columns from the means of neighbouring samples.
template <class T>
void DemosaicBorder(std::uint8_t phase, const std::uint8_t channelMap[16], const T* raw, T* out, std::int32_t w,
                    std::int32_t h, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown);

// The border fill of image rows [y0, y1) only.
template <class T>
void DemosaicBorderRows(std::uint8_t phase, const std::uint8_t channelMap[16], const T* raw, T* out, std::int32_t w,
                        std::int32_t h, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown, std::int32_t y0,
                        std::int32_t y1);

// Default method: border fill, then bilinear means per 2 x 2 block of the interior.
// `useSimd` picks the vector form, which gives the same samples.
template <class T>
void DemosaicBilinear(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                      const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                      bool useSimd = true);
// The default method on image rows [y0, y1) alone: it reads raw rows y0 - 1 .. y1 and
// writes only the output rows of its own image rows, so bands of one frame may run at
// once on different threads.
template <class T>
void DemosaicBilinearRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                          const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                          std::int32_t y0, std::int32_t y1, bool useSimd = true);
// Whether the channel map at `phase` is a Bayer tile, the case DemosaicBilinearStored
// serves.
bool DemosaicBilinearTiled(std::uint8_t phase, const std::uint8_t channelMap[16]);
// The same samples for `rows` stored output rows from `firstStored` (stored rows run
// bottom-up unless `upsideDown`), written from `dst` on at `OutputRowPitch` per row: a
// band's rows may go to a small scratch block instead of the image. Only for tiled maps
// (DemosaicBilinearTiled); writes nothing otherwise.
template <class T>
void DemosaicBilinearStored(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                            const T* raw, T* dst, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                            std::int32_t firstStored, std::int32_t rows, bool useSimd = true);

// Method 1: threshold over eight directional gradients, mean colour differences of the
// directions that pass.
// `useSimd` picks the vector form (rows that alternate green with one colour), same samples.
template <class T>
void DemosaicVng(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                 const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                 bool useSimd = true);
// Method 1 on image rows [y0, y1) alone (border fill included): it reads only the raw
// frame, so bands of one frame may run at once.
template <class T>
void DemosaicVngRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                     const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                     std::int32_t y0, std::int32_t y1, bool useSimd = true);

// Method 2: green along the smoothest axis, then red and blue guided by green. `useSimd`
// picks the vector form (rows that alternate green with one colour), same samples.
template <class T>
void DemosaicEdge(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                  const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                  bool useSimd = true);
// Whether method 2 runs in one band pass (DemosaicEdgeRows): every row alternates green
// with one other colour, as in every Bayer tile.
bool EdgeRunsInOnePass(std::uint8_t phase, const std::uint8_t channelMap[16]);
// Method 2 on image rows [y0, y1) alone (border fill included), vector form: it works out
// the greens around each row itself and reads only the raw frame, so bands of one frame
// may run at once. Writes nothing unless EdgeRunsInOnePass.
template <class T>
void DemosaicEdgeRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                      const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                      std::int32_t y0, std::int32_t y1);
// Method 2's plain form (the reference) as two band passes: the greens (and border fill)
// of image rows [y0, y1), then, once every band's greens are in, the red and blue of rows
// [y0, y1), which read the greens one row and column around.
template <class T>
void DemosaicEdgeGreenRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                           const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                           std::int32_t y0, std::int32_t y1);
template <class T>
void DemosaicEdgeColourRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                            const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                            std::int32_t y0, std::int32_t y1);

// Method 2's colour at a pixel of green gc from neighbours 1 and 2 (greens g1, g2,
// colours c1, c2): a linear fit along green when gc lies strictly between g1 and g2, else
// the mean colour shifted by the green difference. The product is formed in 64 bits,
// since at 16-bit depth it exceeds 32. Unclamped.
std::int64_t EdgeGuidedInterpolate(std::int32_t gc, std::int32_t g1, std::int32_t c1, std::int32_t g2,
                                   std::int32_t c2);

// Scratch of method 3 for one worker. The work runs in horizontal strips, so these hold
// a strip (with its halo rows) rather than whole frames: AhdScratchSamples(w) samples in
// all, which AhdScratchIn splits.
template <class T>
struct AhdScratch {
  T* planeH;  // horizontal interpolation, 3 samples per pixel
  T* planeV;  // vertical interpolation
  T* yuvH;    // Y, U, V of planeH, each row as three planes: Y of its pixels, then U, then V
  T* yuvV;
  T* yuvRow;  // one row of Y, U, V pixels on its way into the planes
  T* homH;    // homogeneity counts, one per pixel
  T* homV;
  T* greenH;  // the greens of planeH alone, one per pixel
  T* greenV;
};
std::size_t AhdScratchSamples(std::int32_t w);
template <class T>
AhdScratch<T> AhdScratchIn(T* block, std::int32_t w);

// Method 3. `bgr` tells which sample is red (index 2 when set), which the colour-space
// comparison needs; everything else follows channelMap. `useSimd` picks the vector forms,
// same samples.
template <class T>
void DemosaicAhd(AhdScratch<T> scratch, bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16],
                 std::int32_t w, std::int32_t h, const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels,
                 bool upsideDown, bool useSimd = true);

// Method 3 as band passes. First the border fill of every row (DemosaicBorderRows). Then
// DemosaicAhdSelectRows: the choice between the direction planes for image rows
// [y0, y1), each band with its own scratch; it reads the border fill up to three rows
// beyond its band. Last the median refinement, in place and in raster order: pixel (x, y)
// reads the refined pixels above it and to its left and the unrefined ones below and to
// its right, so row y may refine columns below c only once row y - 1 has refined column
// c. DemosaicAhdRefineRow refines columns [x0, x1) of interior row y (clipped to the
// interior).
template <class T>
void DemosaicAhdSelectRows(AhdScratch<T> scratch, bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16],
                           std::int32_t w, std::int32_t h, const T* raw, T* out, std::uint8_t bitDepth,
                           std::uint8_t channels, bool upsideDown, std::int32_t y0, std::int32_t y1,
                           bool useSimd = true);
template <class T>
void DemosaicAhdRefineRow(bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w,
                          std::int32_t h, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                          std::int32_t y, std::int32_t x0, std::int32_t x1, bool useSimd = true);
// DemosaicAhdRefineRow of rows y, y + 1, .. y + n - 1 in turn (n at most
// kernels::kMaxRefineRows), row y + k over [x0[k], x1[k]), the rows' refinements run side by
// side (same samples).
template <class T>
void DemosaicAhdRefineRows(bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w,
                           std::int32_t h, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                           std::int32_t y, std::int32_t n, const std::int32_t x0[], const std::int32_t x1[],
                           bool useSimd = true);

// The byte-order forms. The channel map already carries where red and blue go; the
// homogeneity-directed method also needs it for its colour-space conversion.
template <class T>
inline void DemosaicBilinearBgr(std::uint8_t phase, const std::uint8_t cm[16], std::int32_t w, std::int32_t h,
                                const T* raw, T* out, std::uint8_t depth, std::uint8_t ch, bool upsideDown) {
  DemosaicBilinear(phase, cm, w, h, raw, out, depth, ch, upsideDown);
}
template <class T>
inline void DemosaicBilinearRgb(std::uint8_t phase, const std::uint8_t cm[16], std::int32_t w, std::int32_t h,
                                const T* raw, T* out, std::uint8_t depth, std::uint8_t ch, bool upsideDown) {
  DemosaicBilinear(phase, cm, w, h, raw, out, depth, ch, upsideDown);
}
template <class T>
inline void DemosaicVngBgr(std::uint8_t phase, const std::uint8_t cm[16], std::int32_t w, std::int32_t h,
                           const T* raw, T* out, std::uint8_t depth, std::uint8_t ch, bool upsideDown) {
  DemosaicVng(phase, cm, w, h, raw, out, depth, ch, upsideDown);
}
template <class T>
inline void DemosaicVngRgb(std::uint8_t phase, const std::uint8_t cm[16], std::int32_t w, std::int32_t h,
                           const T* raw, T* out, std::uint8_t depth, std::uint8_t ch, bool upsideDown) {
  DemosaicVng(phase, cm, w, h, raw, out, depth, ch, upsideDown);
}
template <class T>
inline void DemosaicEdgeBgr(std::uint8_t phase, const std::uint8_t cm[16], std::int32_t w, std::int32_t h,
                            const T* raw, T* out, std::uint8_t depth, std::uint8_t ch, bool upsideDown) {
  DemosaicEdge(phase, cm, w, h, raw, out, depth, ch, upsideDown);
}
template <class T>
inline void DemosaicEdgeRgb(std::uint8_t phase, const std::uint8_t cm[16], std::int32_t w, std::int32_t h,
                            const T* raw, T* out, std::uint8_t depth, std::uint8_t ch, bool upsideDown) {
  DemosaicEdge(phase, cm, w, h, raw, out, depth, ch, upsideDown);
}

}  // namespace vondra
