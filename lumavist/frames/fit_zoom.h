// The zoom a newly opened image starts with: the largest step of a fixed ladder at which
// the image fits the document area.
#pragma once

#include <cstdint>

namespace lumavist::frames {

// A zoom fraction, kept unreduced (5/10 and 1/2 are different ladder steps).
struct ZoomFraction {
  std::int32_t denominator = 1;
  std::int32_t numerator = 1;
  bool operator==(const ZoomFraction&) const = default;
};

// The ladder step for an image extent `a` in an available extent `b` (b > 0).
ZoomFraction ZoomLadderStep(std::int64_t a, std::int64_t b, bool allowTwentieth);

// What the fit depends on: the document area (width, height; not positive when the area
// cannot be found), the screen's maximised-window size to use instead, the horizontal
// DPI and the caption height in pixels.
struct FitArea {
  std::int32_t width = 0, height = 0;
  std::int32_t maximizedWidth = 0, maximizedHeight = 0;
  std::int32_t dpiX = 96;
  std::int32_t captionHeight = 0;
};

// The margin subtracted from the area, at 96 DPI.
inline constexpr std::int32_t kFitMargin = 28;

// The fraction for an image of `width` x `height` pixels: the smaller of the width's and
// the height's fractions (the height's on a tie); {1, 1} when the area is too small.
ZoomFraction FitZoomForImage(std::int32_t width, std::int32_t height, const FitArea& area, bool allowTwentieth);

}  // namespace lumavist::frames
