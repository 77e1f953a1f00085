// Label items: which values an object's label may show for each geometry category, and the
// small string lookups the label code shares.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumavist::measure {

// Bit numbers of the 64-bit label mix (bit n = item n).
enum LabelItem : std::int32_t {
  kLabelNone = 0,
  kLabelCoordinates = 1,
  kLabelLength = 2,
  kLabelPerimeter = 3,
  kLabelDistance = 4,
  kLabelAxes = 5,
  kLabelRadius = 6,
  kLabelDiameter = 7,
  kLabelAngle = 8,
  kLabelArea = 9,
  kLabelWidthHeight = 10,
  kLabelName = 11,
  kLabelEccentricity = 12,
  kLabelSegmentLengths = 13,
  kLabelTotalLength = 14,
  kLabelAverageLength = 15,
  kLabelProfileDegree = 16,
  kLabelHollowness = 17,
  kLabelFlatnessRatio = 18,
  kLabelMeanIntensity = 19,
  kLabelSegmentDistances = 20,
  kLabelTotalDistance = 21,
  kLabelAverageDistance = 22,
  kLabelNucleusRatio = 23,
};
inline constexpr std::int32_t kLabelItemCount = 24;

// Translation key of the caption of each label item, by bit number.
std::string_view LabelItemCaptionKey(std::int32_t item);

// The items allowed for a geometry category, in display order (empty for none).
std::span<const std::int32_t> LabelItemsForCategory(std::int32_t category);

// Keeps only the allowed items; a mix of 0 stays 0.
void MaskLabelFlags(std::uint64_t& labelMix, std::int32_t category);

// Whether a label shows more than one line.
bool LabelHasSeveralItems(std::uint64_t labelMix, const std::vector<std::string>& labelIds);

bool ContainsString(std::string_view s, const std::vector<std::string>& strings);
std::uint8_t LookupStringFlag(std::string_view s, const std::vector<std::pair<std::string, std::uint8_t>>& pairs);

}  // namespace lumavist::measure
