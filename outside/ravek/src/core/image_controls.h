// The engine's image controls (flips, negative, grey) and corrections (dark field, flat
// field) applied to each picture before it is shown, and grey statistics of a region.
// Pure functions on planes; the session owns the state and the threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/frame.h"
#include "platform/wintypes.h"
#include "ravek/ravek.h"

namespace ravek {

struct ImageControls {
  bool flipHorizontal = false;
  bool flipVertical = false;
  bool negative = false;
  bool grey = false;  // colour pictures keep three equal channels of their luminance
  bool Any() const { return flipHorizontal || flipVertical || negative || grey; }
};

// BT.601 luminance of one BGR pixel, rounded (0..255 for 8-bit samples).
inline std::uint32_t Luma(std::uint32_t b, std::uint32_t g, std::uint32_t r) {
  return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

// Applies the controls in the order grey, negative, flips.
void ApplyImageControls(Plane& picture, const ImageControls& controls);

// The average of `frames` pictures of one size and layout, one float per sample.
class FieldAverager {
 public:
  void Begin(std::int32_t frames);
  bool Collecting() const { return total_ > 0 && done_ < total_; }
  // Adds a picture; false when it does not fit the others (a new size restarts the count).
  bool Add(const Plane& picture);
  std::int32_t done() const { return done_; }
  std::int32_t total() const { return total_; }
  // Average samples (valid once done() == total()).
  std::vector<float> Average() const;
  PixelKind kind() const { return kind_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

 private:
  std::int32_t total_ = 0, done_ = 0;
  PixelKind kind_ = PixelKind::Bgr24;
  std::int32_t width_ = 0, height_ = 0;
  std::vector<std::uint32_t> sums_;
};

// A correction field: samples of one picture layout (Bgr24 or Grey8), one float each.
struct Field {
  PixelKind kind = PixelKind::Bgr24;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<float> samples;
  bool Fits(const Plane& p) const { return !samples.empty() && p.kind == kind && p.width == width && p.height == height; }
};

// Dark field: each sample less the dark sample (rounded), not below 0.
void SubtractDark(Plane& picture, const Field& dark);
// Flat field: each sample times the channel's mean of the flat over its own flat sample,
// rounded and limited to 255; a zero flat sample leaves the pixel as it is.
void DivideFlat(Plane& picture, const Field& flat);

// Files. A dark field is an uncompressed bottom-up BMP (8-bit grey with a palette, or
// 24-bit); a flat field is an .ffc file: "RVFF", version 1, width, height, channels
// (32-bit little-endian each), then width × height × channels 32-bit floats, rows top-down.
HRESULT WriteDarkBmp(const std::string& path, const Field& dark);
HRESULT ReadDarkBmp(const std::string& path, Field* dark);
HRESULT WriteFlatFfc(const std::string& path, const Field& flat);
HRESULT ReadFlatFfc(const std::string& path, Field* flat);

// Sum, mean and (population) standard deviation of the luminance in a rectangle.
struct GreyStats {
  std::uint64_t sum = 0;
  double mean = 0;
  double deviation = 0;
};
// A top-down plane; the rectangle (left, top, right, bottom exclusive) is clipped to it.
// E_INVALIDARG for an empty rectangle.
HRESULT GreyStatsOfPlane(const Plane& picture, const RavekRoiRect& rect, GreyStats* out);
// A bottom-up DIB of 8 (with a 256-entry BGRX palette, or grey without one), 16 (grey),
// 24, 32 or 48 bits; the rectangle is in top-down picture coordinates.
HRESULT GreyStatsOfDib(const std::uint8_t* pixels, std::int32_t bitCount, std::int32_t width, std::int32_t height,
                       const RavekRoiRect& rect, const std::uint8_t* palette, GreyStats* out);

}  // namespace ravek
