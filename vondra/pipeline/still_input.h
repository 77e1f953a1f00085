// Still frames, input conversion and the grab-time static defect correction.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// A still through the whole sequence into `out`; `bits` is the still's output bit count.
bool PL_ProcessStill(Pipeline<std::uint8_t>& pipeline, std::uint8_t* raw, std::uint8_t* out, std::uint8_t bits,
                     std::int32_t w, std::int32_t h);
bool PL_ProcessStill(Pipeline<std::uint16_t>& pipeline, std::uint16_t* raw, void* out, std::uint8_t bits,
                     std::int32_t w, std::int32_t h);
// Static defect correction of a grabbed frame in place, with the table of its resolution.
template <class T>
void PL_CorrectDefects(Pipeline<T>& pipeline, const DefectTable* table, std::int32_t width, std::int32_t height,
                       T* data, const Rect32* roi);

// Packed YUV to 24-bit RGB.
void VuyyToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h);
void UyvyToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h);
void YuyvToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h);
// Crops a delivered rectangle in place to the wanted one and moves the trailer after it.
void CopyRoiRows(std::uint8_t* buffer, std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
                 std::uint32_t height, std::uint32_t left, std::uint32_t top, std::uint32_t bytesPerPixel,
                 std::uint32_t trailerBytes);
// Bytes of a frame of a pixel format as it lies in the buffer.
std::uint32_t ImageBytes8(std::int32_t w, std::int32_t h, std::uint8_t pixelFormat);
std::uint32_t ImageBytes16(std::int32_t w, std::int32_t h, std::uint8_t pixelFormat);

}  // namespace vondra
