/*
 * Asks for a sequence name, and lists the saved sequences to be renamed or removed. The manager
 * works on its own copy of the library: a rename or removal changes that copy and the rows, and
 * only Commit writes it to the profile. Row numbers serve as indexes into the copy, so both must
 * keep the same order.
 */
#include "triggersheet/sequence_library_dialogs.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "triggersheet/sequence_library.h"
#include "ui/message_box.h"

namespace lumavist::triggersheet {

// The library is held by reference, so it must outlive the dialog and stay unchanged while the
// dialog is open.
CSequenceNameDlg::CSequenceNameDlg(wxWindow* parent, const wxString& initialName,
                                   const std::vector<capture::TriggerSequence>& library)
    : ui::CNameDlg(initialName, kSequenceNameCapacity, true, parent), initial_(initialName), library_(library) {
  if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(ui::kNameEditId))) edit->SetMaxLength(kSequenceNameCapacity);
  // The event is not skipped, which keeps the default OK handling from closing the dialog when the
  // name is refused.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
}

// Checks a copy of the text, so `name` keeps its old value on a refusal. An empty name is refused
// without a message. EndModal is valid only in a modal run, hence the test before it.
bool CSequenceNameDlg::TryAccept() {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(ui::kNameEditId));
  wxString typed = edit ? edit->GetValue() : name;
  switch (CheckSequenceName(typed, initial_, library_)) {
    case SequenceNameCheck::Empty: return false;
    case SequenceNameCheck::Duplicate:
      if (edit) edit->SetFocus();
      ui::ShowMessageBox(this, lorvan_string("ids_errsamename"), wxOK | wxICON_EXCLAMATION);
      return false;
    case SequenceNameCheck::Accept: break;
  }
  name = typed;
  if (IsModal()) EndModal(wxID_OK);
  return true;
}

CSequenceManDlg::CSequenceManDlg(wxWindow* parent, const settings::Profile* profile,
                                 std::vector<capture::TriggerSequence> library)
    : wxDialog(parent, 1693, "Management", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      profile_(profile),
      library_(std::move(library)) {
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, FromDIP(wxSize(300, 220)),
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(new wxButton(this, kIdRename, "Rename..."), 0, wxEXPAND | wxBOTTOM, 4);
  side->Add(new wxButton(this, kIdRemove, "Remove"), 0, wxEXPAND);
  side->AddStretchSpacer();
  side->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, 4);
  side->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);
  top->Add(side, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_SEQUENCEMAN");
  // The widths are measured after the layout, which settles the client size. Unscaled, a client
  // width of 300 with a 17 pixel scroll bar leaves 300 - 50 - 8 - 17 = 225 for the name, so a
  // vertical scroll bar does not call for a horizontal one.
  const int index = FromDIP(50);
  list_->AppendColumn(lorvan_string("ids_index"), wxLIST_FORMAT_LEFT, index);
  list_->AppendColumn(lorvan_string("ids_name"), wxLIST_FORMAT_LEFT,
                      list_->GetClientSize().x - index - FromDIP(8) -
                          wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
  Fill();
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RenameSelected(); }, kIdRename);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); }, kIdRemove);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Stored before the dialog ends, so a caller that gets wxID_OK can read the new list from the
    // profile.
    Commit();
    if (IsModal()) EndModal(wxID_OK);
  }, wxID_OK);
  CentreOnParent();
}

void CSequenceManDlg::Fill() {
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < library_.size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wxString::Format("%zu", i + 1));
    list_->SetItem(row, 1, SequenceNameText(library_[i].name));
  }
  // Nothing is selected after a refill.
  if (wxWindow* w = FindWindow(kIdRename)) w->Enable(false);
  if (wxWindow* w = FindWindow(kIdRemove)) w->Enable(false);
}

long CSequenceManDlg::Selected() const {
  // The list allows several rows to be selected; any number but one gives -1, which disables both
  // buttons.
  if (list_->GetSelectedItemCount() != 1) return -1;
  return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CSequenceManDlg::UpdateButtons() {
  const bool one = Selected() >= 0;
  if (wxWindow* w = FindWindow(kIdRename)) w->Enable(one);
  if (wxWindow* w = FindWindow(kIdRemove)) w->Enable(one);
}

void CSequenceManDlg::RenameSelected() {
  const long row = Selected();
  if (row < 0 || static_cast<std::size_t>(row) >= library_.size()) return;
  // The present name goes in as the initial one, so OK without a change is accepted.
  CSequenceNameDlg dialog(this, SequenceNameText(library_[static_cast<std::size_t>(row)].name), library_);
  if (dialog.ShowModal() != wxID_OK) return;
  library_[static_cast<std::size_t>(row)].name = SequenceNameUnits(dialog.name);
  list_->SetItem(row, 1, dialog.name);
}

void CSequenceManDlg::RemoveSelected() {
  const long row = Selected();
  if (row < 0 || static_cast<std::size_t>(row) >= library_.size()) return;
  // The rows below move up and need new numbers: with the second of three removed, the third
  // becomes number 2. Hence the whole list is filled again.
  library_.erase(library_.begin() + row);
  Fill();
}

void CSequenceManDlg::Commit() {
  if (profile_) StoreSavedSequences(*profile_, library_);
}

}  // namespace lumavist::triggersheet
