/*
 * Edits the target names in working_, a copy of the program's list taken when the page is built.
 * Add, Remove, Move and Import change that copy and bring the list control into line with it; row
 * i of the control stands for working_[i], so the two must change together. The program sees
 * nothing until ApplyPage hands the copy to SetTargetList, which replaces the list, writes the
 * file and then runs the refill callback. Export writes the copy itself, so its file includes
 * edits not yet applied.
 */
#include "preferences/target_page.h"

#include <cstring>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "capture/capture.h"
#include "lorvan/lorvan.h"
#include "preferences/pref_texts.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"

namespace lumavist::preferences {

namespace {

wxString TargetFileFilter() { return wxString::Format("%s|%s|*.*", "Target Files|*.tgt", PrefText("ids_allfiles")); }

}  // namespace

TargetListChange SetTargetList(const TargetListHome& home, const TargetList& names) {
  TargetListChange change;
  // home.list is dereferenced unchecked, so it must not be null. Order counts in the comparison:
  // the same names in another order are a change.
  if (*home.list == names) return change;
  change.changed = true;
  *home.list = names;
  if (!home.file.empty()) change.writeError = capture::WriteTargetList(home.file, names);
  // Runs after the list was replaced, so a callback that reads *home.list finds the new names.
  if (home.refill) home.refill();
  return change;
}

TargetPageUi StandardTargetPageUi() {
  TargetPageUi ui;
  ui.askName = [](wxWindow* parent) -> std::optional<wxString> {
    ui::CNameDlg dialog(wxString(), 0, true, parent);
    lorvan_dialog(&dialog, "IDD_NAME");
    dialog.SetTitle(PrefText("ids_target"));
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.name;
  };
  ui.askImport = [](wxWindow* parent) -> std::optional<std::filesystem::path> {
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxString(), wxString(), TargetFileFilter(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return std::filesystem::path(dialog.GetPath().utf8_string());
  };
  ui.askExport = [](wxWindow* parent) -> std::optional<std::filesystem::path> {
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxString(), wxString(), TargetFileFilter(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    std::filesystem::path path(dialog.GetPath().utf8_string());
    if (!path.has_extension()) path += ".tgt";
    return path;
  };
  return ui;
}

// working_ copies from home_ because the parameter has been moved from by then; this relies on
// home_ being declared before working_ in the class.
CTargetPage::CTargetPage(wxWindow* parent, TargetListHome home, TargetPageUi ui)
    : wxPanel(parent, wxID_ANY), home_(std::move(home)), ui_(std::move(ui)), working_(*home_.list) {
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListView(this, kIdTargetList, wxDefaultPosition, wxSize(FromDIP(300), FromDIP(260)),
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  const int index = FromDIP(50);
  list_->AppendColumn(PrefText("ids_index"), wxLIST_FORMAT_LEFT, index);
  list_->AppendColumn(PrefText("ids_name"), wxLIST_FORMAT_LEFT,
                      std::max(FromDIP(300) - index - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) - 8,
                               FromDIP(60)));
  sizer->Add(list_, 1, wxEXPAND | wxALL, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // Serves the handlers without arguments; Up and Down share OnMove and need its flag, so they are
  // bound by hand below.
  const auto button = [&](int id, const char* text, void (CTargetPage::*handler)()) {
    auto* b = new wxButton(this, id, text);
    b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    buttons->Add(b, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
    return b;
  };
  button(kIdTargetAdd, "Add...", &CTargetPage::OnAdd);
  remove_ = button(kIdTargetRemove, "Remove", &CTargetPage::OnRemove);
  up_ = new wxButton(this, kIdTargetUp, "Up");
  up_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(true); });
  buttons->Add(up_, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
  down_ = new wxButton(this, kIdTargetDown, "Down");
  down_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(false); });
  buttons->Add(down_, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
  buttons->AddSpacer(FromDIP(12));
  button(kIdTargetImport, "Import...", &CTargetPage::OnImport);
  button(kIdTargetExport, "Export...", &CTargetPage::OnExport);
  sizer->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_TARGET");
  // Both events are needed, since the buttons depend on how many rows are selected and either
  // event changes that number.
  for (const auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED})
    list_->Bind(type, [this](wxListEvent& e) {
      UpdateButtons();
      e.Skip();
    });
  // Ends in UpdateButtons, so remove_, up_ and down_ must have been created before this call.
  FillList(-1);
}

// Rebuilds the rows from working_ and numbers them from 1. A selection outside the list, such as
// -1, leaves no row selected.
void CTargetPage::FillList(int selection) {
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < working_.size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wxString::Format("%u", static_cast<unsigned>(i + 1)));
    list_->SetItem(row, 1, working_[i]);
  }
  if (selection >= 0 && selection < static_cast<int>(working_.size())) {
    list_->Select(selection);
    list_->Focus(selection);
  }
  UpdateButtons();
}

// The control allows several selected rows, so two or more give -1 just as none does.
int CTargetPage::SingleSelection() const {
  if (list_->GetSelectedItemCount() != 1) return -1;
  return static_cast<int>(list_->GetFirstSelected());
}

void CTargetPage::UpdateButtons() {
  const bool one = list_->GetSelectedItemCount() == 1;
  remove_->Enable(one);
  // Up and Down stay enabled on the first and last row too; OnMove ignores a step past either end.
  up_->Enable(one && working_.size() >= 2);
  down_->Enable(one && working_.size() >= 2);
}

void CTargetPage::OnAdd() {
  if (!ui_.askName) return;
  const std::optional<wxString> name = ui_.askName(this);
  if (!name || name->empty()) return;
  // The match is exact, so names that differ only in case both fit in the list.
  if (std::find(working_.begin(), working_.end(), *name) != working_.end()) {
    ui::ShowMessageBox(this, wxString::Format(PrefText("ids_sametarget"), *name), wxOK | wxICON_EXCLAMATION);
    return;
  }
  working_.push_back(*name);
  // Appending one row instead of refilling keeps the selection. working_ already holds the name,
  // so its size is the row number: a third name gets 3.
  const long row = list_->InsertItem(list_->GetItemCount(), wxString::Format("%u", static_cast<unsigned>(working_.size())));
  list_->SetItem(row, 1, *name);
  UpdateButtons();
  modified_ = true;
}

void CTargetPage::OnRemove() {
  const int i = SingleSelection();
  if (i < 0) return;
  working_.erase(working_.begin() + i);
  // A full refill is needed because the rows below the removed one get new numbers.
  FillList(-1);
  modified_ = true;
}

void CTargetPage::OnMove(bool up) {
  const int i = SingleSelection();
  if (i < 0) return;
  const int other = up ? i - 1 : i + 1;
  // With three names, Down on index 2 gives other = 3, which equals the size, so nothing moves.
  if (other < 0 || other >= static_cast<int>(working_.size())) return;
  std::swap(working_[static_cast<std::size_t>(i)], working_[static_cast<std::size_t>(other)]);
  // The selection follows the moved name, so pressing the button again carries the same name
  // further.
  FillList(other);
  modified_ = true;
}

void CTargetPage::OnImport() {
  if (!ui_.askImport) return;
  const std::optional<std::filesystem::path> path = ui_.askImport(this);
  if (!path) return;
  // Reading into a separate list leaves working_ as it was when the file can't be read.
  TargetList read;
  if (!capture::ReadTargetList(*path, read)) {
    ui::ShowMessageBox(this, wxString::Format(PrefText("ids_targetfilebad"), wxString::FromUTF8(path->string())),
                       wxOK | wxICON_EXCLAMATION);
    return;
  }
  working_ = std::move(read);
  FillList(-1);
  modified_ = true;
}

void CTargetPage::OnExport() {
  if (!ui_.askExport) return;
  const std::optional<std::filesystem::path> path = ui_.askExport(this);
  if (!path) return;
  // Zero means success. modified_ is left alone, since an export does not change the program's
  // list.
  if (const int error = capture::WriteTargetList(*path, working_))
    ui::ShowMessageBox(this,
                       wxString::Format(PrefText("ids_targetfilewrite"), wxString::FromUTF8(path->string()),
                                        wxString::FromUTF8(std::strerror(error))),
                       wxOK | wxICON_EXCLAMATION);
}

bool CTargetPage::ApplyPage() {
  const TargetListChange change = SetTargetList(home_, working_);
  if (change.writeError)
    ui::ShowMessageBox(this,
                       wxString::Format(PrefText("ids_targetfilewrite"), wxString::FromUTF8(home_.file.string()),
                                        wxString::FromUTF8(std::strerror(change.writeError))),
                       wxOK | wxICON_EXCLAMATION);
  // Cleared even after a failed write, because the list in memory is already the new one.
  modified_ = false;
  return true;
}

}  // namespace lumavist::preferences
