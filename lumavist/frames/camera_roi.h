// The view's region of interest (shown pixels of the live picture) turned into the camera's
// region (sensor pixels of the current resolution): edges made even, the minimum size, the
// rotation undone, the current region's offset added and the camera's flips mirrored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lumavist::frames {

struct CameraRoiInput {
  float left = 0, top = 0, right = 0, bottom = 0;  // the view's rectangle, shown pixels
  std::int32_t minimum = 8;                        // the size must exceed this (8 camera library, 32 others)
  std::int32_t binning = 1;                        // shown pixel to sensor pixels
  std::int32_t rotation = 0;                       // 0, 90, 180, 270
  bool hflip = false, vflip = false;
  std::int32_t videoWidth = 0, videoHeight = 0;    // sensor pixels
  bool roiOn = false;
  std::int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
};

// (x0, y0, x1, y1) in sensor pixels; nothing when the rectangle is not above the minimum.
std::optional<std::array<std::int32_t, 4>> CameraRoiFromView(const CameraRoiInput& in);

}  // namespace lumavist::frames
