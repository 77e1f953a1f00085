// White and black balance: the colour-temperature model, the one-shot measurements, the
// gain tables and the black-level stages.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Linear RGB of a white of colour temperature `kelvin`, largest component 1.
void TempToWhiteRgb(double kelvin, double& red, double& green, double& blue);
// Gains (red, green, blue, 1/256 units) of a temperature and tint; returns the green gain.
std::int32_t TempTintToRgbGain(std::int32_t temp, std::int32_t tint, std::int32_t gains[3]);
// Temperature and tint whose gains match; true when both lie in range. Writes both always.
bool RgbGainToTempTint(const std::int32_t gains[3], std::int32_t* temp, std::int32_t* tint);
// The search behind RgbGainToTempTint.
void FindTempTint(const double white[3], double* temp, double* ratio);

// Recomputes wbLut, wbActive and the camera's gains from wbGain and wbGainInit.
template <class T>
void PL_UpdateWhiteBalance(Pipeline<T>& pipeline);
// Fills the three tables (red, green, blue) from the effective gains.
template <class T>
void BuildWbLut(const std::int64_t effective[3], T* const tables[3], std::uint8_t bitDepth);

// One-shot measurements on a raw Bayer frame of the pipeline's sample type.
template <class T>
void BBInitRaw(Pipeline<T>& pipeline, const T* raw, const Rect32* roi, std::uint8_t bin, std::uint8_t phase);
template <class T>
void WBInitRaw(Pipeline<T>& pipeline, const T* raw, const Rect32* roi, std::uint8_t bin, std::uint8_t phase);
// The same on an RGB image; `raw` is the frame as it came (its statistics block).
void BBInitBmp(Pipeline<std::uint8_t>& pipeline, const std::uint8_t* image, const Rect32* roi, std::uint8_t bin,
               const std::uint8_t* raw);
void WBInitBmp(Pipeline<std::uint8_t>& pipeline, const std::uint8_t* image, const Rect32* roi, std::uint8_t bin,
               const std::uint8_t* raw);
template <class T>
void BBInitMono(Pipeline<T>& pipeline, const T* raw, const Rect32* roi, std::uint8_t bin);
// Measured sums (red, green, blue) to offsets or gains.
template <class T>
void PL_ApplyBBMeans(Pipeline<T>& pipeline, const std::int64_t sums[3], const std::int64_t counts[3]);
template <class T>
void PL_ApplyWBMeans(Pipeline<T>& pipeline, const std::int64_t sums[3], const std::int64_t counts[3]);

// Frame stages.
template <class T>
void BlackSubtractBayer(Pipeline<T>& pipeline, std::uint8_t phase, const std::uint16_t offsets[3], std::int32_t w,
                        std::int32_t h, T* raw);
template <class T>
void BlackSubtractRgb(Pipeline<T>& pipeline, const std::uint16_t offsets[3], std::int32_t w, std::int32_t h,
                      T* image);
// The white-balance gain tables on a raw Bayer frame or an output image. With `inBands`
// the rows are shared out over the band threads (only the thread that runs the band
// passes may ask for that); the samples are the same either way.
template <class T>
void WbLutBayer(Pipeline<T>& pipeline, std::uint8_t phase, std::int32_t w, std::int32_t h, T* raw,
                bool inBands = false);
template <class T>
void WbLutRgb(Pipeline<T>& pipeline, std::int32_t w, std::int32_t h, T* image, bool inBands = false);

}  // namespace vondra

// One-shot white balance of a caller's image: 0 when balanced, 1 when nothing changed.
extern "C" std::int32_t DllAwbOnce(void* pixels, std::int32_t width, std::int32_t height, std::int32_t left,
                                   std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t bits);
