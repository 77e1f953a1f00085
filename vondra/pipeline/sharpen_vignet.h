// Sharpening (unsharp mask) and vignetting correction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/pipeline.h"

namespace vondra {

// Number of whole radii of a frame: its half-diagonal rounded to nearest.
std::int32_t VignetRadiusCount(std::int32_t width, std::int32_t height);

// The tables of a width x height frame for an amount (an angle in radians, -100..100)
// and a midpoint (fraction of the half-diagonal left as it is): radius (may be null)
// gets width x height truncated distances from the centre, gain VignetRadiusCount
// entries, 1 / cos^4 of the angle for a positive amount, cos^4 for a negative one.
void FillVignetTables(double amount, double midpoint, std::int32_t width, std::int32_t height,
                      std::int32_t* radius, double* gain);

// Amount limited to -100..100, midpoint to 0..0.25; rebuilds the gain table when on. S_OK.
template <class T>
HRESULT PL_SetVignet(Pipeline<T>& pipeline, double amount, double midpoint);
// Fills a radius table (width x height) and a gain table (VignetRadiusCount entries)
// from the pipeline's amount and midpoint. Takes the settings lock: callers must not hold it.
template <class T>
void BuildVignetTables(Pipeline<T>& pipeline, std::int32_t width, std::int32_t height, std::int32_t* radius,
                       double* gain);
// A fresh gain table for the installed tables, swapped in under the settings lock while
// the correction is on (frames read the radius table, which a same-size rebuild would
// leave as it is). Callers must not hold the settings lock.
template <class T>
void PL_RebuildVignetGain(Pipeline<T>& pipeline);

// Correction of `rows` rows of w pixels at `out` (rows `pitch` samples apart, `channels`
// samples per pixel, red at sample 2 in the BGR form and at 0 in the RGB form). `radius`
// holds the radius of every pixel handed over, w per row; radii at or beyond
// `gainCount` take the last gain. Grey pixels (one channel) are treated as R = G = B.
// A fourth sample is not touched. Samples are limited to 0..2^bitDepth - 1.
template <class T>
void VignetCorrectRgb(T* out, std::int32_t w, std::uint32_t rows, std::size_t pitch, std::uint32_t channels,
                      const std::int32_t* radius, const double* gain, std::size_t gainCount, std::uint32_t bitDepth);
template <class T>
void VignetCorrectBgr(T* out, std::int32_t w, std::uint32_t rows, std::size_t pitch, std::uint32_t channels,
                      const std::int32_t* radius, const double* gain, std::size_t gainCount, std::uint32_t bitDepth);

// The pipeline's correction of `rows` output rows of width `w`; `radius` points at the
// entry of the first pixel handed over. Reads the gain table under the settings lock.
template <class T>
void VignetCorrect(Pipeline<T>& pipeline, T* out, std::int32_t w, std::uint32_t rows, const std::int32_t* radius);

// Sharpening: strength in bits 0-15 (0..500 percent), radius in bits 16-23 (0 means 2,
// up to 10), threshold in bits 24-31. E_INVALIDARG, with nothing stored, for a strength
// above 500 or a radius above 10.
template <class T>
HRESULT PL_SetUSM(Pipeline<T>& pipeline, std::int32_t value);

// The n weights of the built-in Gaussian blur, summing to 1: the fixed binomial rows
// for n up to 7, else exp(-(i - (n - 1) / 2)^2 / (2 sigma^2)) with
// sigma = ((n - 1) / 2 - 1) x 0.3 + 0.8. n is odd, 1..21.
std::vector<double> GetGaussianKernel(std::int32_t n);
// The accelerated branch's kernel: the computed form for every n, sigma in single precision.
std::vector<double> GetGaussianKernelIpp(std::int32_t n);

// Separable blur of the first min(channels, 3) samples of every pixel from `source` into
// `blurred` through `temp` (all w x h at `pitch` samples per row): each output is
// trunc(S / W + 0.5) over the taps inside the frame. Other samples of `blurred` are left
// as they are.
template <class T>
void GaussianBlur(const T* source, T* temp, T* blurred, std::int32_t w, std::int32_t h, std::size_t pitch,
                  std::uint32_t channels, const std::vector<double>& weights);

// Sharpens the w x h output image in place (the pipeline's channels, pitch and depth).
template <class T>
void Sharpen(Pipeline<T>& pipeline, T* out, std::int32_t w, std::int32_t h);

}  // namespace vondra
