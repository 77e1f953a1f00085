// Rules of frame delivery that need no camera: the colour layout of a raw frame at a
// region's origin, the raw bit counts of the image header, the hardware event messages
// of the device's event pipe, the trigger-sync wait, snap requests and still blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kernels/bayer.h"
#include "platform/wintypes.h"

namespace vondra {

// The colour layout code of a raw frame whose first pixel is (x, y) of the sensor: the
// order's FourCC ("GBRG", "RGGB", "BGGR", "GRBG"), or "YYYY" for monochrome sensors
// (any order above 3).
std::uint32_t RawFourCCAt(std::uint8_t order, std::uint32_t x, std::uint32_t y);
// The colour layout code of raw data in pixel format `pixelFormat` (0..19) whose first
// pixel is (x, y) of the sensor: "YYYY" for monochrome sensors; for the mosaic formats
// (RAW8..RAW16, RAW12PACK..RAW10PACK) the code of the Bayer order at (x, y); "Y411",
// "VUYY", "Y444", "RGB8", "RGGB" (both G/M/C/Y formats, delivered converted) and "UYVY"
// for the others; 0 for an unknown format.
std::uint32_t ColourLayoutCode(bool mono, std::uint8_t order, std::uint8_t pixelFormat, std::uint32_t x,
                               std::uint32_t y);

// Header bit count of raw data per pixel format (0..19); 0 for an unknown code.
std::uint16_t RawHeaderBits(std::uint8_t pixelFormat);
// Image size of a header: rows of width x bits padded to 4 bytes.
std::uint32_t AlignedImageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bits);

// A message of the device's event pipe, as an event: the code to raise (0 for none) and
// what the log line carries.
struct HardwareEvent {
  std::uint32_t code = 0;
  std::uint8_t type = 0;
  std::uint32_t value = 0;  // bytes 1-4 of exposure start and stop
};
// Types 1 exposure start (0x4000), 2 exposure stop (0x4001), 3 trigger allowed (0x4002),
// 4 trigger in (0x4004), 238 device message (0x4003); 255 and the others raise nothing.
// An empty message raises nothing.
HardwareEvent DecodeHardwareEvent(const std::uint8_t* message, std::size_t length);

// The wait of a synchronous trigger with no wait given: (e x k + 50) / 100 + c ms for an
// exposure of e microseconds; a first term above 32 bits counts as 0.
std::uint32_t TriggerSyncWaitMs(std::uint32_t exposureMicroseconds, std::uint16_t k, std::uint16_t c);

// One still request, queued by value.
struct SnapRequest {
  std::uint64_t context = 0;
  std::uint32_t count = 1;
  std::uint8_t resolution = 0;
  bool raw = false;
};
inline constexpr std::uint32_t kSnapPreview = 0xFFFFFFFFu;
inline constexpr std::uint32_t kSnapStoredStill = 0xEEEEEEEEu;
// The still resolution a snap asks for: -1 the preview, 0xEEEEEEEE the stored still
// index (the preview on models without still resolutions), else the index itself, which
// must be the preview (E_NOTIMPL) on models without stills and below the still count.
HRESULT ResolveSnapResolution(std::uint32_t asked, std::uint32_t preview, std::uint32_t stored,
                              std::uint32_t stillCount, std::uint8_t* resolution);

// Bytes of one still block for a first resolution of w x h at b output bits: the largest
// of both row layouts and w x h x 8, before 256-byte alignment.
std::uint64_t StillBlockBytes(std::uint32_t w, std::uint32_t h, std::uint32_t bits);

}  // namespace vondra
