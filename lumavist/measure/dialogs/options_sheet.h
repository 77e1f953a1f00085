// The measurement options sheet: general options, length units, angle unit, the
// measurement list's columns and statistic rows, and the default appearance of each kind
// with its name prefix. Pages apply their settings on OK only when they were shown.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <wx/panel.h>
#include <wx/propdlg.h>

#include "measure/definition_files.h"
#include "measure/measurement.h"

class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxSpinButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace lumavist::ui {
class CColorButton;
}

namespace lumavist::measure {

enum OptionsPage : int { kPageGeneral = 0, kPageLengthUnits = 1, kPageAngleUnit = 2, kPageMeasureList = 3,
                         kPageObjectDefaults = 4 };

enum GeneralControl : int {
  kGeneralDecimals = 1143,
  kGeneralFontSize = 1039,
  kGeneralFontSpin = 1149,
  kGeneralSpacing = 1041,
  kGeneralSpacingSpin = 1167,
  kGeneralUnits = 1066,
  kGeneralSpace = 1059,
  kGeneralAutoName = 1559,
  kGeneralColour = 1071,
  kGeneralHideMoving = 1067,
  kGeneralHint = 1141,
};

// What the general page edits.
struct GeneralSettings {
  std::int32_t decimals = 2;
  std::uint32_t labelFontSize = 11;
  std::uint32_t spacing = 4;
  bool units = true;
  bool space = false;
  bool autoName = true;
  bool hideMoving = false;
  std::uint32_t labelColour = kDefaultLabelColor;  // the automatic colour when automatic
};
GeneralSettings CurrentGeneralSettings(const MeasureState& state);
// Stores the page's values (clamped, written back into `page`): decimals announce event 20,
// a new font size rebuilds the label font, "HideMoving" goes to the key at once, and every
// measurement view repaints.
void ApplyGeneralSettings(MeasureState& state, GeneralSettings& page);

// The width of the sheet's navigation list from its captions' widths at `dpiY`.
int NavigationWidth(const std::vector<int>& captionWidths, int dpiY);
// The object-defaults page's caption: "ids_object" when "ids_cobject" is longer than both
// unit captions, else "ids_cobject".
wxString ObjectPageCaption(const wxString& cobject, const wxString& object, const wxString& lengthUnit,
                           const wxString& angleUnit);

class GeneralPage final : public wxPanel {
 public:
  GeneralPage(wxWindow* parent, MeasureState& state);
  // Reads and checks the controls; a font size or spacing out of range shows the
  // "ids_intminmax" box and answers false.
  bool SaveAndCheck();
  bool Apply();  // SaveAndCheck, then ApplyGeneralSettings
  const GeneralSettings& Values() const { return values_; }

 private:
  MeasureState& state_;
  GeneralSettings values_;
  wxChoice* decimals_ = nullptr;
  wxTextCtrl* fontSize_ = nullptr;
  wxTextCtrl* spacing_ = nullptr;
  wxCheckBox* units_ = nullptr;
  wxCheckBox* space_ = nullptr;
  wxCheckBox* autoName_ = nullptr;
  wxCheckBox* hideMoving_ = nullptr;
  ui::CColorButton* colour_ = nullptr;
};

// The measurement list's statistic rows and its columns: which are shown and in which
// order, edited on a copy of the layout until the page is applied.
enum MeasureListControl : int {
  kListCount = 1059,
  kListMean = 1066,
  kListPopulation = 1172,
  kListMax = 1064,
  kListMin = 1067,
  kListSample = 1076,
  kListColumns = 1136,
  kListUp = 1092,
  kListDown = 1101,
  kListDefault = 1131,
  kListExport = 1115,
  kListImport = 1123,
  kListCustomObject = 1111,
  kListCustomColumn = 1095,
  kListCustomRow = 1636,
  kListCustomCalculation = 1063,
};
class MeasureListPage final : public wxPanel {
 public:
  MeasureListPage(wxWindow* parent, MeasureState& state);
  bool Apply();
  ColumnLayout& Copy() { return copy_; }

  // Refills the list from the copy (slot 0, then every used slot); unless `keepChecks`,
  // the list's checks go into the copy first. Selects the column `select` when given.
  void FillColumnList(const ColumnId* select, bool keepChecks);
  // Up from position 3 and more, down from 2 and more: the index and name columns stay.
  void MoveUp();
  void MoveDown();
  // The built-in columns in order (the first 13 shown), then every user column, shown;
  // widths stay.
  void Defaults();
  void UpdateButtons();

  // The definition buttons: each runs its dialog and, after OK, puts the edit in place,
  // writes the files it changed and refreshes what shows the definitions.
  void OnCustomObject();
  void OnCustomColumn();
  void OnCustomRow();
  void OnCustomCalculation();
  // The measure table bundle to and from `path`; a refusal or failure is shown.
  bool ExportBundle(const wxString& path);
  bool ImportBundle(const wxString& path);

 private:
  void Swap(int a, int b);
  // The lists changed: write `files`, refresh the session and the measurement list.
  void DefinitionsChanged(const std::vector<DefinitionFile>& files);
  void ChecksIntoCopy();
  MeasureState& state_;
  ColumnLayout copy_;
  wxCheckListBox* columns_ = nullptr;
  std::array<wxCheckBox*, 6> statistics_{};
  wxWindow* up_ = nullptr;
  wxWindow* down_ = nullptr;
};

class MeasureOptionsSheet final : public wxPropertySheetDialog {
 public:
  MeasureOptionsSheet(wxWindow* parent, MeasureState& state, int startPage);
  // Applies the pages that were shown; false (and the sheet stays) when one refuses.
  bool ApplyShownPages();
  bool WasShown(int page) const { return shown_[static_cast<std::size_t>(page)]; }
  int NavigationListWidth() const { return navigationWidth_; }

 private:
  MeasureState& state_;
  GeneralPage* general_ = nullptr;
  class UnitPage* units_ = nullptr;
  class AngleUnitPage* angle_ = nullptr;
  MeasureListPage* list_ = nullptr;
  class AppearancePage* objects_ = nullptr;
  std::array<bool, 5> shown_{};
  int navigationWidth_ = 0;
};

// Runs the sheet modally at `startPage`; on OK every measurement view repaints. Answers
// whether the sheet ended with OK.
bool ShowMeasurementOptions(wxWindow* parent, MeasureState& state, int startPage);

}  // namespace lumavist::measure
