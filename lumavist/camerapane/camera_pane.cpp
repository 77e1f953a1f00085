/*
 * Turns stored settings, engine reports and device records into the choices the camera pane acts
 * on. These are free functions that keep no state between calls. The device list passes through
 * two steps, with command 0 as the mark by which the second recognises the no-device entry.
 * Reading the profile checks each stored value before it reaches the pane state, and writing puts
 * the state back under the same names. Family flags worked out from an engine level are the bits
 * that the live focus choice later tests.
 */
#include "camerapane/camera_pane.h"

#include <algorithm>

#include "camerapane/camera_access.h"
#include "ravek/ravek.h"

namespace lumavist::camerapane {

std::vector<DeviceListItem> DeviceListItems(const settings::CameraList& cameras, const wxString& noDeviceText) {
  std::vector<DeviceListItem> items;
  if (cameras.empty()) {
    items.push_back({0, noDeviceText});
    return items;
  }
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    // The command carries the position in the list: the third camera gets kFirstCameraCommand + 2,
    // so reordering the list changes which command selects which camera.
    items.push_back({settings::kFirstCameraCommand + static_cast<std::int32_t>(i), cameras[i].name});
  }
  return items;
}

// Two devices give Separator, Task, Separator, Task, Separator. The no-device item gives
// Separator, Text, Separator.
std::vector<CameraListRow> CameraListRows(const std::vector<DeviceListItem>& items) {
  using Kind = CameraListRow::Kind;
  std::vector<CameraListRow> rows;
  for (const DeviceListItem& item : items) {
    rows.push_back({Kind::Separator, {}, 0});
    rows.push_back({item.command == 0 ? Kind::Text : Kind::Task, item.label, item.command});
  }
  // An empty list still yields two separators. DeviceListItems always returns at least one item,
  // so this matters only to callers that build the list themselves.
  if (items.empty()) rows.push_back({Kind::Separator, {}, 0});
  rows.push_back({Kind::Separator, {}, 0});
  return rows;
}

std::int32_t DeviceTypeFromProfile(std::optional<std::uint32_t> stored, std::int32_t editionDefault, bool astronomy) {
  // The range test runs on the unsigned value, so a huge stored number falls back to the default
  // and cannot turn negative in the cast below.
  if (!stored || *stored >= 16) return editionDefault;
  const auto value = static_cast<std::int32_t>(*stored);
  if (astronomy && value != 0 && value != 8 && value != 13 && value != 15) return editionDefault;
  return value;
}

bool IsCameraGroupShown(const settings::Profile& profile, int groupId, std::span<const int> hiddenByEdition) {
  if (groupId < kFirstCameraGroup || groupId > kLastCameraGroup) return false;
  if (groupId == kFirstCameraGroup) return true;
  const bool hidden = std::find(hiddenByEdition.begin(), hiddenByEdition.end(), groupId) != hiddenByEdition.end();
  // The edition's list only chooses the default. A stored value wins either way: a group the
  // edition hides appears once its entry is 1, and a group it shows disappears at 0.
  return profile.GetInt("CameraSidebar", wxString::Format("%u", static_cast<unsigned>(groupId)), hidden ? 0 : 1) != 0;
}

std::uint32_t FamilyFlagsFromEngine(std::int32_t family, std::int32_t hisLevel) {
  switch (family) {
    case 1: return access::kFamilyVreld;
    case 2: {
      // Every his camera is also an nxp one; below level 10 it is only that.
      using namespace access;
      // Thresholds run from high to low and the first match returns, so the order matters. Level
      // 65 fails the test for 80, passes the one for 60 and gets the dual-mode focus flag without
      // the auto focus one.
      if (hisLevel >= 80) return kFamilyNxp | kFamilyHis | kFamilyHisAbove10 | kFamilyWorkingDistance;
      if (hisLevel >= 60) return kFamilyNxp | kFamilyHis | kFamilyHisAbove10 | kFamilyHisDualModeFocus;
      if (hisLevel >= 40) return kFamilyNxp | kFamilyHis | kFamilyHisAbove10 | kFamilyHisAutoFocus;
      if (hisLevel >= 11) return kFamilyNxp | kFamilyHis | kFamilyHisAbove10;
      if (hisLevel == 10) return kFamilyNxp | kFamilyHis;
      if (hisLevel >= 2) return kFamilyNxp | kFamilyNxpHigh;
      return kFamilyNxp;
    }
    case 3: return access::kFamilyQuib;
    default: return 0;
  }
}

std::uint32_t FamilyFlagsOfSession(RavekCapture* capture, std::int32_t family) {
  std::int32_t level = 0;
  // Only family 2 asks the engine. A null session or a failed read leaves level 0, which gives the
  // plain nxp flag and not the his flags that the default argument of 10 would give.
  if (family == 2 && capture && FAILED(ravek_get_his(capture, access::his::kLevel, &level))) level = 0;
  return FamilyFlagsFromEngine(family, std::max(level, 0));
}

namespace {
constexpr const char* kSection = "CameraPane";
wxString Name(std::string_view n) { return wxString::FromUTF8(n.data(), n.size()); }
}  // namespace

PaneProfileState ReadPaneProfile(const settings::Profile& profile, std::int32_t editionDefault, bool astronomy) {
  PaneProfileState s;
  std::optional<std::uint32_t> stored;
  // Stands for a missing entry. A stored value equal to it would be 16 or more and so end at the
  // edition's default anyway.
  constexpr std::uint32_t kMissing = 0xFFFFFFFEu;
  if (const std::uint32_t v = profile.GetUInt(kSection, "DeviceType", kMissing); v != kMissing) stored = v;
  s.deviceType = DeviceTypeFromProfile(stored, editionDefault, astronomy);
  // The limit is applied before narrowing to eight bits: a stored 256 becomes 3, where a plain
  // cast would make it 0.
  s.formatType = static_cast<std::uint8_t>(std::min<std::uint32_t>(profile.GetUInt(kSection, "FormatType", kFormatBitDepth), 3));
  for (std::size_t i = 0; i < kCapabilityCount; ++i) {
    const std::int32_t v = profile.GetInt(kSection, Name(kCapabilityNames[i]), kCapabilityDefaults[i]);
    if (i == kSupportCG)
      s.capabilities.values[i] = std::clamp(v, 0, 3);
    else if (i == kSupportHardwareBin)
      s.capabilities.values[i] = v;
    else
      s.capabilities.values[i] = v != 0 ? 1 : 0;
  }
  return s;
}

void WritePaneProfile(const settings::Profile& profile, const PaneProfileState& s) {
  // One write of the store: a write per value synced the file fifty times, on the way from a
  // click on a camera to its first picture.
  std::vector<std::pair<wxString, std::uint32_t>> values{{"DeviceType", static_cast<std::uint32_t>(s.deviceType)},
                                                          {"FormatType", s.formatType}};
  values.reserve(kCapabilityWriteOrder.size() + 2);
  // Values are stored by name, so ReadPaneProfile can walk the capabilities in index order
  // although they are written in another.
  for (Capability c : kCapabilityWriteOrder)
    values.emplace_back(Name(kCapabilityNames[c]), static_cast<std::uint32_t>(s.capabilities[c]));
  profile.WriteInts(kSection, values);
}

ParamRoute RouteCameraParam(std::int32_t kind, const TarnelmDeviceInfo& info, std::int64_t id, bool microscope) {
  if (kind == kKindLibrary) return id == 132 ? ParamRoute::FocusAuto : ParamRoute::None;
  if (kind != kKindNetwork) return ParamRoute::None;
  if (access::IsParameterUnsupported(info, id)) return ParamRoute::None;
  const std::uint32_t f = info.flags;
  const bool uvc = (f & TARNELM_FLAG_NETWORK_UVC) != 0;
  const bool gainWb = (f & TARNELM_FLAG_GAIN_WHITE_BALANCE) != 0;
  switch (id) {
    case 1: case 2: case 3: case 11: case 17: return uvc ? ParamRoute::ExposureUvc : ParamRoute::ExposureNet;
    case 4: case 5:
      // The UVC test comes before the gain test, so a UVC record keeps its slider for id 4 even if
      // it also has the gain flag.
      if (uvc) return id == 4 ? ParamRoute::WbUvcSlider : ParamRoute::None;
      // Without the UVC flag, a gain white balance record drops ids 4 and 5 and is served by 19 to
      // 21 instead.
      if (gainWb) return ParamRoute::None;
      return (f & TARNELM_FLAG_CHECK_WHITE_BALANCE) ? ParamRoute::WbCheck : ParamRoute::WbOnce;
    case 6: case 7: case 8: case 9: case 10: return uvc ? ParamRoute::HsbUvc : ParamRoute::Hsb;
    case 13: return ParamRoute::Sampling;
    case 14: return microscope ? ParamRoute::AntiFlicker : ParamRoute::None;
    case 15: return ParamRoute::BitRate;
    case 18: return microscope ? ParamRoute::MiscUvcNet : ParamRoute::None;
    case 19: case 20: case 21:
      if (!gainWb) return ParamRoute::None;
      // The check flag is tested before the his type, so a record with both goes to GainWbCheck.
      if (f & TARNELM_FLAG_CHECK_WHITE_BALANCE) return ParamRoute::GainWbCheck;
      if (f & TARNELM_FLAG_HIS_TYPE) return ParamRoute::GainWbHis;
      return ParamRoute::GainWbOnce;
    case 24: return ParamRoute::Codec;
    case 25:
      // The working distance flag overrides the dual-mode one for id 25, but id 41 looks at the
      // dual-mode flag alone.
      if (f & TARNELM_FLAG_WORKING_DISTANCE) return ParamRoute::None;
      return (f & TARNELM_FLAG_DUAL_MODE_FOCUS) ? ParamRoute::FocusDualMode : ParamRoute::FocusAuto;
    case 36: return ParamRoute::FlipVertical;
    case 37: return ParamRoute::FlipHorizontal;
    case 38: return ParamRoute::ColourGrey;
    case 39: return ParamRoute::Resolution;
    case 40: return ParamRoute::LightSource;
    case 41: return (f & TARNELM_FLAG_DUAL_MODE_FOCUS) ? ParamRoute::FocusDualMode : ParamRoute::None;
    default: return ParamRoute::None;
  }
}

FocusSource LiveFocusSource(std::int32_t kind, std::uint32_t family, std::uint32_t netFlags, const FocusGroupsState& g) {
  // The first focus group that exists and is expanded decides.
  if (g.efl && g.eflExpanded) {
    if (kind == kKindNetwork && (family & access::kFamilyWorkingDistance)) return FocusSource::NetworkParameter;
    // Both bits of the mask must be set; a family with just one of them gives None.
    if (kind == kKindUvc && (family & 0x202u) == 0x202u) return FocusSource::HisProperty;
    // Returning here keeps an expanded group that has no reading from falling through to the
    // groups below. A collapsed group is skipped, so the next one gets its turn.
    return FocusSource::None;
  }
  if (g.afdm && g.afdmExpanded) {
    if (kind == kKindUvc && (family & 0x82u) == 0x82u) return FocusSource::HisProperty;
    if (kind == kKindNetwork && (netFlags & TARNELM_FLAG_DUAL_MODE_FOCUS)) return FocusSource::NetworkParameter;
    return FocusSource::None;
  }
  if (g.af && g.afExpanded) {
    if (kind == kKindNetwork) return FocusSource::NetworkParameter;
    if (kind == kKindLibrary) return FocusSource::LensOption;
    if (kind == kKindUvc && (family & 0x42u) == 0x42u) return FocusSource::HisProperty;
  }
  return FocusSource::None;
}

}  // namespace lumavist::camerapane
