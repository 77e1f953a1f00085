// Still frames, input conversion and the grab-time static defect correction.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// A still through the whole sequence into `out`; `bits` is the still's output bit count
// (0: no finishing stages). RGB888 and converted YUV stills pass the output as `raw`.
// False when the arguments cannot give a still (null buffers, empty size, input without
// a conversion, a bit count too small for the output's pixels, no memory for the 16-bit
// work image). The 16-bit pipeline delivers 16-bit samples for bits 16, 48 and 64 and
// 8-bit samples otherwise.
bool PL_ProcessStill(Pipeline<std::uint8_t>& pipeline, std::uint8_t* raw, std::uint8_t* out, std::uint8_t bits,
                     std::int32_t w, std::int32_t h);
bool PL_ProcessStill(Pipeline<std::uint16_t>& pipeline, std::uint16_t* raw, void* out, std::uint8_t bits,
                     std::int32_t w, std::int32_t h);
// Static defect correction of a grabbed frame in place, with the table of its resolution.
// With `roi` the frame holds only that rectangle of the width x height frame.
template <class T>
void PL_CorrectDefects(Pipeline<T>& pipeline, const DefectTable* table, std::int32_t width, std::int32_t height,
                       T* data, const Rect32* roi);

// Packed YUV 4:2:2 to 3-byte pixels, in the source's row order, each row padded to a
// multiple of 4 bytes (the padding is not written). Pixel bytes follow the conversion
// tables whatever the output byte order; the RGB stages read them by `bgr`.
void VuyyToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h);
void UyvyToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h);
void YuyvToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h);
// YUV444 as three bytes a pixel, U Y V (UYVY's order with a chroma pair for every pixel),
// to 3-byte pixels by the same tables.
void Yuv444ToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h);
// Crops a delivered rectangle in place to the wanted one and moves the trailer after it.
void CopyRoiRows(std::uint8_t* buffer, std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
                 std::uint32_t height, std::uint32_t left, std::uint32_t top, std::uint32_t bytesPerPixel,
                 std::uint32_t trailerBytes);
// Bytes of a frame of a pixel format as it lies in the buffer.
std::uint32_t ImageBytes8(std::int32_t w, std::int32_t h, std::uint8_t pixelFormat);
std::uint32_t ImageBytes16(std::int32_t w, std::int32_t h, std::uint8_t pixelFormat);

}  // namespace vondra
