// Defective pixels: the static defect tables prepared per crop, the hot pixels found in
// dark frames and the dynamic defect correction.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Prepares the entries of `table` for the frame size and crop into `entry`.
template <class T>
DefectCacheEntry& CalDefect(Pipeline<T>& pipeline, DefectCacheEntry& entry, const DefectTable& table,
                            std::int32_t width, std::int32_t height, const Rect32* crop);
// Frees every prepared entry.
template <class T>
void PL_DefectClear(Pipeline<T>& pipeline);
// Static defect correction on (non-zero low byte) or off.
template <class T>
void PL_SetDefectEnable(Pipeline<T>& pipeline, std::uint32_t value);
// Dynamic defect thresholds 0..100: E_INVALIDARG above, S_FALSE when in force.
template <class T>
HRESULT PL_SetDynamicDefect(Pipeline<T>& pipeline, std::uint16_t t1, std::uint16_t t2);

// Hot pixels of a dark frame (phase 4 or a mono-sensor model: searched as grey), appended
// to hotPixels; the caller holds dfcLock.
template <class T>
void FindHotPixels(Pipeline<T>& pipeline, const T* dark, std::int32_t width, std::int32_t height,
                   std::uint8_t phase);
// Corrects the listed hot pixels of a frame of width x height (a single plane, or the
// three-channel image of RGB and YUV formats) when static defect correction is on.
// Takes dfcLock.
template <class T>
void FixHotPixels(Pipeline<T>& pipeline, T* frame, std::int32_t width, std::int32_t height);

// Dynamic defect correction of the output image (4- and 3-sample pixels) and of raw
// mono frames.
template <class T>
void DynamicDefect(T* image, std::int32_t width, std::int32_t height, std::uint32_t t1, std::uint32_t t2);
template <class T>
void DynamicDefectRgb(T* image, std::int32_t width, std::int32_t height, std::uint32_t t1, std::uint32_t t2);
template <class T>
void DynamicDefectMono(T* image, std::int32_t width, std::int32_t height, std::uint32_t t1, std::uint32_t t2);

}  // namespace vondra
