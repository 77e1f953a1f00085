// The camera region a ROI rectangle drawn on the live picture asks for: the rectangle made
// even, checked against the smallest region, taken back through the camera's binning,
// rotation and flips, and moved by the region already on. Plain logic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lumavist::frames {

struct CameraRoiFacts {
  bool cameraLibrary = true;   // the smallest region: more than 8 pixels, else more than 32
  std::int32_t binning = 1;    // camera pixels per shown pixel
  bool hflip = false, vflip = false;
  std::int32_t rotation = 0;   // 0, 90, 180, 270
  bool roiOn = false;
  std::int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
  std::int32_t videoWidth = 0, videoHeight = 0;
};

// The region of the shown picture a drawn rectangle asks for, in its (binned) pixels: the
// left and top edges down to even pixels, the far edges the rectangle's width and height
// further, up to even. The camera gets exactly this region, turned into its orientation.
std::array<std::int32_t, 4> ShownCameraRoi(float left, float top, float right, float bottom);

// x0, y0, x1, y1 in camera pixels; none when the rectangle is too small.
std::optional<std::array<std::int32_t, 4>> ComputeCameraRoi(float left, float top, float right, float bottom,
                                                            const CameraRoiFacts& facts);

}  // namespace lumavist::frames
