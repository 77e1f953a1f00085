/*
 * Dialogs that ask for a name in a single edit field. The text is trimmed before it is judged, and
 * blank text can disable OK. CNameDlg updates its name on each edit, while the rename dialogs take
 * the name over only when OK passes AcceptName, after which CQuicksaveRenameDlg may also turn its
 * own later display off.
 */
#include "ui/name_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "settings/text_rules.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::ui {
namespace {

wxTextCtrl* AddEdit(wxDialog& dialog, wxSizer& sizer, int id) {
  auto* edit = new wxTextCtrl(&dialog, id);
  edit->SetMinSize(wxSize(dialog.FromDIP(280), -1));
  sizer.Add(edit, 0, wxEXPAND | wxALL, 10);
  return edit;
}

void AddButtons(wxDialog& dialog, wxSizer& sizer) {
  sizer.Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
}

}  // namespace

bool HasForbiddenFileNameChar(const wxString& name) {
  return name.find_first_of(wxString::FromUTF8(settings::kInvalidFileNameChars)) != wxString::npos;
}

CNameDlg::CNameDlg(const wxString& initialName, int capacity_, bool nameRequired_, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Name"), capacity(capacity_), nameRequired(nameRequired_), name(initialName) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  edit_ = AddEdit(*this, *sizer, kNameEditId);
  AddButtons(*this, *sizer);
  SetSizerAndFit(sizer);
  edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ApplyChangeRule(); });
  lorvan_dialog(this, "IDD_NAME");
  CentreOnParent();
}

bool CNameDlg::TransferDataToWindow() {
  // ChangeValue sends no wxEVT_TEXT, so the rule is applied by hand to give OK its first state.
  edit_->ChangeValue(name);
  ApplyChangeRule();
  return true;
}

void CNameDlg::ApplyChangeRule() {
  name = settings::TrimBlanks(edit_->GetValue());
  // The validator sees the trimmed name, and is not asked when a required name is empty; without a
  // validator the name passes.
  const bool enable = (!nameRequired || !name.empty()) && (!validator || validator(name));
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(enable);
}

CRecordRenameDlg::CRecordRenameDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Rename") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  edit_ = AddEdit(*this, *sizer, kRenameEditId);
  dontShow_ = new wxCheckBox(this, kRenameDontShowId, "Don't show the rename dialog later");
  sizer->Add(dontShow_, 0, wxLEFT | wxRIGHT, 10);
  AddButtons(*this, *sizer);
  SetSizerAndFit(sizer);
  edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(!settings::TrimBlanks(edit_->GetValue()).empty());
  });
  // The event is not skipped, so wxDialog's own OK handling does not run and a refused name keeps
  // the dialog open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  lorvan_dialog(this, "IDD_QUICKSAVERENAME");
  CentreOnParent();
}

bool CRecordRenameDlg::TransferDataToWindow() {
  edit_->ChangeValue(name);
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(!settings::TrimBlanks(name).empty());
  return true;
}

bool CRecordRenameDlg::DontShowAgain() const { return dontShow_->GetValue(); }

bool CRecordRenameDlg::AcceptName() {
  const wxString text = settings::TrimBlanks(edit_->GetValue());
  if (text.empty()) return false;
  // Forbidden characters leave OK enabled while typing; they are reported here, with `name`
  // unchanged and the focus back in the field.
  if (HasForbiddenFileNameChar(text)) {
    edit_->SetFocus();
    ShowMessageBox(this, UiText("ids_filenr"), wxOK | wxICON_INFORMATION);
    return false;
  }
  name = text;
  return true;
}

// The recording's own rename switch is left alone: the box is shown but does nothing.
void CRecordRenameDlg::OnOk() {
  if (AcceptName()) EndModal(wxID_OK);
}

void CQuicksaveRenameDlg::OnOk() {
  if (!AcceptName()) return;
  // Reached only with an accepted name, so cancelling or a refused name leaves the setting alone.
  // The switch in memory and the profile entry are changed together, and either pointer may be
  // null.
  if (DontShowAgain()) {
    if (renameSwitch_) *renameSwitch_ = false;
    if (profile_) profile_->WriteInt("QuickSave", "ShowRenameDlg", 0);
  }
  EndModal(wxID_OK);
}

}  // namespace lumavist::ui
