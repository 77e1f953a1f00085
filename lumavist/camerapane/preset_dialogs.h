// The presets group (a camera-library camera's presets through its IPreset, a his-family
// camera's property presets in the device's .hpst file) and its manager: save, load,
// overwrite, rename, remove, reorder, import and export.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "camerapane/option_dialog_base.h"
#include "camerapane/preset_files.h"

class wxListCtrl;

namespace lumavist::camerapane {

// Shows the text of a preset failure code (a warning).
void ShowCameraPresetError(wxWindow* parent, int code);

// A typed preset name: trimmed and cut to 127 characters.
wxString CleanPresetName(const wxString& typed);
// A new name is refused (-3) when it is the factory entry's text or any existing name; an
// empty one is -2. 0 when it may be used.
int CheckNewPresetName(const wxString& name, const wxString& factoryText, const std::vector<wxString>& existing);
// A rename to the old name is accepted; any other existing name is refused (-3).
int CheckRenamedPreset(const wxString& name, const wxString& oldName, const std::vector<wxString>& existing);

// Runs a name dialog: `accept` answers each OK (true: taken; false: it has said why and the
// dialog stays). The taken name, or none when cancelled. Tests replace the dialog.
using PresetNameAccept = std::function<bool(const wxString& name)>;
using PresetNameRunner =
    std::function<std::optional<wxString>(wxWindow* parent, const wxString& initial, const PresetNameAccept& accept)>;
class ScopedPresetNameHook {
 public:
  explicit ScopedPresetNameHook(PresetNameRunner runner);
  ~ScopedPresetNameHook();
  ScopedPresetNameHook(const ScopedPresetNameHook&) = delete;
  ScopedPresetNameHook& operator=(const ScopedPresetNameHook&) = delete;

 private:
  PresetNameRunner previous_;
};

class CPresetManDlg;
// Runs the manager modally (wxID_OK or wxID_CANCEL); tests replace it.
using PresetManagerRunner = std::function<int(CPresetManDlg&)>;
class ScopedPresetManagerHook {
 public:
  explicit ScopedPresetManagerHook(PresetManagerRunner runner);
  ~ScopedPresetManagerHook();
  ScopedPresetManagerHook(const ScopedPresetManagerHook&) = delete;
  ScopedPresetManagerHook& operator=(const ScopedPresetManagerHook&) = delete;

 private:
  PresetManagerRunner previous_;
};

class CPresetManDlg final : public wxDialog {
 public:
  static constexpr int kIdList = 1136, kIdRename = 1340, kIdRemove = 1343, kIdUp = 1346, kIdDown = 1350,
                       kIdImport = 1334, kIdExport = 1329;
  // `preset` null: the his family's `records` are edited.
  CPresetManDlg(wxWindow* parent, vondra::IPreset* preset, const std::vector<PropertyPreset>& records);

  // The list as edited.
  const std::vector<vondra::PresetItem>& Items() const { return items_; }
  const std::vector<PropertyPreset>& Records() const { return records_; }
  std::size_t Count() const { return preset_ ? items_.size() : records_.size(); }
  wxString NameAt(std::size_t i) const;
  wxListCtrl* List() const { return list_; }

  // The buttons' work on the selected row (one row selected, else nothing).
  void Select(int row);
  int Selected() const;
  void OnRename();
  void OnRemove();
  void OnUp();
  void OnDown();
  void OnImport();
  void OnExport();
  // The file steps of Import and Export: 0 or a failure code (shown by the buttons).
  int ImportFrom(const wxString& path);
  int ExportTo(const wxString& path) const;
  // OK: a camera-library camera takes the whole list; false (and the dialog stays) when it refuses.
  bool Accept();

 private:
  void FillList(int select);
  void UpdateButtons();
  void SwapRows(int a, int b);

  vondra::IPreset* preset_;
  std::u16string header_;
  std::vector<vondra::PresetItem> items_;
  std::vector<PropertyPreset> records_;
  wxListCtrl* list_ = nullptr;
};

class CCameraPresetDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdList = 1143, kIdSave = 1324, kIdLoad = 1326, kIdOverwrite = 1330, kIdManage = 1335;
  explicit CCameraPresetDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAPRESET"; }
  wxString LayoutName() const override { return "LAYOUT_IDD_CAMERAPRESET"; }
  const char* LayoutSuffix() const override { return ""; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override { Reload(0); }
  void OnStateMask(bool set, std::uint32_t bits) override;

  void Reload(int select);
  void OnSelChange();
  void OnSave();
  void OnLoad();
  void OnOverwrite();
  void OnManage();
  const std::vector<PropertyPreset>& Records() const { return records_; }

 private:
  vondra::IPreset* Preset() const;
  bool His() const;
  bool FactoryLoadAllowed(std::uint32_t blockers) const;
  // The device's .hpst file (empty when it has no name or the data folder cannot be made).
  std::filesystem::path HisFile() const;
  void SaveHisFile() const;
  std::vector<wxString> Names() const;

  std::vector<PropertyPreset> records_;
};

void RegisterPresetDialog(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
