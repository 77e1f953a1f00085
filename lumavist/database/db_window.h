// The database window (a document of the main frame, or a frame of its own): the records page by page with a thumbnail of each record's first
// image, the find boxes (column, text) and a date range, cells edited in place, records
// deleted after a question or copied, a record's images opened by a double click on any
// of its cells but a file cell (which opens its file).
// A cell whose change could not be written (the server went away) keeps the typed text,
// marked, until Save Edits writes it after the connection is back.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/datetime.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "database/db_clock_range.h"
#include "database/db_formats.h"
#include "database/db_thumbnails.h"
#include "database/record_store.h"
#include "database/report_command.h"

class wxGrid;
class wxChoice;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;
class wxDatePickerCtrl;
class wxTimePickerCtrl;
class wxButton;
class wxGridEvent;
class wxGridCellEditor;
class wxMenu;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::database {

// The commands of a cell's and of the header's context menu.
enum DbCellCommand : int {
  kDbHideColumn = 31575,
  kDbSelectColumns = 31576,
  kDbAddColumn = 31650,
  kDbDeleteColumn = 31651,
  kDbModifyColumn = 31652,
  kDbOpenFile = 31654,
  kDbDeleteFile = 31655,
  kDbModifyFile = 31656,
  kDbSaveFileAs = 31657,
  kDbOpenImage = 31658,
  kDbCurrentReport = 31516,
  kDbReportFirst = 30650,  // the report templates, up to kDbReportLast
  kDbReportLast = 30681,
  kDbDeleteRecords = 30231,
  kDbCopy = wxID_COPY,  // the edit command Copy (57634) as the toolkit numbers it: menu ids stay below 32768
};

// What the window needs of the desktop for file cells. Unset parts use the file dialogs,
// the system's temporary folder and the desktop's program for the file's type (started
// without a shell).
struct DbDesktop {
  // The file a cell's file is saved as (`proposed`: the cell's file name); empty: cancelled.
  std::function<std::filesystem::path(wxWindow* parent, const wxString& proposed)> askSavePath;
  // The file stored into a cell; empty: cancelled.
  std::function<std::filesystem::path(wxWindow* parent)> askOpenPath;
  std::function<bool(const std::filesystem::path&)> openWithProgram;
  // A folder of this user's own where files handed to other programs are written.
  std::filesystem::path handOutFolder;
};

// Reports of the window's selected records: the templates, the texts besides the tables
// (the date is filled here; `fillTexts` adds the units) and how the report is opened
// (unset: the desktop's program).
struct DbReportHost {
  ReportPlaces places;
  std::function<wxString()> currentTemplate;  // the template file name of "Current Report"
  std::function<void(ReportTexts&)> fillTexts;
  std::function<bool(const std::filesystem::path&)> openReport;
};

// One record of a report: its cells as the window shows them, and its images' file bytes.
struct DbReportRecord {
  std::vector<std::string> cells;
  std::vector<std::vector<std::uint8_t>> images;
};
// What a report of records holds: one picture per image that reads as a picture, each
// with a table of one row, its record's cells under `headers`. The texts are the date of
// `now` only.
ReportContent DbReportContent(const std::vector<std::string>& headers, const std::vector<DbReportRecord>& records,
                              const wxDateTime& now);

class DbWindow : public wxPanel {
 public:
  // `openImage` receives a record's blobs (its images in CIMAGE order); `reconnect` makes
  // a new connection after the old one went away (null: none could be made).
  using OpenImage = std::function<void(const DbBlob& blob)>;
  using Reconnect = std::function<std::shared_ptr<ImageDatabase>()>;
  // `profile` (may be null) keeps the find history and the find column; `decode` reads
  // the records' pictures for their thumbnails (unset: no thumbnails).
  DbWindow(wxWindow* parent, std::shared_ptr<ImageDatabase> db, OpenImage openImage, Reconnect reconnect,
           int pageSize = 50, bool likePattern = false, const settings::Profile* profile = nullptr,
           DbThumbDecode decode = {});

  ~DbWindow() override;
  // Keeps the date range and the find history at once: the window it lives in may be
  // deleted at idle time, and a new window may come first.
  bool Destroy() override;
  // Writes a value still being typed into a cell (the window is about to close).
  void FinishEdit();

  // The status texts: the page ("Page: 2/5") and the records found of all ("Total: 3/9").
  // They go to `sink` (pane 0 the page, 1 the total); unset: to the first two fields of
  // the status bar of the frame the window is in.
  using StatusSink = std::function<void(int pane, const wxString& text)>;
  void SetStatusSink(StatusSink sink);
  // Sends both texts again (the panes were laid out anew).
  void RepeatStatus();
  const wxString& PageStatus() const { return pageStatus_; }
  const wxString& TotalStatus() const { return totalStatus_; }

  // How dates, times, floating point numbers and booleans are shown (and dates read back
  // from typed cells); the page shown is filled again.
  void SetDisplayFormat(const DbDisplayFormat& format);
  const DbDisplayFormat& DisplayFormat() const { return format_; }
  // The "Search" option: the find text of a text column is a LIKE pattern as it stands.
  // Changed while a find text is set, the find text is cleared and the search run again.
  void SetLikePattern(bool like);

  // The capture-time range the window shows (both ends included; a "to" of 23:59:59 takes
  // the whole last second). A new window shows today, from 00:00:00 to 23:59:59; left so,
  // the end follows the clock (DbClockRange): a change of day is seen at every requery and
  // by a timer at midnight. A range set here, or by the user in the pickers, stays.
  void SetDateRange(const wxDateTime& from, const wxDateTime& to);
  std::pair<wxDateTime, wxDateTime> DateRange() const;
  // Receives the range when the window goes, for the next window of the run.
  using RangeKeeper = std::function<void(const std::pair<wxDateTime, wxDateTime>&)>;
  void SetRangeKeeper(RangeKeeper keeper) { rangeKeeper_ = std::move(keeper); }

  // Reads the records again, from the first page (after a search or a column change) or
  // staying on the page shown (after a record was inserted elsewhere).
  bool Requery(bool keepPage = false);
  bool GoToPage(std::int64_t page);
  std::int64_t Page() const { return page_; }
  std::int64_t RecordCount() const { return count_; }
  // The find boxes: column id and text; runs the search. False (message shown) when the
  // text is not a value of the column's type.
  bool Find(const std::string& column, const std::string& text);
  // A header click on column `column` (a built-in or user column id): sorts by it, or
  // reverses the direction when it is the sort column already; false for pictures and
  // file cells. Shows the first page.
  bool SortBy(const std::string& column);
  const DbSortOrder& SortOrder() const { return order_; }
  // The find texts, newest first.
  const std::vector<std::string>& FindHistory() const { return history_; }
  // Writes a cell typed in place (`row` of the page, `column` a user column id). On a lost
  // connection the text stays in the cell as an unsaved edit.
  bool CommitEdit(int row, const std::string& column, const std::string& text);
  // Deletes the selected rows' records after the question; false when nothing was deleted.
  bool DeleteSelected();
  // Opens the images of the record on `row`.
  void OpenRecord(int row);
  // File cells (`column` a file column id): the file opened (a picture in an image
  // window, any other file with the desktop's program), saved as another file, replaced by
  // a file the user chooses, or deleted after the question. False when nothing was done
  // (the reason shown, unless the user cancelled).
  void SetDesktop(DbDesktop desktop) { desktop_ = std::move(desktop); }
  bool OpenFileCell(int row, const std::string& column);
  bool SaveFileCellAs(int row, const std::string& column);
  bool ReplaceFileCell(int row, const std::string& column);
  bool DeleteFileCell(int row, const std::string& column);
  // Reports from the selected records: with the template `name` of the report folder
  // (empty: the current template). The written report, or nothing (the reason shown).
  void SetReportHost(DbReportHost host) { reportHost_ = std::move(host); }
  std::optional<std::filesystem::path> ReportSelection(const wxString& name = {});
  // The selected rows in list order (the cursor's row when none is selected).
  std::vector<int> SelectedRows() const;
  // The context menu of a cell (file commands on a file cell, then the record commands);
  // it selects the cell's row unless the cell is selected already.
  std::unique_ptr<wxMenu> CellMenu(int row, int col);
  void ShowCellMenu(int row, int col);
  // Copy: the selected records as DbCopyText of the shown columns, to the clipboard. False
  // when no record is selected or the clipboard cannot be opened.
  bool CopySelection();
  std::string SelectionText() const;
  // The Options button of the window's bar runs `command` (the database options); it is
  // disabled while there is none.
  void SetOptionsCommand(std::function<void()> command);
  wxButton* OptionsButton() const { return options_; }
  // Writes the edits kept after a lost connection (connecting again first).
  bool SaveEdits();
  std::size_t UnsavedEdits() const { return pending_.size(); }

  // Column management (the database first, then the window): a new user column, a changed
  // one, one deleted after the question, and the display order after a header drag.
  bool AddColumn(const DbColumn& column);
  bool ModifyColumn(const std::string& id, const DbColumn& after);
  bool DeleteColumn(const std::string& id);
  bool SaveColumnOrder();
  // The column dialog for grid column `gridColumn` (-1: the one under the grid cursor;
  // Add: a new one).
  void RunColumnDialog(bool add, int gridColumn = -1);
  // Shows exactly the user columns named in `visible` (the choice of the Select...
  // dialog); the visibility is stored.
  bool ShowColumns(const std::vector<std::string>& visible);
  // The header's menu for grid column `col` (-1: beside the columns): Hide, Select...,
  // Modify..., Add..., Delete.
  std::unique_ptr<wxMenu> HeaderMenu(int col);
  void ShowPopup(wxMenu& menu);
  // The user columns' widths from their stored share of the grid's usable width, and a
  // width the user dragged stored as such a share.
  void ApplyColumnWidths();
  bool StoreColumnWidth(int col);
  // The page box: a typed page number (1 for the first page) is shown; the current page,
  // 0 and anything that is no number change nothing.
  bool GoToTypedPage(const wxString& text);
  const std::vector<DbColumn>& Columns() const { return store_->Columns(); }
  // The picture of `row` (an empty bitmap until it is made, or when there is none), and
  // whether pictures of the page shown are still being made.
  const wxBitmap& Thumbnail(int row) const;
  bool ThumbnailsPending() const;

  wxGrid* Grid() const { return grid_; }
  wxString PageLabel() const;
  wxString StatusText() const { return status_; }
  const std::vector<DbRecord>& Records() const { return records_; }
  // The grid column of a user column id; -1 when not shown.
  int GridColumn(const std::string& id) const;
  // The same for the id and time columns too ("CID", "CTIME").
  int GridColumnOfAny(const std::string& id) const;

 private:
  struct PendingEdit {
    std::int64_t id;
    std::string column;
    std::string text;
  };
  void BuildControls();
  void ListenForRecords();
  void RunFind();
  // The search with the pickers' bounds; the records counted and the page shown.
  bool RequeryWith(DbSearch next, bool keepPage);
  void OnDateRangeChanged();
  // The offered range's end moved to the end of the day the clock shows, when the day
  // changed; true when it moved.
  bool FollowTheClock();
  void LookAtTheClockLater();
  // The date range to its keeper, the find history to the profile; once.
  void KeepState();
  void SetUpColumns();
  bool ReloadColumns();
  void FillGrid();
  void ShowStatus(int pane, const wxString& text);
  // The page's pictures to the worker, and the ones it made into the grid.
  void SubmitThumbnails();
  void TakeThumbnails();
  void ShowError(const std::string& error);
  void OnCellChanging(wxGridEvent& event);
  // The user column of a grid column; null for the fixed ones.
  const DbColumn* UserColumnAt(int col) const;
  int UsableWidth() const;
  bool RowOk(int row) const { return row >= 0 && static_cast<std::size_t>(row) < records_.size(); }
  void SetFileCell(int row, const std::string& column, const std::string& value);
  // The grid columns shown as text (the pictures left out), in display order, and their
  // captions.
  void ShownTextColumns(std::vector<int>& columns, std::vector<std::string>& headers) const;
  // The cell editor of a user column: a list for booleans and for columns with values.
  wxGridCellEditor* EditorFor(const DbColumn& column) const;
  // The file of a cell; nothing when there is none (a failure shown).
  std::optional<DbBlob> LoadFileCell(int row, const std::string& column);
  DbDesktop desktop_;
  DbReportHost reportHost_;
  std::shared_ptr<ImageDatabase> db_;
  std::unique_ptr<RecordStore> store_;
  OpenImage openImage_;
  Reconnect reconnect_;
  int pageSize_;
  DbSearch search_;
  DbWhere where_;
  std::int64_t page_ = 0;
  std::int64_t count_ = 0;
  std::int64_t total_ = -1;  // every record, whatever the search; -1 when it could not be counted
  std::vector<DbRecord> records_;
  std::vector<wxBitmap> thumbnails_;
  DbThumbDecode decode_;
  std::unique_ptr<DbThumbnailWorker> thumbs_;
  std::vector<PendingEdit> pending_;
  wxString status_;
  wxString pageStatus_;
  wxString totalStatus_;
  StatusSink statusSink_;
  wxGrid* grid_ = nullptr;
  wxChoice* findColumn_ = nullptr;
  wxComboBox* findText_ = nullptr;
  wxStaticText* pageText_ = nullptr;
  wxTextCtrl* pageBox_ = nullptr;
  wxDatePickerCtrl* fromDate_ = nullptr;
  wxTimePickerCtrl* fromTime_ = nullptr;
  wxDatePickerCtrl* toDate_ = nullptr;
  wxTimePickerCtrl* toTime_ = nullptr;
  wxButton* first_ = nullptr;
  wxButton* previous_ = nullptr;
  wxButton* next_ = nullptr;
  wxButton* last_ = nullptr;
  wxButton* options_ = nullptr;
  std::function<void()> optionsCommand_;
  bool filling_ = false;
  wxMenu* popup_ = nullptr;  // the context menu open now
  const settings::Profile* profile_ = nullptr;
  std::vector<std::string> history_;
  DbSortOrder order_;
  RangeKeeper rangeKeeper_;
  DbClockRange clockRange_;
  wxTimer clockLook_;
  bool settingRange_ = false;  // the window itself sets the pickers
  DbDisplayFormat format_;
};

}  // namespace lumavist::database
