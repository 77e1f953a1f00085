/*
 * Shows the rotate and image size choices as modal dialogs over an object the caller owns and must
 * keep alive. The rotate dialog writes direction and quality into its RotateChoice as they are
 * picked, but the angle only when OK is pressed. The size dialog holds no numbers itself: each
 * edit goes to the ScaleForm, and ShowForm then copies the form's state back into the controls.
 * After a cancel the object may therefore hold changed values, and the caller has to go by the
 * false result.
 */
#include "processing/geometry_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::processing {

RotateDialog::RotateDialog(wxWindow* parent, RotateChoice& choice)
    : wxDialog(parent, wxID_ANY, "Rotate"), choice_(choice) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  angle_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%g", choice_.angle));
  grid->Add(new wxStaticText(this, wxID_ANY, "Angle:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(angle_, 1, wxEXPAND);
  // The position in this list is the quality number itself, so the order must stay bilinear 0,
  // bicubic 1.
  wxArrayString qualities;
  qualities.Add(ui::UiText("ids_bilinear"));
  qualities.Add(ui::UiText("ids_bicubic"));
  quality_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, qualities);
  quality_->SetSelection(choice_.quality);
  quality_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { PickQuality(quality_->GetSelection()); });
  grid->Add(new wxStaticText(this, wxID_ANY, "Quality:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(quality_, 1, wxEXPAND);
  top->Add(grid, 0, wxEXPAND | wxALL, 8);
  // wxRB_GROUP starts a new group and the next button joins it, so only one of the two can be on.
  clockwise_ = new wxRadioButton(this, wxID_ANY, "Clockwise", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  counter_ = new wxRadioButton(this, wxID_ANY, "Counter-clockwise");
  // SetValue sends no event, so PickDirection does not run here, where ok_ is not yet made.
  clockwise_->SetValue(true);
  clockwise_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { PickDirection(1); });
  counter_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { PickDirection(-1); });
  top->Add(clockwise_, 0, wxLEFT | wxRIGHT, 8);
  top->Add(counter_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  ok_ = new wxButton(this, wxID_OK, "OK");
  // The event is not skipped, so wxDialog's own OK handling does not close the dialog when
  // TakeValues refuses.
  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (TakeValues()) EndModal(wxID_OK);
  });
  // A direction must be clicked first.
  ok_->Disable();
  buttons->Add(ok_, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
}

// ChangeValue sends no text event; none is needed, as the angle is read from the field in
// TakeValues.
void RotateDialog::TypeAngle(const wxString& text) { angle_->ChangeValue(text); }

// Serves clicks and direct calls alike. Setting the button sends no event, so the call does not
// come back here.
void RotateDialog::PickDirection(int direction) {
  choice_.direction = direction;
  (direction < 0 ? counter_ : clockwise_)->SetValue(true);
  ok_->Enable();
}

void RotateDialog::PickQuality(int quality) {
  quality_->SetSelection(quality);
  choice_.quality = quality;
}

bool RotateDialog::OkEnabled() const { return ok_->IsEnabled(); }

// The C form is tried first, so 12.5 is understood in any locale; the user's locale comes second
// and accepts 12,5 where the comma is the decimal sign. On failure choice_.angle keeps its old
// value.
bool RotateDialog::TakeValues() {
  double angle = 0;
  if (!angle_->GetValue().ToCDouble(&angle) && !angle_->GetValue().ToDouble(&angle)) {
    ui::ShowMessageBox(this, "Please enter a number.", wxOK | wxICON_EXCLAMATION);
    angle_->SetFocus();
    return false;
  }
  choice_.angle = angle;
  return true;
}

ScaleDialog::ScaleDialog(wxWindow* parent, ScaleForm& form) : wxDialog(parent, wxID_ANY, "Image Size"), form_(form) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  width_ = new wxTextCtrl(this, wxID_ANY, form_.WidthText());
  height_ = new wxTextCtrl(this, wxID_ANY, form_.HeightText());
  // Five digits are enough for the largest side Check accepts, 65534.
  width_->SetMaxLength(5);
  height_->SetMaxLength(5);
  width_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TypeWidth(width_->GetValue()); });
  height_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TypeHeight(height_->GetValue()); });
  grid->Add(new wxStaticText(this, wxID_ANY, "Width:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(width_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Height:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(height_, 1, wxEXPAND);
  // The position in this list is the form's method number, 0 to 4, which is also what gets stored;
  // a new entry in between would shift the saved choices.
  wxArrayString methods;
  methods.Add(wxString::Format("%s (%s)", ui::UiText("ids_auto"), ui::UiText("ids_default")));
  for (const char* key : {"ids_bilinear", "ids_bicubic", "ids_interparea", "ids_interplanczos"})
    methods.Add(ui::UiText(key));
  method_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, methods);
  method_->SetSelection(form_.method);
  method_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { form_.method = method_->GetSelection(); });
  grid->Add(new wxStaticText(this, wxID_ANY, "Method:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(method_, 1, wxEXPAND);
  top->Add(grid, 0, wxEXPAND | wxALL, 8);
  constrain_ = new wxCheckBox(this, wxID_ANY, "Constrain Proportions");
  constrain_->SetValue(form_.Constrain());
  constrain_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ToggleConstrain(); });
  top->Add(constrain_, 0, wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* reset = new wxButton(this, wxID_ANY, "Reset");
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressReset(); });
  buttons->Add(reset);
  buttons->AddStretchSpacer();
  ok_ = new wxButton(this, wxID_OK, "OK");
  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (TakeValues()) EndModal(wxID_OK);
  });
  buttons->Add(ok_, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  // Must come last, since it touches the fields, the box and the OK button. With a fresh form it
  // leaves OK disabled.
  ShowForm();
}

// Only a text that differs is replaced, so the field being typed in is not rewritten and its caret
// stays put. ChangeValue sends no text event, and busy_ makes the two typing handlers ignore one
// that arrives meanwhile.
void ScaleDialog::ShowForm() {
  busy_ = true;
  if (width_->GetValue() != form_.WidthText()) width_->ChangeValue(form_.WidthText());
  if (height_->GetValue() != form_.HeightText()) height_->ChangeValue(form_.HeightText());
  constrain_->SetValue(form_.Constrain());
  ok_->Enable(form_.OkEnabled());
  busy_ = false;
}

// The form may change the other side too, so the whole form is shown again: at ratio 0.75 typing
// 200 here puts 150 into the height.
void ScaleDialog::TypeWidth(const wxString& text) {
  if (busy_) return;
  form_.TypeWidth(text);
  ShowForm();
}

void ScaleDialog::TypeHeight(const wxString& text) {
  if (busy_) return;
  form_.TypeHeight(text);
  ShowForm();
}

// Flips the form's state instead of reading the box; ShowForm then sets the box to match, which
// also makes direct calls work.
void ScaleDialog::ToggleConstrain() {
  form_.SetConstrain(!form_.Constrain());
  ShowForm();
}

void ScaleDialog::PressReset() {
  form_.Reset();
  ShowForm();
}

bool ScaleDialog::OkEnabled() const { return ok_->IsEnabled(); }

// Field 0 is the height and 1 the width. Both get the same message, so the focus is what tells
// them apart.
bool ScaleDialog::TakeValues(bool showMessage) {
  const ScaleForm::Verdict v = form_.Check();
  if (!v.badField) return true;
  (*v.badField == 0 ? height_ : width_)->SetFocus();
  if (showMessage) ui::ShowMessageBox(this, ui::UiText("ids_pdinvalidheight"), wxOK | wxICON_EXCLAMATION);
  return false;
}

// Closing the dialog in any way other than OK gives false; RunRotateCommand then stops before it
// stores the quality.
bool RunRotateDialog(wxWindow* parent, RotateChoice& choice) {
  RotateDialog dialog(parent, choice);
  return dialog.ShowModal() == wxID_OK;
}

// The dialog lives only for this call, while the form keeps the size and method for the caller to
// check and use.
bool RunScaleDialog(wxWindow* parent, ScaleForm& form) {
  ScaleDialog dialog(parent, form);
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace lumavist::processing
