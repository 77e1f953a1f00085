// The zoom of an image view: a fraction of screen pixels per image pixel, the ladder of
// zoom steps, the fits and the zoom text. Plain arithmetic; the window applies it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lumavist::view {

struct ZoomFraction {
  std::int32_t numerator = 1;
  std::int32_t denominator = 1;
  friend bool operator==(const ZoomFraction&, const ZoomFraction&) = default;
};

// The 30 zoom steps in ascending order (no 9/1 and no 11/1); first and last bound every zoom.
inline constexpr std::array<ZoomFraction, 30> kZoomSteps{{
    {1, 20}, {1, 10}, {1, 8}, {1, 5}, {1, 4}, {3, 10}, {1, 3}, {4, 10}, {1, 2}, {6, 10},
    {2, 3},  {7, 10}, {3, 4}, {4, 5}, {9, 10}, {1, 1}, {3, 2}, {2, 1}, {3, 1}, {4, 1},
    {5, 1},  {6, 1},  {7, 1}, {8, 1}, {10, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
}};
inline constexpr ZoomFraction kMinZoom = kZoomSteps.front();
inline constexpr ZoomFraction kMaxZoom = kZoomSteps.back();

// Packed form: numerator in the low 32 bits, denominator in the high 32 bits.
constexpr std::uint64_t PackZoom(ZoomFraction z) {
  return static_cast<std::uint32_t>(z.numerator) | (std::uint64_t{static_cast<std::uint32_t>(z.denominator)} << 32);
}
constexpr ZoomFraction UnpackZoom(std::uint64_t packed) {
  return {static_cast<std::int32_t>(packed & 0xFFFFFFFFu), static_cast<std::int32_t>(packed >> 32)};
}

// a < b by cross-multiplication (denominators positive).
constexpr bool ZoomLess(ZoomFraction a, ZoomFraction b) {
  return std::int64_t{a.numerator} * b.denominator < std::int64_t{a.denominator} * b.numerator;
}

// Clamped to 1/20 .. 16/1. A fraction with a denominator not above 0 becomes 1/1.
ZoomFraction ClampZoom(ZoomFraction z);

// The first step above (zoom in) or the last step below (zoom out) the zoom; none at the ends.
std::optional<ZoomFraction> NextZoomStep(ZoomFraction current, bool zoomIn);

// The zoom-box text: "%u%%" when numerator x 100 divides evenly, else "%.1f%%".
std::string ZoomPercentText(ZoomFraction z);

// Fit modes of the view.
enum class FitMode : std::int32_t { Width = -1, Height = -2, Window = -3 };

// The percentage that fits a W x H picture into the client area. `clientWidth`/`clientHeight`
// are the area without scroll bars; the scroll-bar thicknesses are used when the other
// direction will need one. 0 when the picture or the area is empty.
std::int32_t FitZoomPercent(FitMode mode, std::int32_t pictureWidth, std::int32_t pictureHeight,
                            std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t vScrollWidth,
                            std::int32_t hScrollHeight);

// The zoom for showing a new image in an area of the main window: per direction the largest
// ladder entry at which it fits (else 1/10; with allowSmall, 1/20 or 1/10 at once for an image
// more than 20 or 10 times the area), the smaller of the two; 1/1 when the area has no room.
ZoomFraction FitZoomForImage(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t imageWidth,
                             std::int32_t imageHeight, bool allowSmall);

// New percent from a pinch: distance change x 200 / screen height, /10 truncated, x10, added
// to the current percent. nullopt when the change rounds to 0 or the result is not above 0.
std::optional<std::int32_t> PinchZoomPercent(ZoomFraction current, std::int32_t distanceChange,
                                             std::int32_t screenHeight);

// Commands of the view's zoom: Zoom In and Zoom Out, and the table of fixed zooms.
inline constexpr std::int32_t kCmdZoomIn = 30981, kCmdZoomOut = 30982, kCmdActualSize = 30780, kCmdBestFit = 30779;
// The percentage of a zoom command, or its fit mode as a negative value; none for other ids.
std::optional<std::int32_t> ZoomCommandPercent(std::int32_t id);
// Every id ZoomCommandPercent knows.
const std::array<std::int32_t, 21>& ZoomCommandIds();

// Display size of an image at a zoom (MulDiv per axis).
struct PixelSize {
  std::int32_t width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
PixelSize ScaledSize(PixelSize image, ZoomFraction z);

}  // namespace lumavist::view
