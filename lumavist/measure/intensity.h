// Grey-level statistics of the image pixels inside a measurement region: the shared grey
// tables, the pixel reader of a packed image and one scanner per region shape. The kinds'
// GetMeanIntensity picks the region; everything here is free of objects and sets.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "measure/draw_target.h"
#include "measure/geometry.h"

namespace lumavist::image {
class PackedDib;
}

namespace lumavist::measure {

// The result of a scan. `count` is -1 in an object's cache while the cache is invalid.
struct IntensityStats {
  std::int32_t count = -1;
  std::uint32_t minimum = 0x7FFFFFFF;
  std::uint32_t maximum = 0;
  double mean = 0;
  double deviation = 0;        // population: sqrt(S / count)
  double sampleDeviation = 0;  // sqrt(S / (count - 1))
};

// trunc(v * 0.299), trunc(v * 0.587), trunc(v * 0.114) for every 16-bit v; built on first use.
struct GreyTables {
  std::array<std::uint16_t, 65536> red, green, blue;
};
const GreyTables& BuildGreyTables();

// Reads grey values of a packed image: colour pixels through the tables (each term
// truncated on its own, so 8-bit white gives 254), palette images through their palette
// entry, and single grey samples of 9 to 16 bits as the sample itself (a grey sample needs
// no mixing). Coordinates count rows from the top; callers keep them inside the image.
class GreyReader {
 public:
  // Not ok() for a null image, a block shorter than its header says or an unknown bit count.
  explicit GreyReader(const image::PackedDib* image);
  bool ok() const { return pixels_ != nullptr; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::uint32_t Grey(std::int32_t x, std::int32_t y) const;

 private:
  const std::uint8_t* pixels_ = nullptr;
  const std::uint8_t* palette_ = nullptr;
  const GreyTables* tables_ = nullptr;
  std::size_t stride_ = 0;
  std::int32_t width_ = 0, height_ = 0;
  std::uint32_t bits_ = 0;
};

// The non-zero winding test of pixel (x, y) against a closed vertex ring.
bool PointInPolygon(std::span<const IPoint> ring, std::int32_t x, std::int32_t y);
// |P - F1| + |P - F2| < 2a (strict).
bool IsInsideFocalEllipse(const DPoint& f1, const DPoint& f2, double twoA, std::int32_t x, std::int32_t y);

// The scanners. Each visits its box top to bottom, left to right, counts the pixels inside
// the region and the image, and fills `out` (count, minimum, maximum, and with at least two
// pixels mean and both deviations). True when at least two pixels were counted; on false
// the count, minimum and maximum may hold partial values. A null or invalid image gives false.
//
// A disc: box columns trunc(cx - r) .. trunc(cx + r + 0.5) exclusive (rows alike), pixels
// with d^2 <= r^2.
bool ScanDisc(const image::PackedDib* image, const DPoint& centre, double radius, IntensityStats& out);
// A ring between two radii, both borders included; the box of the outer radius.
bool ScanRing(const image::PackedDib* image, const DPoint& centre, double inner, double outer, IntensityStats& out);
// A polygon (at least 3 vertices): the half-open box of the vertices, the winding test.
bool ScanPolygon(const image::PackedDib* image, std::span<const IPoint> ring, IntensityStats& out);
// A rectangle turned by `angle` with corners v0, v1, v2 and v0 + v2 - v1: pixels strictly
// between the rotated coordinates of v0 and v2 on both axes.
bool ScanTurnedRect(const image::PackedDib* image, const IPoint& v0, const IPoint& v1, const IPoint& v2, double angle,
                    IntensityStats& out);
// An ellipse by its foci and half major axis a, centred at `centre`.
bool ScanFocalEllipse(const image::PackedDib* image, const DPoint& centre, double a, const DPoint& f1,
                      const DPoint& f2, IntensityStats& out);
// Every pixel of a rectangle (normalised; right and bottom exclusive), or with `ellipse`
// those inside the inscribed ellipse; an empty rectangle gives false.
bool ScanRect(const image::PackedDib* image, const IRect& rect, bool ellipse, IntensityStats& out);

}  // namespace lumavist::measure
