/*
 * Turns a rectangle drawn on the shown picture into camera pixels. ShownCameraRoi makes it even;
 * ComputeCameraRoi then checks its size and undoes binning, rotation, the offset of an active
 * region and the flips, in that order, since each step works in the coordinates the one before it
 * produced.
 */
#include "frames/camera_roi.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace lumavist::frames {

std::array<std::int32_t, 4> ShownCameraRoi(float left, float top, float right, float bottom) {
  auto span = [](float low, float high) {
    // For 3.7 to 9.6, a goes from 3 to 2, the span 5.9 counts as 5, and b goes from 7 to 8.
    std::int32_t a = static_cast<std::int32_t>(low);
    if (a & 1) a -= 1;
    std::int32_t b = a + static_cast<std::int32_t>(high - low);
    if (b & 1) b += 1;
    return std::pair{a, b};
  };
  const auto [x0, x1] = span(left, right);
  const auto [y0, y1] = span(top, bottom);
  return {x0, y0, x1, y1};
}

std::optional<std::array<std::int32_t, 4>> ComputeCameraRoi(float left, float top, float right, float bottom,
                                                            const CameraRoiFacts& f) {
  auto [x0, y0, x1, y1] = ShownCameraRoi(left, top, right, bottom);
  const std::int32_t smallest = f.cameraLibrary ? 8 : 32;
  if (x1 - x0 <= smallest || y1 - y0 <= smallest) return std::nullopt;
  const std::int32_t bin = std::max(f.binning, 1);
  x0 *= bin;
  x1 *= bin;
  y0 *= bin;
  y1 *= bin;
  const std::int32_t w = f.roiOn ? f.roiWidth : f.videoWidth, h = f.roiOn ? f.roiHeight : f.videoHeight;
  switch (f.rotation) {
    // The tuple copies the old values first, so no edge is overwritten before it is read.
    case 90: std::tie(x0, y0, x1, y1) = std::tuple{y0, h - x1, y1, h - x0}; break;
    case 180: std::tie(x0, y0, x1, y1) = std::tuple{w - x1, h - y1, w - x0, h - y0}; break;
    case 270: std::tie(x0, y0, x1, y1) = std::tuple{w - y1, x0, w - y0, x1}; break;
    default: break;
  }
  if (f.roiOn) {
    // With hflip, video width 1000, roiWidth 200 and roiX 100, dx is 700; edges 10 and 50 become
    // 710 and 750, then 250 and 290 after the flip.
    const std::int32_t dx = f.hflip ? f.videoWidth - f.roiWidth - f.roiX : f.roiX;
    const std::int32_t dy = f.vflip ? f.videoHeight - f.roiHeight - f.roiY : f.roiY;
    x0 += dx;
    x1 += dx;
    y0 += dy;
    y1 += dy;
  }
  if (f.hflip) std::tie(x0, x1) = std::pair{f.videoWidth - x1, f.videoWidth - x0};
  if (f.vflip) std::tie(y0, y1) = std::pair{f.videoHeight - y1, f.videoHeight - y0};
  return std::array<std::int32_t, 4>{x0, y0, x1, y1};
}

}  // namespace lumavist::frames
