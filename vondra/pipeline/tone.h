// Tone curve and look-up tables: contrast, brightness, gamma, the built-in and the
// computed tone-mapping curves, the caller's curve and the host's raw table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Builds a tone table of 2^bitDepth entries (bytes for 8 bits and below, uint16_t
// above): contrast, then brightness, then gamma, then the curve when one is given (a
// table of the same type and size). A bit depth outside 1..16 writes nothing. `log`
// (may be null) takes the parameter line and the table lines its trace flags ask for.
void CalcLut(void* destination, std::uint8_t bitDepth, std::uint8_t contrastVariant, std::int32_t contrast,
             std::int32_t brightness, std::int32_t gamma, const void* curve, LibraryServices* log = nullptr);
// On a model with its own image processor (and forceSoftIsp clear) the table at the
// model's bit depth, the curve included, goes to the camera through hooks.ispGamma;
// otherwise a new tone table at bitDepth is published (toneGeneration + 1).
template <class T>
void PL_UpdateLut(Pipeline<T>& pipeline);
// 0 when contrast or gamma changed, 1 when both were in force.
template <class T>
std::int32_t PL_SetContrastGamma(Pipeline<T>& pipeline, std::int32_t contrast, std::int32_t gamma);
// The caller's curve tables (kept alive by the caller); result 0.
template <class T>
std::int32_t PL_SetCurveTable(Pipeline<T>& pipeline, const std::uint8_t* curve8, const std::uint16_t* curve16);
// Publishes a copy of the curve in force (curveGeneration + 1), or no curve.
template <class T>
void PL_UpdateCurve(Pipeline<T>& pipeline);
// The curve table in force at `bitDepth`, or null: the caller's table itself, the
// built-in curve itself, or the derived curve of the current published set (only at
// the pipeline's own bitDepth). Valid until the next curve or pointer change.
template <class T>
const void* PL_CurveLut(Pipeline<T>& pipeline, std::uint8_t bitDepth);
// Tone-mapping mode 0, 1 or 2 into settings.flags; 0 when it changed, 1 when in force.
template <class T>
std::int32_t PL_SetCurve(Pipeline<T>& pipeline, std::uint32_t mode);
// The tone-mapping mode as the camera reports it.
template <class T>
std::uint32_t PL_GetCurve(const Pipeline<T>& pipeline);

// The computed tone-mapping curve (a filmic response on a log scale, sRGB-encoded):
// 256 entries, or 2^bitDepth entries for bitDepth 1..16.
void ToneMapCurve8(std::uint8_t out[256]);
void ToneMapCurve16(std::uint8_t bitDepth, std::uint16_t* out);
// The built-in curve, 65,536 entries, and its 8-bit form (entry i = wide[i x 257] >> 8).
const std::uint16_t* BuiltinCurve16();
const std::uint8_t* BuiltinCurve8();

// The curve stage of a band: the published curve of the frame on samples 0..2 of every
// pixel, on models with the tone-curve capability that run the tone stages in software.
// One-sample output has no curve stage.
template <class T>
void ToneStage(Pipeline<T>& pipeline, T* band, std::int32_t w, std::uint32_t rows, std::uint32_t worker,
               bool grey);

// Plain look-up kernels over `rows` rows of `w` pixels of `channels` samples, rows padded
// as OutputRowPitch, in place. `entries` is the table length; a sample beyond it takes
// the last entry.
// Sample 0 through the table, copied to samples 1 and 2 of multi-sample pixels.
template <class T>
void LutGrey(const T* table, std::size_t entries, T* image, std::int32_t w, std::uint32_t rows,
             std::uint32_t channels);
// Samples 0, 1, 2 each through the same table; a fourth sample is kept.
template <class T>
void LutAll(const T* table, std::size_t entries, T* image, std::int32_t w, std::uint32_t rows,
            std::uint32_t channels);
// Red through a, green through b, blue through c: with bgr, samples 2, 1, 0; else 0, 1, 2.
template <class T>
void LutPerChannel(const T* a, const T* b, const T* c, std::size_t entries, bool bgr, T* image, std::int32_t w,
                   std::uint32_t rows, std::uint32_t channels);

}  // namespace vondra
