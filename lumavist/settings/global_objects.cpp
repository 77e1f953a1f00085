/*
 * Builds the shared tables: axis glyphs, DPI-scaled thumbnail sizes, tool-tip texts and message
 * numbers. Only the message numbers are guarded by a lock; the other tables leave locking to their
 * users.
 */
#include "settings/global_objects.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "settings/mul_div.h"

namespace lumavist::settings {

AxisGlyphTable::AxisGlyphTable() {
  glyphs_ = {
      {U'0', {1, 15, 33, 1, 32, 1152}},  {U'1', {2, 5, 32, 6, 32, 1152}},   {U'2', {3, 14, 32, 1, 32, 1152}},
      {U'3', {4, 13, 33, 2, 32, 1152}},  {U'4', {5, 15, 32, 1, 32, 1152}},  {U'5', {6, 13, 33, 2, 32, 1152}},
      {U'6', {7, 14, 33, 2, 32, 1152}},  {U'7', {8, 14, 33, 2, 32, 1152}},  {U'8', {9, 15, 33, 1, 32, 1152}},
      {U'9', {10, 14, 32, 2, 32, 1152}}, {U'X', {11, 17, 32, 0, 32, 1088}}, {U'Y', {12, 15, 32, 0, 32, 960}},
      {U'Z', {13, 14, 32, 0, 32, 896}},
  };
}

// Scales from the 96-DPI constants, not the current members, so repeated calls do not compound. At
// 144 DPI the large thumb is 144, its margin 12 and the caption 36, giving a large cell of 168 by
// 204.
void ThumbnailMetrics::ScaleForDpi(std::int32_t dpi) {
  largeThumb = MulDiv(kLargeThumb, dpi, 96);
  largeMargin = MulDiv(kLargeMargin, dpi, 96);
  captionHeight = MulDiv(kCaptionHeight, dpi, 96);
  smallThumb = MulDiv(kSmallThumb, dpi, 96);
  smallMargin = MulDiv(kSmallMargin, dpi, 96);
  smallGap = MulDiv(kSmallGap, dpi, 96);
  smallCellBase = MulDiv(kSmallCellBase, dpi, 96);
  Derive();
}

void ThumbnailMetrics::Derive() {
  largeCellWidth = largeThumb + 2 * largeMargin;
  largeCellHeight = largeThumb + 2 * largeMargin + captionHeight;
  smallCellHeight = smallThumb + 2 * smallMargin;
  smallCellWidth = smallCellBase + 2 * smallMargin + smallGap;
}

bool ToolTipKeyMap::Add(std::uint32_t commandId, const wxString& text) {
  return map_.emplace(commandId, text).second;
}

const wxString* ToolTipKeyMap::Find(std::uint32_t commandId) const {
  const auto it = map_.find(commandId);
  // Entries are never removed and map nodes do not move, so the pointer stays good as long as the
  // map lives.
  return it == map_.end() ? nullptr : &it->second;
}

std::uint32_t RegisterMessageName(std::string_view name) {
  static std::mutex lock;
  static std::unordered_map<std::string, std::uint32_t> numbers;
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::lock_guard guard(lock);
  // The size is read before the insertion: the first name gets 0xC000, the second 0xC001. A known
  // name keeps its number and the proposed one is dropped.
  const auto [it, added] = numbers.emplace(folded, 0xC000u + static_cast<std::uint32_t>(numbers.size()));
  return it->second;
}

}  // namespace lumavist::settings
