// Sharpening (unsharp mask) and vignetting correction.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Number of whole radii of a frame: its half-diagonal rounded to nearest.
std::int32_t VignetRadiusCount(std::int32_t width, std::int32_t height);

// Amount limited to -100..100, midpoint to 0..0.25; rebuilds the tables when on. S_OK.
template <class T>
HRESULT PL_SetVignet(Pipeline<T>& pipeline, double amount, double midpoint);
// Fills a radius table (width x height) and a gain table (VignetRadiusCount entries).
template <class T>
void BuildVignetTables(Pipeline<T>& pipeline, std::int32_t width, std::int32_t height, std::int32_t* radius,
                       double* gain);
// Vignetting correction of `rows` rows of width `w`; `radius` points at the entry of the
// first pixel handed over.
template <class T>
void VignetCorrect(Pipeline<T>& pipeline, T* out, std::int32_t w, std::uint32_t rows, const std::int32_t* radius);

// Sharpening: strength in bits 0-15, radius in bits 16-23, threshold in bits 24-31.
template <class T>
HRESULT PL_SetUSM(Pipeline<T>& pipeline, std::int32_t value);
template <class T>
void Sharpen(Pipeline<T>& pipeline, T* out, std::int32_t w, std::int32_t h);

}  // namespace vondra
