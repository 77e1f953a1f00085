#include "frames/camera_roi.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace lumavist::frames {

std::optional<std::array<std::int32_t, 4>> CameraRoiFromView(const CameraRoiInput& in) {
  const auto evenDown = [](std::int32_t v) { return v % 2 ? v - 1 : v; };
  const auto evenUp = [](std::int32_t v) { return v % 2 ? v + 1 : v; };
  std::int32_t x0 = evenDown(static_cast<std::int32_t>(in.left));
  std::int32_t x1 = evenUp(x0 + static_cast<std::int32_t>(in.right - in.left));
  std::int32_t y0 = evenDown(static_cast<std::int32_t>(in.top));
  std::int32_t y1 = evenUp(y0 + static_cast<std::int32_t>(in.bottom - in.top));
  if (x1 - x0 <= in.minimum || y1 - y0 <= in.minimum) return std::nullopt;
  const std::int32_t b = std::max(in.binning, 1);
  x0 *= b, x1 *= b, y0 *= b, y1 *= b;
  const std::int32_t w = in.roiOn ? in.roiWidth : in.videoWidth;
  const std::int32_t h = in.roiOn ? in.roiHeight : in.videoHeight;
  switch (in.rotation) {
    case 90: std::tie(x0, y0, x1, y1) = std::make_tuple(y0, h - x1, y1, h - x0); break;
    case 180: std::tie(x0, y0, x1, y1) = std::make_tuple(w - x1, h - y1, w - x0, h - y0); break;
    case 270: std::tie(x0, y0, x1, y1) = std::make_tuple(w - y1, x0, w - y0, x1); break;
    default: break;
  }
  if (in.roiOn) {
    const std::int32_t dx = in.hflip ? in.videoWidth - in.roiWidth - in.roiX : in.roiX;
    const std::int32_t dy = in.vflip ? in.videoHeight - in.roiHeight - in.roiY : in.roiY;
    x0 += dx, x1 += dx, y0 += dy, y1 += dy;
  }
  if (in.hflip) std::tie(x0, x1) = std::make_pair(in.videoWidth - x1, in.videoWidth - x0);
  if (in.vflip) std::tie(y0, y1) = std::make_pair(in.videoHeight - y1, in.videoHeight - y0);
  return std::array<std::int32_t, 4>{x0, y0, x1, y1};
}

}  // namespace lumavist::frames
