// Arrow keys with Ctrl or Shift on a live or playback view move the engine's overlays:
// Ctrl and Shift with Left or Right turn the watermark, Ctrl moves the geometric marker,
// Shift moves the watermark. A key whose overlay is missing goes on to scrolling.
#pragma once

#include <cstdint>

namespace lumavist::view {

enum class LiveArrowAction { None, TurnWatermark, MoveMarker, MoveWatermark };

// `horizontal`: Left or Right; `watermark`, `marker`: whether the engine holds them.
LiveArrowAction LiveArrowKey(bool horizontal, bool ctrl, bool shift, bool watermark, bool marker);

// Thousandths of a degree one Ctrl+Shift+Left or Right turns the watermark.
inline constexpr std::int32_t kWatermarkTurnStep = 1000;

}  // namespace lumavist::view
