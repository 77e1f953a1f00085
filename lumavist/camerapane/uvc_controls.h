// The standard camera-control and video-processing properties of a UVC camera, as the
// capture engine hands out their interfaces: the first interface of a pair, else its
// fallback, each released after use.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/wintypes.h"

struct RavekCapture;

namespace lumavist::camerapane::uvc {

enum class Property { Exposure, Gain, PowerLine, LowLight, WhiteBalance, Brightness, Contrast, Hue, Saturation, Gamma };

struct Range {
  std::int32_t minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
};
struct Value {
  std::int32_t value = 0, flags = 0;
};

std::optional<Range> GetRange(RavekCapture* capture, Property p);
std::optional<Value> Get(RavekCapture* capture, Property p);
HRESULT Put(RavekCapture* capture, Property p, std::int32_t value, std::int32_t flags);

// The power-line frequency (0 off, 1 50 Hz, 2 60 Hz, 3 automatic): read, with its range
// readable first when asked; written manually.
std::optional<std::int32_t> ReadPowerLine(RavekCapture* capture, bool withRange);
inline constexpr std::int32_t kPowerLineAutomatic = 3;
void WritePowerLine(RavekCapture* capture, std::int32_t value);

}  // namespace lumavist::camerapane::uvc
