/*
 * Holds the rules for what a label may show. A label mix is a 64-bit word in which bit n stands
 * for item n, and the same number indexes the caption keys. LabelItemsForCategory lists the items
 * of a category, and MaskLabelFlags builds its mask from that list, so a change to a list also
 * changes what survives masking. The remaining functions count label lines and do small linear
 * string searches; none of them keeps state.
 */
#include "measure/label_items.h"

#include <array>

namespace lumavist::measure {

std::string_view LabelItemCaptionKey(std::int32_t item) {
  // The position is the item's bit number, so a new key has to go in at the place its LabelItem
  // value says.
  static constexpr std::array<std::string_view, kLabelItemCount> kKeys = {
      "ids_none",          "ids_coordinates", "ids_sheet5",      "ids_perimeter",   "ids_sheet9",
      "ids_labelaxis",     "ids_radius",      "ids_sheet3",      "ids_angle",       "ids_sheet4",
      "ids_labelwidthheight", "ids_name",     "ids_ecce",        "ids_seglength",   "ids_ttllength",
      "ids_avglength",     "ids_pdegree",     "ids_hollowness",  "ids_fratio",      "ids_meanintensity",
      "ids_segdistance",   "ids_ttldistance", "ids_avgdistance", "ids_ncr"};
  if (item < 0 || item >= kLabelItemCount) return {};
  return kKeys[static_cast<std::size_t>(item)];
}

std::span<const std::int32_t> LabelItemsForCategory(std::int32_t category) {
  // The lists are static, so the returned spans stay valid after the call. Their order is the
  // display order, not the bit order: the name, 11, comes first in each.
  static constexpr std::int32_t kPoint[] = {11, 1};
  static constexpr std::int32_t kAngle[] = {11, 8};
  static constexpr std::int32_t kLength[] = {11, 2};
  static constexpr std::int32_t kRect[] = {11, 9, 3, 10, 19};
  static constexpr std::int32_t kEllipse[] = {11, 9, 3, 5, 12, 19};
  static constexpr std::int32_t kPoly[] = {11, 9, 3, 19};
  static constexpr std::int32_t kDistance[] = {11, 4};
  static constexpr std::int32_t kCircle[] = {11, 9, 3, 7, 6, 19};
  static constexpr std::int32_t kArc[] = {11, 2, 7, 6, 8};
  static constexpr std::int32_t kTwoCircle[] = {11, 4, 19};
  static constexpr std::int32_t kCurve[] = {11, 14, 13, 15};
  static constexpr std::int32_t kNameOnly[] = {11};
  static constexpr std::int32_t kProfile[] = {11, 16};
  static constexpr std::int32_t kHollow[] = {11, 17};
  static constexpr std::int32_t kFlatness[] = {11, 18};
  static constexpr std::int32_t kParallelAny[] = {11, 21, 22, 20};
  static constexpr std::int32_t kVerticalAny[] = {11, 2, 21, 22, 20};
  static constexpr std::int32_t kNcr[] = {11, 23};
  switch (category) {
    case 0: return kPoint;
    case 1: return kAngle;
    case 2: case 9: case 16: return kLength;
    case 3: return kRect;
    case 5: return kEllipse;
    case 6: case 26: return kPoly;
    case 8: case 14: case 27: return kDistance;
    case 10: case 12: return kCircle;
    case 11: return kArc;
    case 13: return kTwoCircle;
    case 17: case 19: return kCurve;
    case 18: return kNameOnly;
    case 20: return kProfile;
    case 21: case 22: return kHollow;
    case 23: return kFlatness;
    case 25: return kParallelAny;
    case 28: return kVerticalAny;
    case 29: case 30: return kNcr;
    default: return {};
  }
}

void MaskLabelFlags(std::uint64_t& labelMix, std::int32_t category) {
  if (labelMix == 0) return;
  std::uint64_t allowed = 0;
  // For category 2 the items 11 and 2 give the mask 0x804, so a mix of 0xA04 loses bit 9 and
  // becomes 0x804. A category without items clears the mix.
  for (const std::int32_t item : LabelItemsForCategory(category)) allowed |= std::uint64_t{1} << item;
  labelMix &= allowed;
}

// Counts up to two and stops. Area and name with no label ids count as one and give false; one
// label id beside them makes two and gives true.
bool LabelHasSeveralItems(std::uint64_t labelMix, const std::vector<std::string>& labelIds) {
  int counted = 0;
  // The bound is the highest item number; an item added after 23 is not counted until it is
  // raised.
  for (std::int32_t item = 1; item <= 23; ++item) {
    if (item == kLabelName || !(labelMix & (std::uint64_t{1} << item))) continue;
    if (item == kLabelWidthHeight) return true;  // two values on two lines
    // The per-segment items add nothing to the count, so a mix holding just these gives false.
    if (item == kLabelSegmentLengths || item == kLabelSegmentDistances) continue;
    if (++counted == 2) return true;
  }
  for (std::size_t i = 0; i < labelIds.size(); ++i) {
    if (++counted == 2) return true;
  }
  return false;
}

bool ContainsString(std::string_view s, const std::vector<std::string>& strings) {
  for (const std::string& e : strings) {
    if (std::string_view(e) == s) return true;
  }
  return false;
}

// The first pair with an equal text wins. A missing text gives 0, which a caller cannot tell from
// a stored flag of 0.
std::uint8_t LookupStringFlag(std::string_view s, const std::vector<std::pair<std::string, std::uint8_t>>& pairs) {
  for (const auto& [text, flag] : pairs) {
    if (std::string_view(text) == s) return flag;
  }
  return 0;
}

}  // namespace lumavist::measure
