// Display copies: what an image view paints instead of the image itself when that is
// deep, grey above 8 bits, or shown at another size. The choice is a plain rule over the
// bit count, sizes, interpolation and memory budget; the copies are resampled with OpenCV.
#pragma once

#include <cstdint>

#include "image/packed_dib.h"
#include "view/view_geometry.h"

namespace lumavist::view {

// Interpolation modes of the display copies (profile Settings/imageInterp, -1..4):
// -1 automatic (area when shrinking, linear when enlarging), 0 no resampled copies,
// 1 nearest, 2 linear, 3 cubic, 4 area. The one map from mode to resampler.
inline constexpr std::int32_t kInterpAuto = -1, kInterpOff = 0;
std::int32_t ClampInterpolation(std::int32_t mode);

enum class DisplayCopyKind {
  None,            // the image is drawn directly
  WholeConverted,  // the whole image converted to 24 or 8 bits, not resampled
  Resampled,       // the source rectangle resampled to the display size
};

struct DisplayCopyPlan {
  DisplayCopyKind kind = DisplayCopyKind::None;
  std::uint16_t copyBitCount = 0;  // 24 or 8 for a copy
  friend bool operator==(const DisplayCopyPlan&, const DisplayCopyPlan&) = default;
};

// The rule: image bit count, source rectangle size, display size w x h, interpolation, budget.
DisplayCopyPlan ChooseDisplayCopy(std::uint16_t bitCount, PixelSize source, PixelSize display,
                                  std::int32_t interpolation, std::uint64_t budget);

// A built copy and the source rectangle (image pixels, bottom-up rows) it stands for.
struct DisplayCopy {
  image::PackedDib image;
  IntRect source;
  bool resampled = false;
  explicit operator bool() const { return static_cast<bool>(image); }
};

// Resamples rectangle `source` (bottom-up rows) of an 8-, 24- or 32-bit image to w x h.
// Null on failure.
image::PackedDib ResizeDibRect(const image::PackedDib& image, const IntRect& source, PixelSize size,
                               std::int32_t interpolation);

// Keeps the copy for `source` when it is already built, else builds it by the plan; an
// empty copy when the plan says none or building fails (the image is then drawn directly
// when it can be).
void PrepareDisplayCopy(DisplayCopy& copy, const image::PackedDib& image, const IntRect& source, PixelSize display,
                        std::int32_t interpolation, std::uint64_t budget);

}  // namespace lumavist::view
