/*
 * Holds a view's grid mode and guide lines and the named presets made from such lines. GridState
 * moves mode and lines between memory and the profile, where the lines are a raw block of
 * GuideLine records. The divided flag of the first record tells which guide mode a list belongs
 * to, and Load, SetMode and ModeForPreset all rely on it.
 */
#include "viewstate/grid.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include <wx/string.h>

#include "settings/profile.h"
#include "viewstate/grid_preset_file.h"

namespace lumavist::view {

namespace {
constexpr const char* kSection = "Ruler";
}  // namespace

std::vector<GuideLine> ParseGuideLines(const std::vector<std::uint8_t>& bytes) {
  std::vector<GuideLine> lines;
  // A block of 40 bytes leaves a remainder of 8 and gives no lines; 48 bytes give three.
  if (bytes.size() % sizeof(GuideLine) != 0) return lines;
  lines.resize(bytes.size() / sizeof(GuideLine));
  if (!bytes.empty()) std::memcpy(lines.data(), bytes.data(), bytes.size());
  return lines;
}

std::vector<std::uint8_t> GuideLineBytes(const std::vector<GuideLine>& lines) {
  std::vector<std::uint8_t> bytes(lines.size() * sizeof(GuideLine));
  if (!bytes.empty()) std::memcpy(bytes.data(), lines.data(), bytes.size());
  return bytes;
}

void GridState::Load(const settings::Profile& profile) {
  const std::int32_t mode = profile.GetInt(kSection, "Grid", 0);
  // Clamping keeps the cast inside the enum: a stored 7 becomes Divided, a stored -1 becomes None.
  mode_ = static_cast<GridMode>(std::clamp(mode, 0, 3));
  lines_.clear();
  if (mode_ != GridMode::Manual && mode_ != GridMode::Divided) return;
  if (auto bytes = profile.GetBinary(kSection, "GridLineV2")) lines_ = ParseGuideLines(*bytes);
  // A list made for the other guide mode is dropped.
  if (!lines_.empty() && HasDividedList() != (mode_ == GridMode::Divided)) lines_.clear();
}

void GridState::SetMode(GridMode mode, const settings::Profile* profile) {
  mode_ = mode;
  // Only a switch to Manual can drop lines; None and Auto keep them in memory. A null profile
  // changes the mode for this view without storing it.
  if (mode == GridMode::Manual && HasDividedList()) lines_.clear();
  if (profile) profile->WriteInt(kSection, "Grid", static_cast<std::uint32_t>(mode));
}

void GridState::SaveLines(const settings::Profile& profile) const {
  // An emptied list clears the stored one, so a removed guide does not come back in the next view.
  if (lines_.empty())
    profile.DeleteValue(kSection, "GridLineV2");
  else
    profile.WriteBinary(kSection, "GridLineV2", GuideLineBytes(lines_));
}

void GridState::RemoveAll(const settings::Profile* profile) {
  lines_.clear();
  if (profile) profile->DeleteValue(kSection, "GridLineV2");
}

std::wstring TrimPresetName(std::wstring name) {
  auto notSpace = [](wchar_t c) { return !std::iswspace(static_cast<wint_t>(c)); };
  name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
  // base() points just past the last character that is not a space, so only the tail goes. A blank
  // name is already empty by now, and Add then answers EmptyName.
  name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
  if (name.size() >= 256) name.resize(255);
  return name;
}

GridPresets::AddResult GridPresets::Add(std::wstring name, const std::vector<GuideLine>& lines) {
  name = TrimPresetName(std::move(name));
  if (name.empty()) return AddResult::EmptyName;
  if (presets_.size() >= kMaxPresets) return AddResult::Full;
  // Names are compared after trimming and cutting, so two long names that share their first 255
  // characters count as duplicates.
  for (const GridPreset& p : presets_)
    if (p.name == name) return AddResult::DuplicateName;
  presets_.push_back({std::move(name), lines});
  return AddResult::Added;
}

bool GridPresets::CanAdd(GridMode mode, const std::vector<GuideLine>& lines) const {
  return (mode == GridMode::Manual || mode == GridMode::Divided) && !lines.empty() && presets_.size() < kMaxPresets;
}

void GridPresets::Load() {
  presets_.clear();
  if (!file_.empty()) LoadGridPresets(file_, presets_);
}

bool GridPresets::Save() const { return !file_.empty() && WriteGridPresets(file_, presets_) == kGridFileOk; }

GridMode ModeForPreset(const GridPreset& preset) {
  // The first record decides for the whole preset; an empty one counts as Manual.
  return !preset.lines.empty() && (preset.lines.front().flags & GuideLine::kDivided) ? GridMode::Divided
                                                                                      : GridMode::Manual;
}

}  // namespace lumavist::view
