// Pure operations on pictures: software binning, the overlay measures, grabbing into a
// bottom-up DIB, and the pixel conversions of the device formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/frame.h"
#include "ravek/ravek.h"

namespace ravek {

// Averages binX × binY blocks (1..8 each); the trailing partial blocks are dropped.
Plane BinPlane(const Plane& in, std::int32_t binX, std::int32_t binY);

// Mean luminance (0..255, BT.601 weights for colour) and the sum of the absolute
// differences between horizontal and vertical neighbours' luminance.
struct PictureMeasures {
  std::uint32_t luminance = 0;
  std::uint64_t focusTotal = 0;
};
PictureMeasures Measure(const Plane& picture);

// Row size of a DIB: bits × width rounded up to whole 32-bit words.
std::size_t DibRowBytes(std::int32_t width, std::int32_t bitCount);

// Writes the 40-byte header and the bottom-up rows of `frame` in `format` into `buffer`
// (40 + pixelBytes bytes). False when the format is not available in the frame or the
// buffer is too small; nothing is written then.
bool WriteDib(const Frame& frame, std::int32_t format, void* buffer, std::size_t pixelBytes, RavekGrabInfo* info);
// Whether the frame carries the data of `format`.
bool HasFormat(const Frame& frame, std::int32_t format);

// YUYV (Y0 U Y1 V) and UYVY rows to BGR24, BT.601 limited range.
void YuyvToBgr(const std::uint8_t* in, std::uint8_t* out, std::int32_t width);
void UyvyToBgr(const std::uint8_t* in, std::uint8_t* out, std::int32_t width);
// RGB24 (red first) to BGR24.
void RgbToBgr(const std::uint8_t* in, std::uint8_t* out, std::int32_t width);

}  // namespace ravek
