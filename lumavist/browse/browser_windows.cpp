/*
 * Shows the pictures of the browser's selected folder as a scrolling grid of thumbnails and runs
 * the selection, file and sort commands on them. Reload lists the folder into entries_ and Submit
 * hands the entries without thumbnails to the thumbnail pool. The pool wakes OnResults on the
 * window's thread, which matches results to entries by serial and invalidates their cells for
 * OnPaint. A timer picks up outside changes once such a pass is complete, and commands that add
 * files list them through ListNewFiles. Sorting waits for allDone_, because jobIndex_ refers to
 * entries by position while a pass runs.
 */
#include "browse/browser_windows.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/dirctrl.h>
#include <wx/dnd.h>
#include <wx/stattext.h>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "browse/browser_texts.h"
#include "browse/file_ops.h"
#include "browse/folder_watch.h"
#include "settings/profile.h"
#include "ui/dpi.h"

namespace lumavist::browse {

namespace fs = std::filesystem;

namespace {

// Commands of the browse window: the program's ids, so the main menu's items and keys reach
// it; wx's own ids where the main menu has the toolkit's standard item (Cut, Copy, Paste),
// and none of the class library's standard range, which is no valid menu id here.
enum : int {
  kCmdOpen = 31440,
  kCmdCut = wxID_CUT,
  kCmdCopy = wxID_COPY,
  kCmdPaste = wxID_PASTE,
  // Ids above wxID_HIGHEST cannot collide with the toolkit's own.
  kCmdPasteShortcut = wxID_HIGHEST + 912,
  kCmdProperties = 31243,
  // The file jobs over the listed pictures.
  kCmdStitch = 30244,
  kCmdHdr = 30261,
  kCmdColorComposite = 31409,
  kCmdEdf = 31078,
  kCmdDelete = 30231,
  // The sort ids follow the values of SortKey: the handler subtracts kCmdSortName, so 31250 gives
  // 2, SortKey::Size. A new key needs its id in the same place in the run.
  kCmdSortName = 31248,  // ... 31252 sort by height
  // Ascending and descending, like large and small icons below, are bound as a range from the
  // first id to the second, so each pair has to stay adjacent.
  kCmdAscending = 31253,
  kCmdDescending = 31254,
  kCmdLargeIcons = 31255,
  kCmdSmallIcons = 31256,
  kCmdRefresh = 31257,
  kCmdClearCache = 31258,
  kCmdSelectNone = 30777,
  kCmdSelectAll = 30778,
  kCmdRename = wxID_HIGHEST + 911,
};
// Status panes of the browse layout.
constexpr std::int32_t kPaneName = 141, kPaneSize = 144, kPaneCount = 142;
// Clipboard format that tells cut files from copied ones, which a plain file list cannot do.
// CopySelected writes it and ClipboardFiles reads it.
constexpr const char* kCopiedFilesFormat = "x-special/gnome-copied-files";

// Thumb keeps its rows bottom up with blue first, while wxImage wants them top down with red
// first. Row y is therefore read from row height - 1 - y (for a height of 96, row 0 comes from row
// 95), and bytes 0 and 2 of each pixel change places.
wxBitmap ToBitmap(const Thumb& t) {
  // The image is not cleared first, since the loops below write each of its pixels.
  wxImage image(t.width, t.height, false);
  unsigned char* rgb = image.GetData();
  // Source rows are Stride(width) bytes apart, which need not be width * 3; the target rows are
  // packed without gaps.
  const std::size_t stride = Thumb::Stride(t.width);
  for (int y = 0; y < t.height; ++y) {
    const std::uint8_t* row = t.bits.data() + static_cast<std::size_t>(t.height - 1 - y) * stride;
    for (int x = 0; x < t.width; ++x) {
      unsigned char* o = rgb + (static_cast<std::size_t>(y) * t.width + x) * 3;
      o[0] = row[x * 3 + 2];
      o[1] = row[x * 3 + 1];
      o[2] = row[x * 3];
    }
  }
  return wxBitmap(image);
}

}  // namespace

// Scales the 96 dpi measures to `dpi`, adding 48 before the division to round to nearest. At 120
// dpi the large mode gets a thumb of 120, a margin of (8 * 120 + 48) / 96 = 10 and a caption of
// 30, so a cell of 140 by 170. The product is taken in 64 bits so that it cannot overflow an int.
CellMetrics BrowseCellMetrics(bool large, int dpi) {
  const auto s = [dpi](int v) { return static_cast<int>((static_cast<long long>(v) * dpi + 48) / 96); };
  if (large) {
    const int thumb = s(96), margin = s(8), caption = s(24);
    return {thumb, margin, caption, thumb + 2 * margin, thumb + 2 * margin + caption};
  }
  // Small icons carry the name beside the thumb, so the caption height is 0 and the width has room
  // for text. At 96 dpi a cell is 144 + 12 + 8 = 164 wide and 32 + 12 = 44 high.
  const int thumb = s(32), margin = s(6);
  return {thumb, margin, 0, s(144) + 2 * margin + s(8), thumb + 2 * margin};
}

// ---------------------------------------------------------------------------------------
// The thumbnail grid.

class BrowseView;

namespace {

// Files dropped on the grid: the kind follows the keys held (the desktop's rule).
class BrowseDropTarget final : public wxDropTarget {
 public:
  // The base class owns the data object from here on and deletes it.
  explicit BrowseDropTarget(BrowseView& view) : wxDropTarget(new wxFileDataObject), view_(view) {}
  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override { return OnDragOver(x, y, def); }
  wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override;
  wxDragResult OnData(wxCoord, wxCoord, wxDragResult def) override;

 private:
  BrowseView& view_;
};

// DropKind::None becomes wxDragNone, which tells the drag source that the drop is refused.
wxDragResult ToDragResult(DropKind kind) {
  switch (kind) {
    case DropKind::Copy:
      return wxDragCopy;
    case DropKind::Move:
      return wxDragMove;
    case DropKind::Link:
      return wxDragLink;
    case DropKind::None:
      break;
  }
  return wxDragNone;
}

// The facts of one file in a small dialog of label and value rows.
class PropertiesDialog final : public wxDialog {
 public:
  PropertiesDialog(wxWindow* parent, const std::vector<std::pair<std::string, std::string>>& rows)
      : wxDialog(parent, wxID_ANY, "Properties") {
    auto* grid = new wxFlexGridSizer(2, ui::ScaleY(4), ui::ScaleX(12));
    for (const auto& [label, value] : rows) {
      grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label) + ":"), 0, wxALIGN_TOP);
      auto* text = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(value));
      // The value control carries its row's label as its window name, so it can be looked up by
      // that label.
      text->SetName(wxString::FromUTF8(label));
      grid->Add(text, 1, wxEXPAND);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxALL | wxEXPAND, ui::ScaleX(12));
    sizer->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxEXPAND, ui::ScaleX(8));
    SetSizerAndFit(sizer);
  }
};

}  // namespace

// The grid window. Its list, selection and bitmaps belong to the window's thread; work for other
// threads goes through pool_. Entries are known by serial wherever they may move or vanish in
// between, and by index only within one arrangement of the list.
class BrowseView final : public wxScrolledCanvas {
 public:
  BrowseView(wxWindow* parent, Browser& browser)
      : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
        browser_(browser), refresh_(this), sweep_(this) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the background from
    // being erased separately, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(ui::ScaleX(8), ui::ScaleY(8));
    SetDropTarget(new BrowseDropTarget(*this));
    pool_ = std::make_unique<ThumbnailPool>(DefaultWorkerCount(), browser.Services().decode, &browser.Cache(), [this] {
      // One wake-up in flight at a time; CallAfter queues from any thread.
      if (!notifyPending_.exchange(true)) CallAfter([this] { OnResults(); });
    });
    Bind(wxEVT_PAINT, &BrowseView::OnPaint, this);
    // Skip lets the scrolling base class handle the resize too; Relayout then fits the number of
    // columns to the new width.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { e.Skip(); Relayout(); });
    Bind(wxEVT_LEFT_DOWN, &BrowseView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &BrowseView::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &BrowseView::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { if (SelectedCount() == 1) OpenSelected(); });
    Bind(wxEVT_RIGHT_UP, &BrowseView::OnRightUp, this);
    Bind(wxEVT_KEY_DOWN, &BrowseView::OnKey, this);
    // The toolkit requires a handler for lost capture. The band ends here without a button
    // release, and what it has selected so far stays selected.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { banding_ = false; Refresh(); });
    // Both timers send their events to this window, so each handler is bound to its timer's id.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnRefreshTimer(); }, refresh_.GetId());
    // Scrolling while thumbnails are missing sends the workers to the rows now shown.
    const auto scrolled = [this](wxScrollWinEvent& e) { e.Skip(); CallAfter([this] { FollowScroll(); }); };
    // The scroll position changes only after the skipped event has been handled, which is why
    // `scrolled` puts FollowScroll off with CallAfter: called directly, it would see the old rows.
    Bind(wxEVT_SCROLLWIN_TOP, scrolled);
    Bind(wxEVT_SCROLLWIN_BOTTOM, scrolled);
    Bind(wxEVT_SCROLLWIN_LINEUP, scrolled);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, scrolled);
    Bind(wxEVT_SCROLLWIN_PAGEUP, scrolled);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, scrolled);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, scrolled);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, scrolled);
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { e.Skip(); CallAfter([this] { FollowScroll(); }); });
    BindCommands();
    refresh_.Start(period_);
    // Every five minutes one cache subfolder, chosen at random, loses the files of vanished pictures.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      // The mask gives a subfolder number from 0 to 255.
      browser_.Cache().Sweep(static_cast<int>(random_() & 0xFF));
    }, sweep_.GetId());
    sweep_.Start(300000);
    browser_.view = this;
    // The first listing waits for the event loop, so the constructor has returned before the
    // folder is read.
    CallAfter([this] { Reload(); });
  }
  ~BrowseView() override {
    // Another view may have registered itself since; its registration must stay.
    if (browser_.view == this) browser_.view = nullptr;
    // The explicit reset matters: notifyPending_ is declared after pool_ and would otherwise be
    // destroyed before it, while a worker could still be running the callback that uses it.
    pool_.reset();  // joins the workers before the list goes
  }

  // Starts over with the selected folder: the selection, the bitmaps and the pixel bookkeeping go
  // with the old entries. A result that still arrives for an old entry finds no matching serial in
  // OnResults and is discarded.
  void Reload() {
    folder_ = browser_.SelectedFolder();
    pool_->Abort();
    entries_.clear();
    bitmaps_.clear();
    lru_.Clear();
    refilling_.clear();
    allDone_ = false;
    if (!folder_.empty()) {
      std::error_code ec;
      entries_ = ScanFolder(folder_, browser_.Services().accept, ec);
      const SortKey key = Key();
      // Name and type are known from the listing, so these orders can be made now. Size, width and
      // height need the pictures read and are sorted by OnResults at the end of the pass.
      if (key == SortKey::Name || key == SortKey::Type) SortEntries(entries_, key, Order(), browser_.Services().rank);
    }
    // The order of these calls counts: Submit puts the visible entries first, and FirstVisible
    // works from the scroll position and the column count that Scroll and Relayout set.
    Scroll(0, 0);
    Relayout();
    Submit();
    UpdateStatus();
  }

  // What a drop of `files` does; runs once the drag source has returned.
  void DropFiles(std::vector<fs::path> files, DropKind kind) {
    if (folder_.empty() || files.empty() || kind == DropKind::None) return;
    CallAfter([this, files = std::move(files), kind] {
      const FileOpReport report = DropInto(files, folder_, kind, AskLinkConflictFn());
      ReportFailures(report, kind == DropKind::Move ? "These files were not moved; they are still where they were:"
                             : kind == DropKind::Copy ? "These files were not copied:"
                                                      : "No links were made to these files:");
      // Lists the arrivals at once instead of at the next timer tick. Files that the drop took out
      // of this folder leave the list when the timer next checks.
      ListNewFiles();
    });
  }
  bool Dragging() const { return dragging_; }
  bool HasFolder() const { return !folder_.empty(); }

  // Counts over the whole list at the moment of the call, so its cost grows with the number of
  // entries. An entry can be done without holding pixels, for instance after TrimHeld dropped
  // them.
  BrowseViewFacts Facts() const {
    BrowseViewFacts f;
    f.entries = entries_.size();
    f.bitmaps = bitmaps_.size();
    const auto [first, last] = VisibleRange();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const bool held = HoldsThumbPixels(entries_[i]);
      if (entries_[i].Done()) ++f.done;
      if (held) ++f.heldPixels;
      if (i >= first && i < last) {
        ++f.visible;
        if (held) ++f.visibleHeld;
      }
    }
    return f;
  }

 private:
  // A stored value out of range is pulled to the nearest key instead of being cast to an
  // enumerator that does not exist: 9 gives Height, -1 gives Name.
  SortKey Key() const { return static_cast<SortKey>(std::clamp(browser_.Settings().sortBy, 0, 4)); }
  // Only a stored 1 means descending; other values count as ascending.
  int Order() const { return browser_.Settings().sortMode == 1 ? 1 : 0; }
  CellMetrics Cell() const { return BrowseCellMetrics(browser_.Settings().largeMode, ui::ScreenDpiX()); }

  // Cell of entry i in document coordinates, filled row by row. With 5 columns of 112 by 136,
  // entry 12 is in column 2, row 2, so its corner is at (224, 272).
  wxRect CellRect(std::size_t i) const {
    const CellMetrics c = Cell();
    const int cols = std::max(columns_, 1);
    return {static_cast<int>(i % cols) * c.width, static_cast<int>(i / cols) * c.height, c.width, c.height};
  }
  // The cell less its margin: the part that is highlighted and that reacts to the mouse. A click
  // in the gap between two cells therefore hits neither.
  wxRect Inner(std::size_t i) const {
    const int m = Cell().margin;
    return CellRect(i).Deflate(m, m);
  }
  // The entry whose inner rectangle holds the document point, or -1.
  long HitTest(const wxPoint& doc) const {
    // Finds the cell by division and then checks its inner part. With 5 columns of 112 by 136 and
    // a margin of 8, (230, 300) falls in column 2, row 2, entry 12, but its inner part starts at x
    // = 232, so the result is -1.
    const CellMetrics c = Cell();
    if (doc.x < 0 || doc.y < 0 || columns_ <= 0) return -1;
    const long col = doc.x / c.width, row = doc.y / c.height;
    // Without this check the blank strip right of the last column would count as the next row:
    // column 5 of row 0 would give index 5, the first entry of row 1.
    if (col >= columns_) return -1;
    const long i = row * columns_ + col;
    if (i >= static_cast<long>(entries_.size()) || !Inner(static_cast<std::size_t>(i)).Contains(doc)) return -1;
    return i;
  }
  wxPoint Doc(const wxPoint& client) const { return CalcUnscrolledPosition(client); }

  // Fits columns, scroll range and timer period to the current entries, cell size and window. Call
  // it after changing the number of entries or the icon size, and before anything that relies on
  // columns_.
  void Relayout() {
    const int period = RefreshPeriodMs(entries_.size());
    // Restarted only for a new period; restarting each time would put the next check off again and
    // again while the window is being resized.
    if (period != period_) {
      period_ = period;
      refresh_.Start(period_);
    }
    const CellMetrics c = Cell();
    const wxSize client = GetClientSize();
    columns_ = std::max(1, client.x / c.width);
    // Rounded up so that a partly filled last row counts: 12 entries in 5 columns give (12 + 4) /
    // 5 = 3 rows.
    const int rows = static_cast<int>((entries_.size() + columns_ - 1) / columns_);
    SetVirtualSize(entries_.empty() ? 0 : columns_ * c.width, rows * c.height);
    // Bitmaps are kept by serial alone, with no note of the icon size, so those of the other mode
    // would be drawn after a switch. OnPaint makes them again as needed.
    bitmaps_.clear();
    Refresh();
  }

  // First entry of the top row, even when that row is partly scrolled out. The result is not
  // limited to the size of the list, so callers compare it before indexing.
  std::size_t FirstVisible() const {
    const CellMetrics c = Cell();
    const int y = CalcUnscrolledPosition(wxPoint(0, 0)).y;
    return static_cast<std::size_t>(std::max(0, y / c.height)) * static_cast<std::size_t>(std::max(columns_, 1));
  }

  // Entries [first, last) of the rows the window shows, partly shown ones included.
  std::pair<std::size_t, std::size_t> VisibleRange() const {
    const CellMetrics c = Cell();
    const int top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
    const auto row = [&](int y) { return static_cast<std::size_t>(std::max(0, y) / std::max(c.height, 1)); };
    const std::size_t cols = static_cast<std::size_t>(std::max(columns_, 1));
    const std::size_t first = row(top) * cols;
    // Takes the row of the last pixel shown, plus one to make the end exclusive. With rows of 136,
    // a top of 100 and a height of 400, the last pixel is 499 in row 3; with 5 columns the range
    // is [0, 20). A window without height still counts as one pixel high.
    const std::size_t last = (row(top + std::max(GetClientSize().y, 1) - 1) + 1) * cols;
    return {std::min(first, entries_.size()), std::min(last, entries_.size())};
  }

  // Drops the pixels of the least recently shown entries beyond the bound; the visible
  // ones stay whatever the bound.
  void TrimHeld() {
    const auto [first, last] = VisibleRange();
    // The bound is raised to the number of visible entries when it is smaller, since those are
    // kept in any case.
    lru_.SetLimit(std::max(browser_.Services().heldThumbnails, last - first));
    if (lru_.Size() <= lru_.Limit()) return;
    // The set of visible serials is built only once there is something to drop, as this runs after
    // each batch of results.
    std::unordered_set<std::uint64_t> visible;
    for (std::size_t i = first; i < last; ++i) visible.insert(entries_[i].serial);
    const std::vector<std::uint64_t> out = lru_.TakeOverflow([&](std::uint64_t s) { return visible.count(s) != 0; });
    if (out.empty()) return;
    const std::unordered_set<std::uint64_t> drop(out.begin(), out.end());
    for (BrowseEntry& e : entries_) {
      if (!drop.count(e.serial)) continue;
      DropThumbPixels(e);
      // The bitmap is a second copy of the pixels; keeping it would leave much of the memory in
      // use.
      bitmaps_.erase(e.serial);
    }
  }

  // Gives the program's own question when one is provided, otherwise a message box.
  AskLinkConflict AskLinkConflictFn() {
    if (browser_.Services().askLinkConflict) return browser_.Services().askLinkConflict;
    return [this](const fs::path& existing) {
      const int answer = wxMessageBox(
          wxString::Format("A link named \"%s\" is already there. Replace it?\n\nNo skips this file; Cancel stops.",
                           Native(existing.filename())),
          Text(browser_, "ids_browse", "Browse"), wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
      // Anything but Yes or No, closing the box included, stops the operation.
      return answer == wxYES ? LinkConflict::Replace : answer == wxNO ? LinkConflict::Skip : LinkConflict::Stop;
    };
  }

  // The pictures still without thumbnails go to the workers, the visible ones first.
  void Submit() {
    // Entries are visited in list order, so jobIndex_ comes out ascending, which the binary search
    // in FollowScroll needs. Evicted entries still count as done and are left out; OnPaint asks
    // for those through Refill.
    std::vector<ThumbJob> jobs;
    jobIndex_.clear();
    const std::size_t first = FirstVisible();
    std::size_t firstJob = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].Done()) continue;
      // Counts the jobs that come before the first visible entry. With entries 0 to 3 done and
      // entry 6 first in view, entries 4 and 5 raise it to 2, and job 2 is entry 6. It equals the
      // number of jobs when nothing from the first visible entry on is missing.
      if (i < first) firstJob = jobs.size() + 1;
      jobIndex_.push_back(i);
      jobs.push_back({entries_[i].serial, entries_[i].Source()});
    }
    // With nothing to make, the pass is over at once; no result would arrive to say so.
    allDone_ = jobs.empty();
    pool_->Submit(std::move(jobs), firstJob);
  }

  void FollowScroll() {
    if (allDone_) return;
    const std::size_t first = FirstVisible();
    // Finds the first job whose entry is in view or further down; with none left there, the number
    // passed on is the job count.
    const auto it = std::lower_bound(jobIndex_.begin(), jobIndex_.end(), first);
    pool_->SetFirstVisible(static_cast<std::size_t>(it - jobIndex_.begin()));
  }

  void OnResults() {
    // Cleared before the results are taken. A worker that finishes after TakeResults then queues
    // another wake-up; cleared afterwards, the flag could swallow that wake-up and leave its
    // result waiting.
    notifyPending_ = false;
    std::vector<ThumbResult> results = pool_->TakeResults();
    if (!results.empty()) {
      std::unordered_map<std::uint64_t, std::size_t> where;
      // One table for the whole batch saves a search through the list for each result.
      for (std::size_t i = 0; i < entries_.size(); ++i) where[entries_[i].serial] = i;
      for (ThumbResult& r : results) {
        const auto it = where.find(r.serial);
        // The entry left the list while its picture was being read, so the result is dropped.
        if (it == where.end()) continue;
        BrowseEntry& e = entries_[it->second];
        refilling_.erase(e.serial);
        e.thumbs = std::move(r.thumbs);
        e.writeNs = r.writeNs;
        // Damaged pictures are marked done as well; otherwise the pass would not end and they
        // would be submitted again.
        e.flags = (e.flags | kEntryDone) & ~kEntryEvicted;
        // The next paint must build the bitmap from the new pixels.
        bitmaps_.erase(e.serial);
        // Entries without pixels stay out of the list, where they would take places that free no
        // memory.
        if (HoldsThumbPixels(e)) lru_.Use(e.serial);
        // RefreshRect takes window coordinates, so the cell's document position is converted
        // first. Only this cell is repainted.
        RefreshRect(wxRect(CalcScrolledPosition(CellRect(it->second).GetTopLeft()), CellRect(it->second).GetSize()));
      }
      TrimHeld();
      UpdateStatus();
    }
    // The pass ends when the workers are idle and every entry is done. Files added meanwhile are
    // not done yet and keep it open.
    if (!allDone_ && pool_->Idle() &&
        std::all_of(entries_.begin(), entries_.end(), [](const BrowseEntry& e) { return e.Done(); })) {
      allDone_ = true;
      // Sizes are known only now: those orders sort when the pass is complete.
      const SortKey key = Key();
      if (key != SortKey::Name && key != SortKey::Type && SortEntries(entries_, key, Order(), browser_.Services().rank))
        Relayout();
      UpdateStatus();
    }
  }

  // Compares the list with the folder: vanished files leave, changed ones lose their thumbnails
  // and new ones are appended. It does nothing during a pass, so the positions in jobIndex_ are
  // not disturbed by it.
  void OnRefreshTimer() {
    if (!allDone_ || folder_.empty()) return;
    bool removed = false, changed = false;
    std::vector<BrowseEntry> kept;
    kept.reserve(entries_.size());
    for (BrowseEntry& e : entries_) {
      switch (CheckEntryChanged(e)) {
        case EntryChange::Gone:
          removed = true;
          lru_.Forget(e.serial);
          // This continues the loop over the entries, not the switch, and so skips the push_back
          // below.
          continue;
        case EntryChange::Changed:
          // The cached thumbnails of the old contents go too, so the coming pass cannot bring them
          // back.
          browser_.Cache().Forget(e.Source());
          bitmaps_.erase(e.serial);
          lru_.Forget(e.serial);
          changed = true;
          break;
        case EntryChange::Unchanged:
          break;
      }
      // Each kept entry is moved out of entries_, which is unusable until the assignment after the
      // loop.
      kept.push_back(std::move(e));
    }
    entries_ = std::move(kept);
    const bool added = ScanFolderForNewFiles(entries_, folder_, browser_.Services().accept);
    if (added || removed) {
      // New entries stand at the end whatever the order. The flag lets SortBy sort again even when
      // the key chosen is the current one.
      resortPending_ = true;
      Relayout();
    } else if (changed) {
      // The number of entries is the same, so the cells stay where they are and a repaint is
      // enough.
      Refresh();
    }
    // A removal alone leaves no thumbnails to make.
    if (added || changed) Submit();
    if (added || removed || changed) UpdateStatus();
  }

  // ---- painting

  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so the drawing below uses the same document
    // coordinates as CellRect.
    DoPrepareDC(dc);
    const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    dc.SetFont(GetFont());
    const wxRect visible(CalcUnscrolledPosition(wxPoint(0, 0)), GetClientSize());
    const bool large = browser_.Settings().largeMode;
    const CellMetrics c = Cell();
    std::vector<ThumbJob> refill;
    // Starts at the top visible row and stops at the first cell below the window, so the cost
    // depends on what is shown and not on the size of the folder.
    for (std::size_t i = FirstVisible(); i < entries_.size(); ++i) {
      const wxRect cell = CellRect(i);
      if (cell.y > visible.GetBottom()) break;
      if (!cell.Intersects(visible)) continue;
      const BrowseEntry& e = entries_[i];
      const wxRect inner = Inner(i);
      if (e.Selected()) {
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(inner);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
      } else {
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
      }
      const wxRect box(cell.x + c.margin, cell.y + c.margin, c.thumb, c.thumb);
      const Thumb& t = large ? e.thumbs.large : e.thumbs.small;
      // Painting is what counts as use, so entries long out of sight are dropped first. For an
      // evicted entry, insert reports false when it has been asked for already; repeated repaints
      // before the result arrives thus queue it once.
      if (!t.empty()) lru_.Use(e.serial);
      else if (e.Evicted() && refilling_.insert(e.serial).second) refill.push_back({e.serial, e.Source()});
      if (!t.empty()) {
        auto it = bitmaps_.find(e.serial);
        // The bitmap is built the first time the thumb is painted and reused until its pixels or
        // the layout change.
        if (it == bitmaps_.end()) it = bitmaps_.emplace(e.serial, ToBitmap(t)).first;
        // Thumbs keep the shape of their picture, so a smaller one is centred in its square.
        dc.DrawBitmap(it->second, box.x + (box.width - t.width) / 2, box.y + (box.height - t.height) / 2);
      } else if (e.Done() && e.thumbs.damaged) {
        // A picture that could not be read: a crossed frame.
        dc.SetPen(wxPen(wxColour(200, 60, 60)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        wxRect d(box);
        // A sixth comes off each side: a box of 96 shrinks by 16 all round to a frame of 64.
        d.Deflate(box.width / 6);
        dc.DrawRectangle(d);
        dc.DrawLine(d.GetTopLeft(), d.GetBottomRight());
        dc.DrawLine(d.GetTopRight(), d.GetBottomLeft());
      }
      wxString name = Native(e.path.filename());
      if (large) {
        // GetBottom() is the last row inside the cell, hence the + 1. At 96 dpi the caption starts
        // at 136 - 24 - 8 = 104, right below the thumb, which ends at 8 + 96.
        const wxRect text(cell.x + c.margin, cell.GetBottom() + 1 - c.caption - c.margin, cell.width - 2 * c.margin,
                          c.caption);
        name = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, text.width);
        dc.DrawLabel(name, text, wxALIGN_CENTER);
      } else {
        // Three margins and the thumb come off the width: one margin before the thumb, one between
        // thumb and name, one at the end. At 96 dpi this leaves 164 - 18 - 32 = 114 for the name.
        const wxRect text(cell.x + 2 * c.margin + c.thumb, cell.y + c.margin, cell.width - 3 * c.margin - c.thumb,
                          cell.height - 2 * c.margin);
        name = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, text.width);
        dc.DrawLabel(name, text, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
      }
    }
    // Pixels dropped while out of sight come back from the disk cache.
    pool_->Refill(std::move(refill));
    // Drawn last so that the band lies over the cells.
    if (banding_) {
      dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), 1, wxPENSTYLE_DOT));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(wxRect(anchor_, current_));
    }
  }

  // ---- selection

  std::size_t SelectedCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const BrowseEntry& e) { return e.Selected(); }));
  }
  // Stitch, HDR and ED&F: two or more selected, or none selected in a folder of two or more.
  bool ComposeSelectionReady() const {
    // A single selected picture is not enough, and it does not fall back to the whole folder
    // either.
    const std::size_t selected = SelectedCount();
    return selected >= 2 || (selected == 0 && entries_.size() >= 2);
  }
  // Their files: the selected ones, or every listed one while none is selected.
  std::vector<fs::path> ComposePaths() const {
    std::vector<fs::path> paths;
    if (!ComposeSelectionReady()) return paths;
    const bool all = SelectedCount() == 0;
    // Source() hands over a link's picture, which is what these jobs read.
    for (const BrowseEntry& e : entries_)
      if (all || e.Selected()) paths.push_back(e.Source());
    return paths;
  }
  // Unlike ComposePaths this gives a link's own path, so file commands receive the link and not
  // the picture it points to.
  std::vector<fs::path> SelectedPaths() const {
    std::vector<fs::path> paths;
    for (const BrowseEntry& e : entries_)
      if (e.Selected()) paths.push_back(e.path);
    return paths;
  }
  // A hit of -1 matches no index and so clears the selection.
  void SelectOnly(long hit) {
    for (std::size_t i = 0; i < entries_.size(); ++i) SetSelected(entries_[i], static_cast<long>(i) == hit, counter_);
  }
  void Changed() {
    Refresh();
    UpdateStatus();
  }
  // Selects what the band touches; without Ctrl, what it does not touch is deselected, so a
  // shrinking band lets entries go again. With Ctrl it only adds.
  void ApplyBand(bool ctrl) {
    const wxRect band(anchor_, current_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      // A rectangle from two points includes both, so a press without movement is 1 by 1. Such a
      // band counts as a click and selects the entry under the pointer.
      const bool hit = band.width > 1 && band.height > 1 ? Inner(i).Intersects(band) : Inner(i).Contains(current_);
      if (hit) SetSelected(entries_[i], true, counter_);
      else if (!ctrl) SetSelected(entries_[i], false, counter_);
    }
  }

  void OnLeftDown(wxMouseEvent& e) {
    // Brings the keyboard here, so that OnKey receives the keys after a click.
    SetFocus();
    const wxPoint doc = Doc(e.GetPosition());
    const long hit = HitTest(doc);
    // A press on a selected entry starts no band. Without Ctrl the whole selection stays, as it
    // may be about to be dragged; released without a drag, it remains as it was.
    if (hit >= 0 && entries_[hit].Selected()) {
      if (e.ControlDown()) SetSelected(entries_[hit], false, counter_);
      // Without Ctrl the selection may be dragged out once the mouse moves far enough.
      dragPending_ = !e.ControlDown();
      dragStart_ = e.GetPosition();
      Changed();
      return;
    }
    if (hit >= 0) {
      if (e.ControlDown()) SetSelected(entries_[hit], true, counter_);
      else SelectOnly(hit);
    }
    anchor_ = current_ = doc;
    banding_ = true;
    // With the mouse captured, movement and release outside the window still arrive and the band
    // can end properly.
    CaptureMouse();
    Changed();
  }
  void OnMotion(wxMouseEvent& e) {
    if (dragPending_ && e.LeftIsDown()) {
      const wxPoint d = e.GetPosition() - dragStart_;
      // The metric is the full width of the tolerance, so half applies to each side. Where the
      // platform reports none the metric is -1, its half truncates to 0, and one pixel of movement
      // starts the drag.
      if (std::abs(d.x) > wxSystemSettings::GetMetric(wxSYS_DRAG_X) / 2 ||
          std::abs(d.y) > wxSystemSettings::GetMetric(wxSYS_DRAG_Y) / 2) {
        // Cleared first, because the drag takes over the mouse until it ends and the button
        // release may not arrive here.
        dragPending_ = false;
        DragSelectionOut();
      }
      return;
    }
    if (!banding_ || !HasCapture()) return;
    current_ = Doc(e.GetPosition());
    ApplyBand(e.ControlDown());
    Changed();
  }
  void OnLeftUp(wxMouseEvent& e) {
    dragPending_ = false;
    if (!banding_) return;
    banding_ = false;
    if (HasCapture()) ReleaseMouse();
    current_ = Doc(e.GetPosition());
    const wxRect band(anchor_, current_);
    // A real band is applied once more at its final position. A plain click selects its entry or,
    // on empty ground, clears the selection; a Ctrl click was settled on the press.
    if (band.width > 1 && band.height > 1) ApplyBand(e.ControlDown());
    else if (!e.ControlDown()) SelectOnly(HitTest(current_));
    Changed();
  }
  void OnRightUp(wxMouseEvent& e) {
    const long hit = HitTest(Doc(e.GetPosition()));
    // On a selected entry the selection stays, so the menu acts on all of it. Otherwise the entry
    // under the pointer becomes the selection, or joins it with Ctrl; empty ground clears it
    // unless Ctrl is held.
    if (hit < 0 || !entries_[hit].Selected()) {
      if (e.ControlDown()) {
        if (hit >= 0) SetSelected(entries_[hit], true, counter_);
      } else {
        SelectOnly(hit);
      }
      Changed();
    }
    wxMenu menu;
    menu.Append(kCmdOpen, "&Open");
    menu.AppendSeparator();
    menu.Append(kCmdCut, "Cu&t");
    menu.Append(kCmdCopy, "&Copy");
    menu.Append(kCmdPaste, "&Paste");
    menu.Append(kCmdPasteShortcut, "Paste &Shortcut");
    menu.Append(kCmdDelete, "&Delete");
    menu.Append(kCmdRename, "Re&name...");
    menu.AppendSeparator();
    auto* sort = new wxMenu;
    const char* keys[] = {"Sort by &Name", "Sort by &Type", "Sort by &Size", "Sort by &Width", "Sort by &Height"};
    for (int k = 0; k < 5; ++k) sort->AppendCheckItem(kCmdSortName + k, keys[k]);
    sort->AppendSeparator();
    sort->AppendCheckItem(kCmdAscending, "&Ascending");
    sort->AppendCheckItem(kCmdDescending, "&Descending");
    menu.AppendSubMenu(sort, "S&ort");
    auto* icons = new wxMenu;
    icons->AppendCheckItem(kCmdLargeIcons, "&Large Icons");
    icons->AppendCheckItem(kCmdSmallIcons, "&Small Icons");
    menu.AppendSubMenu(icons, "&Icons");
    menu.AppendSeparator();
    menu.Append(kCmdRefresh, "&Refresh");
    menu.AppendSeparator();
    menu.Append(kCmdProperties, "&Properties...");
    menu.AppendSeparator();
    menu.Append(kCmdStitch, "S&titch...");
    menu.AppendSeparator();
    menu.Append(kCmdHdr, "&High Dynamic Range (HDR)...");
    menu.AppendSeparator();
    menu.Append(kCmdColorComposite, "Color Co&mposite...");
    menu.Append(kCmdEdf, "ED&F...");
    // Returns when the menu has closed, so the menu can live on the stack. The handlers from
    // BindCommands enable and check its items.
    PopupMenu(&menu, e.GetPosition());
  }
  void OnKey(wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    if (key == WXK_DELETE) DeleteSelected(e.ShiftDown());
    else if (key == WXK_F5) Reload();
    else if (key == WXK_F2) RenameSelected();
    else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) OpenSelected();
    else if (e.ControlDown() && key == 'A') SelectAll();
    else if (e.ControlDown() && key == 'C') CopySelected(false);
    else if (e.ControlDown() && key == 'X') CopySelected(true);
    else if (e.ControlDown() && key == 'V') Paste();
    else if (key == WXK_PAGEUP || key == WXK_PAGEDOWN || key == WXK_UP || key == WXK_DOWN || key == WXK_HOME || key == WXK_END) {
      // The view scrolls in units, not pixels. With units of 8, a window 400 high makes a page of
      // 50 units and a row of 136 a line of 17.
      const CellMetrics c = Cell();
      int x = 0, y = 0, ux = 1, uy = 1;
      GetViewStart(&x, &y);
      GetScrollPixelsPerUnit(&ux, &uy);
      const int page = std::max(1, GetClientSize().y / std::max(uy, 1));
      const int line = std::max(1, c.height / std::max(uy, 1));
      if (key == WXK_PAGEUP) y -= page;
      else if (key == WXK_PAGEDOWN) y += page;
      else if (key == WXK_UP) y -= line;
      else if (key == WXK_DOWN) y += line;
      else if (key == WXK_HOME) y = 0;
      else y = GetVirtualSize().y / std::max(uy, 1);
      // Besides keeping the view in range, the limit avoids -1, which Scroll reads as "leave this
      // axis alone".
      Scroll(x, std::max(0, y));
      // A Scroll made by the program sends no scroll event, so the workers are told here.
      FollowScroll();
    } else {
      // Unhandled keys go on to the toolkit and the menu accelerators.
      e.Skip();
    }
  }

  // ---- commands

  void BindCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenSelected(); }, kCmdOpen);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopySelected(true); }, kCmdCut);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopySelected(false); }, kCmdCopy);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Paste(); }, kCmdPaste);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { PasteShortcut(); }, kCmdPasteShortcut);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowProperties(); }, kCmdProperties);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteSelected(wxGetKeyState(WXK_SHIFT)); }, kCmdDelete);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RenameSelected(); }, kCmdRename);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { SortBy(static_cast<SortKey>(e.GetId() - kCmdSortName)); }, kCmdSortName,
         kCmdSortName + 4);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { SetOrder(e.GetId() == kCmdDescending ? 1 : 0); }, kCmdAscending,
         kCmdDescending);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      const bool large = e.GetId() == kCmdLargeIcons;
      if (browser_.Settings().largeMode == large) return;
      browser_.Settings().largeMode = large;
      // Entries hold a large and a small thumb, so switching needs a new layout but no new pass.
      Relayout();
    }, kCmdLargeIcons, kCmdSmallIcons);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Reload(); }, kCmdRefresh);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, kCmdSelectAll);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
      for (BrowseEntry& e : entries_) SetSelected(e, false, counter_);
      Changed();
    }, kCmdSelectNone);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
      browser_.Cache().Clear();
    }, kCmdClearCache);

    // Binds one handler to the update events of a range of ids. They arrive for menu items of the
    // main menu as well as the context menu, and arrive often, so the handlers should stay quick.
    const auto enable = [this](int first, int last, std::function<void(wxUpdateUIEvent&)> fn) {
      Bind(wxEVT_UPDATE_UI, [fn](wxUpdateUIEvent& e) { fn(e); }, first, last);
    };
    const auto some = [this](wxUpdateUIEvent& e) { e.Enable(SelectedCount() > 0); };
    enable(kCmdOpen, kCmdOpen, some);
    enable(kCmdCopy, kCmdCopy, some);
    enable(kCmdCut, kCmdCut, some);
    enable(kCmdDelete, kCmdDelete, some);
    enable(kCmdSelectNone, kCmdSelectNone, some);
    enable(kCmdRename, kCmdRename, [this](wxUpdateUIEvent& e) { e.Enable(SelectedCount() == 1); });
    enable(kCmdProperties, kCmdProperties, [this](wxUpdateUIEvent& e) { e.Enable(SelectedCount() == 1); });
    enable(kCmdPasteShortcut, kCmdPasteShortcut, [this](wxUpdateUIEvent& e) {
      bool cut = true;
      // Links can be made to copied files only; ClipboardFiles leaves `cut` true when there is no
      // marker, which disables the item as well.
      e.Enable(!folder_.empty() && !ClipboardFiles(cut).empty() && !cut);
    });
    // Stitch, HDR and ED&F run where the program provides them, once the menu has closed (their
    // dialogs are modal).
    const auto composeFiles = [this](bool hdr) {
      // The paths are taken now and moved into the delayed call, which then does not depend on
      // what becomes of the list or selection.
      std::vector<fs::path> files = ComposePaths();
      if (files.empty() || !browser_.Services().composeFiles) return;
      CallAfter([this, hdr, files = std::move(files)] { browser_.Services().composeFiles(files, hdr); });
    };
    Bind(wxEVT_MENU, [composeFiles](wxCommandEvent&) { composeFiles(false); }, kCmdStitch);
    Bind(wxEVT_MENU, [composeFiles](wxCommandEvent&) { composeFiles(true); }, kCmdHdr);
    for (const int id : {kCmdStitch, kCmdHdr})
      enable(id, id, [this](wxUpdateUIEvent& e) { e.Enable(browser_.Services().composeFiles && ComposeSelectionReady()); });
    enable(kCmdColorComposite, kCmdColorComposite, [this](wxUpdateUIEvent& e) {
      e.Enable(browser_.Services().colourComposite && CompositeSelectionReady(entries_));
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
      // Empty when the selection is not ready, so the command is harmless even if it arrives while
      // its item is disabled.
      std::vector<CompositeFile> files = CompositeFiles(entries_);
      if (files.empty() || !browser_.Services().colourComposite) return;
      // Once the menu has closed: the files open in windows first.
      CallAfter([this, files = std::move(files)] { browser_.Services().colourComposite(files); });
    }, kCmdColorComposite);
    enable(kCmdEdf, kCmdEdf, [this](wxUpdateUIEvent& e) {
      e.Enable(browser_.Services().fuseFiles && ComposeSelectionReady());
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
      std::vector<fs::path> paths = ComposePaths();
      if (paths.empty() || !browser_.Services().fuseFiles) return;
      // Run once the menu has closed: the wizard is modal.
      CallAfter([this, paths = std::move(paths)] { browser_.Services().fuseFiles(paths); });
    }, kCmdEdf);
    enable(kCmdPaste, kCmdPaste, [this](wxUpdateUIEvent& e) {
      bool can = false;
      if (!folder_.empty() && wxTheClipboard->Open()) {
        // Asks only which formats are on offer, without fetching data. The clipboard has to be
        // closed again, or other users of it would be shut out.
        can = wxTheClipboard->IsSupported(wxDF_FILENAME) || wxTheClipboard->IsSupported(wxDataFormat(kCopiedFilesFormat));
        wxTheClipboard->Close();
      }
      e.Enable(can);
    });
    enable(kCmdSortName, kCmdSortName + 4, [this](wxUpdateUIEvent& e) {
      // Sorting stays off during a pass: sizes are still missing, and reordering would make the
      // positions in jobIndex_ point at other entries.
      e.Enable(allDone_);
      e.Check(static_cast<int>(Key()) == e.GetId() - kCmdSortName);
    });
    enable(kCmdAscending, kCmdDescending, [this](wxUpdateUIEvent& e) {
      e.Enable(allDone_);
      e.Check(Order() == (e.GetId() == kCmdDescending ? 1 : 0));
    });
    enable(kCmdLargeIcons, kCmdSmallIcons, [this](wxUpdateUIEvent& e) {
      e.Enable(true);
      e.Check(browser_.Settings().largeMode == (e.GetId() == kCmdLargeIcons));
    });
    enable(kCmdRefresh, kCmdRefresh, [](wxUpdateUIEvent& e) { e.Enable(true); });
    enable(kCmdSelectAll, kCmdSelectAll, [](wxUpdateUIEvent& e) { e.Enable(true); });
    enable(kCmdClearCache, kCmdClearCache, [](wxUpdateUIEvent& e) { e.Enable(true); });
  }

  void SortBy(SortKey key) {
    if (!allDone_) return;
    // The current key sorts again only when files were added or removed since; otherwise the list
    // is in that order already.
    if (key != Key() || resortPending_) {
      browser_.Settings().sortBy = static_cast<std::int32_t>(key);
      SortEntries(entries_, key, Order(), browser_.Services().rank);
      Relayout();
    }
    resortPending_ = false;
  }
  void SetOrder(int order) {
    if (!allDone_ || order == Order()) return;
    browser_.Settings().sortMode = order;
    if (SortEntries(entries_, Key(), order, browser_.Services().rank)) Relayout();
  }
  void SelectAll() {
    for (BrowseEntry& e : entries_) SetSelected(e, true, counter_);
    Changed();
  }

  void OpenSelected() {
    std::vector<wxString> paths;
    // Strings are collected instead of entries, because the list may be rebuilt before the delayed
    // call runs.
    for (const BrowseEntry& e : entries_)
      if (e.Selected()) paths.push_back(Native(e.Source()));
    // Opened once the mouse handler has returned.
    CallAfter([this, paths] {
      for (const wxString& p : paths)
        if (browser_.Services().open) browser_.Services().open(p);
    });
  }

  // Offers the selection in two formats at once: the desktop's marker, which says cut or copy, and
  // a plain file list for programs that do not know the marker. Nothing happens to the files until
  // they are pasted.
  void CopySelected(bool cut) {
    const std::vector<fs::path> paths = SelectedPaths();
    if (paths.empty() || !wxTheClipboard->Open()) return;
    auto* files = new wxFileDataObject;
    for (const fs::path& p : paths) files->AddFile(Native(p));
    auto* marker = new wxCustomDataObject(wxDataFormat(kCopiedFilesFormat));
    const std::string text = CopiedFilesText(cut, paths);
    marker->SetData(text.size(), text.data());
    auto* both = new wxDataObjectComposite;
    both->Add(marker, true);
    both->Add(files);
    // The clipboard takes over the composite, and the composite its two parts, so nothing is
    // deleted here.
    wxTheClipboard->SetData(both);
    wxTheClipboard->Close();
  }

  // The files on the clipboard; `cut` is set only when the desktop's marker says so. Files
  // offered without the marker count as cut too: they can be copied or moved but not linked.
  std::vector<fs::path> ClipboardFiles(bool& cut, bool withoutMarker = false) {
    // `cut` starts as true, so an empty result reads as cut. With the marker the parser sets it; a
    // plain list is accepted only when withoutMarker is set and then counts as a copy.
    cut = true;
    std::vector<fs::path> files;
    if (!wxTheClipboard->Open()) return files;
    wxCustomDataObject marker{wxDataFormat(kCopiedFilesFormat)};
    if (wxTheClipboard->IsSupported(marker.GetFormat()) && wxTheClipboard->GetData(marker)) {
      files = ParseCopiedFiles(std::string_view(static_cast<const char*>(marker.GetData()), marker.GetSize()), cut);
    } else if (wxFileDataObject list; withoutMarker && wxTheClipboard->IsSupported(wxDF_FILENAME) && wxTheClipboard->GetData(list)) {
      cut = false;
      for (const wxString& f : list.GetFilenames()) files.emplace_back(f.fn_str().data());
    }
    wxTheClipboard->Close();
    return files;
  }

  void PasteShortcut() {
    bool cut = true;
    const std::vector<fs::path> files = ClipboardFiles(cut);
    // Checked again although the menu item has its own condition, since the clipboard can change
    // in between.
    if (folder_.empty() || files.empty() || cut) return;
    ReportFailures(LinkInto(files, folder_, AskLinkConflictFn()), "No links were made to these files:");
    ListNewFiles();
  }

  void ShowProperties() {
    if (SelectedCount() != 1) return;
    for (const BrowseEntry& e : entries_) {
      if (!e.Selected()) continue;
      const auto rows = FileProperties(e.path, {e.thumbs.imageWidth, e.thumbs.imageHeight, e.thumbs.bitCount});
      if (rows.empty()) {
        wxMessageBox(wxString::Format("\"%s\" cannot be examined; it may have been removed.", Native(e.path.filename())),
                     "Properties", wxOK | wxICON_EXCLAMATION, this);
        return;
      }
      PropertiesDialog dialog(this, rows);
      dialog.ShowModal();
      // The loop must end here: the refresh timer runs while the dialog is open and may have
      // replaced entries_ under it.
      return;
    }
  }

  // The selected files leave as a file list; the browser does not act on the result (a
  // move elsewhere is seen by the refresh timer).
  void DragSelectionOut() {
    wxFileDataObject files;
    for (const fs::path& p : SelectedPaths()) files.AddFile(Native(p));
    if (files.GetFilenames().empty()) return;
    wxDropSource source(files, this);
    // Tells OnDragOver that the files come from this view while DoDragDrop runs, since it returns
    // only when the drag is over. The drop kind depends on it.
    dragging_ = true;
    source.DoDragDrop(wxDrag_AllowMove);
    dragging_ = false;
  }

  void Paste() {
    if (folder_.empty()) return;
    bool cut = false;
    const std::vector<fs::path> files = ClipboardFiles(cut, true);
    if (files.empty()) return;
    const FileOpReport report = cut ? MoveInto(files, folder_) : CopyInto(files, folder_);
    ReportFailures(report, cut ? "These files were not moved; they are still where they were:"
                               : "These files were not copied:");
    // After a complete move the paths on the clipboard lead nowhere, so it is emptied. If a file
    // failed, the list stays and the paste can be tried again.
    if (cut && report.failed.empty() && wxTheClipboard->Open()) {
      wxTheClipboard->Clear();
      wxTheClipboard->Close();
    }
    ListNewFiles();
  }

  // Tries the trash first unless `forGood` is set. Files without a trash, or all files when
  // `forGood` is set, are deleted after a question; other failures are reported together at the
  // end.
  void DeleteSelected(bool forGood) {
    std::vector<fs::path> paths = SelectedPaths();
    if (paths.empty()) return;
    FileOpReport report;
    if (!forGood) {
      report = MoveToTrash(paths, HomeTrash());
      // Files whose file system has no trash are deleted only when the user agrees.
      std::vector<fs::path> noTrash;
      std::vector<FileOpFailure> failed;
      for (const FileOpFailure& f : report.failed) {
        // Only this reason leads to the question; files that failed for another reason are not
        // offered for permanent deletion.
        if (f.reason == kNoTrash) noTrash.push_back(f.source);
        else failed.push_back(f);
      }
      report.failed = failed;
      // From here on `paths` holds what still needs the user's consent. With `forGood` it is still
      // the whole selection.
      paths = noTrash;
    }
    if (!paths.empty()) {
      wxString question = forGood ? wxString("Delete these files for good? They cannot be restored.")
                                  : wxString("There is no trash for these files. Delete them for good? They cannot be restored.");
      // At most ten names are listed, so a large selection does not make the box taller than the
      // screen; dots stand for the rest.
      for (std::size_t i = 0; i < paths.size() && i < 10; ++i) question << "\n" << Native(paths[i]);
      if (paths.size() > 10) question << "\n...";
      // No is the default button, so a stray Enter deletes nothing.
      if (wxMessageBox(question, Text(browser_, "ids_browse", "Browse"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this) == wxYES) {
        const FileOpReport gone = DeleteForGood(paths);
        report.failed.insert(report.failed.end(), gone.failed.begin(), gone.failed.end());
      }
    }
    ReportFailures(report, "These files were not deleted:");
    // Entries whose file is gone leave the list at once.
    std::vector<BrowseEntry> kept;
    for (BrowseEntry& e : entries_) {
      std::error_code ec;
      // Asks the disk instead of trusting the report, so files kept by a No or a failure stay
      // listed. symlink_status looks at the link itself: one whose picture is missing still exists
      // and stays.
      if (e.Selected() && !fs::exists(fs::symlink_status(e.path, ec))) {
        lru_.Forget(e.serial);
        continue;
      }
      kept.push_back(std::move(e));
    }
    entries_ = std::move(kept);
    Relayout();
    UpdateStatus();
  }

  void RenameSelected() {
    if (SelectedCount() != 1) return;
    // The refresh timer rebuilds the list while the dialog is open: the entry is found again
    // by its serial afterwards, never held by address across the dialog.
    fs::path from;
    std::uint64_t serial = 0;
    for (const BrowseEntry& x : entries_)
      if (x.Selected()) {
        from = x.path;
        serial = x.serial;
      }
    wxTextEntryDialog dialog(this, "New name:", "Rename", Native(from.filename()));
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string name(dialog.GetValue().fn_str().data());
    const std::string error = RenameFile(from, name);
    // RenameFile answers with the reason for a failure; an empty text means success.
    if (!error.empty()) {
      wxMessageBox(wxString::Format("\"%s\" was not renamed: %s.", Native(from.filename()), wxString::FromUTF8(error)),
                   "Rename", wxOK | wxICON_EXCLAMATION, this);
      return;
    }
    // If the entry left the list meanwhile, nothing matches and nothing is changed. Its serial
    // stays the same, so thumbnails and bitmap remain valid; its place in the order stays too.
    for (BrowseEntry& x : entries_)
      if (x.serial == serial) x.path = from.parent_path() / name;
    Refresh();
    UpdateStatus();
  }

  // Shows one box for the whole operation, with a line and a reason for each failed file, and
  // stays silent when there is none.
  void ReportFailures(const FileOpReport& report, const char* lead) {
    if (report.failed.empty()) return;
    wxString text = lead;
    for (const FileOpFailure& f : report.failed) text << "\n" << Native(f.source) << ": " << wxString::FromUTF8(f.reason);
    wxMessageBox(text, Text(browser_, "ids_browse", "Browse"), wxOK | wxICON_EXCLAMATION, this);
  }

  // Appends new files without sorting them in, and starts a pass for their thumbnails.
  // resortPending_ remembers that the order is no longer complete.
  void ListNewFiles() {
    if (ScanFolderForNewFiles(entries_, folder_, browser_.Services().accept)) {
      resortPending_ = true;
      Relayout();
      Submit();
    }
  }

  void UpdateStatus() {
    // The panes are optional: without the service no text is built.
    auto& set = browser_.Services().setStatusText;
    if (!set) return;
    set(kPaneName, wxString::FromUTF8(NameText(entries_)));
    set(kPaneCount, wxString::FromUTF8(CountText(entries_)));
    set(kPaneSize, wxString::FromUTF8(SizeText(entries_, Text(browser_, "ids_mul", "x").utf8_string())));
  }

  Browser& browser_;
  fs::path folder_;
  std::vector<BrowseEntry> entries_;
  std::vector<std::size_t> jobIndex_;  // entry index of each submitted job
  // Ready-to-draw copies by serial, in the icon size now shown.
  std::unordered_map<std::uint64_t, wxBitmap> bitmaps_;
  ThumbLru lru_{kHeldThumbnails};
  std::unordered_set<std::uint64_t> refilling_;  // evicted entries asked of the workers again
  std::unique_ptr<ThumbnailPool> pool_;
  // Set by the workers and cleared by the window's thread, hence atomic.
  std::atomic<bool> notifyPending_{false};
  wxTimer refresh_;
  wxTimer sweep_;
  std::minstd_rand random_{std::random_device{}()};
  int period_ = 2000;
  int columns_ = 1;
  // True when no pass is running; sorting and the refresh timer depend on it.
  bool allDone_ = false;
  bool resortPending_ = false;
  // Source of the selection numbers; Reload does not reset it.
  std::uint32_t counter_ = 0;
  bool banding_ = false;
  // In document coordinates, so the band stays attached to the pictures when the view scrolls.
  wxPoint anchor_, current_;
  bool dragPending_ = false;
  bool dragging_ = false;  // a drag this view started is running
  // In window coordinates, as it is compared with raw mouse positions.
  wxPoint dragStart_;

  friend void ReloadBrowseView(BrowseView& view);
};

void ReloadBrowseView(BrowseView& view) { view.Reload(); }

namespace {

// Ignores the toolkit's suggestion: the kind follows from the keys held and from whether the drag
// began in this view. Without a folder there is nowhere to put files, so the drop is refused.
wxDragResult BrowseDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult) {
  if (!view_.HasFolder()) return wxDragNone;
  const bool alt = wxGetKeyState(WXK_ALT);
  return ToDragResult(DropKindFor(view_.Dragging(), wxGetKeyState(WXK_CONTROL), wxGetKeyState(WXK_SHIFT), alt));
}

wxDragResult BrowseDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
  // The keys are read again at the moment of the drop, as they may have changed since the last
  // movement.
  const wxDragResult result = OnDragOver(x, y, def);
  // GetData fills the data object; the file names can be read only after it has succeeded.
  if (result == wxDragNone || !GetData()) return wxDragNone;
  std::vector<fs::path> files;
  for (const wxString& f : static_cast<wxFileDataObject*>(GetDataObject())->GetFilenames()) files.emplace_back(f.fn_str().data());
  view_.DropFiles(std::move(files), result == wxDragCopy ? DropKind::Copy : result == wxDragLink ? DropKind::Link : DropKind::Move);
  return result;
}

}  // namespace

// Without a view the facts are those of an empty one.
BrowseViewFacts InspectBrowseView(const Browser& browser) { return browser.view ? browser.view->Facts() : BrowseViewFacts{}; }

void DropOnBrowseView(Browser& browser, const std::vector<fs::path>& files, DropKind kind) {
  if (browser.view) browser.view->DropFiles(files, kind);
}

Browser::Browser(BrowserServices services, BrowserSettings& settings)
    : services_(std::move(services)), settings_(settings), cache_(settings.cacheFolder) {}

Browser::~Browser() = default;

void Browser::ShowBrowseWindow() {
  // There is one browse window at a time; an open one is brought forward instead of making
  // another.
  if (frame) {
    frame->Activate();
    return;
  }
  if (services_.createFrame) services_.createFrame();
}

void Browser::PostShowFoldersPane() {
  if (services_.showFoldersPane) services_.showFoldersPane();
}

void Browser::FolderChanged() {
  // With no view open nothing needs doing: a view asks for the selected folder itself when it
  // first loads.
  if (view) ReloadBrowseView(*view);
}

// The parent window owns the view and destroys it. The constructor has registered it as
// browser.view by the time this returns.
wxWindow* CreateBrowseView(wxWindow* parent, Browser& browser) { return new BrowseView(parent, browser); }

wxString BrowseWindowTitle(Browser& browser) { return Text(browser, "ids_browse", "Browse"); }

}  // namespace lumavist::browse
