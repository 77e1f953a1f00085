/*
 * Edits the table of named calibrations on a private copy, where list row k shows entry k. Button
 * handlers change the copy first and then refill or patch the list, which also brings the buttons
 * up to date. The entry dialog writes straight into that copy, so its OK still depends on the
 * outer OK. RunMagnificationDialog puts the copy into the state, fits the current index to it,
 * writes the file and notifies the caller, in that order. Cancelling drops edits and imports, but
 * an exported file stays written.
 */
#include "measure/dialogs/magnification_dialog.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "measure/calibration_entry.h"
#include "measure/dialogs/calibrate_dialog.h"
#include "measure/magnification_file.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::measure {
namespace {

// The number of decimals is held to 0 to 6: with 3, a value of 0.5 reads "0.500", and a setting of
// 9 prints six.
wxString Decimals(double v, std::int32_t n) { return wxString::Format("%.*f", std::clamp(n, 0, 6), v); }

wxString DefaultChoosePath(wxWindow* parent, bool save) {
  // The filter string is made of pairs of label and pattern separated by bars, here one for magn
  // files and one for all files.
  const wxString filter = wxString::Format("%s|%s|*.*", "Magn Files (*.magn)|*.magn", ui::UiText("ids_allfiles"));
  wxFileDialog dialog(parent, wxString(), wxString(), save ? wxTheApp->GetAppName() : wxString(), filter,
                      save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (save) dialog.SetFilterIndex(0);
  // An empty path means the user cancelled, which the import and export handlers test for.
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

bool AskYesNo(wxWindow* parent, const char* key) {
  return ui::ShowMessageBox(parent, ui::UiText(key), wxYES_NO | wxICON_QUESTION) == wxYES;
}

}  // namespace

// Erasing and then appending a blank entry keeps the table's length unchanged. With A, B and C in
// use, deleting index 1 leaves A, C and one more blank at the end. The current index is not
// touched here.
bool DeleteMagnification(MagnificationTable& table, std::int32_t index) {
  const std::int32_t n = MagnificationCount(table);
  if (index < 0 || index >= n) return false;
  table.entries.erase(table.entries.begin() + index);
  table.entries.emplace_back();
  return true;
}

// Both entries must be in use: with three used entries, index 1 is the last one accepted. The
// current index does not follow the exchanged entries.
bool SwapWithNextMagnification(MagnificationTable& table, std::int32_t index) {
  if (index < 0 || index + 1 >= MagnificationCount(table)) return false;
  std::swap(table.entries[static_cast<std::size_t>(index)], table.entries[static_cast<std::size_t>(index) + 1]);
  return true;
}

// With three used entries, 5 becomes 2 and -4 becomes -1. An empty table leaves the index as it
// is.
void ClampCurrentMagnification(MagnificationTable& table) {
  const std::int32_t n = MagnificationCount(table);
  if (n > 0) table.current = std::clamp(table.current, -1, n - 1);
}

// The state is kept by reference for units and decimals and must outlive the dialog, while its
// table is copied. An empty chooser is replaced by the standard file dialog.
MagnificationDialog::MagnificationDialog(wxWindow* parent, const MeasureState& state, PathChooser choosePath)
    : wxDialog(parent, wxID_ANY, "Magnification", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      state_(state),
      working_(state.magnifications),
      choosePath_(choosePath ? std::move(choosePath) : PathChooser(&DefaultChoosePath)) {
  list_ = new wxListCtrl(this, kMagList, wxDefaultPosition, wxSize(FromDIP(360), FromDIP(260)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  // Half the list's width for each column, less a few pixels to leave room for the borders.
  const int half = FromDIP(360) / 2 - FromDIP(4);
  list_->AppendColumn(ui::UiText("ids_name"), wxLIST_FORMAT_LEFT, half);
  list_->AppendColumn(ui::UiText("ids_res"), wxLIST_FORMAT_CENTRE, half);
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(new wxButton(this, wxID_OK), 0, wxEXPAND | wxBOTTOM, 4);
  side->Add(new wxButton(this, wxID_CANCEL), 0, wxEXPAND);
  side->AddStretchSpacer();
  const struct {
    int id;
    const char* label;
  } buttons[] = {{kMagEdit, "&Edit..."},  {kMagUp, "&Up"},          {kMagDown, "&Down"},      {kMagDelete, "De&lete"},
                 {kMagClearAll, "&Clear All"}, {kMagImport, "&Import..."}, {kMagExport, "E&xport..."}};
  for (const auto& b : buttons) side->Add(new wxButton(this, b.id, b.label), 0, wxEXPAND | wxTOP, 4);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 10);
  top->Add(side, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_MAG");

  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  // Double-clicking a row or pressing Enter on it does the same as the Edit button.
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearAll(); }, kMagClearAll);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kMagDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(true); }, kMagUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(false); }, kMagDown);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, kMagEdit);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); }, kMagExport);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, kMagImport);
  // Must come after the buttons are created, because filling the list ends by enabling or
  // disabling them through FindWindow.
  FillList();
  CentreOnParent();
}

// Rebuilds the rows from the working copy and so loses the selection; a caller that wants a row
// selected must call SelectRow afterwards.
void MagnificationDialog::FillList() {
  list_->DeleteAllItems();
  const std::int32_t n = MagnificationCount(working_);
  for (std::int32_t k = 0; k < n; ++k) {
    const auto& e = working_.entries[static_cast<std::size_t>(k)];
    const long row = list_->InsertItem(k, e.name);
    list_->SetItem(row, 1, Decimals(e.resolution, state_.lengthDecimals));
  }
  UpdateButtons();
}

long MagnificationDialog::Selected() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// Clears the old selection first. A row outside the list, such as -1, then leaves nothing
// selected.
void MagnificationDialog::SelectRow(long row) {
  for (long i = Selected(); i >= 0; i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    list_->SetItemState(i, 0, wxLIST_STATE_SELECTED);
  if (row >= 0 && row < list_->GetItemCount()) list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  UpdateButtons();
}

// Up needs a row above the selected one and Down a row below it: with three rows, row 0 can only
// go down and row 2 only up.
void MagnificationDialog::UpdateButtons() {
  const long rows = list_->GetItemCount();
  const long sel = Selected();
  FindWindow(kMagClearAll)->Enable(rows > 0);
  FindWindow(kMagExport)->Enable(rows > 0);
  FindWindow(kMagDelete)->Enable(sel >= 0);
  FindWindow(kMagEdit)->Enable(sel >= 0);
  FindWindow(kMagUp)->Enable(sel > 0 && rows >= 2);
  FindWindow(kMagDown)->Enable(sel >= 0 && sel < rows - 1 && rows >= 2);
}

void MagnificationDialog::OnClearAll() {
  if (!AskYesNo(this, "ids_deleteallitem")) return;
  // Kept across the clearing so that the index survives it; it is fitted to the table only after
  // OK.
  const std::int32_t current = working_.current;
  ClearMagnifications(working_);
  working_.current = current;
  FillList();
}

void MagnificationDialog::OnDelete() {
  const long sel = Selected();
  if (sel < 0 || !AskYesNo(this, "ids_deleteitem")) return;
  // The row number serves as the entry index because the list is filled in table order.
  DeleteMagnification(working_, static_cast<std::int32_t>(sel));
  FillList();
}

void MagnificationDialog::OnMove(bool up) {
  const long sel = Selected();
  const long other = up ? sel - 1 : sel + 1;
  // A move either way is a swap that starts at the upper row: row 2 going up swaps 1 and 2, going
  // down swaps 2 and 3. Row 0 going up gives -1, which the swap refuses, as it does the last row
  // going down.
  if (sel < 0 || !SwapWithNextMagnification(working_, static_cast<std::int32_t>(std::min(sel, other)))) return;
  FillList();
  // Selects the entry at its new place, so repeated clicks keep moving the same one.
  SelectRow(other);
}

void MagnificationDialog::OnEdit() {
  const long sel = Selected();
  if (sel < 0) return;
  // The dialog holds a reference to the working copy and changes the entry itself, so there is no
  // result to copy back.
  MagnificationEditDialog edit(this, state_, working_, static_cast<std::int32_t>(sel));
  if (edit.ShowModal() != wxID_OK) return;
  const auto& e = working_.entries[static_cast<std::size_t>(sel)];
  // Rewrites just this row, which keeps the selection that a refill would lose.
  list_->SetItem(sel, 0, e.name);
  list_->SetItem(sel, 1, Decimals(e.resolution, state_.lengthDecimals));
}

void MagnificationDialog::OnExport() {
  const wxString path = choosePath_(this, true);
  if (path.empty()) return;
  // Exports the working copy, edits not yet confirmed included. The index is set to 0 in a second
  // copy, so the dialog's own index stays unchanged.
  MagnificationTable copy = working_;
  copy.current = 0;
  WriteMagnificationTable(copy, path.utf8_string());
}

void MagnificationDialog::OnImport() {
  // The question comes before the file is chosen, and an empty list needs none since there is
  // nothing to replace.
  if (list_->GetItemCount() > 0 && !AskYesNo(this, "ids_magimport")) return;
  const wxString path = choosePath_(this, false);
  if (path.empty()) return;
  const std::int32_t current = working_.current;
  ReadMagnificationTable(working_, path.utf8_string());
  working_.current = current;  // the index in the file is not taken
  FillList();
}

MagnificationEditDialog::MagnificationEditDialog(wxWindow* parent, const MeasureState& state,
                                                 MagnificationTable& table, std::int32_t index)
    : wxDialog(parent, wxID_ANY, "Magnification"), state_(state), table_(table), index_(index) {
  // The index must name an existing entry; it is not checked here. The table must outlive the
  // dialog, which writes to it on OK.
  const auto& entry = table_.entries[static_cast<std::size_t>(index_)];
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  name_ = new wxComboBox(this, kCalName, entry.name);
  name_->SetMinSize(wxSize(FromDIP(180), -1));
  resolution_ = new wxTextCtrl(this, kCalResult, Decimals(entry.resolution, state_.lengthDecimals));
  wxArrayString units;
  int selected = wxNOT_FOUND;
  const std::int32_t n = UnitCount(state_.units);
  for (std::int32_t slot = 1; slot < n; ++slot) {
    const LengthUnit& u = state_.units.units[static_cast<std::size_t>(slot)];
    // Taken before the unit is added, so the size is the position it is about to get. The first
    // unit with a matching abbreviation wins; if none matches, the list has no selection and OK is
    // refused until one is chosen.
    if (selected == wxNOT_FOUND && u.abbreviation == entry.unit) selected = static_cast<int>(units.size());
    units.Add(wxString::Format("%s (%s)", u.name, u.abbreviation));
    // Maps a list position back to its slot. As slot 0 is not listed, position 0 is slot 1.
    unitSlots_.push_back(slot);
  }
  unit_ = new wxChoice(this, kCalUnit, wxDefaultPosition, wxDefaultSize, units);
  unit_->SetSelection(selected);
  grid->Add(new wxStaticText(this, wxID_ANY, "Magnification:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(name_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Pixels per metre:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(resolution_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Unit:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(unit_, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_CALIBRATE");
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

// Checks name, unit and number in turn and writes nothing until they have passed, so a refused OK
// leaves the entry unchanged.
void MagnificationEditDialog::OnOk() {
  // Moves the focus to the field at fault; an empty text does so without a message, as for a
  // missing unit.
  auto refuse = [this](wxWindow* focus, const wxString& text) {
    focus->SetFocus();
    if (!text.empty()) ui::ShowMessageBox(this, text, wxOK | wxICON_ERROR);
  };
  const wxString name = ReadMagnificationName(*name_);
  if (name.empty() || name.length() > kMagnNameMax) return refuse(name_, ui::UiText("ids_calibratedlgmagnification"));
  const std::int32_t n = MagnificationCount(table_);
  for (std::int32_t k = 0; k < n; ++k) {
    // Names are compared without regard to case, so "10x" clashes with "10X". The entry being
    // edited is skipped, so it can keep its name.
    if (k != index_ && table_.entries[static_cast<std::size_t>(k)].name.IsSameAs(name, false)) {
      wxString text = ui::UiText("ids_calibratedlgmagnificationexists");
      // If the translated message has no place for the name, it is added at the end.
      if (!text.Replace("%s", name, false)) text += " " + name;
      return refuse(name_, text);
    }
  }
  const int choice = unit_->GetSelection();
  if (choice < 0 || static_cast<std::size_t>(choice) >= unitSlots_.size()) return refuse(unit_, wxString());
  const std::optional<double> value = ReadDecimal(resolution_->GetValue().utf8_string());
  if (!value) return refuse(resolution_, ui::UiText("ids_inputv"));
  // Both limits are themselves excluded. Written as negated comparisons, the tests also refuse
  // NaN.
  if (!(*value < kMaxResolution) || !(*value > kMinResolution)) return refuse(resolution_, ui::UiText("ids_outofrange"));
  auto& entry = table_.entries[static_cast<std::size_t>(index_)];
  entry.resolution = *value;
  // The unit is stored by its abbreviation. Choosing another one does not convert the resolution,
  // which stays in pixels per metre.
  entry.unit = state_.units.units[static_cast<std::size_t>(unitSlots_[static_cast<std::size_t>(choice)])].abbreviation;
  entry.name = name;
  // EndModal is valid only in a modal loop, so a modeless dialog is hidden with its return code
  // set.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

bool RunMagnificationDialog(wxWindow* parent, MeasureState& state, const std::function<void()>& tableChanged,
                            MagnificationDialog::PathChooser choosePath) {
  // Works on a copy of the table, so returning on Cancel needs no undoing.
  MagnificationDialog dialog(parent, state, std::move(choosePath));
  if (dialog.ShowModal() != wxID_OK) return false;
  state.magnifications = dialog.Working();
  // Deleting, clearing and importing leave the index alone, so it may point past the last used
  // entry until this call. It runs before the write so that the file gets the fitted index.
  ClampCurrentMagnification(state.magnifications);
  // Without a file name the new table lives in memory only.
  if (!state.magnificationFile.empty()) WriteMagnificationTable(state.magnifications, state.magnificationFile);
  // Runs last, so the callback finds the new table and index in place.
  if (tableChanged) tableChanged();
  return true;
}

}  // namespace lumavist::measure
