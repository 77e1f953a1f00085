// The length-unit and angle-unit pages and the add-unit dialog. The length-unit page edits
// a copy of the unit table until Apply; the angle-unit page picks one of three units.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include "measure/measurement.h"

class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

namespace lumavist::measure {

enum UnitControl : int {
  kUnitList = 1136,
  kUnitAdd = 1092,
  kUnitDelete = 1101,
  kUnitName = 1039,
  kUnitRatio = 1041,
  kUnitSymbol = 1050,
  kAngleCombo = 1143,
  kAngleShowAll = 1059,
};

class AddUnitDialog final : public wxDialog {
 public:
  using wxDialog::Validate;  // the validators' check beside Validate(report)
  // Uniqueness is tested against `table` (the page's copy).
  AddUnitDialog(wxWindow* parent, const LengthUnitTable& table);
  wxString Name() const;
  wxString Symbol() const;
  double Ratio() const;
  // OK: every rule, boxes for faults; true when the dialog may close.
  bool Validate(bool report);

 private:
  void OnFieldChanged();

  const LengthUnitTable& table_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* ratio_ = nullptr;
  wxTextCtrl* symbol_ = nullptr;
};

class UnitPage final : public wxPanel {
 public:
  UnitPage(wxWindow* parent, MeasureState& state);
  const LengthUnitTable& Copy() const { return copy_; }
  bool IsModified() const { return modified_; }
  // A click in the Current column of `row`.
  void MakeCurrent(long row);
  void SelectRow(long row);
  // The Add button's work once the add dialog said OK.
  void AddUnit(const wxString& name, const wxString& symbol, double ratio);
  void DeleteSelected();
  // Hands the copy to the program; false when nothing changed.
  bool Apply();

 private:
  void FillList();
  void OnAdd();
  void OnListClick(wxMouseEvent& event);
  void UpdateDelete();
  long Selected() const;

  MeasureState& state_;
  LengthUnitTable copy_;
  bool modified_ = false;
  wxListCtrl* list_ = nullptr;
};

class AngleUnitPage final : public wxPanel {
 public:
  AngleUnitPage(wxWindow* parent, MeasureState& state);
  bool Apply();

 private:
  MeasureState& state_;
  wxChoice* combo_ = nullptr;
  wxCheckBox* showAll_ = nullptr;
};

// The two unit pages in one sheet, opened at `page` (0 length, 1 angle); OK applies both.
bool RunUnitSheet(wxWindow* parent, MeasureState& state, int page);

}  // namespace lumavist::measure
