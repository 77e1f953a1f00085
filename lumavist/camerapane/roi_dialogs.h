// The camera pane's region-of-interest group: the size of the live view's rectangle,
// Apply and Maximum, the typed region (CRoiDlg), and the named presets of the camera's
// model, resolution and binning with their Preset menu, name dialog and manager.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/roi_entry.h"
#include "capture/roi_presets.h"
#include "settings/profile.h"

namespace lumavist::camerapane {

// The camera facts the presets are kept under, and its region.
struct RoiCameraFacts {
  VondraModel model{};
  std::uint32_t index = 0;  // preview resolution
  std::int32_t binX = 1, binY = 1;
  std::uint32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;  // the camera's region (0 wide: none)
};
// Read from the camera-library camera of the pane; nothing without one.
std::optional<RoiCameraFacts> ReadRoiCameraFacts(const CameraPaneContext& context);

// The box of a negative preset result ("ids_erropenfile", "ids_errfileformat",
// "ids_errmsgproduct", "ids_errmode").
void ShowPresetError(wxWindow* parent, int result);

// Offset and size typed by the user, checked on OK.
class CRoiDlg final : public wxDialog {
 public:
  CRoiDlg(wxWindow* parent, const RoiEntry& initial, std::uint32_t maxWidth, std::uint32_t maxHeight);
  // The checked values after OK.
  const RoiEntry& Values() const { return values_; }
  wxTextCtrl* Field(RoiField f) const { return fields_[static_cast<std::size_t>(f)]; }
  // OK: true (and the dialog ends) when the values pass; otherwise the box and the focus.
  bool TryAccept();

 private:
  std::array<wxTextCtrl*, 4> fields_{};
  std::uint32_t maxWidth_, maxHeight_;
  RoiEntry values_;
};

// The name of a preset: trimmed, at most 63 characters, not another preset's name.
class CRoiPresetNameDlg final : public wxDialog {
 public:
  CRoiPresetNameDlg(wxWindow* parent, const wxString& start, std::vector<wxString> names);
  wxTextCtrl* Edit() const { return edit_; }
  const wxString& Name() const { return name_; }
  bool TryAccept();

 private:
  wxTextCtrl* edit_ = nullptr;
  wxString start_, name_;
  std::vector<wxString> names_;
};

// The default column's check box, `box` in size, centred in the cell after a left inset:
// only a click inside it toggles the row's default mark.
bool DefaultBoxHit(const wxRect& cell, const wxSize& box, int inset, const wxPoint& p);

// The manager: the list with a default mark, Remove, Rename, Import and Export; OK keeps
// the edited list, Cancel drops it.
class CRoimanDlg final : public wxDialog {
 public:
  static constexpr int kIdList = 1136, kIdRemove = 1343, kIdRename = 1340, kIdImport = 1334, kIdExport = 1329;
  CRoimanDlg(wxWindow* parent, const RoiCameraFacts& camera, capture::RoiPresetList presets);
  const capture::RoiPresetList& Presets() const { return presets_; }
  wxListCtrl* List() const { return list_; }
  // Clicking the default box of a row.
  void ToggleDefault(long row);
  void RemoveSelected();
  // Import and export of a file chosen by the caller; results as the file readers'.
  int ImportFrom(const std::filesystem::path& file);
  bool ExportTo(const std::filesystem::path& file) const;
  // The name asked for a rename (a test may answer instead of the dialog).
  std::function<std::optional<wxString>(const wxString& start, const std::vector<wxString>& names)> askName;
  void RenameSelected();

 private:
  void Fill();
  void UpdateButtons();
  long Selected() const;
  RoiCameraFacts camera_;
  capture::RoiPresetList presets_;
  wxListCtrl* list_ = nullptr;
};

class CCameraRoiDlg final : public CCameraBaseDlg {
 public:
  static constexpr int kIdSize = 1572, kIdApply = 1464, kIdMaximum = 1054, kIdPreset = 1462;
  static constexpr int kCmdDefaults = 31410, kCmdSave = 31630, kCmdLoadFirst = 30270, kCmdLoadLast = 30301,
                       kCmdManage = 31635;

  CCameraRoiDlg(const CameraPaneContext& context, LiveRoiHost host, const settings::Profile* profile);
  wxString GetTemplateName() const override { return "IDD_CAMERAROI"; }
  void PrepareControls() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void Relayout() override;

  // The size button's text from the live view's rectangle.
  void ShowRoiSize();
  // A camera-library camera's trigger capture runs: Apply and Maximum are refused.
  bool TriggerCapturing() const;
  wxString SizeText() const;
  // The size button: the typed region goes to the view.
  void OpenRoiEntry();
  void Apply();
  void Maximum();
  // The Preset button's menu as it opens, and a command chosen from it.
  std::unique_ptr<wxMenu> BuildPresetMenu();
  void OnPresetCommand(int id);
  const capture::RoiPresetList& Presets() const { return presets_; }

  // Camera facts (a test may give its own) and the questions the commands ask.
  std::function<std::optional<RoiCameraFacts>()> cameraFacts;
  std::function<std::optional<wxString>(const wxString& start, const std::vector<wxString>& names)> askName;
  std::function<std::optional<capture::RoiPresetList>(const RoiCameraFacts& camera, const capture::RoiPresetList& list)>
      manage;

 private:
  void LoadPresets();
  void SavePresets();
  bool PresetsAllowed() const;
  bool RegionSupported() const;
  void EnableCommands(bool apply, bool preset);
  LiveRoiHost host_;
  const settings::Profile* profile_;
  capture::RoiPresetList presets_;
};

}  // namespace lumavist::camerapane
