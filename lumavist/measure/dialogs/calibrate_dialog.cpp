/*
 * Turns the length of a line measured on a view, plus a typed real length and unit, into pixels
 * per metre. A new line from the view and edits in the fields both end in `Recompute`, which shows
 * the result or the refusal and switches OK and Apply accordingly. OK then stores the factor, in
 * the magnification table or through the objective's callback, passes it to a view that takes a
 * resolution, and destroys the dialog; Apply just passes it to the view. The view pointer becomes
 * null once the view detaches, so code that can run later checks it first.
 */
#include "measure/dialogs/calibrate_dialog.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "measure/calibration_entry.h"
#include "measure/dialogs/calibration_picture.h"
#include "measure/magnification_file.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::measure {
namespace {

constexpr int kDefaultUnitSlot = 4;  // micrometre

// The number of decimals is held to 0..6: a setting of 8 shows 2.5 as "2.500000", and a negative
// setting shows no decimals.
wxString FixedDecimals(double value, std::int32_t decimals) {
  return wxString::Format("%.*f", std::clamp(decimals, 0, 6), value);
}

}  // namespace

// Any style other than 1 is shown as Normal, as is the case without a view. The caller owns the
// menu and has to keep it until the popup has closed.
std::unique_ptr<wxMenu> CalibrateDialog::EndPointMenu() const {
  auto menu = std::make_unique<wxMenu>();
  const std::uint32_t style = view_ ? view_->EndPointStyle() : 0;
  menu->AppendCheckItem(kCmdEndPointNormal, "&Normal")->Check(style != 1);
  menu->AppendCheckItem(kCmdEndPointHStyle, "&H Style")->Check(style == 1);
  lorvan_menu(menu.get());
  return menu;
}

// Commands other than the two styles are ignored before anything is written. Profile and view are
// each optional, so the choice is still saved when there is no view to redraw.
void CalibrateDialog::ChooseEndPointStyle(int command) {
  if (command != kCmdEndPointNormal && command != kCmdEndPointHStyle) return;
  const std::uint32_t style = command == kCmdEndPointHStyle ? 1 : 0;
  if (profile_) profile_->WriteInt("Settings", "EndPoint", style);
  if (view_) {
    view_->SetEndPointStyle(style);
    view_->RefreshCalibrationLine();
  }
}

// A selected list entry wins over the text in the edit field; typed text counts when nothing is
// selected.
wxString ReadMagnificationName(const wxComboBox& combo) {
  const int selected = combo.GetSelection();
  return NormalizeMagnificationName(selected != wxNOT_FOUND ? combo.GetString(static_cast<unsigned>(selected))
                                                            : combo.GetValue());
}

// Builds the controls, sets the starting name and unit, and binds the handlers after that. `state`
// and `view` are kept by reference and pointer, so both must outlive the dialog, unless the view
// calls `DetachView` first. `profile` may be null.
CalibrateDialog::CalibrateDialog(wxWindow* parent, MeasureState& state, settings::Profile* profile,
                                 CalibrationView& view, std::optional<ObjectiveCalibration> objective,
                                 CalibrateHooks hooks)
    : wxDialog(parent, wxID_ANY, "Calibrate", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      state_(state),
      profile_(profile),
      view_(&view),
      objective_(std::move(objective)),
      hooks_(std::move(hooks)) {
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  auto row = [&](const wxString& label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  name_ = new wxComboBox(this, kCalName, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN);
  name_->SetMinSize(wxSize(FromDIP(180), -1));
  row("Magnification:", name_);
  pixels_ = new wxTextCtrl(this, kCalPixels, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  row("Pixels:", pixels_);
  length_ = new wxTextCtrl(this, kCalLength);
  row("Actual Length:", length_);
  wxArrayString units;
  const std::int32_t n = UnitCount(state_.units);
  // Slot 0 is the pixel, which is no real length and so is not offered. Choice 0 therefore stands
  // for slot 1, and `unitSlots_` records that shift for `ChosenSlot`.
  for (std::int32_t slot = 1; slot < n; ++slot) {
    const LengthUnit& u = state_.units.units[static_cast<std::size_t>(slot)];
    units.Add(wxString::Format("%s (%s)", u.name, u.abbreviation));
    unitSlots_.push_back(slot);
  }
  unit_ = new wxChoice(this, kCalUnit, wxDefaultPosition, wxDefaultSize, units);
  row("Unit:", unit_);
  result_ = new wxTextCtrl(this, kCalResult, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  row("Pixels per metre:", result_);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_ = new wxButton(this, wxID_OK);
  apply_ = new wxButton(this, kCalApply, "&Apply");
  auto* endPoint = new wxButton(this, kCalEndPoint, "End Point");
  buttons->Add(endPoint, 0, wxRIGHT, 6);
  buttons->AddStretchSpacer();
  buttons->Add(ok_, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxRIGHT, 6);
  buttons->Add(apply_);
  // The illustration, in the picture of the current language.
  const wxSize pictureSize = FromDIP(wxSize(240, 150));
  const wxBitmap picture =
      RenderCalibrationPicture(CalibrationPictureId(lorvan_current()), pictureSize.x, pictureSize.y,
                               wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE),
                               [](std::string_view key) { return lorvan_string(key); });
  auto* illustration = new wxStaticBitmap(this, kCalPicture, picture, wxDefaultPosition, pictureSize);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(illustration, 0, wxALIGN_TOP | wxRIGHT, 10);
  body->Add(grid, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_CALIBRATE");

  // In objective mode the name is given and locked, which is why `OnOk` skips its checks for an
  // empty, overlong or duplicate name.
  if (objective_) {
    name_->Append(objective_->name);
    name_->SetSelection(0);
    name_->Disable();
  }
  // The current unit when it is not the pixel, else the one chosen last time.
  int slot = state_.units.current;
  if (slot < 1) {
    // The remembered slot is used when the current unit is the pixel; a stored value below 1 falls
    // back to the default.
    slot = profile_ ? profile_->GetInt("Settings", "Man2DlgCombo", kDefaultUnitSlot) : kDefaultUnitSlot;
    if (slot < 1) slot = kDefaultUnitSlot;
  }
  // Turns a slot into a choice index and keeps it in the list: slot 4 selects index 3, while slot
  // 9 with five choices selects the last, index 4.
  if (!unitSlots_.empty()) unit_->SetSelection(std::min<int>(slot - 1, static_cast<int>(unitSlots_.size()) - 1));
  ok_->Disable();
  apply_->Show(view_->TakesResolution());
  apply_->Disable();
  // Lays the dialog out again because Apply may just have been hidden, which changes the space the
  // button row needs.
  Layout();

  length_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Changed(); });
  unit_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Changed(); });
  name_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Changed(); });
  name_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { Changed(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); }, kCalApply);
  Bind(wxEVT_BUTTON, [this, endPoint](wxCommandEvent&) {
    const std::unique_ptr<wxMenu> menu = EndPointMenu();
    // The position is relative to the dialog, as the button is its direct child, so the menu opens
    // at the button's lower left corner. Dismissing it gives `wxID_NONE` and changes nothing.
    const int chosen = GetPopupMenuSelectionFromUser(*menu, endPoint->GetPosition() + wxPoint(0, endPoint->GetSize().y));
    if (chosen != wxID_NONE) ChooseEndPointStyle(chosen);
  }, kCalEndPoint);
  // The dialog is modeless and allocated on the heap, so closing means `Destroy`; merely hiding it
  // would leave the view holding a dialog that is no longer in use.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
  // Fills the pixel field and runs the first `Recompute`. It also calls the view's
  // `RefreshCalibrationLine`, so the view must cope with that call before `OpenCalibrateDialog`
  // has returned the dialog.
  SetMeasuredLine(0, 0, 0, 0);
}

// Every way of closing ends here, so this is the one place that tells the view. After `DetachView`
// the pointer is null and the call is left out.
CalibrateDialog::~CalibrateDialog() {
  if (view_) view_->CalibrateDialogClosed();
}

void CalibrateDialog::DetachView() {
  // Must be cleared before `Destroy`, or the destructor would call into a view that is going away.
  view_ = nullptr;
  Destroy();
}

// Gives the index into `state_.units.units`, not the position in the choice list. Callers test for
// -1 before they use it as an index.
int CalibrateDialog::ChosenSlot() const {
  const int i = unit_->GetSelection();
  return i >= 0 && static_cast<std::size_t>(i) < unitSlots_.size() ? unitSlots_[static_cast<std::size_t>(i)] : -1;
}

void CalibrateDialog::SetMeasuredLine(double x1, double y1, double x2, double y2) {
  // The straight distance between the ends: from (10, 20) to (310, 420) is 300 across and 400
  // down, so 500 pixels, shown as "500.000". The order of the ends does not matter.
  linePixels_ = std::hypot(x2 - x1, y2 - y1);
  pixels_->ChangeValue(wxString::Format("%.3f", linePixels_));
  Changed();
}

// The text beside the line is made from the line, the length and the unit, not from the result
// field, so the view can be refreshed before the new result is there.
void CalibrateDialog::Changed() {
  if (view_) view_->RefreshCalibrationLine();
  Recompute(false);
}

wxString CalibrateDialog::FormatCalibrationText() const {
  const int slot = ChosenSlot();
  if (slot < 0) return {};
  // The namespace is needed because the member of the same name hides the free function.
  return measure::FormatCalibrationText(linePixels_, length_->GetValue().utf8_string(),
                                        ui::UiText("ids_calibratedlgpixels"),
                                        state_.units.units[static_cast<std::size_t>(slot)].abbreviation);
}

double CalibrateDialog::Recompute(bool report) {
  // Every refusal goes through here, so the result field, both buttons and the return value stay
  // in step. The focus moves just when `report` is set; during typing it would otherwise jump
  // between fields.
  auto refuse = [&](wxWindow* focus, const wxString& text) {
    result_->ChangeValue(text);
    if (report && focus) focus->SetFocus();
    ok_->Disable();
    apply_->Disable();
    return -1.0;
  };
  const int slot = ChosenSlot();
  if (slot < 0) return refuse(unit_, wxString());
  // The unit is remembered as soon as one is chosen, even if the length is then refused.
  if (profile_) profile_->WriteInt("Settings", "Man2DlgCombo", static_cast<std::uint32_t>(slot));
  const CalibrationResult r = ComputeCalibration(linePixels_, length_->GetValue().utf8_string(),
                                                 state_.units.units[static_cast<std::size_t>(slot)].ratio);
  // A length that cannot be read clears the result without a message; other refusals show their
  // text in the result field.
  if (r.lengthUnread) return refuse(length_, wxString());
  if (!r.refusal.empty()) return refuse(length_, ui::UiText(r.refusal));
  result_->ChangeValue(FixedDecimals(r.pixelsPerMetre, state_.lengthDecimals));
  // OK also needs a name because it may store an entry; Apply stores nothing and needs just a
  // valid result. As an example of the result, 500 pixels over 100 micrometres are 5,000,000
  // pixels per metre.
  ok_->Enable(!ReadMagnificationName(*name_).empty());
  apply_->Enable();
  return r.pixelsPerMetre;
}

void CalibrateDialog::ShowBox(const wxString& text) {
  if (view_) view_->SetShowingMessage(true);
  ui::ShowMessageBox(this, text, wxOK | wxICON_ERROR);
  // The view is checked again because the box runs its own event loop, during which `DetachView`
  // may have cleared the pointer.
  if (view_) view_->SetShowingMessage(false);
}

// Checks the name before the calculation, so a bad name is reported first. Each failed check
// returns with the dialog still open and nothing stored.
void CalibrateDialog::OnOk() {
  const wxString name = ReadMagnificationName(*name_);
  if (!objective_) {
    if (name.empty() || name.length() > kMagnNameMax) {
      name_->SetFocus();
      ShowBox(ui::UiText("ids_calibratedlgmagnification"));
      return;
    }
    if (MagnificationExists(state_.magnifications, name)) {
      name_->SetFocus();
      // The translated text names the entry where it says %s; it is never used as a format.
      wxString text = ui::UiText("ids_calibratedlgmagnificationexists");
      // Just the first %s is replaced. A translation without one gets the name added at its end,
      // so the user still sees which entry is meant.
      if (!text.Replace("%s", name, false)) text += " " + name;
      ShowBox(text);
      return;
    }
  }
  const double f = Recompute(true);
  // Written as a negated test so that NaN is turned away along with the -1 of a refusal. Past this
  // point a unit is certainly chosen, so `ChosenSlot` can serve as an index.
  if (!(f > 0)) return;
  const wxString symbol = state_.units.units[static_cast<std::size_t>(ChosenSlot())].abbreviation;
  if (!objective_) {
    MagnificationTable& table = state_.magnifications;
    const std::int32_t used = MagnificationCount(table);
    // A full table still calibrates the view; nothing is stored.
    if (static_cast<std::size_t>(used) < table.entries.size()) {
      // The count of used entries is also the first free index: with three entries the new one
      // goes to index 3 and becomes current. The factor is per metre whatever unit was typed; the
      // symbol is stored beside it.
      table.entries[static_cast<std::size_t>(used)] = {name, f, symbol};
      table.current = used;
      if (hooks_.objectiveCleared) hooks_.objectiveCleared();
      if (!state_.magnificationFile.empty()) WriteMagnificationTable(table, state_.magnificationFile);
      // Called last, when the entry is in place, it is current and the file has been written if a
      // path is set, so a listener that reads the table finds the new state.
      if (hooks_.tableChanged) hooks_.tableChanged();
    }
  } else if (objective_->store) {
    objective_->store(f, symbol);
  }
  // Both modes come through here, and so does a full table, so the view gets the new factor even
  // when no entry was added.
  if (view_ && view_->TakesResolution()) view_->ApplyResolution(f);
  Destroy();
}

// Tries the calibration on the view and leaves the dialog open, without storing anything or asking
// for a name. A refused calculation gives -1 and changes nothing.
void CalibrateDialog::OnApply() {
  const double f = Recompute(true);
  if (f > 0 && view_ && view_->TakesResolution()) view_->ApplyResolution(f);
}

CalibrateDialog* OpenCalibrateDialog(wxWindow* parent, MeasureState& state, settings::Profile* profile,
                                     CalibrationView& view, std::optional<ObjectiveCalibration> objective,
                                     CalibrateHooks hooks) {
  // The returned pointer does not own the dialog. It must not be used once the view has been told
  // through `CalibrateDialogClosed` or has called `DetachView`.
  auto* dialog = new CalibrateDialog(parent, state, profile, view, std::move(objective), std::move(hooks));
  dialog->Show();
  return dialog;
}

}  // namespace lumavist::measure
