// Hue, saturation and the colour matrix.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Hue, saturation and brightness together; result 0.
template <class T>
std::int32_t PL_SetHSB(Pipeline<T>& pipeline, std::int32_t hue, std::int32_t saturation, std::int32_t brightness);
// Recomputes hsbMatrix, mixMatrix and mixTables (and hands the matrix to an ISP camera).
template <class T>
void PL_UpdateColorMatrix(Pipeline<T>& pipeline);
// The colour stage of a band of `rows` output rows of width `w`.
template <class T>
void ColorStage(Pipeline<T>& pipeline, T* band, std::int32_t w, std::uint32_t rows);

}  // namespace vondra
