/*
 * Edits one resolution, either typed per length unit or taken from a magnification entry.
 * `resolution_` holds the value independent of the unit, and the text field shows it divided by
 * the chosen unit's ratio. OnUnit rewrites the field, OnMagnification loads an entry, and OnOk
 * settles both results for the caller to read after the dialog closes. The measure state is held
 * by reference and must outlive the dialog.
 */
#include "view/resolution_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "measure/magnification_file.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/value_entry.h"

namespace lumavist::view {

ResolutionDialog::ResolutionDialog(wxWindow* parent, const measure::MeasureState& state, double resolution,
                                   int unitChoice, settings::Profile* profile)
    : wxDialog(parent, wxID_ANY, "Resolution"), state_(state), profile_(profile), resolution_(resolution) {
  edit_ = new wxTextCtrl(this, kResEdit);
  edit_->SetMinSize(wxSize(FromDIP(140), -1));
  wxArrayString units;
  const std::int32_t n = measure::UnitCount(state_.units);
  // Slot 0 is left out, so choice index 0 stands for slot 1. UnitRatio adds the 1 back.
  for (std::int32_t slot = 1; slot < n; ++slot) {
    const measure::LengthUnit& u = state_.units.units[static_cast<std::size_t>(slot)];
    units.Add(wxString::Format("%s (%s)", u.name, u.abbreviation));
  }
  unit_ = new wxChoice(this, kResUnit, wxDefaultPosition, wxDefaultSize, units);
  wxArrayString names;
  names.Add(ui::UiText("ids_custom"));
  const std::int32_t m = measure::MagnificationCount(state_.magnifications);
  for (std::int32_t k = 0; k < m; ++k) names.Add(state_.magnifications.entries[static_cast<std::size_t>(k)].name);
  magnifications_ = new wxChoice(this, kResMagnification, wxDefaultPosition, wxDefaultSize, names);
  magnifications_->SetSelection(0);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit_, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(new wxStaticText(this, 1138, wxString::Format("%s /", ui::UiText("ids_px"))), 0,
           wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
  row->Add(unit_, 0, wxALIGN_CENTER_VERTICAL);
  auto* mag = new wxBoxSizer(wxHORIZONTAL);
  mag->Add(new wxStaticText(this, wxID_ANY, "Magnification:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  mag->Add(magnifications_, 1);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 0, wxEXPAND | wxALL, 10);
  top->Add(mag, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_RES");
  // An index stored for a longer unit list falls back to the last entry: 9 with 4 units becomes 3.
  // With no units the selection stays at -1, which the handlers test for.
  if (!units.empty()) unit_->SetSelection(std::clamp(unitChoice, 0, static_cast<int>(units.size()) - 1));
  OnUnit();
  // OK stays off until the text is edited or a magnification is picked.
  FindWindow(wxID_OK)->Disable();
  unit_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnUnit(); });
  magnifications_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMagnification(); });
  edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    magnification_ = -1;
    FindWindow(wxID_OK)->Enable();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

void ResolutionDialog::StoreUnitChoice() {
  if (profile_ && unit_->GetSelection() >= 0)
    profile_->WriteInt("Settings", "ResDlgCombo", static_cast<std::uint32_t>(unit_->GetSelection()));
}

int ResolutionDialog::UnitChoice() const { return unit_->GetSelection(); }

// Callers must check that a unit is selected first, because -1 would end up at slot 0.
double ResolutionDialog::UnitRatio() const {
  return state_.units.units[static_cast<std::size_t>(unit_->GetSelection()) + 1].ratio;
}

void ResolutionDialog::OnUnit() {
  if (unit_->GetSelection() < 0) {
    FindWindow(wxID_OK)->Disable();
    return;
  }
  // ChangeValue sends no text event, unlike SetValue. The edit handler would otherwise clear
  // `magnification_` and enable OK without any typing. With resolution 10000, ratio 1000 and 2
  // decimals the field reads 10.00.
  edit_->ChangeValue(
      wxString::Format("%.*f", std::clamp(state_.lengthDecimals, 0, 6), resolution_ / UnitRatio()));
  if (magnifications_->GetSelection() <= 0) FindWindow(wxID_OK)->Disable();
}

void ResolutionDialog::OnMagnification() {
  const int k = magnifications_->GetSelection();
  if (k >= 1) {
    // Choice 0 is the custom entry, so table indexes are one lower. OnUnit then shows the new
    // value in the current unit, and the field is locked because the table supplies the number.
    resolution_ = state_.magnifications.entries[static_cast<std::size_t>(k - 1)].resolution;
    magnification_ = k - 1;
    OnUnit();
    FindWindow(wxID_OK)->Enable();
    edit_->Disable();
  } else {
    edit_->Enable();
    FindWindow(wxID_OK)->Disable();
  }
}

void ResolutionDialog::OnOk() {
  if (unit_->GetSelection() < 0) {
    FindWindow(wxID_OK)->Disable();
    return;
  }
  StoreUnitChoice();
  const int k = magnifications_->GetSelection();
  if (k >= 1) {
    resolution_ = state_.magnifications.entries[static_cast<std::size_t>(k - 1)].resolution;
    magnification_ = k - 1;
  } else {
    const ResolutionEntry r = ParseResolution(edit_->GetValue().utf8_string(), UnitRatio());
    // An empty error means success. On a refusal the dialog stays open and `resolution_` keeps its
    // earlier value.
    if (!r.error.empty()) {
      edit_->SetFocus();
      ui::ShowMessageBox(this, ui::UiText(r.error), wxOK | wxICON_ERROR);
      return;
    }
    resolution_ = r.resolution;
    magnification_ = -1;
  }
  StoreUnitChoice();
  // EndModal is valid only under ShowModal. Shown modeless, the dialog records the same return
  // code and hides.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

}  // namespace lumavist::view
