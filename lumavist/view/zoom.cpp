/*
 * Works out which zoom to use next, from a neighbouring step, a fit, a pinch or a command, and how
 * to show it. The functions take the current values as arguments and leave applying the result to
 * the caller. Fractions are compared by cross-multiplication, so steps such as 1/3 stay exact.
 * Percentages are whole numbers, and the negative ones in the command table are fit modes, which
 * the window passes back to FitZoomPercent. A fit percentage is not held to the zoom limits here;
 * ClampZoom does that when the window sets it.
 */
#include "view/zoom.h"

#include <algorithm>
#include <cstdio>

#include "settings/mul_div.h"

namespace lumavist::view {

using settings::MulDiv;

ZoomFraction ClampZoom(ZoomFraction z) {
  // Signs are settled first because ZoomLess needs positive denominators: 1/0 becomes 1/1, while
  // 0/5 becomes 1/20.
  if (z.denominator <= 0 || z.numerator <= 0) return z.denominator <= 0 ? ZoomFraction{1, 1} : kMinZoom;
  if (ZoomLess(z, kMinZoom)) return kMinZoom;
  if (ZoomLess(kMaxZoom, z)) return kMaxZoom;
  return z;
}

// The current zoom need not be a step itself: from 37/100, zooming in gives 4/10 and zooming out
// gives 1/3. The strict comparison skips a step equal to the current zoom, and the search relies
// on the ascending order of kZoomSteps.
std::optional<ZoomFraction> NextZoomStep(ZoomFraction current, bool zoomIn) {
  if (zoomIn) {
    for (const ZoomFraction& step : kZoomSteps)
      if (ZoomLess(current, step)) return step;
    return std::nullopt;
  }
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
    if (ZoomLess(*it, current)) return *it;
  return std::nullopt;
}

std::string ZoomPercentText(ZoomFraction z) {
  char text[32];
  if (z.denominator == 0) return {};
  const std::int64_t hundred = std::int64_t{z.numerator} * 100;
  // 1/4 gives 100 / 4 with no remainder, so "25%"; 1/3 leaves a remainder and gives "33.3%".
  if (hundred % z.denominator == 0)
    std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(hundred / z.denominator));
  else
    std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(hundred) / z.denominator);
  return text;
}

std::int32_t FitZoomPercent(FitMode mode, std::int32_t w, std::int32_t h, std::int32_t cw, std::int32_t ch,
                            std::int32_t vScrollWidth, std::int32_t hScrollHeight) {
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return 0;
  const float fx = static_cast<float>(cw) / static_cast<float>(w);
  const float fy = static_cast<float>(ch) / static_cast<float>(h);
  std::int32_t p = 0;
  switch (mode) {
    case FitMode::Width:
      p = static_cast<std::int32_t>(fx * 100);
      // A 1000 x 2000 picture in an 800 x 600 area gives 80 percent, but 1600 rows exceed 600 and
      // need a vertical bar. With a 16 pixel bar the result is 784 / 1000, cut to 78.
      if (ch < MulDiv(h, p, 100)) p = static_cast<std::int32_t>(static_cast<float>(cw - vScrollWidth) / w * 100);
      break;
    case FitMode::Height:
      p = static_cast<std::int32_t>(fy * 100);
      if (cw < MulDiv(w, p, 100)) p = static_cast<std::int32_t>(static_cast<float>(ch - hScrollHeight) / h * 100);
      break;
    case FitMode::Window:
      // The smaller ratio fits both directions, and truncation rounds towards a smaller picture.
      p = static_cast<std::int32_t>(std::min(fx, fy) * 100);
      break;
  }
  // A scroll bar thicker than the area makes the percentage negative; 0 tells FitZoom to leave the
  // zoom alone.
  return std::max(p, 0);
}

namespace {

// The fit ladder of a new window, largest first; 1/10 below it.
constexpr ZoomFraction kFitLadder[] = {{1, 1},    {9, 10},  {4, 5},   {3, 4},  {7, 10},   {2, 3},
                                       {3, 5},    {55, 100}, {1, 2},  {45, 100}, {2, 5},  {1, 3},
                                       {3, 10},   {1, 4},    {1, 5},  {15, 100}};

ZoomFraction FitOneDirection(std::int32_t area, std::int32_t image, bool allowSmall) {
  if (allowSmall) {
    if (std::int64_t{image} > std::int64_t{area} * 20) return {1, 20};
    if (std::int64_t{image} > std::int64_t{area} * 10) return {1, 10};
  }
  // The first match is the largest, as the ladder descends: an image of 1000 in an area of 700
  // fails at 3/4 and fits at 7/10. The ladder starts at 1/1, so small images are not enlarged.
  for (const ZoomFraction& z : kFitLadder)
    if (std::int64_t{image} * z.numerator <= std::int64_t{area} * z.denominator) return z;
  return {1, 10};
}

}  // namespace

ZoomFraction FitZoomForImage(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t imageWidth,
                             std::int32_t imageHeight, bool allowSmall) {
  if (areaWidth <= 0 || areaHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return {1, 1};
  const ZoomFraction x = FitOneDirection(areaWidth, imageWidth, allowSmall);
  const ZoomFraction y = FitOneDirection(areaHeight, imageHeight, allowSmall);
  // The smaller zoom is needed for the tighter direction; the larger one would overflow it.
  return ZoomLess(x, y) ? x : y;
}

std::optional<std::int32_t> PinchZoomPercent(ZoomFraction current, std::int32_t distanceChange,
                                             std::int32_t screenHeight) {
  if (screenHeight <= 0) return std::nullopt;
  const double raw = static_cast<double>(distanceChange) * 200 / screenHeight;
  // Truncation works in steps of ten towards zero: a distance of 130 on a screen height of 1000
  // gives 26, so 20, and zoom 1/2 becomes 70 percent.
  const std::int32_t change = static_cast<std::int32_t>(raw / 10.0) * 10;
  if (change == 0) return std::nullopt;
  const double zoom = current.denominator == 0 ? 1.0 : static_cast<double>(current.numerator) / current.denominator;
  const std::int32_t percent = static_cast<std::int32_t>(zoom * 100) + change;
  if (percent <= 0) return std::nullopt;
  return percent;
}

namespace {

struct ZoomCommand {
  std::int32_t id, percent;
};
// Ids are unique, though several share a percentage. Negative entries are FitMode values.
constexpr ZoomCommand kZoomCommands[] = {
    {31384, 10},  {31385, 20},  {31414, 20},  {31176, 25},  {31413, 25},  {31411, 33},  {31177, 50},
    {31412, 50},  {31178, 75},  {31179, 100}, {230, 100},   {30780, 100}, {31180, 150}, {31181, 200},
    {31182, 300}, {31183, 400}, {31185, -1},  {31186, -2},  {31187, -3},  {30779, -3},  {31425, -3},
};

}  // namespace

std::optional<std::int32_t> ZoomCommandPercent(std::int32_t id) {
  for (const ZoomCommand& c : kZoomCommands)
    if (c.id == id) return c.percent;
  return std::nullopt;
}

const std::array<std::int32_t, 21>& ZoomCommandIds() {
  static const std::array<std::int32_t, 21> ids = [] {
    std::array<std::int32_t, 21> out{};
    // The array size is written out separately from the table, so both must change together: a
    // shorter table would be read past its end, and a longer one would lose its last ids.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kZoomCommands[i].id;
    return out;
  }();
  return ids;
}

PixelSize ScaledSize(PixelSize image, ZoomFraction z) {
  return {MulDiv(image.width, z.numerator, z.denominator), MulDiv(image.height, z.numerator, z.denominator)};
}

}  // namespace lumavist::view
