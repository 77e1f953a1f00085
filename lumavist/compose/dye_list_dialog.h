// The dye editor ("Edit Dye List"): the dyes of the per-user dye table with their
// wavelengths and colours; changes are saved to the per-user table, which every reader
// prefers to the table installed with the program.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <wx/dialog.h>

#include "compose/dye_list_model.h"

class wxChoice;
class wxSlider;
class wxSpinCtrl;
class wxTextCtrl;
class wxButton;

namespace lumavist::compose {

class CExtraColorButton;
class CGradient;

class CDialogDyeList final : public wxDialog {
 public:
  static constexpr int kListId = 1003, kExcitationId = 1005, kEmissionId = 1011, kRampId = 1118, kHueId = 1264,
                       kSwatchId = 1020, kColourTextId = 1272, kNewId = 1022, kDeleteId = 1025, kSaveId = 1028,
                       kResetId = 1032, kReloadId = 1037;

  CDialogDyeList(wxWindow* parent, std::filesystem::path perUser, std::filesystem::path installed);

  // The name prompt of New... (none on Cancel); tests replace it. Boxes go through
  // ui::ShowMessageBox.
  std::function<std::optional<wxString>(const wxString& proposed)> askName;

  const DyeListModel& Model() const { return model_; }

  // The editor's commands, as its controls run them.
  bool LoadDyes(bool installedTable);
  bool SaveDyes();
  void SelectEntry(int index);
  void SetHue(int position);
  void SetColour(std::uint32_t colour);
  void SetWavelengths(std::int32_t excitation, std::int32_t emission);
  void OnNewDye();
  void OnDelete();
  void OnSave();
  void OnReset();
  void OnReloadAll();
  void OnClose();

 private:
  void ShowEntry();
  void FillList();
  // The wavelengths typed into the fields; false, after the range box, when one lies
  // outside 300..800 (the field then shows its last accepted value again and has the focus).
  bool TakeValues();
  void RestoreWavelength(wxSpinCtrl* field);
  void ShowWavelength(wxSpinCtrl* field, int value);
  wxString& TypedText(wxSpinCtrl* field) { return typedText_[field == excitation_ ? 0 : 1]; }
  void RefuseWavelength(wxSpinCtrl* field);
  void OnLeaveWavelength(wxSpinCtrl* field);
  int Ask(const char* key, long style);
  std::filesystem::path perUser_;
  std::filesystem::path installed_;
  DyeListModel model_;
  bool initialised_ = false;
  wxString typedText_[2];  // what the wavelength fields last held as typed
  bool refusing_ = false;  // a left field's range box is on its way; commands wait for it
  wxChoice* list_ = nullptr;
  wxSpinCtrl* excitation_ = nullptr;
  wxSpinCtrl* emission_ = nullptr;
  CGradient* ramp_ = nullptr;
  wxSlider* hue_ = nullptr;
  CExtraColorButton* swatch_ = nullptr;
  wxTextCtrl* colourText_ = nullptr;
  wxButton* save_ = nullptr;
  wxButton* reset_ = nullptr;
};

}  // namespace lumavist::compose
