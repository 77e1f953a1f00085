/*
 * Lets the user manage a list of composite presets and reorder or drop source images. Both dialogs
 * edit their own copies, a preset vector and a vector of original positions, which the caller
 * reads back through accessors. A command changes the vector first, then Fill() redraws the list
 * from it and UpdateButtons() enables what the selection allows. List rows and vector indices
 * therefore have to match whenever a command runs. The file and name prompts are replaceable
 * function members, so the commands can run without showing them.
 */
#include "compose/composite_manager_dialog.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <iterator>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>

#include "ui/message_box.h"
#include "lorvan/lorvan.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

// The filter string is made of pairs of description and pattern: the preset files first, then all
// files.
wxString PresetFileFilter() {
  return wxString::Format("%s|%s|*.*", "Color Composite Preset Files (*.ccp)|*.ccp", ui::UiText("ids_allfiles"));
}

}  // namespace

std::optional<wxString> AskCompositePresetName(wxWindow* parent, const wxString& initial,
                                               const CompositePresets& presets) {
  // A refused name stays in the field for the next try, while the check goes on receiving the
  // original name as `initial`.
  wxString text = initial;
  for (;;) {
    wxTextEntryDialog dialog(parent, ui::UiText("ids_name"), "Name", text);
    dialog.SetMaxLength(64);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    text = dialog.GetValue();
    if (CheckPresetName(text, initial, presets) == PresetNameCheck::Accepted) return text;
    ui::ShowMessageBox(parent, ui::UiText("ids_errsamename"), wxOK | wxICON_INFORMATION);
  }
}

CCompositeManDlg::CCompositeManDlg(wxWindow* parent, CompositePresets presets)
    : wxDialog(parent, wxID_ANY, "Management", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      presets_(std::move(presets)) {
  SetName("IDD_COMPOSITE_MAN");
  // The path prompts return an empty string on Cancel, which OnExport and OnImport take as nothing
  // to do.
  askExportPath = [this] {
    wxFileDialog dialog(this, "Export", wxString(), wxString(), PresetFileFilter(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
  };
  askImportPath = [this] {
    wxFileDialog dialog(this, "Import", wxString(), wxString(), PresetFileFilter(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
  };
  // Reads presets_ when called, not now, so after an import names are checked against the imported
  // list.
  askName = [this](const wxString& initial) { return AskCompositePresetName(this, initial, presets_); };

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListCtrl(this, kListId, wxDefaultPosition, FromDIP(wxSize(300, 200)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(ui::UiText("ids_index"), wxLIST_FORMAT_LEFT, FromDIP(50));
  list_->AppendColumn(ui::UiText("ids_name"), wxLIST_FORMAT_LEFT, FromDIP(230));
  top->Add(list_, 1, wxEXPAND | wxALL, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  const std::pair<int, const char*> commands[] = {
      {kRenameId, "Rename..."}, {kRemoveId, "Remove"}, {kImportId, "Import..."}, {kExportId, "Export..."}};
  for (auto [id, label] : commands) buttons->Add(new wxButton(this, id, label), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRename(); }, kRenameId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, kRemoveId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, kImportId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); }, kExportId);
  // The list control reports selecting and deselecting as separate events; both are needed to
  // disable Rename and Remove again when the selection goes.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  lorvan_dialog(this, "IDD_COMPOSITE_MAN");
  Fill();
  CentreOnParent();
}

// Row i shows preset i, numbered from 1. Deleting the rows also clears the selection, so the
// buttons are updated at the end.
void CCompositeManDlg::Fill() {
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wxString::Format("%u", static_cast<unsigned>(i + 1)));
    list_->SetItem(row, 1, FromUtf16(presets_[i].name));
  }
  UpdateButtons();
}

// Rename and Remove work on one row. Export writes the whole list, so it needs a preset but no
// selection.
void CCompositeManDlg::UpdateButtons() {
  const bool one = list_->GetSelectedItemCount() == 1;
  FindWindow(kRenameId)->Enable(one);
  FindWindow(kRemoveId)->Enable(one);
  FindWindow(kExportId)->Enable(!presets_.empty());
}

long CCompositeManDlg::SelectedRow() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void CCompositeManDlg::Select(long row) {
  if (row >= 0 && row < list_->GetItemCount()) list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  UpdateButtons();
}

void CCompositeManDlg::OnRename() {
  const long row = SelectedRow();
  if (row < 0) return;
  // This reference points into the vector, so presets_ must not grow, shrink or be replaced while
  // the name prompt is open.
  CompositePreset& preset = presets_[static_cast<std::size_t>(row)];
  const std::optional<wxString> name = askName(FromUtf16(preset.name));
  if (!name) return;
  preset.name = ToUtf16(*name);
  // Updating the one cell instead of calling Fill() keeps the row selected.
  list_->SetItem(row, 1, *name);
}

void CCompositeManDlg::OnRemove() {
  const long row = SelectedRow();
  if (row < 0) return;
  presets_.erase(presets_.begin() + row);
  // A full refill renumbers the rows: after removing the second of three presets, the former third
  // shows 2.
  Fill();
}

// Writes every preset in the dialog's current state, including renames and removals made since it
// opened.
void CCompositeManDlg::OnExport() {
  const wxString path = askExportPath();
  if (path.empty()) return;
  const std::vector<std::uint8_t> blob = SerializeCompositePresets(presets_);
  // An older file stays whole when the new one cannot be written; the reason is shown.
  if (const int error = platform::ReplaceFileAtomically(path.utf8_string(), blob); error != 0)
    ui::ShowMessageBox(this, wxString::FromUTF8(std::strerror(error)) + "\n" + path, wxOK | wxICON_ERROR);
}

void CCompositeManDlg::OnImport() {
  const wxString path = askImportPath();
  if (path.empty()) return;
  // A file that cannot be read whole, or holds no preset, changes nothing.
  CompositePresets read;
  if (const int error = ReadCompositePresetFile(std::string(path.fn_str()), read); error != 0) {
    ui::ShowMessageBox(this, wxString::FromUTF8(platform::RegularFileErrorText(error)) + "\n" + path,
                       wxOK | wxICON_ERROR);
    return;
  }
  if (read.empty()) return;
  // An import replaces the list; it does not merge, so the presets held before are gone from this
  // dialog.
  presets_ = std::move(read);
  Fill();
}

CCompositeAvaDlg::CCompositeAvaDlg(wxWindow* parent, const std::vector<wxString>& names)
    : wxDialog(parent, wxID_ANY, "Source Images", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      names_(names) {
  SetName("IDD_COMPOSITE_AVA");
  // order_[row] is the original position of the entry shown at that row. It starts as 0, 1, 2 and
  // so on; the names themselves are never moved.
  for (std::size_t i = 0; i < names_.size(); ++i) order_.push_back(i);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListBox(this, kListId, wxDefaultPosition, FromDIP(wxSize(260, 180)), 0, nullptr, wxLB_EXTENDED);
  top->Add(list_, 1, wxEXPAND | wxALL, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  const std::pair<int, const char*> commands[] = {{kRemoveId, "Remove"}, {kUpId, "Up"}, {kDownId, "Down"}};
  for (auto [id, label] : commands) buttons->Add(new wxButton(this, id, label), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, kRemoveId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(true); }, kUpId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(false); }, kDownId);
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
  lorvan_dialog(this, "IDD_COMPOSITE_AVA");
  Fill({});
  CentreOnParent();
}

// Returns the rows in ascending order. OnRemove and OnMove rely on this, and the list control does
// not promise it.
std::vector<int> CCompositeAvaDlg::SelectedRows() const {
  wxArrayInt rows;
  list_->GetSelections(rows);
  std::vector<int> out(rows.begin(), rows.end());
  std::sort(out.begin(), out.end());
  return out;
}

// `selected` holds rows in the new order, not original positions. Setting a selection from code
// sends no wxEVT_LISTBOX, hence the explicit button update.
void CCompositeAvaDlg::Fill(const std::vector<int>& selected) {
  list_->Clear();
  for (std::size_t i : order_) list_->Append(names_[i]);
  for (int row : selected) list_->SetSelection(row);
  UpdateButtons();
}

void CCompositeAvaDlg::UpdateButtons() {
  // With a single entry there is nothing to reorder, and Remove is disabled too.
  const bool enabled = !SelectedRows().empty() && order_.size() >= 2;
  for (int id : {kRemoveId, kUpId, kDownId}) FindWindow(id)->Enable(enabled);
}

// Replaces the selection; rows outside the list are skipped.
void CCompositeAvaDlg::SetSelection(const std::vector<int>& rows) {
  list_->DeselectAll();
  for (int row : rows)
    if (row >= 0 && row < static_cast<int>(order_.size())) list_->SetSelection(row);
  UpdateButtons();
}

void CCompositeAvaDlg::OnRemove() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || order_.size() < 2) return;
  // Erases from the back so that the remaining row numbers stay valid. With A B C D and rows 1 and
  // 3, D goes first, then B, leaving A C; from the front, row 3 would already lie past the end.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) order_.erase(order_.begin() + *it);
  Fill({});
}

// Moves the selected entries by one place as a group. As the rows are sorted, checking the first
// (up) or last (down) is enough to keep every swap inside the list.
void CCompositeAvaDlg::OnMove(bool up) {
  std::vector<int> rows = SelectedRows();
  if (rows.empty() || order_.size() < 2) return;
  // Nothing moves when a selected entry is already at the end it moves towards.
  if (up ? rows.front() == 0 : rows.back() == static_cast<int>(order_.size()) - 1) return;
  if (up) {
    // Going up, the topmost row moves first. With A B C D and rows 1 and 2, the steps are B A C D,
    // then B C A D, and the rows become 0 and 1.
    for (int& row : rows) {
      std::swap(order_[static_cast<std::size_t>(row)], order_[static_cast<std::size_t>(row - 1)]);
      --row;
    }
  } else {
    // Going down, the order is reversed, or an entry would be swapped with its selected neighbour.
    // Rows 1 and 2 of A B C D give A B D C, then A D B C.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      std::swap(order_[static_cast<std::size_t>(*it)], order_[static_cast<std::size_t>(*it + 1)]);
      ++*it;
    }
  }
  // The rows were adjusted along with the swaps, so the same entries stay selected and the command
  // can be repeated.
  Fill(rows);
}

}  // namespace lumavist::compose
