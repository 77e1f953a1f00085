// The camera pane's rules as the program uses them so far: its window id, the device-list
// entries it shows, its group rules and the capture format it reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <wx/string.h>

#include "settings/camera_list.h"
#include "settings/profile.h"

namespace lumavist::camerapane {

inline constexpr int kCameraPaneId = 407;
// Camera-pane group ids run from 1 (exposure) to 44 (voltage bias).
inline constexpr int kFirstCameraGroup = 1;
inline constexpr int kLastCameraGroup = 44;

// One entry of the pane's device list: command 31201 + index and the device's name.
struct DeviceListItem {
  std::int32_t command = 0;
  wxString label;
};
// The pane's list for `cameras`: one item per device, or a single item without command
// (0) showing the text of "ids_nodevice" when there is none.
std::vector<DeviceListItem> DeviceListItems(const settings::CameraList& cameras, const wxString& noDeviceText);

// CameraPane/DeviceType: the stored value, or the edition's `camerasidebar` default when
// it is missing, 16 or more, or (astronomy edition) anything but 0, 8, 13 or 15.
std::int32_t DeviceTypeFromProfile(std::optional<std::uint32_t> stored, std::int32_t editionDefault, bool astronomy);

// CameraSidebar/<id>: shown unless the value is 0; the default is 0 for the groups the
// edition file hides and 1 for all others. Ids outside 1..44 are never shown.
bool IsCameraGroupShown(const settings::Profile& profile, int groupId, std::span<const int> hiddenByEdition);

// Capture format of the pane's preview or trigger group: 0 RGB24, 1 RAW, 2 RGB48.
// Without a camera pane it is always 0.
std::int32_t GetCaptureFormat();
// Whether a still capture must grab a separate still image (no camera attached: no).
bool IsStillGrabNeeded();

}  // namespace lumavist::camerapane
