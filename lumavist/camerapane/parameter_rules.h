// The arithmetic of the frame-rate, image-quality, binning and preset groups: sample widths
// of the pixel formats, the black-level limits, the sharpening word, the digital binning
// value, and when a preset or a binning may change. Plain logic.
#pragma once

#include <cstdint>

#include "camerapane/camera_access.h"
#include "camerapane/pane_context.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

// Bits per sample of a pixel format (8 for the 8-bit and colour formats).
constexpr std::int32_t PixelFormatWidth(std::int32_t format) {
  using namespace access;
  switch (format) {
    case kPixelRaw10: case kPixelRaw10Pack: case kPixelHdr10Hl: return 10;
    case kPixelRaw11: case kPixelHdr11Hl: return 11;
    case kPixelRaw12: case kPixelRaw12Pack: case kPixelGmcy12: case kPixelHdr12Hl: return 12;
    case kPixelRaw14: case kPixelHdr14Hl: return 14;
    case kPixelRaw16: return 16;
    default: return 8;
  }
}
// A change of pixel format that crosses the 8-bit line (the capture formats change).
constexpr bool CrossesEightBits(std::int32_t before, std::int32_t after) {
  return (PixelFormatWidth(before) > 8) != (PixelFormatWidth(after) > 8);
}

// Model flags of the deeper sample widths.
inline constexpr std::uint64_t kHighDepthFlags = VONDRA_FLAG_RAW10 | VONDRA_FLAG_RAW12 | VONDRA_FLAG_RAW14 |
                                                 VONDRA_FLAG_RAW16 | VONDRA_FLAG_GMCY12 | VONDRA_FLAG_RAW12PACK |
                                                 VONDRA_FLAG_RAW11 | VONDRA_FLAG_RAW10PACK;
// The black level's upper end shown for the current pixel format: 31 scaled to its width.
constexpr std::int32_t BlackLevelMaximum(std::uint64_t modelFlags, std::int32_t pixelFormat) {
  if (!(modelFlags & kHighDepthFlags)) return 31;
  switch (PixelFormatWidth(pixelFormat)) {
    case 10: return 124;
    case 11: return 248;
    case 12: return 496;
    case 14: return 1984;
    case 16: return 7936;
    default: return 31;
  }
}
// The cap of a written black level: the model's widest depth while the deeper bit depth is on.
constexpr std::int32_t BlackLevelCap(std::uint64_t modelFlags, bool deepOn) {
  if (!(modelFlags & kHighDepthFlags) || !deepOn) return 31;
  if (modelFlags & VONDRA_FLAG_RAW16) return 7936;
  if (modelFlags & VONDRA_FLAG_RAW14) return 1984;
  if (modelFlags & (VONDRA_FLAG_RAW12 | VONDRA_FLAG_GMCY12 | VONDRA_FLAG_RAW12PACK)) return 496;
  if (modelFlags & VONDRA_FLAG_RAW11) return 248;
  return 124;
}

// Sharpening: strength 0..500 in bits 0-15, radius 1..10 in 16-23, threshold 0..255 in 24-31.
inline constexpr std::int32_t kSharpeningDefault = 0x20000;
struct Sharpening {
  std::int32_t strength = 0, radius = 2, threshold = 0;
};
constexpr std::int32_t PackSharpening(const Sharpening& s) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(s.threshold & 0xFF) << 24) |
                                   (static_cast<std::uint32_t>(s.radius & 0xFF) << 16) |
                                   static_cast<std::uint32_t>(s.strength & 0xFFFF));
}
constexpr Sharpening UnpackSharpening(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::int32_t>(u & 0xFFFF), static_cast<std::int32_t>((u >> 16) & 0xFF),
          static_cast<std::int32_t>(u >> 24)};
}

// Digital binning: the factor 1..8 with 0x80 for the average, which a factor of 1 never carries.
inline constexpr std::int32_t kBinningAverage = 0x80;
constexpr std::int32_t DigitalBinningValue(std::int32_t factor, bool average) {
  return factor | (factor > 1 && average ? kBinningAverage : 0);
}
// The factor of an option-23 value (1 for anything outside 1..8).
constexpr std::int32_t BinningFactor(std::int32_t value) {
  const std::int32_t f = value & 0xF;
  return f >= 1 && f <= 8 ? f : 1;
}

// Activities during which the factory settings may not be loaded (recording, still capture,
// time-lapse, broadcasting), and with the live stacks (for a change of those bits).
inline constexpr std::uint32_t kFactoryLoadBlockers = 0x1D, kFactoryLoadBlockersAll = 0xE1D;
inline constexpr std::uint32_t kFactoryLoadWatched = 0xE9F;
// Activities during which the binning number may not change.
inline constexpr std::uint32_t kBinningBlockers = 0xE15, kBinningWatched = 0xE97;

}  // namespace lumavist::camerapane
