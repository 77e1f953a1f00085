/*
 * Computes where grid and guide lines fall on a picture, and edits the guide list those lines come
 * from. AutoGridOffsets derives its lines from calibration, zoom and screen resolution alone,
 * while GuideLineOffsets reads the stored records. Guide records hold image pixels or metres, so
 * drawing multiplies by the zoom fraction and PlaceGuide divides by it. The functions keep no
 * state of their own; the caller owns the list.
 */
#include "view/grid_overlay.h"

#include <algorithm>
#include <cmath>

#include "settings/calibration.h"
#include "settings/mul_div.h"

namespace lumavist::view {

using settings::MulDiv;

namespace {

constexpr double kTiny = 0x1p-52;
// A grid finer than a pixel apart would be a solid fill, and endless to list.
constexpr std::size_t kMaxLines = 100000;

bool IsRepeating(const GuideLine& line) { return (line.flags & GuideLine::kDivided) != 0; }
bool IsVertical(const GuideLine& line) { return (line.flags & GuideLine::kVertical) != 0; }

}  // namespace

GridOffsets AutoGridOffsets(PixelSize display, ZoomFraction z, double resolution, double unitRatio,
                            std::int32_t dpi) {
  GridOffsets out;
  if (display.width <= 0 || display.height <= 0 || z.numerator <= 0 || z.denominator <= 0) return out;
  if (resolution > 0 && unitRatio > 0) {
    std::int32_t exponent = 0;
    const std::int32_t mantissa =
        settings::NiceScaleBarLength(exponent, unitRatio, resolution, z.numerator, z.denominator, 1.0, dpi);
    // The length divided by unitRatio is in metres, resolution turns it into image pixels, and the
    // zoom into display pixels. A length of 50 with both ratios at 1000000 gives 50 pixels at 1:1
    // and 25 at 1:2.
    const double spacing = mantissa * std::pow(10.0, exponent) * resolution / unitRatio * z.numerator / z.denominator;
    // Written as a negated comparison so that NaN is refused along with spacings below one pixel.
    if (!(spacing >= 1) || !std::isfinite(spacing)) return out;
    for (std::size_t k = 1; k < kMaxLines; ++k) {
      // Each line is rounded from its own multiple, so rounding errors do not add up: a spacing of
      // 2.5 gives 3, 5, 8.
      const auto at = static_cast<std::int64_t>(static_cast<double>(k) * spacing + 0.5);
      if (at >= display.width) break;
      out.columns.push_back(static_cast<std::int32_t>(at));
    }
    for (std::size_t k = 1; k < kMaxLines; ++k) {
      const auto at = static_cast<std::int64_t>(static_cast<double>(k) * spacing + 0.5);
      if (at >= display.height) break;
      out.rows.push_back(static_cast<std::int32_t>(at));
    }
    return out;
  }
  const std::int64_t step = 10 * settings::TickStepForZoom(z.numerator, z.denominator, dpi);
  auto series = [&](std::int32_t limit, std::vector<std::int32_t>& into) {
    // The bound is tested in 64 bits, so the cast to 32 bits below cannot overflow.
    for (std::int64_t k = 1; k * step <= 0x7FFFFFFF; ++k) {
      const std::int32_t at = MulDiv(static_cast<std::int32_t>(k * step), z.numerator, z.denominator);
      if (at < 0 || at >= limit) break;
      into.push_back(at);
    }
  };
  series(display.height, out.rows);
  series(display.width, out.columns);
  return out;
}

GridOffsets GuideLineOffsets(const std::vector<GuideLine>& lines, PixelSize image, ZoomFraction z,
                             double resolution) {
  GridOffsets out;
  if (image.width <= 0 || image.height <= 0 || z.numerator <= 0 || z.denominator <= 0) return out;
  for (const GuideLine& line : lines) {
    if (!IsRepeating(line)) {
      const std::int32_t limit = IsVertical(line) ? image.width : image.height;
      if (line.count <= 0 || line.count >= limit) continue;
      (IsVertical(line) ? out.columns : out.rows).push_back(MulDiv(line.count, z.numerator, z.denominator));
      continue;
    }
    // A repeating record uses count as its pixel spacing unless kBySpacing is set; then value, a
    // length in metres, takes its place.
    double spacing = line.count;
    if (line.flags & GuideLine::kBySpacing) {
      if (!(resolution > kTiny)) continue;
      spacing = resolution * line.value;
    }
    // The lower bound also keeps the loop below finite, since a spacing of 0 would never reach the
    // limit. NaN fails the test too.
    if (!(spacing >= kMinGuideSpacing && spacing <= kMaxGuideSpacing)) continue;
    auto series = [&](std::int32_t limit, std::vector<std::int32_t>& into) {
      for (std::int64_t k = 1; static_cast<double>(k) * spacing < limit; ++k) {
        // Rounding to an image pixel comes before the zoom, so a line stays on the same image
        // pixel at each zoom. With spacing 2.5 and limit 8, the third multiple 7.5 passes the loop
        // test but rounds to 8 and is dropped.
        const auto at = static_cast<std::int32_t>(std::lround(static_cast<double>(k) * spacing));
        if (at <= 0 || at >= limit) continue;
        into.push_back(MulDiv(at, z.numerator, z.denominator));
      }
    };
    // One repeating record yields both columns and rows; its kVertical flag is not looked at.
    series(image.width, out.columns);
    series(image.height, out.rows);
  }
  return out;
}

// The results index the full list, not the filtered one, so they can be handed to PlaceGuide.
// Removing a guide shifts the later indices, so they must be fetched again after that.
std::vector<std::size_t> MarkedGuides(const std::vector<GuideLine>& lines, bool vertical, PixelSize image) {
  std::vector<std::size_t> out;
  const std::int32_t limit = vertical ? image.width : image.height;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const GuideLine& line = lines[i];
    if (IsRepeating(line) || IsVertical(line) != vertical) continue;
    if (line.count < limit) out.push_back(i);
  }
  return out;
}

bool PlaceGuide(std::vector<GuideLine>& lines, std::optional<std::size_t> index, std::int32_t position,
                bool vertical, const IntRect& imageRect, ZoomFraction z) {
  if (index && *index >= lines.size()) return false;
  const std::int32_t start = vertical ? imageRect.left : imageRect.top;
  const std::int32_t end = vertical ? imageRect.right : imageRect.bottom;
  const bool inside = position > start && position < end && z.numerator > 0;
  if (!inside) {
    if (!index) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));  // dragged off the picture
    return true;
  }
  // Undoes the zoom: with the picture starting at 10 and shown at 1:2, position 110 becomes image
  // pixel 200.
  const std::int32_t at = MulDiv(position - start, z.denominator, z.numerator);
  if (index) {
    lines[*index].count = at;
    return true;
  }
  lines.push_back({vertical ? GuideLine::kVertical : 0, at, 0.0});
  return true;
}

// A pixel spacing takes precedence, and metres is then ignored.
GuideLine DividedGridRecord(std::optional<std::int32_t> pixelSpacing, double metres) {
  if (pixelSpacing) return {GuideLine::kDivided, *pixelSpacing, 0.0};
  return {GuideLine::kDivided | GuideLine::kBySpacing, 0, metres};
}

std::optional<IntRect> NormalizeDragRect(IntPoint start, IntPoint last, const IntRect& imageRect) {
  IntRect r{std::min(start.x, last.x), std::min(start.y, last.y), std::max(start.x, last.x),
            std::max(start.y, last.y)};
  // Clipping a band that lies wholly outside the picture pushes its edges past each other, which
  // is why emptiness is tested only afterwards.
  r.left = std::max(r.left, imageRect.left);
  r.top = std::max(r.top, imageRect.top);
  r.right = std::min(r.right, imageRect.right);
  r.bottom = std::min(r.bottom, imageRect.bottom);
  if (r.IsEmpty()) return std::nullopt;
  return r;
}

}  // namespace lumavist::view
