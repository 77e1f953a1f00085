#include "compose/dye_list_dialog.h"

#include <system_error>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "compose/colour_controls.h"
#include "compose/select_colour_dialog.h"
#include "ui/message_box.h"
#include "lorvan/lorvan.h"
#include "ui/ui_text.h"
#include "ui/colorref.h"

namespace lumavist::compose {
namespace {

// "New Dye %d": one counter for the run, grown with every attempt.
int NextNewDyeNumber() {
  static int counter = 0;
  return ++counter;
}

}  // namespace

CDialogDyeList::CDialogDyeList(wxWindow* parent, std::filesystem::path perUser, std::filesystem::path installed)
    : wxDialog(parent, wxID_ANY, "Edit Dye List"), perUser_(std::move(perUser)), installed_(std::move(installed)) {
  SetName("IDD_DIALOG_DYE_LIST");
  askName = [this](const wxString& proposed) -> std::optional<wxString> {
    wxTextEntryDialog dialog(this, ui::UiText("ids_name"), "New Dye", proposed);
    dialog.SetName("IDD_DIALOG_NEW_DYE");
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetValue();
  };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, FromDIP(6), FromDIP(8));
  grid->Add(new wxStaticText(this, wxID_ANY, ui::UiText("ids_dye") + ":"), 0, wxALIGN_CENTER_VERTICAL);
  list_ = new wxChoice(this, kListId, wxDefaultPosition, FromDIP(wxSize(220, -1)));
  grid->Add(list_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Extraction Wavelength:"), 0, wxALIGN_CENTER_VERTICAL);
  excitation_ = new wxSpinCtrl(this, kExcitationId, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                               kMinWavelength, kMaxWavelength, 546);
  grid->Add(excitation_);
  grid->Add(new wxStaticText(this, wxID_ANY, "Emission Wavelength:"), 0, wxALIGN_CENTER_VERTICAL);
  emission_ = new wxSpinCtrl(this, kEmissionId, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                             kMinWavelength, kMaxWavelength, 647);
  grid->Add(emission_);
  grid->AddGrowableCol(1);
  top->Add(grid, 0, wxEXPAND | wxALL, FromDIP(8));
  const wxSize rampSize = FromDIP(wxSize(360, 16));
  ramp_ = new CGradient(this, kRampId, rampSize);
  top->Add(ramp_, 0, wxLEFT | wxRIGHT, FromDIP(8));
  hue_ = new wxSlider(this, kHueId, 0, 0, 359, wxDefaultPosition, wxSize(rampSize.x, -1));
  top->Add(hue_, 0, wxLEFT | wxRIGHT, FromDIP(8));
  auto* colourRow = new wxBoxSizer(wxHORIZONTAL);
  swatch_ = new CExtraColorButton(this, kSwatchId, FromDIP(wxSize(40, 24)), 0x0000FF);
  colourRow->Add(swatch_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
  colourText_ = new wxTextCtrl(this, kColourTextId, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(260, -1)),
                               wxTE_READONLY);
  colourRow->Add(colourText_, 1, wxALIGN_CENTER_VERTICAL);
  top->Add(colourRow, 0, wxEXPAND | wxALL, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<int, const char*> commands[] = {{kNewId, "New..."},  {kDeleteId, "Delete"},
                                                  {kSaveId, "Save"},   {kResetId, "Reset"},
                                                  {kReloadId, "Reload All"}};
  for (auto [id, label] : commands) {
    auto* b = new wxButton(this, id, label);
    buttons->Add(b, 0, wxRIGHT, FromDIP(4));
    if (id == kSaveId) save_ = b;
    if (id == kResetId) reset_ = b;
  }
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "Close"));
  top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(top);
  SetEscapeId(wxID_CANCEL);

  list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { SelectEntry(e.GetSelection()); });
  const auto edited = [this](wxCommandEvent&) {
    if (!initialised_) return;
    TakeValues();
    model_.modified = true;
    ShowEntry();
  };
  excitation_->Bind(wxEVT_SPINCTRL, edited);
  emission_->Bind(wxEVT_SPINCTRL, edited);
  excitation_->Bind(wxEVT_TEXT, edited);
  emission_->Bind(wxEVT_TEXT, edited);
  hue_->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { SetHue(e.GetInt()); });
  swatch_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxColourData data;
    data.SetChooseFull(true);
    const std::uint32_t c = model_.Shown().colour;
    data.SetColour(ui::ToWxColour(c));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxColour chosen = dialog.GetColourData().GetColour();
    SetColour(static_cast<std::uint32_t>(chosen.Red() | chosen.Green() << 8 | chosen.Blue() << 16));
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewDye(); }, kNewId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kDeleteId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, kSaveId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); }, kResetId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReloadAll(); }, kReloadId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);

  lorvan_dialog(this, "IDD_DIALOG_DYE_LIST");
  LoadDyes(false);
  initialised_ = true;
  ShowEntry();
  CentreOnParent();
}

int CDialogDyeList::Ask(const char* key, long style) { return ui::ShowMessageBox(this, ui::UiText(key), style); }

bool CDialogDyeList::LoadDyes(bool installedTable) {
  const std::filesystem::path& path = installedTable ? installed_ : perUser_;
  if (path.empty()) return false;
  std::optional<DyeTable> table = ReadDyeTable(path);
  if (!table && !installedTable) table = ReadDyeTable(installed_);
  if (!table) {
    Ask("ids_extraopenfail", wxOK | wxICON_ERROR);
    return false;
  }
  model_.Assign(std::move(*table));
  FillList();
  return true;
}

bool CDialogDyeList::SaveDyes() {
  if (perUser_.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(perUser_.parent_path(), ec);
  if (!WriteDyeTable(perUser_, model_.Header(), model_.RowsInListOrder())) {
    Ask("ids_extraopenfail", wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}

void CDialogDyeList::FillList() {
  list_->Clear();
  for (const DyeListModel::Item& item : model_.Items()) list_->Append(item.name);
}

void CDialogDyeList::TakeValues() {
  model_.Shown().excitation = excitation_->GetValue();
  model_.Shown().emission = emission_->GetValue();
}

void CDialogDyeList::ShowEntry() {
  const DyeEntry& shown = model_.Shown();
  hue_->SetValue(NearestHue(ramp_->Ramp(), shown.colour));
  swatch_->SetColour(shown.colour);
  colourText_->ChangeValue(ColourComponentsText(shown.colour));
  if (initialised_) {
    save_->Enable(model_.modified);
    reset_->Enable(model_.modified);
  }
  list_->SetSelection(model_.Current() >= 0 ? model_.Current() : wxNOT_FOUND);
  // Loading the controls must not count as an edit.
  const bool was = initialised_;
  initialised_ = false;
  if (excitation_->GetValue() != shown.excitation) excitation_->SetValue(shown.excitation);
  if (emission_->GetValue() != shown.emission) emission_->SetValue(shown.emission);
  initialised_ = was;
}

void CDialogDyeList::SelectEntry(int index) {
  TakeValues();
  const int previous = model_.Current();
  if (index != previous && model_.modified) {
    model_.modified = false;
    switch (Ask("ids_extrasaveit", wxYES_NO | wxCANCEL | wxICON_QUESTION)) {
      case wxCANCEL:
        model_.modified = true;
        ShowEntry();
        return;
      case wxYES:
        model_.StoreShown();
        SaveDyes();
        break;
      default: break;
    }
  }
  model_.Select(index);
  ShowEntry();
}

void CDialogDyeList::SetHue(int position) {
  TakeValues();
  model_.Shown().colour = ramp_->Ramp()[static_cast<std::size_t>(std::clamp(position, 0, 359))];
  model_.modified = true;
  ShowEntry();
}

void CDialogDyeList::SetColour(std::uint32_t colour) {
  TakeValues();
  model_.Shown().colour = colour & 0xFFFFFF;
  model_.modified = true;
  ShowEntry();
}

void CDialogDyeList::SetWavelengths(std::int32_t excitation, std::int32_t emission) {
  excitation_->SetValue(std::clamp(excitation, kMinWavelength, kMaxWavelength));
  emission_->SetValue(std::clamp(emission, kMinWavelength, kMaxWavelength));
  TakeValues();
  model_.modified = true;
  ShowEntry();
}

void CDialogDyeList::OnNewDye() {
  if (model_.modified) {
    TakeValues();
    if (model_.Current() < 0) return;
    if (Ask("ids_extrasaveit", wxYES_NO | wxICON_QUESTION) == wxYES) {
      model_.StoreShown();
      SaveDyes();
    } else {
      model_.RestoreShown();
    }
    model_.modified = false;
    ShowEntry();
  }
  for (;;) {
    const std::optional<wxString> name = askName(wxString::Format("New Dye %d", NextNewDyeNumber()));
    if (!name) return;
    switch (model_.CheckNewName(*name)) {
      case DyeListModel::NameCheck::TooLong:
        ui::ShowMessageBox(this, ui::NameTooLongText(static_cast<int>(kMaxDyeTableName)), wxOK | wxICON_EXCLAMATION);
        continue;
      case DyeListModel::NameCheck::Exists: Ask("ids_extradyeexist", wxOK | wxICON_EXCLAMATION); continue;
      case DyeListModel::NameCheck::Accepted: break;
    }
    model_.Add(*name);
    FillList();
    SaveDyes();
    model_.modified = false;
    ShowEntry();
    return;
  }
}

void CDialogDyeList::OnDelete() {
  TakeValues();
  if (model_.Current() < 0) return;
  if (Ask("ids_extradeleteitem", wxYES_NO | wxICON_QUESTION) != wxYES) return;
  model_.RemoveCurrent();
  FillList();
  SaveDyes();
  model_.modified = false;
  ShowEntry();
}

void CDialogDyeList::OnSave() {
  TakeValues();
  if (model_.Current() < 0 || !model_.modified) return;
  if (Ask("ids_extrasavedata", wxYES_NO) != wxYES) return;
  model_.StoreShown();
  SaveDyes();
  model_.modified = false;
  ShowEntry();
}

void CDialogDyeList::OnReset() {
  TakeValues();
  if (model_.Current() < 0 || !model_.modified) return;
  model_.RestoreShown();
  model_.modified = false;
  ShowEntry();
}

void CDialogDyeList::OnReloadAll() {
  if (Ask("ids_extrareloaddata", wxYES_NO | wxICON_QUESTION) != wxYES) return;
  if (LoadDyes(true)) SaveDyes();
  ShowEntry();
}

void CDialogDyeList::OnClose() {
  if (model_.modified) {
    TakeValues();
    if (Ask("ids_extrasaveit", wxYES_NO | wxICON_QUESTION) == wxYES && model_.Current() >= 0) {
      model_.StoreShown();
      SaveDyes();
    }
  }
  if (IsModal())
    EndModal(wxID_OK);
  else
    Destroy();
}

}  // namespace lumavist::compose
