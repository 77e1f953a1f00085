// What a capture takes out of the engine's picture: the rectangle (the view's region of
// interest, scaled to a still, or the default region preset of the still resolution),
// the buffer sizes of the grab, and the cropped copy of the bottom-up picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frames/live_geometry.h"
#include "image/packed_dib.h"

namespace lumavist::frames {

// Left, top, right, bottom; right and bottom exclusive.
struct GrabRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GrabRect&) const = default;
};

// Capture formats: RGB24, RAW (grabbed as 24 bits), RGB48.
inline constexpr std::int32_t kCaptureRgb24 = 0, kCaptureRaw = 1, kCaptureRgb48 = 2;

struct GrabCropInput {
  bool still = false;
  std::int32_t format = kCaptureRgb24;
  bool crop = true;
  std::int32_t width = 0, height = 0;          // the picture grabbed: the still, or the live picture
  std::int32_t liveWidth = 0, liveHeight = 0;  // the live picture as shown
  // The view's region in live-picture pixels, when it is shown.
  std::optional<std::array<float, 4>> viewRoi;
  // A still of a camera-library camera taken at another resolution than the preview: the
  // default preset of the still resolution, when there is one.
  std::optional<std::array<std::int32_t, 4>> stillPreset;
};

// The rectangle to keep, inside the picture; nothing when it is empty or the picture has
// no size. A region reaching the right or bottom edge of the live picture is taken as it
// is (its edges are exclusive).
std::optional<GrabRect> GrabCropRect(const GrabCropInput& in);

// Bits per pixel of a grab in a capture format, and the 4-byte aligned row size.
std::int32_t GrabBitsPerPixel(std::int32_t format);
std::size_t GrabRowBytes(std::int32_t bitsPerPixel, std::int32_t width);

// The rows and columns of `rect` of a bottom-up picture of 24 or 48 bits (the header
// copied, width and height set); nothing when the rectangle is not inside the picture.
image::PackedDib CropGrab(const image::PackedDib& picture, const GrabRect& rect);

// The pair (first, second) that turns the current calibration into the capture's pixels
// per metre (calibration x second / first): for a still its resolution ratio, else the
// full sensor width at the still resolution over the still width; for a frame grab the
// preview ratio (or full over preview width) with the camera's and the engine's binning.
std::pair<std::int32_t, std::int32_t> CaptureScalePair(const LiveGeometry& g, bool still);
// The pair of a network camera's still `pictureWidth` wide: the preview's ratio (or the full
// width over the preview width) with both binnings, over the picture's width.
std::pair<std::int32_t, std::int32_t> NetworkStillScalePair(const LiveGeometry& g, std::int32_t pictureWidth);

}  // namespace lumavist::frames
