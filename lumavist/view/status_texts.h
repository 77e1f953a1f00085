// The texts of an image view's six status panes (path, zoom, size, selection, resolution,
// bit count). Labels and unit abbreviations come in as arguments, never inside a format.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "view/view_geometry.h"

namespace lumavist::view {

// Pane ids in the order of the texts.
inline constexpr std::array<std::int32_t, 6> kViewStatusPanes{149, 152, 154, 156, 158, 283};

struct StatusLabels {
  std::string zoom, mul, selection, bpp, notAvailable, notCalibrated;
};

struct ResolutionUnit {
  bool isPixel = true;
  double ratio = 0;  // units per metre
  std::string abbreviation;
};

struct ViewStatus {
  bool hasImage = false;
  std::string path;
  ZoomFraction zoom;
  PixelSize size;
  std::optional<FloatRect> roi;
  std::uint16_t bitCount = 0;
  double resolution = 0;           // pixels per metre
  std::string magnificationName;   // the matching magnification entry, or empty
  ResolutionUnit unit;
  std::string pixelAbbreviation;
  std::uint32_t decimals = 2;
};

// Empty texts without an image.
std::array<std::string, 6> ViewStatusTexts(const ViewStatus& status, const StatusLabels& labels);

}  // namespace lumavist::view
