/*
 * Asks for a preset name that no other preset has, and runs a dialog that renames and removes
 * presets on its own copy. List rows and presets_ share one index: Fill inserts a row per preset
 * in order, Selected turns the selection into that index, and renaming and removing use it on the
 * vector. Selection events and refills run UpdateButtons, which enables both buttons only while
 * exactly one row is selected. Changes stay in presets_ until a caller takes them through
 * Presets().
 */
#include "measure/panes/column_preset_dialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>

#include "lorvan/lorvan.h"
#include "measure/panes/column_presets.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::measure {

std::optional<std::string> AskPresetName(wxWindow* parent, const std::vector<ColumnPreset>& presets,
                                         const wxString& initial, std::size_t units, std::optional<std::size_t> self,
                                         const std::function<std::optional<wxString>(const wxString&)>& ask) {
  wxString typed = initial;
  while (true) {
    std::optional<wxString> answer;
    if (ask) {
      answer = ask(typed);
    } else {
      wxTextEntryDialog dialog(parent, ui::UiText("ids_name"), "Name", typed);
      dialog.SetMaxLength(static_cast<unsigned long>(units + 1));
      if (dialog.ShowModal() == wxID_OK) answer = dialog.GetValue();
    }
    if (!answer) return std::nullopt;
    const std::string name = CleanPresetName(answer->utf8_string(), units);
    // An unchanged name is accepted at once, even if another entry already carries it too.
    if (self && presets[*self].name == name) return name;
    if (!PresetNameTaken(presets, name, self)) return name;
    ui::ShowMessageBox(parent, ui::UiText("ids_errsamename"), wxOK | wxICON_INFORMATION);
    // The next round starts from the text as typed, so the user can correct it instead of entering
    // it again.
    typed = *answer;
  }
}

ColumnPresetDialog::ColumnPresetDialog(wxWindow* parent, std::vector<ColumnPreset> presets)
    : wxDialog(parent, wxID_ANY, "Management", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      presets_(std::move(presets)) {
  // The dialog deletes its child windows, so the raw pointers kept here are never freed by hand.
  list_ = new wxListCtrl(this, kPresetListId, wxDefaultPosition, FromDIP(wxSize(320, 200)),
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list_->InsertColumn(0, ui::UiText("ids_index"), wxLIST_FORMAT_LEFT, FromDIP(50));
  const int scroll = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  list_->InsertColumn(1, ui::UiText("ids_name"), wxLIST_FORMAT_LEFT,
                      std::max(FromDIP(320) - FromDIP(50) - scroll - 8, FromDIP(50)));
  rename_ = new wxButton(this, kPresetRenameId, "Rename...");
  remove_ = new wxButton(this, kPresetRemoveId, "Remove");
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(rename_, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  side->Add(remove_, 0, wxEXPAND);
  side->AddStretchSpacer();
  side->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  side->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(list_, 1, wxEXPAND | wxALL, FromDIP(8));
  top->Add(side, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, FromDIP(8));
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_COLPRESETMAN");
  // Fill ends in UpdateButtons, so the list and both buttons must exist by now.
  Fill();
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { e.Skip(); UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { e.Skip(); UpdateButtons(); });
  rename_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RenameSelected(); });
  remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); });
}

// Rebuilding drops the selection, so both buttons end up disabled until a row is picked again.
void ColumnPresetDialog::Fill() {
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    const long item = list_->InsertItem(static_cast<long>(i), wxString::Format("%u", static_cast<unsigned>(i + 1)));
    list_->SetItem(item, 1, wxString::FromUTF8(presets_[i].name));
  }
  UpdateButtons();
}

// Gives -1 for no selection and for several selected rows alike; callers treat both as nothing to
// act on.
long ColumnPresetDialog::Selected() const {
  return list_->GetSelectedItemCount() == 1 ? list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

void ColumnPresetDialog::UpdateButtons() {
  const bool one = Selected() >= 0;
  rename_->Enable(one);
  remove_->Enable(one);
}

void ColumnPresetDialog::RenameSelected() {
  const long item = Selected();
  if (item < 0) return;
  const auto index = static_cast<std::size_t>(item);
  // The index goes in as `self`, so the preset does not clash with its own name. With askName
  // unset, AskPresetName shows its own text box.
  const auto name = AskPresetName(this, presets_, wxString::FromUTF8(presets_[index].name), kPresetRenameUnits, index, askName);
  if (!name) return;
  presets_[index].name = *name;
  list_->SetItem(item, 1, wxString::FromUTF8(*name));
}

void ColumnPresetDialog::RemoveSelected() {
  const long item = Selected();
  if (item < 0) return;
  presets_.erase(presets_.begin() + item);
  // Later presets move up by one, so the numbers are written anew: after removing row 2 of 4, the
  // old 3 and 4 show 2 and 3.
  Fill();
}

}  // namespace lumavist::measure
