// The camera pane's rules as the program uses them so far: its window id, the device-list
// entries it shows, its group rules and the capture format it reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "camerapane/pane_context.h"
#include "settings/camera_list.h"
#include "settings/profile.h"

namespace lumavist::camerapane {

inline constexpr int kCameraPaneId = 407;
// The pane's commands that expand or collapse every group.
inline constexpr int kCmdExpandAllGroups = 30240, kCmdCollapseAllGroups = 30241;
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

// The rows of the camera-list group: a separator before each device's task and a closing
// one; without devices the no-device text takes the task's place.
struct CameraListRow {
  enum class Kind { Separator, Task, Text };
  Kind kind = Kind::Separator;
  wxString label;
  std::int32_t command = 0;  // tasks only
  friend bool operator==(const CameraListRow&, const CameraListRow&) = default;
};
std::vector<CameraListRow> CameraListRows(const std::vector<DeviceListItem>& items);

// CameraPane/DeviceType: the stored value, or the edition's `camerasidebar` default when
// it is missing, 16 or more, or (astronomy edition) anything but 0, 8, 13 or 15.
std::int32_t DeviceTypeFromProfile(std::optional<std::uint32_t> stored, std::int32_t editionDefault, bool astronomy);

// CameraSidebar/<id>: shown unless the value is 0; the default is 0 for the groups the
// edition file hides and 1 for all others. Group 1 is always shown; ids outside 1..44 never.
bool IsCameraGroupShown(const settings::Profile& profile, int groupId, std::span<const int> hiddenByEdition);

// The family flags of a UVC camera by the engine's family number (1 vreld, 2 his, 3 quib);
// a his camera's by its level too: 0-1 an nxp camera, 2-9 a higher nxp one, 10 his, 11 and
// above a newer his, 40-59 with auto focus, 60-79 with dual-mode auto focus, 80 and above
// with working-distance focus.
std::uint32_t FamilyFlagsFromEngine(std::int32_t family, std::int32_t hisLevel = 10);
// The same for a running session: a his camera's level is read from the engine (property
// 20, kept when positive).
std::uint32_t FamilyFlagsOfSession(RavekCapture* capture, std::int32_t family);

// What the pane keeps under "CameraPane" of a camera's derivation.
struct PaneProfileState {
  std::int32_t deviceType = kDeviceLibrary;
  std::uint8_t formatType = kFormatBitDepth;
  CapabilityFlags capabilities;
  friend bool operator==(const PaneProfileState&, const PaneProfileState&) = default;
};
// Reads it at start-up: DeviceType by DeviceTypeFromProfile, FormatType above 3 as 3, each
// capability as a truth value except SupportCG (limited to 0..3) and SupportHardwareBin
// (as read); missing values take the defaults.
PaneProfileState ReadPaneProfile(const settings::Profile& profile, std::int32_t editionDefault, bool astronomy);
// Writes DeviceType, FormatType, then the capabilities in their write order.
void WritePaneProfile(const settings::Profile& profile, const PaneProfileState& state);

// Where a camera parameter notice goes (message 1128 relayed to the pane).
enum class ParamRoute {
  None, ExposureUvc, ExposureNet, WbUvcSlider, WbCheck, WbOnce, HsbUvc, Hsb, Sampling, AntiFlicker, BitRate,
  MiscUvcNet, GainWbCheck, GainWbHis, GainWbOnce, Codec, FocusDualMode, FocusAuto, FlipVertical, FlipHorizontal,
  ColourGrey, Resolution, LightSource,
};
// Kind 1 passes only event 132 (the camera's own focus drive moved). Kind 2 drops ids the
// record marks unsupported or that have no entry in its table, then routes by id.
ParamRoute RouteCameraParam(std::int32_t kind, const TarnelmDeviceInfo& netInfo, std::int64_t id, bool microscope);

// Which focus reading the live view shows (GetLiveFocusValue).
enum class FocusSource { None, NetworkParameter, HisProperty, LensOption };
struct FocusGroupsState {
  bool efl = false, afdm = false, af = false;  // the group exists
  bool eflExpanded = false, afdmExpanded = false, afExpanded = false;
};
FocusSource LiveFocusSource(std::int32_t kind, std::uint32_t familyFlags, std::uint32_t netFlags,
                            const FocusGroupsState& groups);

}  // namespace lumavist::camerapane
