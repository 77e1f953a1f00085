/*
 * Picks an opening zoom by running width and height separately through one ladder of fractions and
 * keeping the smaller result, with integer products so that the comparisons are exact.
 */
#include "frames/fit_zoom.h"

namespace lumavist::frames {

ZoomFraction ZoomLadderStep(std::int64_t a, std::int64_t b, bool allowTwentieth) {
  if (allowTwentieth) {
    if (a > 20 * b) return {20, 1};
    if (a > 10 * b) return {10, 1};
  }
  // {k, m, fraction}: the step holds when k * a <= m * b.
  struct Step {
    std::int64_t k, m;
    ZoomFraction zoom;
  };
  // Steps run from the largest zoom down and the first match wins, so their order matters. An
  // extent of 1000 in 700 fails 3/4 (3000 > 2800) and takes {10, 7}, a zoom of 7/10.
  static constexpr Step kLadder[] = {
      {1, 1, {1, 1}},       {9, 10, {10, 9}},      {4, 5, {5, 4}},      {3, 4, {4, 3}},
      {7, 10, {10, 7}},     {2, 3, {3, 2}},        {6, 10, {10, 6}},    {55, 100, {100, 55}},
      {1, 2, {2, 1}},       {45, 100, {100, 45}},  {4, 10, {10, 4}},    {1, 3, {3, 1}},
      {3, 10, {10, 3}},     {1, 4, {4, 1}},        {1, 5, {5, 1}},      {15, 100, {100, 15}},
  };
  for (const Step& step : kLadder)
    if (step.k * a <= step.m * b) return step.zoom;
  return {10, 1};
}

ZoomFraction FitZoomForImage(std::int32_t width, std::int32_t height, const FitArea& area, bool allowTwentieth) {
  std::int64_t w = area.width, h = area.height;
  // One unusable dimension replaces both, so width and height come from the same source.
  if (w <= 0 || h <= 0) {
    w = area.maximizedWidth;
    h = area.maximizedHeight;
  }
  const std::int64_t margin = static_cast<std::int64_t>(kFitMargin) * area.dpiX / 96;
  w -= margin;
  h -= margin + area.captionHeight;
  if (w <= 0 || h <= 0) return {1, 1};
  const ZoomFraction byWidth = ZoomLadderStep(width, w, allowTwentieth);
  const ZoomFraction byHeight = ZoomLadderStep(height, h, allowTwentieth);
  // byWidth < byHeight, compared exactly.
  const std::int64_t lhs = static_cast<std::int64_t>(byWidth.numerator) * byHeight.denominator;
  const std::int64_t rhs = static_cast<std::int64_t>(byHeight.numerator) * byWidth.denominator;
  // For 7/10 by width and 1/2 by height the products are 14 and 10, so the height's 1/2 is
  // returned.
  return lhs < rhs ? byWidth : byHeight;
}

}  // namespace lumavist::frames
