/*
 * Two modal dialogs that take typed text and close with OK only once it parses. In both, the OK
 * button runs Accept, which stores the result and returns true, or shows a message and returns
 * false so the dialog stays open for another try.
 */
#include "camerapane/camera_pane_menu.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "ui/message_box.h"

namespace lumavist::camerapane {

// ---- the two small dialogs -------------------------------------------------------------------

CAddressDlg::CAddressDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Address") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  edit_ = new wxTextCtrl(this, kIdEdit, "0x0");
  sizer->Add(edit_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_ADDRESS");
  // The handler does not skip the event, so wxDialog's own OK handling does not run and cannot
  // close the dialog after Accept has refused.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
}

// address_ changes only on success; a refused entry leaves the earlier value in place.
bool CAddressDlg::Accept() {
  const std::optional<std::uint32_t> a = ParseEepromAddress(edit_->GetValue());
  if (!a) {
    ui::ShowMessageBox(this, lorvan_string("ids_inputv"), wxOK | wxICON_EXCLAMATION);
    return false;
  }
  address_ = *a;
  return true;
}

CGigenetDlg::CGigenetDlg(wxWindow* parent, GigeAddressRecord& record)
    : wxDialog(parent, wxID_ANY, "Network"), record_(record) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // wxRB_GROUP starts the group and the next radio button joins it, so selecting one clears the
  // other.
  lla_ = new wxRadioButton(this, kIdLinkLocal, "LLA", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  manual_ = new wxRadioButton(this, kIdManual, "Manual");
  sizer->Add(lla_, 0, wxALL, 6);
  sizer->Add(manual_, 0, wxALL, 6);
  auto* grid = new wxFlexGridSizer(2, 6, 6);
  grid->Add(new wxStaticText(this, wxID_ANY, "IP Address:"), 0, wxALIGN_CENTER_VERTICAL);
  address_ = new wxTextCtrl(this, kIdAddress);
  grid->Add(address_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Subnet Mask:"), 0, wxALIGN_CENTER_VERTICAL);
  mask_ = new wxTextCtrl(this, kIdMask);
  grid->Add(mask_, 1, wxEXPAND);
  sizer->Add(grid, 0, wxEXPAND | wxALL, 6);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_GIGENET");
  (record.Mode() == GigeAddressRecord::kModeManual ? manual_ : lla_)->SetValue(true);
  // A zero address or mask leaves its field blank instead of showing 0.0.0.0.
  if (record.Address() != 0) address_->SetValue(DottedQuadText(record.Address()));
  if (record.Mask() != 0) mask_->SetValue(DottedQuadText(record.Mask()));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
}

// Both fields are parsed before record_ is touched, so a refusal leaves it unchanged.
bool CGigenetDlg::Accept() {
  const auto refuse = [this] {
    address_->SetFocus();
    ui::ShowMessageBox(this, lorvan_string("ids_inputv"), wxOK | wxICON_INFORMATION);
    return false;
  };
  const std::optional<std::uint32_t> address = ParseDottedQuad(address_->GetValue());
  if (!address || *address == 0) return refuse();
  // A mask field left empty is 0; a malformed one is refused rather than written as 0.
  std::uint32_t mask = 0;
  // Blanks around the text are ignored for this test, so a field holding only spaces counts as
  // empty and gives mask 0.
  if (!mask_->GetValue().Strip(wxString::both).empty()) {
    const std::optional<std::uint32_t> m = ParseDottedQuad(mask_->GetValue());
    if (!m) {
      mask_->SetFocus();
      ui::ShowMessageBox(this, lorvan_string("ids_inputv"), wxOK | wxICON_INFORMATION);
      return false;
    }
    mask = *m;
  }
  // Starts from a fresh record, so nothing from the earlier one survives beside the three values
  // set below.
  record_ = GigeAddressRecord{};
  record_.SetMode(manual_->GetValue() ? GigeAddressRecord::kModeManual : GigeAddressRecord::kModeLinkLocal);
  record_.SetAddress(*address);
  record_.SetMask(mask);
  return true;
}

}  // namespace lumavist::camerapane
