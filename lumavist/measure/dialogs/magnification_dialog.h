// The Magnification dialog: the table of named calibrations, listed, edited, reordered,
// deleted, imported and exported on a working copy that OK hands back; and its edit dialog
// for one entry.
#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/string.h>

#include "measure/measurement.h"

class wxButton;
class wxChoice;
class wxComboBox;
class wxListCtrl;
class wxTextCtrl;

namespace lumavist::measure {

// Working-table steps, apart from the window.
// Removes entry `index`: the last used entry is just emptied, otherwise the later ones
// move up and entry 1023 is emptied. False for an index that names no used entry.
bool DeleteMagnification(MagnificationTable& table, std::int32_t index);
// Exchanges used entries `index` and `index + 1`; false when either is not used.
bool SwapWithNextMagnification(MagnificationTable& table, std::int32_t index);
// After the dialog's OK: with used entries the index is clamped to -1 .. n - 1.
void ClampCurrentMagnification(MagnificationTable& table);

enum MagnificationControl : int {
  kMagList = 1136,
  kMagClearAll = 1092,
  kMagDelete = 1101,
  kMagEdit = 1063,
  kMagUp = 1097,
  kMagDown = 1111,
  kMagExport = 1115,
  kMagImport = 1114,
};

class MagnificationDialog final : public wxDialog {
 public:
  // Asks for a file: `save` true for export. An empty answer cancels.
  using PathChooser = std::function<wxString(wxWindow* parent, bool save)>;
  MagnificationDialog(wxWindow* parent, const MeasureState& state, PathChooser choosePath = {});

  MagnificationTable& Working() { return working_; }
  void FillList();
  // Selects a row (-1 none) and updates the buttons, as a click would.
  void SelectRow(long row);

 private:
  void UpdateButtons();
  long Selected() const;
  void OnClearAll();
  void OnDelete();
  void OnMove(bool up);
  void OnEdit();
  void OnExport();
  void OnImport();

  const MeasureState& state_;
  MagnificationTable working_;
  PathChooser choosePath_;
  wxListCtrl* list_ = nullptr;
};

class MagnificationEditDialog final : public wxDialog {
 public:
  // Edits `table.entries[index]` in place on OK.
  MagnificationEditDialog(wxWindow* parent, const MeasureState& state, MagnificationTable& table, std::int32_t index);

 private:
  void OnOk();

  const MeasureState& state_;
  MagnificationTable& table_;
  std::int32_t index_;
  std::vector<int> unitSlots_;
  wxComboBox* name_ = nullptr;
  wxTextCtrl* resolution_ = nullptr;
  wxChoice* unit_ = nullptr;
};

// The program's Magnification command: the dialog on a copy of the table; on OK the copy
// replaces the table, the index is clamped, the file is written and `tableChanged` runs.
// Returns true on OK.
bool RunMagnificationDialog(wxWindow* parent, MeasureState& state, const std::function<void()>& tableChanged,
                            MagnificationDialog::PathChooser choosePath = {});

}  // namespace lumavist::measure
