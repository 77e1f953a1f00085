#include "camerapane/camera_pane.h"

#include <algorithm>

namespace lumavist::camerapane {

std::vector<DeviceListItem> DeviceListItems(const settings::CameraList& cameras, const wxString& noDeviceText) {
  std::vector<DeviceListItem> items;
  if (cameras.empty()) {
    items.push_back({0, noDeviceText});
    return items;
  }
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    items.push_back({settings::kFirstCameraCommand + static_cast<std::int32_t>(i), cameras[i].name});
  }
  return items;
}

std::int32_t DeviceTypeFromProfile(std::optional<std::uint32_t> stored, std::int32_t editionDefault, bool astronomy) {
  if (!stored || *stored >= 16) return editionDefault;
  const auto value = static_cast<std::int32_t>(*stored);
  if (astronomy && value != 0 && value != 8 && value != 13 && value != 15) return editionDefault;
  return value;
}

bool IsCameraGroupShown(const settings::Profile& profile, int groupId, std::span<const int> hiddenByEdition) {
  if (groupId < kFirstCameraGroup || groupId > kLastCameraGroup) return false;
  const bool hidden = std::find(hiddenByEdition.begin(), hiddenByEdition.end(), groupId) != hiddenByEdition.end();
  return profile.GetInt("CameraSidebar", wxString::Format("%u", static_cast<unsigned>(groupId)), hidden ? 0 : 1) != 0;
}

std::int32_t GetCaptureFormat() { return 0; }
bool IsStillGrabNeeded() { return false; }

}  // namespace lumavist::camerapane
