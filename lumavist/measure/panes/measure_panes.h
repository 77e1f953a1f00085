// The measurement pane (a tool bar beside the list of the current layer's measurements)
// and the property pane (a grid of the selected object's appearance, values and points).
// Both follow the current set through its events and send edits back to the objects.
#pragma once

#include <functional>
#include <vector>

#include <wx/listctrl.h>
#include <wx/panel.h>

#include "measure/column_layout.h"
#include "measure/measure_definitions.h"
#include "measure/panes/list_exports.h"
#include "measure/panes/measure_table.h"
#include "measure/panes/property_list_model.h"
#include "measure/set_events.h"
#include "settings/global_objects.h"

class wxPropertyGrid;
class wxPGProperty;
class wxPropertyGridEvent;
class wxMenu;
class wxToolBar;

namespace lumavist::measure {

// Tool-bar commands of the measurement pane.
inline constexpr int kCmdExportExcel = 31565;
inline constexpr int kCmdExportCsv = 31566;
inline constexpr int kCmdExportHtml = 30327;
inline constexpr int kCmdDeletionLog = 31567;
inline constexpr int kCmdShowSubobjects = 31584;
inline constexpr int kCmdListSettings = 30338;
// Commands of the list's header menu.
inline constexpr int kCmdHideColumn = 31575;
inline constexpr int kCmdSelectColumns = 31576;
inline constexpr int kCmdSavePreset = 31598;
inline constexpr int kCmdPresetManagement = 31599;
inline constexpr int kCmdFirstPreset = 31600;

// Where the list takes its columns and statistic rows from.
struct MeasureListSource {
  std::function<const ColumnLayout&()> columns;
  std::function<std::optional<std::vector<StatisticRow>>()> statistics;
  std::int32_t dpiX = 96;
  // The unit and caption texts of the exports, as they are now.
  std::function<ListExportTexts()> exportTexts;
  // "CSVUTF8": CSV files in UTF-8 with a byte-order mark.
  std::function<bool()> csvUtf8;
  // The layout the header menu changes (hiding, presets, widths); without it only reading.
  std::function<ColumnLayout*()> editColumns;
  // Where the user columns and the presets are, and the writer of the presets file.
  std::function<MeasureDefinitions*()> definitions;
  std::function<void()> savePresets;
  // Column titles of built-in columns by key.
  std::function<std::string(std::string_view key)> titleText;
};

// The list: every cell asked for when drawn, from the table of the current layer.
class MeasureList final : public wxListCtrl, public MeasureListPane {
 public:
  MeasureList(wxWindow* parent, MeasureSession& session, MeasureListSource source);
  ~MeasureList() override;

  // Header from the column layout.
  bool SetupColumns();
  // MeasureListPane
  void OnSetEvent(MeasurementSet* set, std::int32_t event, const EventPayload& payload) override;
  void RedrawObjectRows(CLayer* layer, std::int32_t objectIndex, bool keepCaches) override;
  void RedrawAllRows() override;
  void Rebuild() override;
  bool ShowsRelation() const override { return false; }

  void SyncItemCount();
  // Scrolls to the row of the most recently selected object and focuses it.
  void ShowSelectedObject();
  // The first selected row's object, group or statistic chooses the selection.
  void OnClick();
  // Delete: removes the objects of the selected object rows (Shift: without asking).
  bool DeleteSelectedRows(bool shift);
  // Tab-separated rows (selected ones, else all), CR LF between rows; empty without columns.
  wxString RowsText() const;
  bool CopyRowsToClipboard() const;
  std::u16string Cell(long item, long column) const;
  const std::vector<ListColumn>& Columns() const { return columns_; }

  // The widths of the shown columns go back into the layout (before it is rebuilt, and
  // when the list goes).
  void ReadColumnWidths();
  // The header menu for shown column `column` (-1: the empty header); the caller owns it.
  wxMenu* BuildHeaderMenu(int column);
  void RunHeaderCommand(int command);
  // Hides shown column `column`; false when there is no such column or no layout to change.
  bool HideColumn(int column);
  // Saves the layout as a new preset under a name the user gives.
  bool SavePreset();
  // Applies preset `index`; a preset that does not fit the columns now is refused with
  // "ids_inputv" and changes nothing.
  bool ApplyPreset(std::size_t index);
  void ManagePresets();
  // The measurement settings at their list page.
  std::function<void()> openSettings;
  // Seams: the preset name question and the management dialog (the presets in, the
  // confirmed ones out).
  std::function<std::optional<wxString>(const wxString& typed)> askPresetName;
  std::function<std::optional<std::vector<ColumnPreset>>(std::vector<ColumnPreset>)> managePresets;

 protected:
  wxString OnGetItemText(long item, long column) const override;

 private:
  // The table of the current layer as it is now (objects may have gone since the last event).
  const MeasureTable& Table() const;

  // Deletes the items, sets the header up from the layout and fills the list again.
  void Reset();

  MeasureSession& session_;
  MeasureListSource source_;
  std::vector<ListColumn> columns_;
  mutable MeasureTable table_;
  int headerColumn_ = -1;
};

class MeasurementPane final : public wxPanel {
 public:
  MeasurementPane(wxWindow* parent, MeasureSession& session, MeasureListSource source,
                  settings::ToolTipKeyMap* tips = nullptr);
  ~MeasurementPane() override;
  MeasureList* List() const { return list_; }
  wxToolBar* ToolBar() const { return tools_; }
  void RunCommand(int command);
  void SetColors(const wxColour& text, const wxColour& background);
  // The exports need a current set with at least one object in some layer.
  bool CanExport() const;
  // Opens the measurement settings at the list page; the button is disabled without it.
  std::function<void()> openListSettings;

  // The exports. Excel: the current layer as a workbook in the private temporary folder,
  // opened with the desktop's program; CSV: every layer into a file the user names; HTML:
  // every layer as a page in the private temporary folder, opened. Each answers the file
  // written, or nothing.
  std::optional<std::string> ExportCurrentLayerToExcel();
  std::optional<std::string> ExportListToCsv();
  std::optional<std::string> ExportListToHtml();
  // The log of deleted objects: on after the user chose its file; off keeps the file.
  void ToggleDeletionLog();
  const DeletedObjectsLog& DeletionLogFile() const { return log_; }

  // Seams: the file names asked for (CSV export, log) and the opening of a written file.
  std::function<std::optional<wxString>(bool forLog)> askPath;
  std::function<bool(const std::string& path)> openDocument;

 private:
  std::optional<std::string> WriteExportFile(const std::string& suffix, const std::string& content);
  ListExportTexts Texts() const;

  MeasureSession& session_;
  MeasureListSource source_;
  DeletedObjectsLog log_;
  wxToolBar* tools_ = nullptr;
  MeasureList* list_ = nullptr;
};

// The property grid of the selected object.
class PropertyPane final : public wxPanel, public PropertyGridPane {
 public:
  PropertyPane(wxWindow* parent, MeasureSession& session, PropertyText text,
               std::function<std::u16string(std::int32_t)> labelItemText);
  ~PropertyPane() override;

  // PropertyGridPane
  bool IsVisible() const override;
  void Rebuild() override;
  void RefreshUnits() override { Refill(false); }
  void UpdateGeometry(std::int32_t keepCaches) override { Refill(keepCaches != 0); }
  void RefreshAppearance() override { Refill(true); }
  void UpdateMeasurements() override { Refill(false); }
  void ForgetShown() override;

  wxPropertyGrid* Grid() const { return grid_; }
  const PropertyListModel& Model() const { return model_; }
  // Where the export entries of a segment list send their values (the toolkit's by default).
  SegmentExportSeams& SegmentExport() { return model_.segmentExport; }
  // The grid property of model item `index`.
  wxPGProperty* ItemProperty(std::size_t index) const;
  // Takes the value a property holds now, as the grid's change notification does.
  void ApplyPropertyChange(wxPGProperty* property);
  // The dialog of an edit-dialog item (a text's text, a scale bar's length), then the
  // items again; false when the object did not take it.
  bool OpenItemDialog(std::size_t index);
  // Opens the rename dialog of the name row.
  void RenameShown();
  void SetColors(const wxColour& text, const wxColour& background, const wxColour& groupBackground);
  // Set when the grid is rebuilt rather than refreshed in place (tests count them).
  int rebuilds = 0;
  // The rename question; without it a text entry dialog asks.
  std::function<std::optional<std::u16string>(const std::u16string& current)> askName;

 private:
  void Refill(bool reuse);
  // Puts the model's items into the grid: a new grid when their shape changed, else values only.
  void ShowItems();
  void OnChanged(wxPropertyGridEvent& e);

  MeasureSession& session_;
  PropertyListModel model_;
  PropertyText text_;
  wxPropertyGrid* grid_ = nullptr;
  std::vector<wxPGProperty*> sections_;
  std::vector<PropertyItem> shownItems_;
  std::vector<wxPGProperty*> properties_;
  bool onScreen_ = false;
};

}  // namespace lumavist::measure
