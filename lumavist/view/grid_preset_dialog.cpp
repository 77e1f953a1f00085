/*
 * Shows the grid presets in a list and edits them on a working copy. Each button handler reads the
 * selected row, asks the copy whether the action is allowed, changes the copy and then brings the
 * list up to date. List rows and preset indices are the same numbers, so a change of order or
 * length goes through Fill. Nothing reaches the program's presets until RunGridPresetManager sees
 * OK.
 */
#include "view/grid_preset_dialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/value_dialog.h"

namespace lumavist::view {
namespace {

std::filesystem::path AskPresetFile(wxWindow* parent, bool save) {
  // The first argument already holds a description and its pattern, so the filter ends up with two
  // pairs.
  const wxString filter = wxString::Format("%s|%s|*.*", "Grid Files|*.grid", ui::UiText("ids_allfiles"));
  wxFileDialog dialog(parent, wxEmptyString, wxEmptyString, wxEmptyString, filter,
                      save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return {};
  std::filesystem::path path = dialog.GetPath().utf8_string();
  // Only a name saved without an extension gets one: "a" becomes "a.grid", while "a.txt" stays as
  // typed.
  if (save && !path.has_extension()) path += ".grid";
  return path;
}

std::optional<std::wstring> AskPresetName(wxWindow* parent, const std::wstring& current,
                                          const std::function<std::string(const std::wstring&)>& check) {
  ValueDialog dialog(parent, "Rename", wxString(), wxString(current), {}, -1,
                     [&](const wxString& text, int) { return check(text.ToStdWstring()); }, wxICON_INFORMATION);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Text().ToStdWstring();
}

}  // namespace

// An empty askPath or askName selects the real dialogs; passing functions lets the handlers run
// without them. The presets are taken by value, so edits here do not touch the caller's list.
GridPresetDialog::GridPresetDialog(wxWindow* parent, std::vector<GridPreset> presets, AskPath askPath,
                                   AskName askName)
    : wxDialog(parent, wxID_ANY, "Management", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      copy_(std::move(presets)),
      askPath_(askPath ? std::move(askPath) : AskPath(AskPresetFile)),
      askName_(askName ? std::move(askName) : AskName(AskPresetName)) {
  list_ = new wxListCtrl(this, kPresetListId, wxDefaultPosition, FromDIP(wxSize(300, 220)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  const int indexWidth = FromDIP(50);
  list_->AppendColumn(ui::UiText("ids_index"), wxLIST_FORMAT_LEFT, indexWidth);
  list_->AppendColumn(ui::UiText("ids_name"), wxLIST_FORMAT_LEFT,
                      list_->GetClientSize().x - indexWidth - wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y) - 8);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // These ids tie the buttons to the Bind calls below and to the FindWindow lookups in
  // UpdateButtons; a new button needs an entry in each place that concerns it.
  const struct {
    int id;
    const char* text;
  } items[] = {{kPresetRenameId, "Rename..."}, {kPresetRemoveId, "Remove"},     {kPresetUpId, "Up"},
               {kPresetDownId, "Down"},        {kPresetImportId, "Import..."}, {kPresetExportId, "Export..."}};
  for (const auto& item : items) buttons->Add(new wxButton(this, item.id, item.text), 0, wxEXPAND | wxBOTTOM, 4);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(list_, 1, wxEXPAND | wxRIGHT, 8);
  row->Add(buttons, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Rename(); }, kPresetRenameId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Remove(); }, kPresetRemoveId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Move(true); }, kPresetUpId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Move(false); }, kPresetDownId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Import(); }, kPresetImportId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Export(); }, kPresetExportId);
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });
  // Must come after the buttons are created: Fill ends in UpdateButtons, which uses the result of
  // FindWindow without a null test.
  Fill(std::nullopt);
  CentreOnParent();
}

std::optional<std::size_t> GridPresetDialog::Selection() const {
  // Searching from -1 starts before the first row; a result of -1 means that no row is selected.
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return std::nullopt;
  return static_cast<std::size_t>(row);
}

// No row, or a row past the end, just clears the selection.
void GridPresetDialog::Select(std::optional<std::size_t> row) {
  if (const auto old = Selection()) list_->SetItemState(static_cast<long>(*old), 0, wxLIST_STATE_SELECTED);
  if (row && *row < copy_.Presets().size()) {
    const long item = static_cast<long>(*row);
    list_->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->EnsureVisible(item);
  }
  // Called directly because no selection event need arise, for example when nothing was selected
  // before or after.
  UpdateButtons();
}

// Rebuilds the whole list, which loses the selection, so the caller names the row to select
// afterwards. The index column counts from 1 while rows count from 0.
void GridPresetDialog::Fill(std::optional<std::size_t> select) {
  list_->DeleteAllItems();
  const auto& presets = copy_.Presets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const long item = list_->InsertItem(static_cast<long>(i), wxString::Format("%u", static_cast<unsigned>(i + 1)));
    list_->SetItem(item, 1, wxString(presets[i].name));
  }
  Select(select);
}

void GridPresetDialog::UpdateButtons() {
  const std::optional<std::size_t> row = Selection();
  FindWindow(kPresetRenameId)->Enable(copy_.CanRename(row));
  FindWindow(kPresetRemoveId)->Enable(copy_.CanRemove(row));
  // Up and Down share one test that knows no direction. At either end of the list the working copy
  // returns the row unchanged, and the click has no effect.
  FindWindow(kPresetUpId)->Enable(copy_.CanMove(row));
  FindWindow(kPresetDownId)->Enable(copy_.CanMove(row));
}

// The name is checked twice: by the callback while the name is being asked for, and again by the
// copy's Rename, because a supplied askName_ need not call the check.
void GridPresetDialog::Rename() {
  const std::optional<std::size_t> row = Selection();
  if (!copy_.CanRename(row)) return;
  const std::wstring reserved = ui::UiText("ids_fset").ToStdWstring();
  const auto name = askName_(this, copy_.Presets()[*row].name, [&](const std::wstring& text) {
    return copy_.CheckRename(*row, text, reserved).error;
  });
  if (!name || !copy_.Rename(*row, *name, reserved)) return;
  // Reads the name back from the copy, since the stored one is trimmed and may differ from what
  // was typed. The selection stays, as only this cell changes.
  list_->SetItem(static_cast<long>(*row), 1, wxString(copy_.Presets()[*row].name));
}

void GridPresetDialog::Remove() {
  const std::optional<std::size_t> row = Selection();
  if (!copy_.CanRemove(row)) return;
  copy_.Remove(*row);
  // Leaves nothing selected, so a repeated click cannot remove the row that moved up.
  Fill(std::nullopt);
}

void GridPresetDialog::Move(bool up) {
  const std::optional<std::size_t> row = Selection();
  if (!copy_.CanMove(row)) return;
  // The selection follows the moved preset, so repeated clicks carry it further: row 2 moved up is
  // selected as row 1.
  Fill(up ? copy_.MoveUp(*row) : copy_.MoveDown(*row));
}

void GridPresetDialog::Import() {
  const std::filesystem::path file = askPath_(this, false);
  if (file.empty()) return;
  // The error is a text id, empty on success. After a failure the copy and the list are as before.
  const std::string error = copy_.Import(file);
  if (!error.empty()) {
    ui::ShowMessageBox(this, ui::UiText(error), wxOK | wxICON_WARNING);
    return;
  }
  Fill(std::nullopt);
}

void GridPresetDialog::Export() {
  const std::filesystem::path file = askPath_(this, true);
  if (file.empty()) return;
  // Writes the working copy as it stands, including edits not yet confirmed with OK.
  const std::string error = copy_.Export(file);
  if (!error.empty()) ui::ShowMessageBox(this, ui::UiText(error), wxOK | wxICON_WARNING);
}

void RunGridPresetManager(wxWindow* parent, GridPresets& presets) {
  GridPresetDialog dialog(parent, presets.All());
  // Leaving any other way than OK returns before Replace, so both the program's list and its file
  // stay as they were.
  if (dialog.ShowModal() != wxID_OK) return;
  presets.Replace(dialog.TakePresets());
  presets.Save();
}

}  // namespace lumavist::view
