// The camera pane: the camera list at the top, then one collapsible group per camera dialog
// of the attached camera's device type. It follows the live camera (AttachCamera), keeps
// the derived capabilities under "CameraPane", the collapse states, and routes camera-wide
// state and camera notices to its dialogs.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/timer.h>

#include "camerapane/accessory_services.h"
#include "camerapane/camera_dialogs.h"
#include "camerapane/camera_pane.h"
#include "camerapane/camera_pane_menu.h"
#include "camerapane/network_calls.h"
#include "camerapane/trigger_services.h"
#include "camerapane/camera_task_list.h"
#include "camerapane/capabilities.h"
#include "camerapane/exposure_services.h"
#include "camerapane/group_lists.h"
#include "settings/camera_list.h"
#include "settings/profile.h"
#include "ui/panes.h"

namespace lumavist::camerapane {

// What the pane needs of the program around it.
struct CameraPaneEnvironment {
  const settings::Profile* profile = nullptr;
  bool astronomy = false;
  bool rgbGain = false;
  std::int32_t editionDeviceType = 0;  // the edition file's camerasidebar type
  std::vector<int> editionHiddenGroups;
  bool nosepiece = false;
  EnumDevicesFn enumDevices = nullptr;
  // Message 1152 to the main frame: switches an overlay of the active live view.
  std::function<void(bool show, std::int32_t overlayKind)> overlay;
  // Opens a device of the list (command 31201 + index).
  std::function<void(int command)> command;
  // The live window's codec count and device path (kind 3 derivation).
  std::function<std::int32_t()> codecCount;
  std::function<wxString()> devicePath;
  // The network library's parameter read (kind 2 focus polling); null when it is not bound.
  std::function<HRESULT(void* camera, std::uint32_t id, std::int32_t* value)> getNetworkParam;
  // Starts or stops recording (the camera button).
  std::function<void()> startStopRecording;
  bool quickSaveButton = false;  // the sidebar's "button" setting is 1
  // The sidebar's "button" setting: 0 none, 1 Record acts as Quick Save, 2 Snap does.
  std::int32_t quickSaveMode = 0;
  // Runs a command on the live window (Capture Image 30835, Quick Save 30248); false when
  // there is none.
  std::function<bool(int command)> liveCommand;
  // The network library's camera record of a kind-2 camera (get_Device); false when it
  // gives none or is not bound.
  std::function<bool(void* camera, TarnelmDeviceInfo& out)> getNetworkDevice;
  // A live window exists (the nosepiece's Calibrate button needs one).
  std::function<bool()> liveWindowExists;
  // Posts a message to the live window (1153 resolution chosen, 1154 picture flipped);
  // false when there is none.
  std::function<bool(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)> postToLiveWindow;
  // How each group's dialog is made.
  CameraDialogMakers dialogs = BuiltCameraDialogs();
  // The pane menu's camera commands.
  CameraMenuServices menu;
  // The network library's calls of the flip and miscellaneous groups.
  NetworkCameraCalls network;
  // The current live window: message 1154 (1 horizontal flip, 2 vertical flip, 0 settings
  // reloaded), its rotation (angle, forced), and the application-wide trigger mode (0 video).
  std::function<void(int what)> liveFlipChanged;
  std::function<HRESULT(std::int32_t degrees, bool forced)> setLiveRotation;
  // The camera's digital binning (option 23: factor, 0x80 average) through the live window,
  // which follows with its size and calibration; unless forced, a value the camera holds
  // already changes nothing.
  std::function<HRESULT(std::int32_t value, bool forced)> setLiveBinning;
  // After the factory settings were loaded: the live window's view state back to the
  // camera's (no region, binning factors 1, no rotation), its sizes and calibration anew.
  std::function<void()> resetLiveView;
  // The .hpst file of the his-family camera's presets (empty: none).
  std::function<std::filesystem::path()> propertyPresetFile;
  std::function<std::int32_t()> triggerMode;
  // The capture format changed: the live window's trigger capture takes it before the next
  // frame.
  std::function<void()> captureFormatChanged;
  // The live window's codec: kind 2 an index into the camera's list, kind 3 a four-character
  // code; and, for kind 3, the code the live stream has now (false when unknown).
  std::function<HRESULT(std::int32_t codec)> setLiveCodec;
  std::function<bool(std::uint32_t* code)> liveCodecCode;
  // What the exposure and anti-flicker groups need of the program.
  ExposureServices exposure;
  // What the trigger group needs of the program.
  TriggerGroupServices trigger;
  // The filter wheel's device calls and the objective list of the nosepiece group.
  AccessoryServices accessories;
  // The focus groups: a lens's focus step (the camera library's, 5 when it gives none), the
  // name of a lens id (the library's lens table; null: unnamed), and the start of an auto
  // focus (the live view marks its area).
  std::int32_t afStep = 5;
  std::function<const char*(int lensId)> lensName;
  std::function<void()> autoFocusStarted;
  // The program's diagnostic output (level 1 faults, 2 events): the groups the pane shows
  // once a camera is attached or let go.
  std::function<void(std::uint8_t level, const wxString& text)> diagnostic;
};

// Overlay kinds of message 1152.
inline constexpr std::int32_t kOverlayExposure = 0, kOverlayWhiteBalance = 1, kOverlayRoi = 2,
                              kOverlayBlackBalance = 3, kOverlayFocus = 6;

class CameraPaneWindow final : public ui::CDockablePaneEx {
 public:
  CameraPaneWindow(wxWindow* parent, int id);
  ~CameraPaneWindow() override;

  // Reads the profile and builds the groups of the last camera's device type.
  void Configure(CameraPaneEnvironment environment);

  // Group 0: the devices, or `noDeviceText` when there is none.
  void ShowDevices(const settings::CameraList& cameras, const wxString& noDeviceText);
  CameraTaskList* DeviceList() const { return devices_; }

  // The live session attached a camera (kinds 1 to 3), or a file or stream (4 to 6), or
  // detached (all null, kind 0). `family` the kind-3 family flags; `model` kind 1's record;
  // `netInfo` kind 2's record as the network library gave it.
  void AttachCamera(RavekCapture* capture, void* camera, std::int32_t kind, std::uint32_t family,
                    const VondraModel* model, const TarnelmDeviceInfo* netInfo = nullptr);
  // Writes the profile and rebuilds the groups when anything changed (or forced).
  bool StoreCapabilities();
  void RebuildGroups();
  // Message 1524: the next attachment rebuilds the groups.
  void OnSidebarChanged() { forceRebuild_ = true; }

  void BroadcastStateMask(bool set, std::uint32_t bits);
  void BroadcastSettingsReloaded(std::uint8_t flag);
  void OnCameraParamChanged(std::int64_t id, std::int64_t value);
  void OnDeviceStatus(std::uint32_t bits);
  std::int32_t GetLiveFocusValue();
  void PollFocusPosition();
  // External exposure request of the live colour composite; false when no exposure dialog takes it.
  bool ApplyExposure(std::uint32_t time, std::uint16_t gain, std::int32_t autoExposure);
  // The temperature unit changed: the cooling dialog shows its target again.
  void RefreshTemperatureUnit();
  // The gain unit changed: the gain dialogs of a camera-library camera show its gain again.
  void RefreshGainUnit();
  // The nosepiece dialog's Calibrate button follows its port, the live window and a running calibration.
  void UpdateNoseCalibrateButton();
  // A triggered frame arrived (true) or the camera lost a trigger (false): the trigger
  // group of the current device type advances its run; false when there is none.
  bool OnTriggerFrame(bool arrived);
  bool IsStillGrabNeeded() const;
  std::int32_t GetCaptureFormat() const;
  void RefreshCaptureFormats(bool refill);
  // A message to the live window (1153, 1154); false when there is none.
  bool PostToLiveWindow(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) const {
    return env_.postToLiveWindow && env_.postToLiveWindow(message, wParam, lParam);
  }
  void AppendTemperature(std::int64_t seconds, std::int16_t tenths) { temperatureLog_.push_back({seconds, tenths}); }

  // The pane's own menu items (camera sub-menu, Collapse All, Expand All) and their commands.
  std::vector<CameraMenuItem> MenuItems() const;
  void OnBeforeShowPaneMenu(wxMenu& menu) override;
  bool OnPaneMenuCommand(int id) override;
  // A right-click on the pane: the docking manager's window-position menu with the pane's items.
  void ShowContextMenu();
  // Carries out one of the pane's own menu commands; false for any other id.
  bool RunMenuCommand(int id);

  // Expand or collapse every group (commands 30240, 30241), then the overlay states.
  void ExpandAll(bool expand);
  void UpdateGroupStates();
  void PostAutoExposureState();
  void PostWhiteBalanceState();
  void PostDirectShowAutoExposureState();
  // Saves "Collapse%u" of every camera-dialog group from index 2.
  void SaveState();
  void RestoreGroupStates();
  std::int32_t IsAfGroupCollapsed() const;

  // Inspection.
  const CameraPaneContext& Context() const { return context_; }
  const CameraPaneEnvironment& Environment() const { return env_; }
  // The objective list became usable or unusable: the next rebuild shows the nosepiece or not.
  void SetNosepiece(bool shown) { env_.nosepiece = shown; }
  std::int32_t DeviceType() const { return deviceType_; }
  std::int32_t Rebuilds() const { return rebuilds_; }
  const std::vector<TemperatureLogEntry>& TemperatureLog() const { return temperatureLog_; }
  ui::CMFCTasksPaneEx* Tasks() const { return tasks_; }
  // The group id and dialog of every task-pane group (index 0: the camera list, no dialog).
  // A closed group's dialog gets its controls when the group is first opened or something
  // asks for it here; the Built forms never make one.
  const std::vector<int>& GroupIds() const { return groupIds_; }
  CCameraBaseDlg* GroupDialog(int index);
  CCameraBaseDlg* BuiltGroupDialog(int index) const;
  bool IsGroupBuilt(int index) const { return BuiltGroupDialog(index) != nullptr; }
  int SlotIndex(GroupSlot slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  // The dialog of class `c` once a group list has shown it (null before).
  CCameraBaseDlg* Dialog(DialogClass c);
  CCameraBaseDlg* BuiltDialog(DialogClass c) const;
  // Every group of the current list with its controls.
  void BuildAllGroups();
  std::int32_t FocusCache() const { return focusCache_; }
  // The lens group clears the reading when it leaves auto focus.
  void SetFocusCache(std::int32_t value) { focusCache_ = value; }
  // The profile the pane was configured with (null without one).
  const settings::Profile* Profile() const { return env_.profile; }

 private:
  // The dialog of a group, made on first use without its window; null when its template is
  // missing.
  CCameraBaseDlg* DialogOf(DialogClass c);
  // Gives a made dialog its window (and its group's place), as at start with no camera, then
  // reads the camera; null when that fails.
  CCameraBaseDlg* BuildDialog(DialogClass c);
  void BuildSlot(GroupSlot slot);
  int AddCameraGroup(const GroupEntry& entry);
  bool IsGroupShownHere(int groupId) const;
  bool SlotCollapsed(GroupSlot slot) const;
  void RemoveCameraGroups();
  void ResetAndRefreshDialogs();
  void PostOverlayStatesAfterAttach();
  void Overlay(bool show, std::int32_t kind) const;
  bool AutoExposureChecked() const;
  bool WhiteBalanceRegionChecked() const;
  // The capture-resolution dialog of the device type; null for the types without one.
  CaptureFormatSource* CaptureFormatDialog() const;

  CameraPaneEnvironment env_;
  CameraPaneContext context_;
  std::int32_t deviceType_ = kDeviceLibrary;
  PaneProfileState previous_;
  bool forceRebuild_ = false;
  std::int32_t rebuilds_ = 0;
  std::int32_t focusCache_ = -1;
  std::vector<TemperatureLogEntry> temperatureLog_;

  ui::CMFCTasksPaneEx* tasks_ = nullptr;
  wxWindow* parking_ = nullptr;  // hidden parent of dialogs whose group is gone
  CameraTaskList* devices_ = nullptr;
  std::vector<int> groupIds_;
  std::vector<CCameraBaseDlg*> groupDialogs_;  // made, with or without their windows
  std::array<int, static_cast<std::size_t>(GroupSlot::Count)> slots_{};
  std::array<bool, static_cast<std::size_t>(GroupSlot::Count)> collapsedCache_{};
  // Made on first use, given their windows when built; the windows own them (an unbuilt
  // one is deleted with the pane).
  std::array<CCameraBaseDlg*, kDialogClassCount> dialogs_{};
  // Each group's icon, rendered on its first showing and kept: rebuilds come with every
  // camera change.
  std::array<std::optional<wxBitmapBundle>, kGroupCount> icons_{};
  wxTimer focusTimer_;
};

}  // namespace lumavist::camerapane
