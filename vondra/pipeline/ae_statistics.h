// Brightness statistics of a raw frame inside the auto-exposure rectangle, on a 0..255
// scale whatever the sample depth. Each returns -1 when the rectangle, cut to the frame,
// leaves nothing to measure. Rows are stored bottom-up: row y counted from the top starts
// at sample (height - 1 - y) x width. Results above 255 are 255. `log` may be null; with
// it each statistic logs its result (and its bad-rectangle line) under its own name.
#pragma once

#include <cstdint>

#include "pipeline/pipeline_types.h"

namespace vondra {

class LibraryServices;

// Plain means of 8-bit samples and of 16-bit samples of `bitDepth` bits.
std::int32_t AvgIntensityByte(LibraryServices* log, const std::uint8_t* samples, std::int32_t width,
                              std::int32_t height, const Rect32& rect);
std::int32_t AvgIntensityUshort(LibraryServices* log, const std::uint16_t* samples, std::int32_t width,
                                std::int32_t height, const Rect32& rect, std::uint32_t bitDepth);

// Mean of the brightest `percent` (1..99) percent of the samples, found with a
// histogram in `histogram` (256 counters for bytes, 2^bitDepth for 16-bit samples;
// 16-bit samples beyond the depth count in the top bin).
std::int32_t PeakAverageIntensityByte(LibraryServices* log, const std::uint8_t* samples, std::int32_t width,
                                      std::int32_t height, const Rect32& rect, std::uint32_t percent,
                                      std::uint32_t* histogram);
std::int32_t PeakAverageIntensityUshort(LibraryServices* log, const std::uint16_t* samples, std::int32_t width,
                                        std::int32_t height, const Rect32& rect, std::uint32_t percent,
                                        std::uint32_t bitDepth, std::uint32_t* histogram);

// Packed 4:2:2 frames (rows of 2 x width bytes): VUYY (format 6) sums both Y bytes of
// each pixel pair, UYVY (format 11) the Y byte of each pixel; each Y goes through
// `yExpand` (256 entries). Other formats sum nothing. No log for a bad rectangle.
std::int32_t AvgIntensityYuv(LibraryServices* log, const std::uint8_t* frame, std::int32_t width,
                             std::int32_t height, const Rect32& rect, std::uint8_t format,
                             const std::int32_t* yExpand);
// One 8-bit complementary-colour sample per pixel: (3 x sum) / 2 / count.
std::int32_t AvgIntensityGmcy(LibraryServices* log, const std::uint8_t* samples, std::int32_t width,
                              std::int32_t height, const Rect32& rect);

// Byte length of a frame's samples before the device processor's trailer, for
// `format` at `width` x `height`; `wide` for frames the 16-bit pipeline takes (unpacked
// samples of two bytes).
std::uint64_t IspTrailerOffset(std::uint8_t format, std::int32_t width, std::int32_t height, bool wide);
// From the trailer of three signed 64-bit colour sums (red, green, blue) behind the
// samples: trunc(0.299 R + 0.587 G + 0.114 B) / count, scaled down from `modelBitDepth`.
// `frameBytes` is the length of the buffer; a trailer that does not fit answers -1.
std::int32_t GetAverageIntensityIsp(LibraryServices* log, const std::uint8_t* frame, std::uint64_t frameBytes,
                                    std::int32_t width, std::int32_t height, const Rect32& rect,
                                    std::uint8_t format, std::uint32_t modelBitDepth, bool wide);

}  // namespace vondra
