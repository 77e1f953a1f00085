/*
 * Shows the image database's records in a grid, one page at a time, and lets the user find, sort,
 * edit, delete, copy and report them and change the user columns. A search passes through
 * RequeryWith, which builds the where clause and counts the matches, then GoToPage, which reads
 * one page into records_, then FillGrid, which writes the cells from it. Thumbnails arrive later
 * from a worker and are matched to rows by record id. A typed cell goes from OnCellChanging to
 * CommitEdit; when the connection is lost the edit waits in pending_ for SaveEdits. Column changes
 * are written to the database first, then store_ is reloaded and SetUpColumns rebuilds the grid.
 */
#include "database/db_window.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dc.h>
#include <wx/timectrl.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/frame.h>
#include <wx/checklst.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/menu.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <mutex>

#include "database/db_setup.h"
#include "office/new_workbook.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::database {
namespace {

// Passed to the thumbnail worker as its size; the layout adds to it, giving rows 68 pixels high
// and a picture column 72 wide.
constexpr int kThumbnail = 64;
// User column i of store_->Columns() sits at grid column kFixedColumns + i, so grid column 5 is
// Columns()[2]. These are grid indexes, which stay the same when the user drags columns to other
// display positions.
constexpr int kFixedColumns = 3;  // picture, id, time
// Background of a cell whose edit is still in pending_; SaveEdits sets the cells back to white
// before the page is filled again.
const wxColour kUnsaved(255, 220, 160);

// Draws the record's thumbnail, centred; the window owns the bitmaps.
class ThumbnailRenderer : public wxGridCellRenderer {
 public:
  // Keeps a reference, not a copy, so a new page's bitmaps show without a new renderer. The vector
  // has to outlive the grid attribute that holds this renderer.
  explicit ThumbnailRenderer(const std::vector<wxBitmap>& bitmaps) : bitmaps_(bitmaps) {}
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool selected) override {
    // The base class paints the cell's background, including the selection colour; the bitmap goes
    // on top of it.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, selected);
    // A bitmap stays invalid until the worker has delivered it, and the grid may ask for a row
    // that the vector does not have; in both cases the cell is left as background.
    if (row < 0 || static_cast<std::size_t>(row) >= bitmaps_.size() || !bitmaps_[row].IsOk()) return;
    const wxBitmap& b = bitmaps_[row];
    // In a cell 72 wide a bitmap 48 wide starts (72 - 48) / 2 = 12 pixels in. The last argument
    // draws with the bitmap's mask if it has one.
    dc.DrawBitmap(b, rect.x + (rect.width - b.GetWidth()) / 2, rect.y + (rect.height - b.GetHeight()) / 2, true);
  }
  wxSize GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int) override { return {kThumbnail + 4, kThumbnail + 4}; }
  // The clone refers to the same vector, so it follows later pages too.
  wxGridCellRenderer* Clone() const override { return new ThumbnailRenderer(bitmaps_); }

 private:
  const std::vector<wxBitmap>& bitmaps_;
};

// The toolkit's readers, for thumbnails, pictures in file cells and report pictures. Other
// windows install the PNG reader alone: its presence says nothing of the others.
void EnsureImageHandlers() {
  // The handler list is global to the process, so the check and the installation run once, however
  // many windows ask.
  static std::once_flag ready;
  std::call_once(ready, [] {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF) || !wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
      wxInitAllImageHandlers();
  });
}

// Whether the bytes are a picture of a kind the program's image windows open.
bool IsProgramPicture(const std::vector<std::uint8_t>& bytes) {
  // Without the handlers FindHandler would return null and a picture would be taken for an
  // ordinary file.
  EnsureImageHandlers();
  for (const wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_BMP}) {
    wxImageHandler* handler = wxImage::FindHandler(type);
    // A new stream for each type, so that each handler starts its test at the first byte.
    wxMemoryInputStream in(bytes.data(), bytes.size());
    if (handler && handler->CanRead(in)) return true;
  }
  return false;
}

// Writes a file for another program: a new folder of this user's own (mode 0700, an
// unguessable name) in `folder`, the bare file name inside it (mode 0600).
std::optional<std::filesystem::path> HandOutFile(const std::filesystem::path& folder, const std::string& name,
                                                 const std::vector<std::uint8_t>& bytes, std::string& error) {
  // mkdtemp replaces the six X in place, so the string has to be writable and holds the real
  // folder name afterwards.
  std::string pattern = (folder / "lumavist-file-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error.assign("A folder for the file cannot be made in ").append(folder.string()).append(": ");
    error.append(std::strerror(errno));
    return std::nullopt;
  }
  const std::filesystem::path path = std::filesystem::path(pattern) / BareFileName(name);
  // O_EXCL makes the call fail if the name already exists and O_NOFOLLOW if it is a symbolic link,
  // so no other file is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  std::size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    // write may take fewer bytes than asked for; done counts what is stored and the next turn goes
    // on from there. An interrupted call is repeated. An empty file skips the loop and still
    // counts as written.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Taken before close, which may set errno itself.
  const int writeErrno = errno;
  const bool closed = fd >= 0 && ::close(fd) == 0;
  if (fd < 0 || done < bytes.size() || !closed) {
    error.assign("The file ").append(path.string()).append(" cannot be written: ").append(std::strerror(writeErrno));
    return std::nullopt;
  }
  return path;
}

// Now, by the process's clock (tests set it).
wxDateTime ClockNow() {
  return wxDateTime(static_cast<time_t>(std::chrono::system_clock::to_time_t(platform::CurrentClock().Now())));
}

// The '\0' turns off wxSplit's escape character, so a backslash in an id stays as it is. Empty
// parts are dropped: "12;;15" gives 12 and 15, and an empty string gives no ids.
std::vector<std::string> SplitIds(const wxString& images) {
  std::vector<std::string> out;
  for (const wxString& id : wxSplit(images, ';', '\0'))
    if (!id.empty()) out.push_back(id.utf8_string());
  return out;
}

}  // namespace

// How a text column's find text is read in each search mode.
wxString FindTextTip(bool likePattern) {
  return likePattern ? "A text column's find text is an SQL LIKE pattern: % stands for any text, _ for one character."
                     : "A text column matches the whole text; * stands for any text (*cell* finds every text "
                       "holding \"cell\").";
}

// Returns an invalid bitmap unless the buffer holds exactly three bytes per pixel: 64 x 48 needs
// 9216. The check has to come first, because the copy below writes pixels.rgb.size() bytes into
// the image's own buffer.
wxBitmap ThumbnailBitmap(const DbThumbPixels& pixels) {
  if (pixels.empty() || pixels.width <= 0 || pixels.height <= 0 ||
      pixels.rgb.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 3)
    return {};
  // The false leaves the new image uncleared; the copy fills the whole of it.
  wxImage image(pixels.width, pixels.height, false);
  std::copy(pixels.rgb.begin(), pixels.rgb.end(), image.GetData());
  return wxBitmap(image);
}

// The order of steps matters: the find history and the columns are loaded before BuildControls,
// which fills the controls from them, and the first query comes last because it writes into the
// finished grid. If the columns cannot be loaded, the error is shown and the window is built all
// the same. A page size below 1 is raised to 1.
DbWindow::DbWindow(wxWindow* parent, std::shared_ptr<ImageDatabase> db, OpenImage openImage, Reconnect reconnect,
                   int pageSize, bool likePattern, const settings::Profile* profile, DbThumbDecode decode)
    : wxPanel(parent, wxID_ANY),
      db_(std::move(db)),
      openImage_(std::move(openImage)),
      reconnect_(std::move(reconnect)),
      pageSize_(std::max(1, pageSize)),
      profile_(profile),
      clockRange_(ClockNow()),
      clockLook_(this) {
  decode_ = std::move(decode);
  if (profile_) {
    format_ = LoadDbOptions(*profile_).format;
    search_.dateFormat = format_.dateFormat;
    // Read from the highest index down, so that entry 0, which KeepState writes from the front of
    // the list, is added last.
    for (int i = static_cast<int>(kFindHistorySize) - 1; i >= 0; --i)
      AddToFindHistory(history_, profile_->GetString("Db", wxString::Format("Findstr%d", i)).utf8_string());
  }
  search_.likePattern = likePattern;
  // The store is made from this very database object, so whoever replaces db_ has to make a new
  // store as well, as SaveEdits does.
  store_ = std::make_unique<RecordStore>(*db_);
  std::string error;
  if (!store_->Reload(error)) ShowError(error);
  BuildControls();
  ListenForRecords();
  // The timer fires once per start, so the handler arms it again each time. The records are
  // queried again only if the end of the range moved, and the page in view is kept.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (FollowTheClock()) Requery(true);
    LookAtTheClockLater();
  }, clockLook_.GetId());
  LookAtTheClockLater();
  Requery();
}

// Runs once, from the constructor, after store_ and history_ are filled. The grid starts with the
// fixed columns alone; SetUpColumns adds the user columns and is used again whenever they change.
void DbWindow::BuildControls() {
  auto* panel = new wxPanel(this);
  // Two rows: finding, paging and the column commands; the date range and the record commands.
  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  auto* bar2 = new wxBoxSizer(wxHORIZONTAL);
  findColumn_ = new wxChoice(panel, wxID_ANY);
  findText_ = new wxComboBox(panel, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), 0, nullptr,
                             wxTE_PROCESS_ENTER);
  findText_->SetToolTip(FindTextTip(search_.likePattern));
  auto* find = new wxButton(panel, wxID_ANY, "Find");
  first_ = new wxButton(panel, wxID_ANY, "|<", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  previous_ = new wxButton(panel, wxID_ANY, "<", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  pageText_ = new wxStaticText(panel, wxID_ANY, "1/0");
  pageBox_ = new wxTextCtrl(panel, wxID_ANY, "1", wxDefaultPosition, wxSize(64, -1), wxTE_PROCESS_ENTER,
                            wxTextValidator(wxFILTER_DIGITS));
  pageBox_->SetToolTip("Go to page");
  pageBox_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { GoToTypedPage(pageBox_->GetValue()); });
  next_ = new wxButton(panel, wxID_ANY, ">", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  last_ = new wxButton(panel, wxID_ANY, ">|", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  // Today, from its first to its last second.
  const auto& [from, to] = clockRange_.Offered();
  fromDate_ = new wxDatePickerCtrl(panel, wxID_ANY, from);
  fromTime_ = new wxTimePickerCtrl(panel, wxID_ANY, from);
  toDate_ = new wxDatePickerCtrl(panel, wxID_ANY, to);
  toTime_ = new wxTimePickerCtrl(panel, wxID_ANY, to);
  // The date pickers and the time pickers send different events; both end in OnDateRangeChanged,
  // which reads the four controls together.
  for (wxWindow* w : std::initializer_list<wxWindow*>{fromDate_, toDate_})
    w->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { OnDateRangeChanged(); });
  for (wxWindow* w : std::initializer_list<wxWindow*>{fromTime_, toTime_})
    w->Bind(wxEVT_TIME_CHANGED, [this](wxDateEvent&) { OnDateRangeChanged(); });
  auto* remove = new wxButton(panel, wxID_ANY, "Delete");
  auto* save = new wxButton(panel, wxID_ANY, "Save Edits");
  options_ = new wxButton(panel, wxID_ANY, "Options...");
  options_->SetToolTip(ui::UiText("ids_options"));
  // Stays disabled until SetOptionsCommand supplies something to run.
  options_->Disable();
  options_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (optionsCommand_) optionsCommand_();
  });
  for (wxWindow* w : std::initializer_list<wxWindow*>{findColumn_, findText_, find, first_, previous_, pageBox_, pageText_, next_,
                                                      last_})
    bar->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  bar2->Add(new wxStaticText(panel, wxID_ANY, "Time:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  for (wxWindow* w : std::initializer_list<wxWindow*>{fromDate_, fromTime_})
    bar2->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  bar2->Add(new wxStaticText(panel, wxID_ANY, "to"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  for (wxWindow* w : std::initializer_list<wxWindow*>{toDate_, toTime_})
    bar2->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  bar2->AddSpacer(12);
  for (wxWindow* w : std::initializer_list<wxWindow*>{remove, save})
    bar2->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  bar2->AddStretchSpacer();
  bar2->Add(options_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  for (const std::string& text : history_) findText_->Append(wxString::FromUTF8(text));
  find->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunFind(); });
  findText_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { RunFind(); });
  // The paging buttons need no range checks of their own, since GoToPage clamps the number. With
  // no pages the last button would ask for -1 and get page 0.
  first_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { GoToPage(0); });
  previous_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { GoToPage(page_ - 1); });
  next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { GoToPage(page_ + 1); });
  last_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { GoToPage(PageCount(count_, pageSize_) - 1); });
  remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveEdits(); });

  auto* addColumn = new wxButton(panel, wxID_ANY, "Add Column...");
  auto* modifyColumn = new wxButton(panel, wxID_ANY, "Modify Column...");
  auto* deleteColumn = new wxButton(panel, wxID_ANY, "Delete Column");
  bar->AddSpacer(12);
  for (wxWindow* w : std::initializer_list<wxWindow*>{addColumn, modifyColumn, deleteColumn})
    bar->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  addColumn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunColumnDialog(true); });
  modifyColumn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunColumnDialog(false); });
  deleteColumn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // A cursor on a fixed column, or no cursor at all (-1), gives a negative number here and the
    // click does nothing.
    const int col = grid_->GetGridCursorCol() - kFixedColumns;
    if (col >= 0 && col < static_cast<int>(store_->Columns().size()))
      DeleteColumn(store_->Columns()[static_cast<std::size_t>(col)].name);
  });
  grid_ = new wxGrid(panel, wxID_ANY);
  grid_->CreateGrid(0, kFixedColumns);
  grid_->EnableDragColMove(true);
  SetUpColumns();
  grid_->SetDefaultRowSize(kThumbnail + 4, true);
  // Deleting, copying and reporting work on whole records, so the selection is by row.
  grid_->SetSelectionMode(wxGrid::wxGridSelectRows);
  // The "changing" event comes before the grid takes the new value, so OnCellChanging can still
  // veto it.
  grid_->Bind(wxEVT_GRID_CELL_CHANGING, &DbWindow::OnCellChanging, this);
  // The header was dragged: the new order is stored once the move is done.
  grid_->Bind(wxEVT_GRID_COL_MOVE, [this](wxGridEvent& event) {
    // The grid finishes the move after this handler; the deferred call then reads the new
    // positions through GetColPos.
    event.Skip();
    CallAfter([this] { SaveColumnOrder(); });
  });
  grid_->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, [this](wxGridEvent& event) {
    // A column header has row -1 and a column of 0 or more. Clicks on a row label or on the corner
    // go back to the grid.
    if (event.GetRow() != -1 || event.GetCol() < 0) {
      event.Skip();
      return;
    }
    const int col = event.GetCol();
    const std::vector<DbColumn>& columns = store_->Columns();
    // Pictures cannot be sorted by, so the click ends here.
    if (col == 0) return;  // the pictures
    if (col < kFixedColumns)
      SortBy(col == 1 ? "CID" : "CTIME");
    else if (static_cast<std::size_t>(col - kFixedColumns) < columns.size())
      SortBy(columns[static_cast<std::size_t>(col - kFixedColumns)].name);
  });
  // A file cell opens its file; any other cell the record's images (cells are edited by
  // a click on the current cell, by F2 or by typing).
  grid_->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, [this](wxGridEvent& event) {
    const DbColumn* column = UserColumnAt(event.GetCol());
    if (column && column->kind == DbColumnKind::File)
      OpenFileCell(event.GetRow(), column->name);
    else
      OpenRecord(event.GetRow());
  });
  // Ctrl+C on the grid (an open cell editor keeps its own).
  grid_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    // The modifiers have to be exactly Ctrl, so Ctrl+Shift+C goes on to the grid. Ctrl+Insert
    // copies as well.
    if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'C' || event.GetKeyCode() == WXK_INSERT))
      CopySelection();
    else
      event.Skip();
  });
  grid_->Bind(wxEVT_GRID_COL_SIZE, [this](wxGridSizeEvent& event) {
    // Lets the grid do its own part of the resize as well; the new width is then stored as a share
    // of the usable width.
    event.Skip();
    StoreColumnWidth(event.GetRowOrCol());
  });
  grid_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Widths are stored as shares of the grid's width, so they are worked out again after a
    // resize, deferred until the grid has handled the event itself.
    event.Skip();
    CallAfter([this] { ApplyColumnWidths(); });
  });
  grid_->Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, [this](wxGridEvent& event) {
    // The corner also has row -1; its column of -1 gives a menu in which the entries that need a
    // column are disabled.
    if (event.GetRow() != -1) return event.Skip();
    if (const std::unique_ptr<wxMenu> menu = HeaderMenu(event.GetCol())) ShowPopup(*menu);
  });
  // A popup's items keep the states they were made with: unanswered, their update events
  // would travel on to the main window, whose command table disables every id it does not
  // know (or knows as one of its own commands).
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    // popup_ is set only while ShowPopup has a menu open. Answering without Skip ends the event
    // here and gives the item the state it already has; ids not found in the menu travel on as
    // usual.
    const wxMenuItem* item = popup_ ? popup_->FindItem(e.GetId()) : nullptr;
    if (!item) return e.Skip();
    e.Enable(item->IsEnabled());
  });
  grid_->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, [this](wxGridEvent& event) { ShowCellMenu(event.GetRow(), event.GetCol()); });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(bar, 0, wxEXPAND);
  sizer->Add(bar2, 0, wxEXPAND);
  sizer->Add(grid_, 1, wxEXPAND);
  panel->SetSizer(sizer);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizer(outer);
}

// Rebuilds everything that depends on the column list: grid columns, labels, editors, visibility,
// widths, display order, the find list and the sort mark. It writes no cell values, so a query has
// to follow, as the constructor and ReloadColumns see to. The store must be loaded before.
void DbWindow::SetUpColumns() {
  const std::vector<DbColumn>& columns = store_->Columns();
  // The grid keeps a stale display order across a change of its column count.
  grid_->ResetColPos();
  // The user columns are removed and added afresh rather than compared, so that index i in the
  // store matches grid column kFixedColumns + i again.
  if (grid_->GetNumberCols() > kFixedColumns) grid_->DeleteCols(kFixedColumns, grid_->GetNumberCols() - kFixedColumns);
  grid_->AppendCols(static_cast<int>(columns.size()));
  grid_->SetColLabelValue(0, "Image");
  grid_->SetColLabelValue(1, "ID");
  grid_->SetColLabelValue(2, "Time");
  grid_->SetColSize(0, kThumbnail + 8);
  // The grid takes over the attribute, and the attribute the renderer, so neither is deleted here.
  auto* picture = new wxGridCellAttr;
  picture->SetRenderer(new ThumbnailRenderer(thumbnails_));
  picture->SetReadOnly();
  grid_->SetColAttr(0, picture);
  // The id and the time identify a record and are not typed over.
  for (int c = 1; c < kFixedColumns; ++c) {
    auto* fixed = new wxGridCellAttr;
    fixed->SetReadOnly();
    grid_->SetColAttr(c, fixed);
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int col = kFixedColumns + static_cast<int>(i);
    grid_->SetColLabelValue(col, wxString::FromUTF8(columns[i].label.empty() ? columns[i].name : columns[i].label));
    auto* attr = new wxGridCellAttr;
    // A file cell shows just the name of the stored file, so it is changed through the cell menu
    // and not by typing.
    if (columns[i].kind == DbColumnKind::File) attr->SetReadOnly();
    // Null means no special editor; the column then keeps the grid's default one.
    if (wxGridCellEditor* editor = EditorFor(columns[i])) attr->SetEditor(editor);
    grid_->SetColAttr(col, attr);
    if (columns[i].visible)
      grid_->ShowCol(col);
    else
      grid_->HideCol(col);
  }
  // Comes after columns have been shown or hidden, since setting a width on a hidden column would
  // show it again.
  ApplyColumnWidths();
  // The stored display order: the user columns after the fixed ones, by their order.
  std::vector<std::size_t> byOrder(columns.size());
  // Holds column indexes, not columns, sorted by their stored order. Orders 5, 3, 4 give the
  // indexes 1, 2, 0 and so the grid order 0, 1, 2, 4, 5, 3. The stable sort leaves columns with
  // equal orders in the store's sequence.
  for (std::size_t i = 0; i < byOrder.size(); ++i) byOrder[i] = i;
  std::stable_sort(byOrder.begin(), byOrder.end(),
                   [&](std::size_t a, std::size_t b) { return columns[a].order < columns[b].order; });
  wxArrayInt order;
  for (int c = 0; c < kFixedColumns; ++c) order.push_back(c);
  for (const std::size_t i : byOrder) order.push_back(kFixedColumns + static_cast<int>(i));
  grid_->SetColumnsOrder(order);
  // File columns are left out, so a list position does not translate into a column index. Each
  // entry therefore carries the column's name as client data, which the control owns, while the
  // user sees the label.
  findColumn_->Clear();
  findColumn_->Append("ID", new wxStringClientData("CID"));
  findColumn_->Append("Time", new wxStringClientData("CTIME"));
  for (const DbColumn& c : columns)
    if (c.kind != DbColumnKind::File)
      findColumn_->Append(wxString::FromUTF8(c.label.empty() ? c.name : c.label), new wxStringClientData(c.name));
  // With the ID and the time at 0 and 1, entry 2 is the first user column that can be searched;
  // without one the ID is chosen. A remembered column replaces this choice if it is still in the
  // list.
  int selected = findColumn_->GetCount() > 2 ? 2 : 0;
  const wxString stored = profile_ ? profile_->GetString("Db", "Findid") : wxString();
  for (unsigned i = 0; !stored.empty() && i < findColumn_->GetCount(); ++i)
    if (static_cast<wxStringClientData*>(findColumn_->GetClientObject(i))->GetData() == stored)
      selected = static_cast<int>(i);
  findColumn_->SetSelection(selected);
  // A sort column that is gone or hidden no longer sorts.
  const int sortCol = order_.column.empty() ? -1 : GridColumnOfAny(order_.column);
  // Clearing the order brings back the newest-first listing of GoToPage. Otherwise the records
  // would be sorted by a column that the user cannot see.
  if (!order_.column.empty() && (sortCol < 0 || !grid_->IsColShown(sortCol))) order_ = {};
  if (order_.column.empty())
    grid_->UnsetSortingColumn();
  else
    grid_->SetSortingColumn(sortCol, !order_.descending);
}

// Like GridColumn, but it also knows the two built-in columns that can be sorted by. An unknown
// name gives -1.
int DbWindow::GridColumnOfAny(const std::string& id) const {
  if (id == "CID") return 1;
  if (id == "CTIME") return 2;
  return GridColumn(id);
}

void DbWindow::RunFind() {
  const int at = findColumn_->GetSelection();
  if (at == wxNOT_FOUND) return;
  const wxString column =
      static_cast<wxStringClientData*>(findColumn_->GetClientObject(static_cast<unsigned>(at)))->GetData();
  // Blanks around the text are dropped both for the search and for the history.
  const wxString text = findText_->GetValue().Strip(wxString::both);
  const std::vector<std::string> before = history_;
  AddToFindHistory(history_, text.utf8_string());
  // The list is rebuilt only if the history really changed. Rebuilding can clear the text field,
  // so the text is put back, through ChangeValue because that sends no text event.
  if (history_ != before) {
    findText_->Set(std::vector<wxString>());
    for (const std::string& t : history_) findText_->Append(wxString::FromUTF8(t));
    findText_->ChangeValue(text);
  }
  // Compared with the column of the last accepted search, so repeated finds in one column do not
  // write the setting again. It is stored before the search runs and so is kept even if the search
  // is refused.
  if (profile_ && column.utf8_string() != search_.column) profile_->WriteString("Db", "Findid", column);
  Find(column.utf8_string(), text.utf8_string());
}

// Handles a click on a header. The column's kind is worked out first, BigInt for the ID, because
// SortOnHeaderClick takes it to decide about order_; if that returns false there is no new query.
// The arrow is set from the changed order_, and the records are then read again.
bool DbWindow::SortBy(const std::string& column) {
  DbColumnKind kind = DbColumnKind::BigInt;
  if (column == "CTIME") kind = DbColumnKind::Timestamp;
  const int col = GridColumnOfAny(column);
  if (col < 0) return false;
  if (col >= kFixedColumns) kind = store_->Columns()[static_cast<std::size_t>(col - kFixedColumns)].kind;
  if (!SortOnHeaderClick(order_, column, kind)) return false;
  // The grid's flag means ascending, the opposite of order_.descending.
  grid_->SetSortingColumn(col, !order_.descending);
  return Requery();
}

// Called after a column change has reached the database. The store comes first because the grid
// and the where clause are both built from its columns; if it cannot be read, the grid stays as it
// was.
bool DbWindow::ReloadColumns() {
  std::string error;
  if (!store_->Reload(error)) {
    ShowError(error);
    return false;
  }
  SetUpColumns();
  return Requery();
}

bool DbWindow::AddColumn(const DbColumn& column) {
  std::string error;
  // The new column gets the number after the last one: with 4 user columns, 3 + 4 = 7, since the
  // fixed columns count too.
  if (!db_->AddColumn(column, kFixedColumns + static_cast<int>(store_->Columns().size()), error)) {
    ShowError(error);
    return false;
  }
  return ReloadColumns();
}

// Finds the present definition by name and hands it to the database along with the wanted one. An
// unknown name returns false without a message. The iterator points into the store's list, so it
// must not be used after ReloadColumns.
bool DbWindow::ModifyColumn(const std::string& id, const DbColumn& after) {
  const std::vector<DbColumn>& columns = store_->Columns();
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const DbColumn& c) { return c.name == id; });
  if (it == columns.end()) return false;
  std::string error;
  if (!db_->ModifyColumn(*it, after, error)) {
    ShowError(error);
    return false;
  }
  return ReloadColumns();
}

bool DbWindow::DeleteColumn(const std::string& id) {
  const std::vector<DbColumn>& columns = store_->Columns();
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const DbColumn& c) { return c.name == id; });
  if (it == columns.end()) return false;
  const wxString question = wxString::Format("Delete the column %s and every value in it?",
                                             wxString::FromUTF8(it->label.empty() ? it->name : it->label));
  // "No" is the default button, and any answer but "Yes" leaves the column in place.
  if (ui::ShowMessageBox(this, question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, "Database") != wxYES) return false;
  std::string error;
  if (!db_->DropColumn(*it, error)) {
    ShowError(error);
    return false;
  }
  return ReloadColumns();
}

// Writes the display positions to the database after a header was dragged. The grid already shows
// the new order, so the store is reloaded but the grid is not rebuilt.
bool DbWindow::SaveColumnOrder() {
  std::vector<DbColumn> columns = store_->Columns();
  // The position counts the fixed columns as well, so with those in front the first user column
  // gets 3. Only the relative order matters when SetUpColumns sorts by it.
  for (std::size_t i = 0; i < columns.size(); ++i)
    columns[i].order = grid_->GetColPos(kFixedColumns + static_cast<int>(i));
  std::string error;
  if (!db_->SaveColumnOrder(columns, error)) {
    ShowError(error);
    return false;
  }
  return store_->Reload(error);
}

// With add set, the dialog starts from an empty column; otherwise it edits the given grid column
// or, if that is negative, the one under the grid cursor. Cancelling changes nothing.
void DbWindow::RunColumnDialog(bool add, int gridColumn) {
  // The built-in columns go in front, so that an index into this list equals the grid column. That
  // is why the fixed count is added back for the dialog below.
  std::vector<DbColumn> all = BuiltInColumns();
  all.insert(all.end(), store_->Columns().begin(), store_->Columns().end());
  if (add) {
    DbColumnDialog dialog(this, DbColumn(), all, -1, true);
    if (dialog.ShowModal() == wxID_OK) AddColumn(dialog.Column());
    return;
  }
  const int col = (gridColumn >= 0 ? gridColumn : grid_->GetGridCursorCol()) - kFixedColumns;
  if (col < 0 || col >= static_cast<int>(store_->Columns().size())) return;
  const DbColumn& current = store_->Columns()[static_cast<std::size_t>(col)];
  DbColumnDialog dialog(this, current, all, col + kFixedColumns, false);
  if (dialog.ShowModal() == wxID_OK) ModifyColumn(current.name, dialog.Column());
}

// Returns the grid column of a user column, or -1 if there is none by that name, which includes
// the built-in ones. Callers test for this before they index a record's values.
int DbWindow::GridColumn(const std::string& id) const {
  const std::vector<DbColumn>& columns = store_->Columns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == id) return kFixedColumns + static_cast<int>(i);
  return -1;
}

// The text also stays in status_ after the box is closed. Errors are passed as UTF-8.
void DbWindow::ShowError(const std::string& error) {
  status_ = wxString::FromUTF8(error);
  ui::ShowMessageBox(this, status_, wxOK | wxICON_EXCLAMATION, "Database");
}

// Works on a copy of the search, so that a refused one leaves search_ as it was. A new search
// starts at the first page.
bool DbWindow::Find(const std::string& column, const std::string& text) {
  DbSearch next = search_;
  next.column = column;
  next.text = text;
  return RequeryWith(next, false);
}

namespace {

// Takes the day from one control and the time of day from the other. An invalid date is returned
// as it is; with an invalid time the date keeps its own.
wxDateTime Joined(const wxDatePickerCtrl* date, const wxTimePickerCtrl* time) {
  wxDateTime when = date->GetValue();
  const wxDateTime clock = time->GetValue();
  if (!when.IsValid()) return when;
  if (clock.IsValid()) when.SetHour(clock.GetHour()).SetMinute(clock.GetMinute()).SetSecond(clock.GetSecond());
  return when;
}

// The bounds are kept in the search as text to the second, which also lets OnDateRangeChanged tell
// with a plain comparison whether the range differs. An invalid date becomes an empty text.
std::string BoundText(const wxDateTime& when) {
  return when.IsValid() ? when.Format("%Y-%m-%d %H:%M:%S").utf8_string() : std::string();
}

}  // namespace

std::pair<wxDateTime, wxDateTime> DbWindow::DateRange() const {
  return {Joined(fromDate_, fromTime_), Joined(toDate_, toTime_)};
}

// Sets a range chosen from outside and stops the timer that moves the end along with the clock.
// The four controls are set under settingRange_, so that half-set ranges start no query; the call
// at the end then compares the finished range once.
void DbWindow::SetDateRange(const wxDateTime& from, const wxDateTime& to) {
  clockRange_.Keep();
  clockLook_.Stop();
  settingRange_ = true;
  fromDate_->SetValue(from);
  fromTime_->SetValue(from);
  toDate_->SetValue(to);
  toTime_->SetValue(to);
  settingRange_ = false;
  OnDateRangeChanged();
}

// Moves the end of the range if clockRange_ gives a new one and reports whether it did. It starts
// no query itself: the timer does that, and RequeryWith calls it just before reading the range.
bool DbWindow::FollowTheClock() {
  const std::optional<wxDateTime> end = clockRange_.Follow(DateRange(), ClockNow());
  if (!end) return false;
  settingRange_ = true;
  toDate_->SetValue(*end);
  toTime_->SetValue(*end);
  settingRange_ = false;
  return true;
}

void DbWindow::LookAtTheClockLater() {
  // Starts a single shot, and only while the range still follows the clock, so the chain of looks
  // ends by itself otherwise.
  if (clockRange_.Follows()) clockLook_.StartOnce(DbClockRange::MsToNextLook(ClockNow()));
}

// The date format also goes into search_, for the next where clause. The records in hand are shown
// anew without asking the database.
void DbWindow::SetDisplayFormat(const DbDisplayFormat& format) {
  format_ = format;
  search_.dateFormat = format.dateFormat;
  FillGrid();
}

// A change of mode with text in the last search clears that text and queries again from the first
// page. Without text the mode makes no difference to the records, so it is just noted.
void DbWindow::SetLikePattern(bool like) {
  if (like == search_.likePattern) return;
  DbSearch next = search_;
  next.likePattern = like;
  findText_->SetToolTip(FindTextTip(like));
  // A pattern typed for one mode means something else in the other.
  if (!next.text.empty()) {
    next.text.clear();
    findText_->ChangeValue("");
    RequeryWith(next, false);
  } else {
    search_ = next;
  }
}

void DbWindow::OnDateRangeChanged() {
  // Set while the code itself moves the pickers; those changes are followed by the caller.
  if (settingRange_) return;
  const auto [from, to] = DateRange();
  // search_ holds the bounds of the last accepted search, so an event that leaves the range the
  // same to the second costs no query.
  if (BoundText(from) != search_.from || BoundText(to) != search_.to) Requery(false);
}

DbWindow::~DbWindow() {
  thumbs_.reset();  // joined before the bitmaps and the grid go
  // The listener holds this window's pointer, and the database is shared and may outlive the
  // window.
  if (db_) db_->SetRecordsChangedListener({});
  // Does nothing if Destroy has already kept the state, since KeepState clears what it writes
  // through.
  KeepState();
}

// Stops the timer and keeps the range and the history while the pickers still exist, then lets the
// base class take the window down.
bool DbWindow::Destroy() {
  clockLook_.Stop();
  KeepState();
  return wxPanel::Destroy();
}

void DbWindow::FinishEdit() {
  // Closing the editor saves its value, which sends the change through OnCellChanging and so to
  // the database.
  if (grid_ && grid_->IsCellEditControlEnabled()) grid_->DisableCellEditControl();
}

void DbWindow::SetStatusSink(StatusSink sink) {
  statusSink_ = std::move(sink);
  // A new sink gets the current texts at once instead of waiting for the next page.
  RepeatStatus();
}

void DbWindow::RepeatStatus() {
  // Copies are passed because ShowStatus takes a reference and assigns it to the same member.
  ShowStatus(0, wxString(pageStatus_));
  ShowStatus(1, wxString(totalStatus_));
}

// Remembers the text first, so that RepeatStatus can send it again, then gives it to the sink if
// there is one. Pane 0 is the page, any other the total.
void DbWindow::ShowStatus(int pane, const wxString& text) {
  (pane == 0 ? pageStatus_ : totalStatus_) = text;
  if (statusSink_) {
    statusSink_(pane, text);
    return;
  }
  // A frame of its own only: a document's frame writes to the main frame's panes.
  auto* frame = dynamic_cast<wxFrame*>(GetParent());
  // The pane is written only if the frame's status bar has it: pane 1 needs at least two fields.
  if (frame && frame->IsTopLevel() && frame->GetStatusBar() && frame->GetStatusBar()->GetFieldsCount() > pane)
    frame->SetStatusText(text, pane);
}

// Takes effect once: the range keeper and the profile are cleared after use, so that the call from
// the destructor does not repeat the one from Destroy. The keys Findstr0, Findstr1 and so on are
// those the constructor reads.
void DbWindow::KeepState() {
  if (rangeKeeper_) rangeKeeper_(DateRange());
  rangeKeeper_ = nullptr;
  if (profile_) {
    for (std::size_t i = 0; i < history_.size(); ++i)
      profile_->WriteString("Db", wxString::Format("Findstr%zu", i), wxString::FromUTF8(history_[i]));
  }
  profile_ = nullptr;
}

// Has to be called again for a database that replaces db_, as SaveEdits does. A change keeps the
// page in view.
void DbWindow::ListenForRecords() {
  db_->SetRecordsChangedListener([this] { Requery(true); });
}

bool DbWindow::Requery(bool keepPage) { return RequeryWith(search_, keepPage); }

// The path of each query. The date range is always taken from the pickers, whatever bounds the
// caller's copy held. Only when the where clause could be built do search_ and where_ change. The
// count comes before the page because GoToPage needs it to find the last page.
bool DbWindow::RequeryWith(DbSearch next, bool keepPage) {
  FollowTheClock();
  const auto [from, to] = DateRange();
  next.from = BoundText(from);
  next.to = BoundText(to);
  std::string error;
  const std::optional<DbWhere> where = BuildWhereClause(next, store_->Columns(), store_->Kind(), error);
  if (!where) {
    ShowError(error);  // a refused search changes nothing
    return false;
  }
  search_ = next;
  where_ = *where;
  const std::optional<std::int64_t> count = store_->Count(where_, error);
  if (!count) {
    ShowError(error);
    return false;
  }
  count_ = *count;
  // Counts with an empty condition, so this is the number of records in the whole table. A failure
  // here does not stop the query: -1 makes FillGrid leave the total's pane empty.
  total_ = store_->Count(DbWhere{}, error).value_or(-1);
  // The kept page may no longer exist after a change; GoToPage then takes the last one.
  return GoToPage(keepPage ? page_ : 0);
}

bool DbWindow::GoToPage(std::int64_t page) {
  const std::int64_t pages = PageCount(count_, pageSize_);
  // Pages count from 0. With 3 pages a request for 9 becomes 2, and with none the upper limit is
  // raised from -1 to 0, so the result is page 0.
  page = std::clamp<std::int64_t>(page, 0, std::max<std::int64_t>(0, pages - 1));
  std::string error;
  // Newest first, as records are usually looked for.
  const bool newestFirst = order_.column.empty();
  // The fourth argument is the number of records to skip: page 2 at 50 a page skips 100. With no
  // sort column the descending flag is set, whatever order_ says.
  const auto records = store_->Page(where_, order_.column, newestFirst || order_.descending, page * pageSize_,
                                    pageSize_, error);
  if (!records) {
    ShowError(error);
    return false;
  }
  // The state changes only once the page has been read, so after an error the grid, page_ and
  // records_ still belong together.
  page_ = page;
  records_ = *records;
  // Empty bitmaps, one per record, set before the grid is filled; otherwise the old page's
  // pictures would be drawn beside the new records.
  thumbnails_.assign(records_.size(), wxBitmap());
  FillGrid();
  SubmitThumbnails();
  return true;
}

// Asks for the first image of each record on the page; records without images get no job.
void DbWindow::SubmitThumbnails() {
  std::vector<DbThumbnailWorker::Job> jobs;
  for (const DbRecord& record : records_) {
    const std::vector<std::string> ids = SplitIds(record.images);
    if (!ids.empty()) jobs.push_back({record.id, ids.front()});
  }
  // Without a decoder there are no thumbnails, and no worker is made for a page without images. A
  // worker that already exists is given the new list even if it is empty.
  if (!decode_ || (!thumbs_ && jobs.empty())) return;
  if (!thumbs_) {
    // The worker reads through a connection of its own, made on its thread at first use.
    DbThumbnailWorker::Load load = [make = db_->SecondConnection(), own = std::shared_ptr<ImageDatabase>()](
                                       const std::string& blob, std::string& error) mutable -> std::optional<DbBlob> {
      // The lambda keeps the connection between calls. If it cannot be made, this thumbnail fails
      // and the next call tries again.
      if (!own) own = make(error);
      if (!own) return std::nullopt;
      return own->LoadBlob(wxString::FromUTF8(blob), error);
    };
    // The worker's notice is passed on with CallAfter, so that TakeThumbnails touches the grid in
    // the window's own event loop.
    thumbs_ = std::make_unique<DbThumbnailWorker>(std::move(load), decode_, kThumbnail,
                                                  [this] { CallAfter(&DbWindow::TakeThumbnails); });
  }
  thumbs_->Submit(std::move(jobs));
}

void DbWindow::TakeThumbnails() {
  if (!thumbs_) return;
  for (DbThumbnailWorker::Result& result : thumbs_->TakeResults()) {
    for (std::size_t row = 0; row < records_.size() && row < thumbnails_.size(); ++row) {
      // Matched by record id and not by row, because the page may have changed since the job was
      // submitted. A result whose record is no longer on the page finds no row and is dropped.
      if (records_[row].id != result.record) continue;
      thumbnails_[row] = ThumbnailBitmap(result.pixels);
      // Repaints the picture cell of this row alone.
      grid_->RefreshBlock(static_cast<int>(row), 0, static_cast<int>(row), 0);
    }
  }
}

const wxBitmap& DbWindow::Thumbnail(int row) const {
  // The function returns a reference, so an out-of-range row needs an empty bitmap that outlives
  // the call.
  static const wxBitmap none;
  return row >= 0 && static_cast<std::size_t>(row) < thumbnails_.size() ? thumbnails_[static_cast<std::size_t>(row)]
                                                                       : none;
}

bool DbWindow::ThumbnailsPending() const { return thumbs_ && !thumbs_->Idle(); }

wxString DbWindow::PageLabel() const { return wxString::FromUTF8(PageText(page_, count_, pageSize_)); }

// Writes the grid, the paging controls and the status from records_, count_, total_, format_ and
// pending_, without asking the database, so it also serves for a mere change of format. While
// filling_ is set, OnCellChanging ignores what happens in the cells.
void DbWindow::FillGrid() {
  filling_ = true;
  if (grid_->GetNumberRows() > 0) grid_->DeleteRows(0, grid_->GetNumberRows());
  grid_->AppendRows(static_cast<int>(records_.size()));
  for (std::size_t r = 0; r < records_.size(); ++r) {
    const int row = static_cast<int>(r);
    const DbRecord& record = records_[r];
    grid_->SetCellValue(row, 1, wxString::Format("%lld", static_cast<long long>(record.id)));
    // The first 19 characters are the date and the time to the second; a fraction after them is
    // cut off.
    grid_->SetCellValue(row, 2, wxString::FromUTF8(DbDisplayText(record.time.substr(0, 19), DbColumnKind::Timestamp,
                                                                 format_)));
    for (std::size_t i = 0; i < record.values.size(); ++i) {
      std::string text = record.values[i];
      // A file cell shows the file's name (after the blob id and "*").
      const DbColumnKind kind = store_->Columns()[i].kind;
      if (kind == DbColumnKind::File) {
        // "12*plan.pdf" shows as plan.pdf. The first star counts, so a name may contain further
        // ones. Without a star the cell stays empty.
        const std::size_t star = text.find('*');
        text = star == std::string::npos ? std::string() : text.substr(star + 1);
      } else {
        text = DbDisplayText(text, kind, format_, ui::UiText("ids_true").utf8_string(),
                             ui::UiText("ids_false").utf8_string());
      }
      grid_->SetCellValue(row, kFixedColumns + static_cast<int>(i), wxString::FromUTF8(text));
    }
    // Unsaved edits stay visible over what the database holds.
    for (const PendingEdit& edit : pending_) {
      // The edits are gone through in the order they were made, so of two for the same cell the
      // later one is seen. An edit whose column no longer exists is passed over.
      if (edit.id != record.id) continue;
      const int col = GridColumn(edit.column);
      if (col < 0) continue;
      grid_->SetCellValue(row, col, wxString::FromUTF8(edit.text));
      grid_->SetCellBackgroundColour(row, col, kUnsaved);
    }
  }
  const std::int64_t pages = PageCount(count_, pageSize_);
  pageText_->SetLabel(PageLabel());
  // Shown counting from 1, while page_ counts from 0. ChangeValue sends no text event.
  pageBox_->ChangeValue(wxString::Format("%lld", static_cast<long long>(page_ + 1)));
  first_->Enable(page_ > 0);
  previous_->Enable(page_ > 0);
  // With no records pages is 0, so the forward buttons are off as well.
  next_->Enable(page_ + 1 < pages);
  last_->Enable(page_ + 1 < pages);
  // The page, and the records found of all there are.
  ShowStatus(0, pages > 0 ? wxString::Format("%s: %lld/%lld", ui::UiText("ids_page"), static_cast<long long>(page_ + 1),
                                             static_cast<long long>(pages))
                          : wxString::Format("%s: 1/0", ui::UiText("ids_page")));
  // A total of -1 was not available and leaves the pane empty. If the search finds every record
  // one number is shown, for example 40, otherwise both, as in 12/40.
  if (total_ < 0)
    ShowStatus(1, wxString());
  else if (total_ == count_)
    ShowStatus(1, wxString::Format("%s: %lld", ui::UiText("ids_total"), static_cast<long long>(count_)));
  else
    ShowStatus(1, wxString::Format("%s: %lld/%lld", ui::UiText("ids_total"), static_cast<long long>(count_),
                                   static_cast<long long>(total_)));
  status_ = wxString::Format("%lld records", static_cast<long long>(count_));
  if (!pending_.empty()) status_ += wxString::Format(", %zu unsaved edits", pending_.size());
  grid_->ForceRefresh();
  filling_ = false;
}

// Turns the typed text into the stored form and writes it to the database; true means saved. A
// false result has two meanings that the caller tells apart by the size of pending_: a refused
// value leaves it alone, a lost connection adds the edit to it.
bool DbWindow::CommitEdit(int row, const std::string& column, const std::string& typed) {
  if (row < 0 || static_cast<std::size_t>(row) >= records_.size()) return false;
  const std::int64_t id = records_[static_cast<std::size_t>(row)].id;
  std::string error;
  // Dates are typed as shown; booleans as shown or as yes/no, 1/0.
  std::string text = typed;
  // An unknown column gives -1 - 3 = -4 and is treated as text.
  const int userCol = GridColumn(column) - kFixedColumns;
  const DbColumnKind kind =
      userCol >= 0 ? store_->Columns()[static_cast<std::size_t>(userCol)].kind : DbColumnKind::Text;
  if (kind == DbColumnKind::Date || kind == DbColumnKind::Timestamp) {
    const std::optional<std::string> stored = DbStoredFromTyped(typed, kind, format_.dateFormat);
    // An empty text is no error here: it passes on as it is, so a date can be cleared.
    if (!stored && !typed.empty()) {
      std::string message;
      message.assign("\"").append(typed).append("\" is not a date: type it as ");
      // The clamp keeps the index within the names 0 to 7, whatever the settings held.
      message.append(kDbDateFormatNames[static_cast<std::size_t>(std::clamp(format_.dateFormat, 0, 7))]);
      message.append(kind == DbColumnKind::Timestamp ? " hh:mm:ss." : ".");
      ShowError(message);
      return false;
    }
    if (stored) text = *stored;
  } else if (kind == DbColumnKind::Bool) {
    // The shown words are compared without regard to case and become 1 or 0. Other spellings go to
    // the store as typed.
    if (wxString::FromUTF8(typed).IsSameAs(ui::UiText("ids_true"), false)) text = "1";
    if (wxString::FromUTF8(typed).IsSameAs(ui::UiText("ids_false"), false)) text = "0";
  }
  if (store_->UpdateValue(id, column, text, error)) {
    const int col = GridColumn(column);
    if (col >= kFixedColumns) {
      // Keeps the page in memory in step with the database, so that a FillGrid without a new query
      // shows the saved value.
      records_[static_cast<std::size_t>(row)].values[col - kFixedColumns] = text;
      // The cell shows the value as every other cell of its column, not as typed.
      if (kind != DbColumnKind::Text && kind != DbColumnKind::File) {
        const wxString shown = wxString::FromUTF8(DbDisplayText(text, kind, format_, ui::UiText("ids_true").utf8_string(),
                                                                ui::UiText("ids_false").utf8_string()));
        // Deferred because the grid writes the typed text into the cell after this event and would
        // overwrite the value. By then another page may be in view, so the row has to exist and
        // still hold the same record.
        CallAfter([this, row, col, shown, id] {
          if (static_cast<std::size_t>(row) < records_.size() && records_[static_cast<std::size_t>(row)].id == id)
            grid_->SetCellValue(row, col, shown);
        });
      }
    }
    status_ = "Saved.";
    return true;
  }
  if (store_->ConnectionLost(error)) {
    // Kept in the stored form, not as typed, so SaveEdits can pass it straight on to UpdateValue.
    pending_.push_back({id, column, text});
    const int col = GridColumn(column);
    if (col >= 0) grid_->SetCellBackgroundColour(row, col, kUnsaved);
    ShowError("The connection to the database was lost, so the change was not saved. It is kept in the marked "
              "cell: press Save Edits when the database server is reachable again.\n\n" +
              error);
    return false;
  }
  ShowError(error);
  return false;
}

// Decides whether the grid may take the typed text. Changes made by FillGrid and SetFileCell are
// passed over; fixed columns are vetoed.
void DbWindow::OnCellChanging(wxGridEvent& event) {
  if (filling_) return;
  const int col = event.GetCol();
  const std::vector<DbColumn>& columns = store_->Columns();
  if (col < kFixedColumns || col - kFixedColumns >= static_cast<int>(columns.size())) {
    event.Veto();
    return;
  }
  // If CommitEdit fails and this number has not grown, the value was refused and the cell goes
  // back. If it has grown, the typed text stays in the marked cell.
  const std::size_t before = pending_.size();
  if (!CommitEdit(event.GetRow(), columns[static_cast<std::size_t>(col - kFixedColumns)].name,
                  event.GetString().utf8_string()) &&
      pending_.size() == before)
    event.Veto();  // refused: the cell keeps what the database holds
}

// Works on the selected rows or, without a selection, on the row of the grid cursor. The rows
// become record ids before the question is asked, so the deletion does not depend on what the grid
// shows afterwards.
bool DbWindow::DeleteSelected() {
  wxArrayInt rows = grid_->GetSelectedRows();
  if (rows.empty() && grid_->GetGridCursorRow() >= 0) rows.push_back(grid_->GetGridCursorRow());
  std::vector<std::int64_t> ids;
  for (const int row : rows)
    if (row >= 0 && static_cast<std::size_t>(row) < records_.size()) ids.push_back(records_[row].id);
  if (ids.empty()) return false;
  const wxString question = ids.size() == 1 ? wxString("Delete the selected record and its images?")
                                            : wxString::Format("Delete the %zu selected records and their images?",
                                                               ids.size());
  if (ui::ShowMessageBox(this, question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, "Database") != wxYES) return false;
  std::string error;
  if (!store_->DeleteRecords(ids, error)) {
    ShowError(error);
    return false;
  }
  // Keeps the page. If the last page lost its only record, GoToPage moves to the one before it.
  Requery(true);
  return true;
}

void DbWindow::OpenRecord(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= records_.size() || !openImage_) return;
  // The images open in the order of the record's list. The first that cannot be loaded ends the
  // loop; those before it are already open.
  for (const std::string& id : SplitIds(records_[static_cast<std::size_t>(row)].images)) {
    std::string error;
    const std::optional<DbBlob> blob = db_->LoadBlob(wxString::FromUTF8(id), error);
    if (!blob) {
      ShowError(error);
      return;
    }
    openImage_(*blob);
  }
}

// Tries the kept edits again and returns true once none are left. If the connection is gone a new
// one is asked for first; without one nothing is changed and the edits stay.
bool DbWindow::SaveEdits() {
  if (pending_.empty()) return true;
  if (!db_->Alive()) {
    std::shared_ptr<ImageDatabase> fresh = reconnect_ ? reconnect_() : nullptr;
    if (!fresh) {
      ShowError("The database server cannot be reached yet; the unsaved edits are kept.");
      return false;
    }
    // The old database lets go of this window before it is replaced; then the store is made again
    // for the new one, and the listener is set there.
    db_->SetRecordsChangedListener({});
    db_ = std::move(fresh);
    store_ = std::make_unique<RecordStore>(*db_);
    ListenForRecords();
    std::string error;
    if (!store_->Reload(error)) {
      ShowError(error);
      return false;
    }
  }
  std::vector<PendingEdit> left;
  std::string firstError;
  // Written in the order they were made, so two edits of one cell end with the later value. Those
  // that fail are collected and stay pending, and just the first error is shown, to spare the user
  // one box per edit.
  for (const PendingEdit& edit : pending_) {
    std::string error;
    if (!store_->UpdateValue(edit.id, edit.column, edit.text, error)) {
      left.push_back(edit);
      if (firstError.empty()) firstError = error;
    }
  }
  pending_ = std::move(left);
  // Removes the marks from the whole page; GoToPage then reads it again, and FillGrid marks the
  // cells whose edits are still pending.
  for (int r = 0; r < grid_->GetNumberRows(); ++r)
    for (int c = kFixedColumns; c < grid_->GetNumberCols(); ++c) grid_->SetCellBackgroundColour(r, c, *wxWHITE);
  GoToPage(page_);
  if (!firstError.empty()) ShowError(firstError);
  return pending_.empty();
}

namespace {

// The report's messages in the window's boxes; the report opened by the host or the
// desktop's program.
class WindowReportUi final : public ReportUi {
 public:
  WindowReportUi(wxWindow* window, std::function<bool(const std::filesystem::path&)> open)
      : window_(window), open_(std::move(open)) {}
  void ShowReportMessage(const char* key, const wxString& detail) override {
    wxString text = ui::UiText(key);
    if (!detail.empty()) text += "\n" + detail;
    ui::ShowMessageBox(window_, text, wxOK | wxICON_EXCLAMATION, "Database");
  }
  bool OpenReport(const std::filesystem::path& path) override {
    return open_ ? open_(path) : office::OpenWithDesktopProgram(path.string());
  }

 private:
  wxWindow* window_;
  std::function<bool(const std::filesystem::path&)> open_;
};

// An empty path means the user cancelled, which SaveFileCellAs takes as a reason to stop. The
// dialog itself asks before an existing file is chosen.
std::filesystem::path AskSavePath(wxWindow* parent, const wxString& proposed) {
  wxFileDialog dialog(parent, "Save As", wxString(), proposed, wxFileSelectorDefaultWildcardStr,
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  return dialog.ShowModal() == wxID_OK ? std::filesystem::path(dialog.GetPath().utf8_string())
                                       : std::filesystem::path();
}

// Here too an empty path stands for a cancelled dialog.
std::filesystem::path AskOpenPath(wxWindow* parent) {
  wxFileDialog dialog(parent, "Store a File", wxString(), wxString(), wxFileSelectorDefaultWildcardStr,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  return dialog.ShowModal() == wxID_OK ? std::filesystem::path(dialog.GetPath().utf8_string())
                                       : std::filesystem::path();
}

}  // namespace

// Makes one picture and one table with the record's cells for each readable image, so pictures[i]
// and tables[i] belong together. A record with two pictures appears twice with the same cells, and
// one without a readable picture does not appear.
ReportContent DbReportContent(const std::vector<std::string>& headers, const std::vector<DbReportRecord>& records,
                              const wxDateTime& now) {
  EnsureImageHandlers();
  ReportContent content;
  content.headers = headers;
  for (const DbReportRecord& record : records) {
    for (const std::vector<std::uint8_t>& bytes : record.images) {
      wxLogNull quiet;  // an image that is no picture is left out
      wxMemoryInputStream in(bytes.data(), bytes.size());
      wxImage image;
      if (bytes.empty() || !image.LoadFile(in, wxBITMAP_TYPE_ANY) || !image.IsOk()) continue;
      // Pictures of other formats are converted to PNG. Nothing is added to the content before
      // this has worked, which keeps the pictures and the tables equal in number.
      wxMemoryOutputStream out;
      if (!image.SaveFile(out, wxBITMAP_TYPE_PNG)) continue;
      ReportPicture& picture = content.pictures.emplace_back();
      picture.width = image.GetWidth();
      picture.height = image.GetHeight();
      picture.png.resize(out.GetSize());
      out.CopyTo(picture.png.data(), picture.png.size());
      content.tables.push_back(ReportTable{{record.cells}, false});
    }
  }
  FillReportDate(content.texts, now);
  return content;
}

// Returns null for the fixed columns, for -1 and for an index past the end. The pointer leads into
// the store's list and must not be kept across a Reload, so callers that need the name later copy
// it.
const DbColumn* DbWindow::UserColumnAt(int col) const {
  const std::vector<DbColumn>& columns = store_->Columns();
  if (col < kFixedColumns || col - kFixedColumns >= static_cast<int>(columns.size())) return nullptr;
  return &columns[static_cast<std::size_t>(col - kFixedColumns)];
}

// Sorted, so copies and reports list the records from top to bottom and not in the order they were
// clicked. Without a selection the row of the grid cursor stands in.
std::vector<int> DbWindow::SelectedRows() const {
  std::vector<int> rows;
  for (const int row : grid_->GetSelectedRows())
    if (RowOk(row)) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  if (rows.empty() && RowOk(grid_->GetGridCursorRow())) rows.push_back(grid_->GetGridCursorRow());
  return rows;
}

// Updates both the record in memory, with the full value, and the grid, with the file's name
// alone. It writes nothing to the database; callers do that first.
void DbWindow::SetFileCell(int row, const std::string& column, const std::string& value) {
  const int col = GridColumn(column);
  if (!RowOk(row) || col < kFixedColumns) return;
  records_[static_cast<std::size_t>(row)].values[static_cast<std::size_t>(col - kFixedColumns)] = value;
  const std::optional<DbFileCell> cell = ParseFileCell(value);
  filling_ = true;
  grid_->SetCellValue(row, col, cell ? wxString::FromUTF8(cell->name) : wxString());
  filling_ = false;
}

std::optional<DbBlob> DbWindow::LoadFileCell(int row, const std::string& column) {
  if (!RowOk(row)) return std::nullopt;
  std::string error;
  std::optional<DbBlob> file = store_->LoadFile(records_[static_cast<std::size_t>(row)].id, column, error);
  // No file and no error text means that the cell is empty, which needs no message.
  if (!file && !error.empty()) ShowError(error);
  return file;
}

// A picture goes to the program's own window if a handler is set; any other file is written to a
// folder and opened with an outside program.
bool DbWindow::OpenFileCell(int row, const std::string& column) {
  const std::optional<DbBlob> file = LoadFileCell(row, column);
  if (!file) return false;
  std::string error;
  if (openImage_ && IsProgramPicture(file->data)) {
    // A picture opens as a copy: saving it does not change the stored file.
    DbBlob picture = *file;
    picture.identifier.clear();
    openImage_(picture);
    return true;
  }
  std::error_code ec;
  // The form with an error code does not throw if there is no temporary folder. Each opening gets
  // a new folder from HandOutFile, so opening the same file twice gives two separate copies.
  const std::filesystem::path folder =
      desktop_.handOutFolder.empty() ? std::filesystem::temp_directory_path(ec) : desktop_.handOutFolder;
  const std::optional<std::filesystem::path> path = HandOutFile(folder, file->fileName.utf8_string(), file->data, error);
  if (!path) {
    ShowError(error);
    return false;
  }
  const bool opened =
      desktop_.openWithProgram ? desktop_.openWithProgram(*path) : office::OpenWithDesktopProgram(path->string());
  if (!opened) {
    std::string message = "No program could be started to show ";
    message.append(path->string()).append("; the file is kept there.");
    ShowError(message);
  }
  return opened;
}

// The file is loaded before the user is asked for a place, so the dialog does not appear for an
// empty cell or a failed load.
bool DbWindow::SaveFileCellAs(int row, const std::string& column) {
  const std::optional<DbBlob> file = LoadFileCell(row, column);
  if (!file) return false;
  const wxString proposed = wxString::FromUTF8(BareFileName(file->fileName.utf8_string()));
  const std::filesystem::path target =
      desktop_.askSavePath ? desktop_.askSavePath(this, proposed) : AskSavePath(this, proposed);
  if (target.empty()) return false;
  // A result other than 0 is an error number, which strerror turns into text.
  if (const int rc = platform::ReplaceFileAtomically(target.string(), file->data)) {
    std::string message = "The file ";
    message.append(target.string()).append(" cannot be written: ").append(std::strerror(rc));
    ShowError(message);
    return false;
  }
  return true;
}

// Also fills a cell that has no file yet. The source is read completely before the store is asked,
// so an unreadable file leaves the record as it was.
bool DbWindow::ReplaceFileCell(int row, const std::string& column) {
  if (!RowOk(row)) return false;
  const std::filesystem::path source = desktop_.askOpenPath ? desktop_.askOpenPath(this) : AskOpenPath(this);
  if (source.empty()) return false;
  DbBlob blob;
  if (!DbLoadFileBlob(blob, source)) {
    std::string message = "The file ";
    message.append(source.string()).append(" cannot be read: ").append(std::strerror(errno));
    ShowError(message);
    return false;
  }
  std::string error;
  const std::optional<std::string> value = store_->ReplaceFile(records_[static_cast<std::size_t>(row)].id, column,
                                                               blob.data, source.filename().string(), error);
  if (!value) {
    ShowError(error);
    return false;
  }
  // The store returns the cell's new value, which replaces the old one in memory, so the page need
  // not be read again.
  SetFileCell(row, column, *value);
  return true;
}

bool DbWindow::DeleteFileCell(int row, const std::string& column) {
  const int col = GridColumn(column);
  if (!RowOk(row) || col < kFixedColumns) return false;
  const std::optional<DbFileCell> cell =
      ParseFileCell(records_[static_cast<std::size_t>(row)].values[static_cast<std::size_t>(col - kFixedColumns)]);
  // A cell without a file ends here, before the question is put.
  if (!cell) return false;
  const wxString question = wxString::Format("Delete the file %s from this record?", wxString::FromUTF8(cell->name));
  if (ui::ShowMessageBox(this, question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, "Database") != wxYES) return false;
  std::string error;
  if (!store_->DeleteFile(records_[static_cast<std::size_t>(row)].id, column, error)) {
    ShowError(error);
    return false;
  }
  SetFileCell(row, column, std::string());
  return true;
}

// Goes through the display positions, so copies and reports have the columns as the user arranged
// them. Hidden columns and the pictures are left out. The two lists are filled together:
// headers[i] belongs to columns[i].
void DbWindow::ShownTextColumns(std::vector<int>& columns, std::vector<std::string>& headers) const {
  for (int pos = 0; pos < grid_->GetNumberCols(); ++pos) {
    const int col = grid_->GetColAt(pos);
    if (col == 0 || !grid_->IsColShown(col)) continue;
    columns.push_back(col);
    headers.push_back(grid_->GetColLabelValue(col).utf8_string());
  }
}

// Returns a new editor, which the caller hands to the column's attribute, or null for the grid's
// default editor.
wxGridCellEditor* DbWindow::EditorFor(const DbColumn& column) const {
  wxArrayString values;
  // CommitEdit turns the chosen word back into 1 or 0, so both have to use the same texts.
  if (column.kind == DbColumnKind::Bool) {
    values.Add(ui::UiText("ids_true"));
    values.Add(ui::UiText("ids_false"));
    return new wxGridCellChoiceEditor(values);
  }
  if (!TakesValueList(column.kind) || column.valueList.empty()) return nullptr;
  for (const std::string& v : SplitValueList(column.valueList)) values.Add(wxString::FromUTF8(v));
  // An enumerated column takes only its values; the others offer them beside typing.
  return new wxGridCellChoiceEditor(values, !column.enumerated);
}

// Takes the cells as displayed, with formatted dates and file names, not the stored values.
// Without rows the result is empty and not a lone header line.
std::string DbWindow::SelectionText() const {
  std::vector<int> shown;
  std::vector<std::string> headers;
  ShownTextColumns(shown, headers);
  std::vector<std::vector<std::string>> rows;
  for (const int row : SelectedRows()) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (const int col : shown) cells.push_back(grid_->GetCellValue(row, col).utf8_string());
  }
  return rows.empty() ? std::string() : DbCopyText(headers, rows);
}

bool DbWindow::CopySelection() {
  const std::string text = SelectionText();
  if (text.empty() || !wxTheClipboard->Open()) return false;
  // The clipboard takes over the data object. It has to be closed again even if the data was not
  // accepted, or it would stay locked for other programs.
  const bool placed = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  wxTheClipboard->Close();
  return placed;
}

void DbWindow::SetOptionsCommand(std::function<void()> command) {
  optionsCommand_ = std::move(command);
  // An empty function disables the button again.
  options_->Enable(static_cast<bool>(optionsCommand_));
}

// Makes a report of the selected records with the named template or, for an empty name, the host's
// current one. The cells are taken as displayed, and the images are loaded from the database.
// Nothing is written until the pictures, the template and both folders are known to be there.
std::optional<std::filesystem::path> DbWindow::ReportSelection(const wxString& name) {
  // The pictures are the report's own.
  std::vector<int> shown;
  std::vector<std::string> headers;
  ShownTextColumns(shown, headers);
  std::vector<DbReportRecord> records;
  std::size_t withoutImages = 0;
  for (const int row : SelectedRows()) {
    DbReportRecord& record = records.emplace_back();
    for (const int col : shown) record.cells.push_back(grid_->GetCellValue(row, col).utf8_string());
    for (const std::string& id : SplitIds(records_[static_cast<std::size_t>(row)].images)) {
      std::string error;
      const std::optional<DbBlob> blob = db_->LoadBlob(wxString::FromUTF8(id), error);
      // An image that cannot be loaded ends the whole report, whereas one that loads but is no
      // picture is just left out by DbReportContent.
      if (!blob) {
        ShowError(error);
        return std::nullopt;
      }
      record.images.push_back(blob->data);
    }
    // Counts the records that name no image, for the status text at the end.
    if (record.images.empty()) ++withoutImages;
  }
  ReportContent content = DbReportContent(headers, records, wxDateTime::Now());
  if (content.pictures.empty()) {
    ShowError("A report is made of pictures: select records whose images are pictures.");
    return std::nullopt;
  }
  // Runs after the date texts are filled in, so the host works on texts that already hold them.
  if (reportHost_.fillTexts) reportHost_.fillTexts(content.texts);
  const wxString templateName =
      !name.empty() ? name : reportHost_.currentTemplate ? reportHost_.currentTemplate() : wxString();
  WindowReportUi reportUi(this, reportHost_.openReport);
  if (templateName.empty() || reportHost_.places.templateFolder.empty() || reportHost_.places.outputFolder.empty()) {
    reportUi.ShowReportMessage("ids_reportwrite", "No report folder is set up.");
    return std::nullopt;
  }
  wxBusyCursor wait;
  std::optional<std::filesystem::path> report = CreateReport(reportHost_.places, templateName, content, reportUi);
  if (report && withoutImages > 0)
    status_ = wxString::Format("Report written; %zu selected records without pictures are not in it.", withoutImages);
  return report;
}

// Builds the menu without showing it; null means that the row holds no record. The entries depend
// on the selection, so that is settled first. The handlers hold the row and a copy of the column's
// name.
std::unique_ptr<wxMenu> DbWindow::CellMenu(int row, int col) {
  if (!RowOk(row)) return nullptr;
  // A right click outside the selection selects that row instead; a click inside keeps the whole
  // selection, so that the commands apply to all of it.
  if (!grid_->IsInSelection(row, col)) {
    grid_->ClearSelection();
    grid_->SelectRow(row);
  }
  auto menu = std::make_unique<wxMenu>();
  const DbColumn* column = UserColumnAt(col);
  const std::vector<int> selected = SelectedRows();
  const auto hasImages = [this](int r) { return !records_[static_cast<std::size_t>(r)].images.empty(); };
  const bool anyImages = std::any_of(selected.begin(), selected.end(), hasImages);
  if (column && column->kind == DbColumnKind::File) {
    const std::string id = column->name;
    const bool hasFile =
        ParseFileCell(records_[static_cast<std::size_t>(row)].values[static_cast<std::size_t>(col - kFixedColumns)])
            .has_value();
    menu->Append(kDbOpenFile, "&Open")->Enable(hasFile);
    menu->Append(kDbSaveFileAs, "Save &As...")->Enable(hasFile);
    menu->AppendSeparator();
    menu->Append(kDbDeleteFile, "&Delete")->Enable(hasFile);
    // Stays enabled without a file, because it is also the way to store the first one.
    menu->Append(kDbModifyFile, "&Modify...");
    menu->AppendSeparator();
    menu->Bind(wxEVT_MENU, [this, row, id](wxCommandEvent&) { OpenFileCell(row, id); }, kDbOpenFile);
    menu->Bind(wxEVT_MENU, [this, row, id](wxCommandEvent&) { SaveFileCellAs(row, id); }, kDbSaveFileAs);
    menu->Bind(wxEVT_MENU, [this, row, id](wxCommandEvent&) { DeleteFileCell(row, id); }, kDbDeleteFile);
    menu->Bind(wxEVT_MENU, [this, row, id](wxCommandEvent&) { ReplaceFileCell(row, id); }, kDbModifyFile);
  }
  // Opens one record at a time, so it is off for a larger selection.
  menu->Append(kDbOpenImage, "&Open Image")->Enable(selected.size() == 1 && hasImages(row));
  menu->Bind(wxEVT_MENU, [this, row](wxCommandEvent&) { OpenRecord(row); }, kDbOpenImage);
  menu->AppendSeparator();
  // One record with images is enough; the others are counted and reported by ReportSelection.
  menu->Append(kDbCurrentReport, "Current &Report")->Enable(anyImages);
  menu->Bind(wxEVT_MENU, [this](wxCommandEvent&) { ReportSelection(); }, kDbCurrentReport);
  auto* reports = new wxMenu;
  const std::vector<wxString> names = reportHost_.places.templateFolder.empty()
                                          ? std::vector<wxString>()
                                          : ListReportTemplates(reportHost_.places.templateFolder);
  // A disabled entry in place of an empty submenu; it borrows the first report id but gets no
  // handler.
  if (names.empty()) reports->Append(kDbReportFirst, ui::UiText("ids_none"))->Enable(false);
  // The ids have to stay within the range set aside for reports, so templates beyond its end are
  // not listed.
  for (std::size_t i = 0; i < names.size() && kDbReportFirst + static_cast<int>(i) <= kDbReportLast; ++i) {
    const int id = kDbReportFirst + static_cast<int>(i);
    reports->Append(id, ReportMenuText(names[i]))->Enable(anyImages);
    reports->Bind(wxEVT_MENU, [this, name = names[i]](wxCommandEvent&) { ReportSelection(name); }, id);
  }
  menu->AppendSubMenu(reports, "Re&port");
  menu->AppendSeparator();
  menu->Append(kDbCopy, "&Copy")->Enable(!selected.empty());
  menu->Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopySelection(); }, kDbCopy);
  // On a file cell "Delete" already means the file, so the entry that deletes records is left out
  // there.
  if (!column || column->kind != DbColumnKind::File) {
    menu->Append(kDbDeleteRecords, "&Delete");
    menu->Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteSelected(); }, kDbDeleteRecords);
  }
  return menu;
}

void DbWindow::ShowCellMenu(int row, int col) {
  const std::unique_ptr<wxMenu> menu = CellMenu(row, col);
  if (menu) ShowPopup(*menu);
}

// PopupMenu returns when the menu is closed, so popup_ is set for just that time and the update
// handler does not meet a menu that is gone.
void DbWindow::ShowPopup(wxMenu& menu) {
  popup_ = &menu;
  PopupMenu(&menu);
  popup_ = nullptr;
}

// Takes a page number counted from 1: "3" leads to page 2 of GoToPage. An empty text, 0, anything
// but digits, a number too large to convert or the page already in view puts the present number
// back into the box.
bool DbWindow::GoToTypedPage(const wxString& text) {
  const wxString typed = text.Strip(wxString::both);
  unsigned long long n = 0;
  const bool digits = !typed.empty() && std::all_of(typed.begin(), typed.end(), [](wxUniChar c) {
    return c >= '0' && c <= '9';
  });
  if (!digits || !typed.ToULongLong(&n) || n == 0 || static_cast<std::int64_t>(n) == page_ + 1) {
    pageBox_->ChangeValue(wxString::Format("%lld", static_cast<long long>(page_ + 1)));
    return false;
  }
  // Capped before the conversion, so that a huge number does not turn negative; GoToPage then
  // takes the last page.
  return GoToPage(static_cast<std::int64_t>(std::min<unsigned long long>(n, INT64_MAX)) - 1);
}

// Takes the names to be shown and hides the other user columns. Only columns whose state differs
// are written. An error ends the loop, but changes already made are still loaded into the grid.
bool DbWindow::ShowColumns(const std::vector<std::string>& visible) {
  bool changed = false;
  for (const DbColumn& c : store_->Columns()) {
    const bool show = std::find(visible.begin(), visible.end(), c.name) != visible.end();
    if (show == c.visible) continue;
    // A changed copy, since the database needs the old and the new definition, and the store's own
    // list changes only with ReloadColumns.
    DbColumn after = c;
    after.visible = show;
    std::string error;
    if (!db_->ModifyColumn(c, after, error)) {
      ShowError(error);
      break;
    }
    changed = true;
  }
  return changed && ReloadColumns();
}

namespace {

// The user columns with a check box each: checked ones are shown.
class DbShowDialog : public wxDialog {
 public:
  DbShowDialog(wxWindow* parent, const std::vector<DbColumn>& columns)
      : wxDialog(parent, wxID_ANY, "Show/Hide Column", wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    list_ = new wxCheckListBox(this, wxID_ANY);
    for (const DbColumn& c : columns) {
      const unsigned at = static_cast<unsigned>(list_->Append(wxString::FromUTF8(c.label.empty() ? c.name : c.label)));
      list_->Check(at, c.visible);
      // Kept beside the list because it shows labels: entry i of the list belongs to ids_[i].
      ids_.push_back(c.name);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND | wxALL, 8);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
  }
  std::vector<std::string> Checked() const {
    std::vector<std::string> out;
    for (unsigned i = 0; i < ids_.size(); ++i)
      if (list_->IsChecked(i)) out.push_back(ids_[i]);
    return out;
  }

 private:
  wxCheckListBox* list_ = nullptr;
  std::vector<std::string> ids_;
};

}  // namespace

std::unique_ptr<wxMenu> DbWindow::HeaderMenu(int col) {
  const DbColumn* column = UserColumnAt(col);
  // Copied because the handlers run later, and a fixed column has no name to refer to.
  const std::string id = column ? column->name : std::string();
  auto menu = std::make_unique<wxMenu>();
  menu->Append(kDbHideColumn, "&Hide")->Enable(column != nullptr);
  menu->Append(kDbSelectColumns, "&Select...")->Enable(!store_->Columns().empty());
  menu->Append(kDbModifyColumn, "&Modify...")->Enable(column != nullptr);
  menu->Append(kDbAddColumn, "&Add...");
  menu->Append(kDbDeleteColumn, "&Delete")->Enable(column != nullptr);
  // Hiding is expressed as the full set to be shown: the visible columns without this one.
  menu->Bind(wxEVT_MENU, [this, id](wxCommandEvent&) {
    std::vector<std::string> visible;
    for (const DbColumn& c : store_->Columns())
      if (c.visible && c.name != id) visible.push_back(c.name);
    ShowColumns(visible);
  }, kDbHideColumn);
  menu->Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    DbShowDialog dialog(this, store_->Columns());
    if (dialog.ShowModal() == wxID_OK) ShowColumns(dialog.Checked());
  }, kDbSelectColumns);
  menu->Bind(wxEVT_MENU, [this, col](wxCommandEvent&) { RunColumnDialog(false, col); }, kDbModifyColumn);
  menu->Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunColumnDialog(true); }, kDbAddColumn);
  menu->Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { DeleteColumn(id); }, kDbDeleteColumn);
  return menu;
}

// The width that the stored shares refer to: the client area without the row labels, the vertical
// scroll bar and 8 further pixels. It can be 0 or less in a very small window, so callers check
// it. Reading and storing widths must use the same base, or columns would drift.
int DbWindow::UsableWidth() const {
  return grid_->GetClientSize().GetWidth() - grid_->GetRowLabelSize() - 8 - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, grid_);
}

void DbWindow::ApplyColumnWidths() {
  const int usable = UsableWidth();
  if (usable <= 0) return;
  const std::vector<DbColumn>& columns = store_->Columns();
  // Shares are millionths: 250000 of 800 usable pixels gives 200. A share of 0 leaves the column
  // at the grid's own size. The product is taken in 64 bits, because 3000 x 1000000 does not fit
  // into 32.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].width > 0 && columns[i].visible)  // a size would show a hidden column
      grid_->SetColSize(kFixedColumns + static_cast<int>(i),
                        static_cast<int>(static_cast<std::int64_t>(usable) * columns[i].width / 1000000));
}

// The reverse of ApplyColumnWidths: 200 of 800 pixels is stored as 250000. A fixed column is not
// stored, and a result too large for 32 bits is capped.
bool DbWindow::StoreColumnWidth(int col) {
  const DbColumn* column = UserColumnAt(col);
  const int usable = UsableWidth();
  if (!column || usable <= 0) return false;
  const auto share = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(grid_->GetColSize(col)) * 1000000 / usable, INT32_MAX));
  std::string error;
  const std::string id = column->name;
  // The reload brings the new share into the store's columns; without it the next resize of the
  // grid would set the old width again.
  if (!db_->SaveColumnWidth(id, share, error) || !store_->Reload(error)) {
    ShowError(error);
    return false;
  }
  return true;
}

}  // namespace lumavist::database
