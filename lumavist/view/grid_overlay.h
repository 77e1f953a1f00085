// Where the grid lies over a picture: the automatic grid of grid mode 1, the guide lines
// of modes 2 and 3, the guide positions the rulers mark, and placing a guide dragged from a
// ruler. Offsets are display pixels from the image rectangle's left or top edge.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "viewstate/grid.h"
#include "view/view_geometry.h"

namespace lumavist::view {

struct GridOffsets {
  std::vector<std::int32_t> columns;  // from the left edge
  std::vector<std::int32_t> rows;     // from the top edge
  friend bool operator==(const GridOffsets&, const GridOffsets&) = default;
};

// The automatic grid over a picture shown at `display` size. Calibrated (resolution in
// pixels per metre above 0 and a unit ratio above 0): every m x 10^e units of the scale bar;
// otherwise every 10 ruler steps. Never a line on the left or top edge.
GridOffsets AutoGridOffsets(PixelSize display, ZoomFraction z, double resolution, double unitRatio,
                            std::int32_t dpi);

// Smallest and largest spacing of a repeating guide record, in image pixels.
inline constexpr double kMinGuideSpacing = 2, kMaxGuideSpacing = 32767;

// The guide lines of modes 2 and 3 over a picture of `image` size: single lines at their
// position (0 or less, or beyond the picture, draws nothing); a repeating record every
// spacing pixels, where a calibrated spacing is metres x `resolution` (nothing without a
// resolution, nor outside 2..32767 pixels); multiples are rounded to whole image pixels and
// the one at 0 is skipped.
GridOffsets GuideLineOffsets(const std::vector<GuideLine>& lines, PixelSize image, ZoomFraction z,
                             double resolution);

// Single guides of one direction (vertical: columns) that lie inside the picture, as
// indices into `lines`, in list order: what the rulers mark and hit-test.
std::vector<std::size_t> MarkedGuides(const std::vector<GuideLine>& lines, bool vertical, PixelSize image);

// Places a guide dragged to `position` (document coordinate on the moving axis). Inside
// the image rectangle (strictly) a new guide (index none) is appended, or guide `index`
// moves there; outside, a new guide is not made and an existing one is removed. True when
// the list changed.
bool PlaceGuide(std::vector<GuideLine>& lines, std::optional<std::size_t> index, std::int32_t position,
                bool vertical, const IntRect& imageRect, ZoomFraction z);

// The one repeating record the divide command makes: a pixel spacing, or a length in metres.
GuideLine DividedGridRecord(std::optional<std::int32_t> pixelSpacing, double metres);

// The rubber band spanned by two document points, clipped to the image rectangle; none
// when that is empty.
std::optional<IntRect> NormalizeDragRect(IntPoint start, IntPoint last, const IntRect& imageRect);

}  // namespace lumavist::view
