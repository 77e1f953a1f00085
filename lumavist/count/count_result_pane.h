// The count result pane: lists what the active image view's count found, one row per
// object (with total and average rows), one row per class with its statistics, or in the
// area-share scenario one row per class with its share and a remainder row; values in the
// current length unit. It sorts by column, follows the active view, hands the selected
// objects to the view, opens the automatic count and the count settings, switches split
// mode and exports its table as CSV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "count/count_results.h"
#include "view/image_view_window.h"

class wxListCtrl;
class wxListEvent;
class wxToolBar;
class wxChoice;
class wxCheckBox;

namespace lumavist::count {

// kCmdCountCopy: the table to the clipboard as tab-separated text.
inline constexpr int kCmdCountCopy = wxID_COPY;
inline constexpr int kCmdCountSplit = 30260, kCmdCountRoi = 31266, kCmdCountByObject = 31264,
                     kCmdCountByCategory = 31265, kCmdCountExcel = 30209, kCmdCountCsv = 30230,
                     kCmdCountSettings = 31670;

// The count settings of the whole program (scenario, outline style, fill holes, clean
// borders, label method and type); OK writes them to the profile section "CountGlobal".
class CountSettingsDialog final : public wxDialog {
 public:
  CountSettingsDialog(wxWindow* parent, settings::CountDefaults& settings, const settings::Profile* profile);
  wxChoice* Scenario() const { return choices_[0]; }
  wxChoice* Choice(int index) const { return choices_[static_cast<std::size_t>(index)]; }  // scenario, outline, label method, label type
  wxCheckBox* FillHoles() const { return fillHoles_; }
  wxCheckBox* CleanBorders() const { return cleanBorders_; }
  void ApplyScenarioRule();
  // What OK does; the dialog then ends with wxID_OK.
  void Accept();

 private:
  settings::CountDefaults& settings_;
  const settings::Profile* profile_;
  std::array<wxChoice*, 4> choices_{};
  wxCheckBox* fillHoles_ = nullptr;
  wxCheckBox* cleanBorders_ = nullptr;
};

class CountResultPane final : public wxPanel {
 public:
  CountResultPane(wxWindow* parent, AppContext& context);
  ~CountResultPane() override;

  // The view whose results are shown; null unbinds (the rows go).
  void BindView(view::ImageViewWindow* view);
  view::ImageViewWindow* BoundView() const { return bound_; }
  // Reads the bound view's records afresh, recomputes the class statistics and refills.
  void LoadResults();
  void FillList();
  // A click on a heading: the first sorts ascending, another on the same one turns it.
  void Sort(std::int32_t column, bool ascending);
  std::int32_t SortColumn() const { return sortColumn_; }
  void SetByObject(bool byObject);
  bool ByObject() const { return byObject_; }
  // The table as shown (or exported): its kind, rows in shown order and texts.
  CountTableInput TableInput() const;
  bool HasExportRows() const;
  // Writes the CSV export to `path`; false (and the user told) when it cannot be written.
  bool ExportCsv(const wxString& path);
  // The spreadsheet export to `path` (heading row, then the rows); false (and the user
  // told) when it cannot be written.
  bool ExportWorkbook(const std::string& path);
  // The table as tab-separated text on the clipboard.
  bool CopyToClipboard();
  // The headings of the exports (the list's, without the by-object id column).
  std::vector<std::string> ExportHeadings() const;
  // The ROI switch of the bound view: on, the count keeps to its selected rectangle.
  void SetRoiSwitch(bool on);
  // The count settings dialog ran with OK: the new scenario's columns, the count again.
  void SettingsChanged(std::int32_t previousScenario);
  wxListCtrl* List() const { return list_; }
  wxToolBar* ToolBar() const { return toolBar_; }

 private:
  CountTableKind Kind() const;
  void SetupColumns();
  // Column widths as fractions in "Workspace"/"CountResult<columns>".
  void SaveColumnWidths();
  void LayoutColumns(bool force);
  void SortAndFill();
  void OnCommand(wxCommandEvent& event);
  void OnUpdate(wxUpdateUIEvent& event);
  void OnSelection(wxListEvent& event);
  void OnViewDestroyed(wxWindowDestroyEvent& event);

  AppContext& context_;
  view::ImageViewWindow* bound_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxToolBar* toolBar_ = nullptr;
  bool byObject_ = true;
  bool filling_ = false;
  bool widthsLaidOut_ = false;
  int laidOutWidth_ = 0;
  std::int32_t sortColumn_ = -1;
  bool ascending_ = true;
  std::array<std::pair<std::int32_t, bool>, 2> savedSort_{{{-1, true}, {-1, true}}};  // by object, by category
  double total_ = 0;
  std::vector<CountObjectRecord> objects_, shownObjects_;
  std::vector<CountClassStats> classes_, shownClasses_;
};

}  // namespace lumavist::count
