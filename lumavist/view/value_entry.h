// What the view's value dialogs accept: the spacing of a divided grid, a resolution typed
// as pixels per length unit, and an image DPI. Each answers the value or the key of the
// text that says why not ("ids_inputv", "ids_outofrange", "ids_integerinvalid").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumavist::view {

struct DivideSpacing {
  std::string error;                  // empty when accepted
  std::optional<std::int32_t> pixels; // a pixel spacing, 2..32767
  double metres = 0;                  // else a length in metres
};
// `unitRatio` 0 reads a whole number of pixels; otherwise a length in that unit (units per
// metre) turned into metres, which must lie strictly inside the single-precision range.
DivideSpacing ParseDivideSpacing(std::string_view text, double unitRatio);

struct ResolutionEntry {
  std::string error;
  double resolution = 0;  // pixels per metre; 0 uncalibrated
};
// Pixels per unit times the unit's ratio; a result not above the smallest normal double
// (0 and negatives too) means uncalibrated.
ResolutionEntry ParseResolution(std::string_view text, double unitRatio);

// An unsigned decimal integer that fits the signed 32-bit DPI field; none otherwise.
std::optional<std::int32_t> ParseDpi(std::string_view text);

}  // namespace lumavist::view
