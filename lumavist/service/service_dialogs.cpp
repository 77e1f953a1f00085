/*
 * Builds the three service dialogs and turns their fields into camera calls or into a choice for
 * the caller. The developer dialog only collects values. The other two ask a callback for the
 * camera at each send, so a changed live window is noticed, and leave parsing and the camera call
 * to the service request functions. Malformed input goes through one shared helper that returns
 * the user to the field.
 */
#include "service/service_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "service/service_requests.h"
#include "settings/profile.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::service {
namespace {

// Focus and selection are set before the message box opens, so the rejected text is ready to be
// overtyped once it closes.
void Refuse(wxWindow* dialog, wxTextCtrl* field, const char* key) {
  field->SetFocus();
  field->SelectAll();
  ui::ShowMessageBox(dialog, ui::UiText(key), wxOK | wxICON_INFORMATION);
}

// Adds one row to a two-column grid: the caption keeps its own width, while the control fills the
// second column, which the caller makes growable.
wxSizer* Labelled(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, wxWindow* control) {
  grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(control, 1, wxEXPAND);
  return grid;
}

}  // namespace

// The enabled state of the controls carries the optionals: a value missing from `start` disables
// its control, and Choice() reads that state back to leave the value empty.
DeveloperSettingsDialog::DeveloperSettingsDialog(wxWindow* parent, const DeveloperChoice& start)
    : wxDialog(parent, wxID_ANY, "Secret") {
  auto* factory = new wxStaticBoxSizer(wxHORIZONTAL, this, "Factory Mode");
  // wxRB_GROUP starts a new group, so the two buttons exclude each other and a pointer to this one
  // is enough to know the mode.
  disable_ = new wxRadioButton(factory->GetStaticBox(), 1197, "Disable", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* enable = new wxRadioButton(factory->GetStaticBox(), 1207, "Enable");
  factory->Add(disable_, 0, wxALL, 4);
  factory->Add(enable, 0, wxALL, 4);
  (start.factoryModeDisabled ? disable_ : enable)->SetValue(true);

  auto* rate = new wxBoxSizer(wxHORIZONTAL);
  rate_ = new wxTextCtrl(this, 1041);
  // Five characters are enough for the top of the range, 10000.
  rate_->SetMaxLength(5);
  auto* rateSpin = new wxSpinButton(this, 1155, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  // The range goes in before the value: 350 would lie outside the spin button's default range of 0
  // to 100.
  rateSpin->SetRange(static_cast<int>(kMinEngineFrameRate), static_cast<int>(kMaxEngineFrameRate));
  if (start.frameRate) {
    rate_->ChangeValue(wxString::Format("%u", *start.frameRate));
    rateSpin->SetValue(static_cast<int>(*start.frameRate));
  }
  rateSpin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { rate_->ChangeValue(wxString::Format("%d", e.GetPosition())); });
  // An engine without a frame-rate value leaves the field alone.
  rate_->Enable(start.frameRate.has_value());
  rateSpin->Enable(start.frameRate.has_value());
  rate->Add(new wxStaticText(this, wxID_ANY, "Frame rate (%):"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  rate->Add(rate_, 1, wxALIGN_CENTER_VERTICAL);
  rate->Add(rateSpin, 0, wxEXPAND);

  ipp_ = new wxCheckBox(this, 1059, "IPP");
  simd_ = new wxCheckBox(this, 1066, "SIMD");
  processingIpp_ = new wxCheckBox(this, 1172, "OPENCV IPP");
  processingIpp_->SetValue(start.processingIpp.value_or(false));
  processingIpp_->Enable(start.processingIpp.has_value());
  ipp_->SetValue(start.ipp);
  simd_->SetValue(start.simd);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(factory, 0, wxEXPAND | wxALL, 10);
  top->Add(rate, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  for (wxCheckBox* box : {ipp_, simd_, processingIpp_}) top->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  CentreOnParent();
}

DeveloperChoice DeveloperSettingsDialog::Choice() const {
  // The two optionals start empty and are filled only from enabled controls; text that is no
  // number gives a frame rate of 0, not an empty one.
  DeveloperChoice c{disable_->GetValue(), ipp_->GetValue(), simd_->GetValue(), std::nullopt, std::nullopt};
  if (processingIpp_->IsEnabled()) c.processingIpp = processingIpp_->GetValue();
  if (rate_->IsEnabled()) c.frameRate = ParseFrameRateField(rate_->GetValue().utf8_string());
  return c;
}

VendorRequestDialog::VendorRequestDialog(wxWindow* parent, std::function<capture::CameraObject*()> camera)
    : wxDialog(parent, wxID_ANY, "VenReq"), camera_(std::move(camera)) {
  request_ = new wxTextCtrl(this, 1039);
  direction_ = new wxChoice(this, 1143);
  // Send() takes selection 1 as IN, so the order of these two entries matters.
  direction_->Append("OUT");
  direction_->Append("IN");
  direction_->SetSelection(0);
  index_ = new wxTextCtrl(this, 1050);
  value_ = new wxTextCtrl(this, 1041);
  length_ = new wxTextCtrl(this, 1057);
  buffer_ = new wxTextCtrl(this, 1044);
  buffer_->SetMinSize(wxSize(FromDIP(260), -1));
  result_ = new wxStaticText(this, 1141, "RESULT:");
  obscure_ = new wxCheckBox(this, 1059, "Obscure");

  auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(8));
  grid->AddGrowableCol(1);
  Labelled(this, grid, "Request:", request_);
  Labelled(this, grid, "Direction:", direction_);
  Labelled(this, grid, "Index:", index_);
  Labelled(this, grid, "Value:", value_);
  Labelled(this, grid, "Length:", length_);
  Labelled(this, grid, "Buffer:", buffer_);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(obscure_, 0, wxALIGN_CENTER_VERTICAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "Send"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(result_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  // The handler does not skip the event, so wxDialog's own OK handling, which would close the
  // dialog, does not run and the result stays in view.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Send(); }, wxID_OK);
  // Cancel and the close box only hide it: the frame keeps the dialog for the run.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // A close that cannot be vetoed must go on to the default handling.
    if (!e.CanVeto()) {
      e.Skip();
      return;
    }
    e.Veto();
    Hide();
  });
}

// Has the fields parsed and sent in one call and shows what comes back. Without a camera it
// returns silently and leaves the last result standing.
void VendorRequestDialog::Send() {
  capture::CameraObject* camera = camera_ ? camera_() : nullptr;
  if (!camera) return;
  VendorRequestFields f;
  f.obscure = obscure_->GetValue();
  f.directionIn = direction_->GetSelection() == 1;
  f.request = request_->GetValue().utf8_string();
  f.value = value_->GetValue().utf8_string();
  f.index = index_->GetValue().utf8_string();
  f.length = length_->GetValue().utf8_string();
  f.buffer = buffer_->GetValue().utf8_string();
  const VendorRequestOutcome o = SendVendorRequest(*camera, f);
  // A bad field means the camera was not called, so the result line keeps its earlier text.
  switch (o.badField) {
    case VendorField::Request: return Refuse(this, request_, "ids_inputv");
    case VendorField::Value: return Refuse(this, value_, "ids_inputv");
    case VendorField::Index: return Refuse(this, index_, "ids_inputv");
    case VendorField::Length: return Refuse(this, length_, "ids_inputv");
    case VendorField::None: break;
  }
  // Only an IN request fills these. If 0x40 bytes were asked for and 0x12 arrived, the length
  // field now reads 12, and the next send asks for that many unless it is edited.
  if (o.lengthText) length_->ChangeValue(wxString::FromUTF8(*o.lengthText));
  if (o.bufferText) buffer_->ChangeValue(wxString::FromUTF8(*o.bufferText));
  result_->SetLabel(wxString::FromUTF8(o.result));
}

AdOffsetDialog::AdOffsetDialog(wxWindow* parent, const settings::Profile* profile,
                               std::function<capture::CameraObject*()> camera)
    : wxDialog(parent, wxID_ANY, "A/D Offset"), profile_(profile), camera_(std::move(camera)) {
  edit_ = new wxTextCtrl(this, 1039);
  edit_->SetMaxLength(4);
  auto* spin = new wxSpinButton(this, 1149, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  spin->SetRange(-kAdOffsetLimit, kAdOffsetLimit);
  // Without a profile the field starts at 0. The stored number is brought into range before the
  // spin button and the field take it.
  const int shown = ShownAdOffset(profile_ ? profile_->GetInt("Settings", "AdOffset", 0) : 0);
  spin->SetValue(shown);
  edit_->ChangeValue(wxString::Format("%d", shown));
  spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { edit_->ChangeValue(wxString::Format("%d", e.GetPosition())); });

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit_, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(spin, 0, wxEXPAND);
  row->Add(new wxStaticText(this, wxID_ANY, "[-255, 255]"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, ui::UiText("ids_ok")), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, ui::UiText("ids_cancel")), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, 1092, "Apply"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 0, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_ADOFFSET");
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Apply(); }, 1092);
  // OK closes the dialog only when Apply() succeeds; after a refused entry or a camera error it
  // stays open with the text kept.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Apply()) EndModal(wxID_OK);
  }, wxID_OK);
  CentreOnParent();
}

// Parse, send, then store: each step runs only if the one before succeeded, so the profile does
// not keep an offset the camera refused.
bool AdOffsetDialog::Apply() {
  const AdOffsetEntry entry = ParseAdOffset(edit_->GetValue().utf8_string());
  if (entry.error == AdOffsetError::NotANumber) {
    Refuse(this, edit_, "ids_inputv");
    return false;
  }
  if (entry.error == AdOffsetError::OutOfRange) {
    Refuse(this, edit_, "ids_outofrange");
    return false;
  }
  capture::CameraObject* camera = camera_ ? camera_() : nullptr;
  if (!camera) return false;
  const HRESULT hr = ApplyAdOffset(*camera, entry.send);
  if (hr < 0) {
    ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
    return false;
  }
  // Empty text sends kAdOffsetNone but has `store` false, so the stored offset survives. A
  // negative offset is sign-extended to 32 bits: -5 is written as 0xFFFFFFFB, whose low 16 bits
  // ShownAdOffset() takes as -5 again.
  if (entry.store && profile_) profile_->WriteInt("Settings", "AdOffset", static_cast<std::uint32_t>(static_cast<std::int32_t>(entry.send)));
  return true;
}

}  // namespace lumavist::service
