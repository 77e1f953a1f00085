// Tone curve and look-up tables: contrast, brightness, gamma, the built-in and the
// computed tone-mapping curves, the caller's curve and the host's raw table.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Builds a tone table of 2^bitDepth entries (bytes for 8 bits, uint16_t above).
void CalcLut(void* destination, std::uint8_t bitDepth, std::uint8_t contrastVariant, std::int32_t contrast,
             std::int32_t brightness, std::int32_t gamma, const void* curve);
template <class T>
void PL_UpdateLut(Pipeline<T>& pipeline);
// 0 when contrast or gamma changed, 1 when both were in force.
template <class T>
std::int32_t PL_SetContrastGamma(Pipeline<T>& pipeline, std::int32_t contrast, std::int32_t gamma);
// The caller's curve tables (kept alive by the caller); result 0.
template <class T>
std::int32_t PL_SetCurveTable(Pipeline<T>& pipeline, const std::uint8_t* curve8, const std::uint16_t* curve16);
template <class T>
void PL_UpdateCurve(Pipeline<T>& pipeline);
// The curve table in force at `bitDepth`, or null.
template <class T>
const void* PL_CurveLut(Pipeline<T>& pipeline, std::uint8_t bitDepth);
// Tone-mapping mode 0, 1 or 2 into settings.flags; 0 when it changed, 1 when in force.
template <class T>
std::int32_t PL_SetCurve(Pipeline<T>& pipeline, std::uint32_t mode);
// The tone-mapping mode as the camera reports it.
template <class T>
std::uint32_t PL_GetCurve(const Pipeline<T>& pipeline);

void ToneMapCurve8(std::uint8_t out[256]);
void ToneMapCurve16(std::uint8_t bitDepth, std::uint16_t* out);
// The built-in curve, 65,536 entries.
const std::uint16_t* BuiltinCurve16();

// The tone stage of a band.
template <class T>
void ToneStage(Pipeline<T>& pipeline, T* band, std::int32_t w, std::uint32_t rows, std::uint32_t worker,
               bool grey);

}  // namespace vondra
