#include "browse/browser_windows.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/artprov.h>
#include <wx/dirctrl.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "browse/browser_texts.h"
#include "browse/folder_watch.h"
#include "settings/profile.h"
#include "ui/dpi.h"

namespace lumavist::browse {

namespace fs = std::filesystem;

namespace {

class FolderTree final : public wxGenericDirCtrl {
 public:
  explicit FolderTree(wxWindow* parent)
      : wxGenericDirCtrl(parent, wxID_ANY, wxDirDialogDefaultFolderStr, wxDefaultPosition, wxDefaultSize,
                         wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL) {}
  // Reads an open folder's subfolders again, keeping it open, and the folders opened below it
  // that are still there, the selection and the rows in view where they were.
  void Reread(const wxTreeItemId& item) {
    wxTreeCtrl* tree = GetTreeCtrl();
    const bool open = tree->IsExpanded(item);
    const wxString selected = GetPath();
    std::vector<std::pair<fs::path, wxTreeItemId>> opened;  // parents before their subfolders
    OpenFolders(item, opened);
    const ViewPlace place = PlaceInView();
    tree->Freeze();
    CollapseDir(item);
    if (open) {
      ExpandDir(item);
      tree->Expand(item);
      for (const auto& folder : opened)
        if (const wxTreeItemId again = Find(item, folder.first); again.IsOk()) tree->Expand(again);
    }
    if (!selected.empty() && GetPath() != selected && wxDirExists(selected)) {
      const wxTreeItemId again = Find(tree->GetRootItem(), PathOf(selected));
      if (again.IsOk())
        tree->SelectItem(again);
      else
        SetPath(selected);
    }
    tree->Thaw();  // lays the rows out anew
    PutBack(place);
  }
  // The open folders below `from` and their items, each folder before its subfolders.
  void OpenFolders(const wxTreeItemId& from, std::vector<std::pair<fs::path, wxTreeItemId>>& out) const {
    wxTreeCtrl* tree = GetTreeCtrl();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(from, cookie); c.IsOk(); c = tree->GetNextChild(from, cookie)) {
      if (!tree->IsExpanded(c)) continue;
      const wxString p = GetPath(c);
      if (!p.empty()) out.emplace_back(PathOf(p), c);
      OpenFolders(c, out);
    }
  }

 private:
  // The row at the top of the view (its folder and where it lies), and the view's start.
  struct ViewPlace {
    fs::path top;
    int topY = 0;
    wxPoint start;
  };
  static fs::path PathOf(const wxString& path) { return fs::path(path.fn_str().data()).lexically_normal(); }
  // The item of `path` among the open folders below `from`; none when it is not shown.
  wxTreeItemId Find(const wxTreeItemId& from, const fs::path& path) const {
    wxTreeCtrl* tree = GetTreeCtrl();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(from, cookie); c.IsOk(); c = tree->GetNextChild(from, cookie)) {
      const wxString shown = GetPath(c);
      if (shown.empty()) continue;
      const fs::path p = PathOf(shown);
      if (p == path) return c;
      // Only a folder on the way down is looked into.
      const bool above = std::mismatch(p.begin(), p.end(), path.begin(), path.end()).first == p.end();
      if (above && tree->IsExpanded(c))
        if (const wxTreeItemId hit = Find(c, path); hit.IsOk()) return hit;
    }
    return {};
  }
  ViewPlace PlaceInView() const {
    wxTreeCtrl* tree = GetTreeCtrl();
    ViewPlace place;
    place.start = tree->GetViewStart();
    const wxTreeItemId top = tree->GetFirstVisibleItem();
    wxRect row;
    if (top.IsOk() && !GetPath(top).empty() && tree->GetBoundingRect(top, row)) {
      place.top = PathOf(GetPath(top));
      place.topY = row.y;
    }
    // Untouched since the last reread: where that one meant the row to be, so that the
    // scroll step's rounding does not add up over many rereads.
    if (place.start == putAt_ && place.top == meant_.top) place.topY = meant_.topY;
    return place;
  }
  // The top row's folder back where it was, when it is still shown; else the view's start.
  void PutBack(const ViewPlace& place) {
    wxTreeCtrl* tree = GetTreeCtrl();
    int unitX = 0, unitY = 0;
    tree->GetScrollPixelsPerUnit(&unitX, &unitY);
    int y = place.start.y;
    const wxTreeItemId top = place.top.empty() ? wxTreeItemId() : Find(tree->GetRootItem(), place.top);
    wxRect row;
    if (unitY > 0 && top.IsOk() && tree->GetBoundingRect(top, row)) {
      const int topNow = row.y + tree->GetViewStart().y * unitY;  // in the tree's whole height
      y = (topNow - place.topY + unitY / 2) / unitY;
    }
    tree->Scroll(-1, std::max(0, y));
    meant_ = place;
    putAt_ = tree->GetViewStart();
  }

  ViewPlace meant_;
  wxPoint putAt_{-1, -1};
};

}  // namespace

class FoldersPane final : public wxPanel {
 public:
  FoldersPane(wxWindow* parent, Browser& browser) : wxPanel(parent), browser_(browser), poll_(this) {
    auto* tools = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    const wxSize icon(ui::ScaleX(16), ui::ScaleY(16));
    tools->AddTool(kBack, "Back", wxArtProvider::GetBitmapBundle(wxART_GO_BACK, wxART_TOOLBAR, icon),
                   Text(browser, "ids_back", "Back"));
    tools->AddTool(kForward, "Forward", wxArtProvider::GetBitmapBundle(wxART_GO_FORWARD, wxART_TOOLBAR, icon),
                   Text(browser, "ids_forward", "Forward"));
    tools->AddSeparator();
    tools->AddTool(kShowBrowser, "Browse", wxArtProvider::GetBitmapBundle(wxART_FOLDER_OPEN, wxART_TOOLBAR, icon),
                   Text(browser, "ids_browse", "Browse"));
    tools->AddTool(kGotoAutoFolder, "Capture folder", wxArtProvider::GetBitmapBundle(wxART_GO_HOME, wxART_TOOLBAR, icon),
                   Text(browser, "ids_browse", "Browse"));
    tools->AddSeparator();
    tools->AddTool(kExploreAutoFolder, "Open capture folder",
                   wxArtProvider::GetBitmapBundle(wxART_FOLDER, wxART_TOOLBAR, icon), Text(browser, "ids_open", "Open"));
    tools->AddTool(kExploreRecordFolder, "Open recording folder",
                   wxArtProvider::GetBitmapBundle(wxART_HARDDISK, wxART_TOOLBAR, icon), Text(browser, "ids_open", "Open"));
    tools->Realize();
    tools_ = tools;
    UpdateToolTips();
    // The folders may change in the preferences: the tips name them as they are now.
    tools->Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) { e.Skip(); UpdateToolTips(); });
    tree_ = new FolderTree(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tools, 0, wxEXPAND);
    sizer->Add(tree_, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);

    tools->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { Back(); }, kBack);
    tools->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { Forward(); }, kForward);
    tools->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { browser_.ShowBrowseWindow(); }, kShowBrowser);
    tools->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(back_.size() >= 2); }, kBack);
    tools->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!forward_.empty()); }, kForward);
    tools->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, kShowBrowser);
    tools->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { GotoAutoFolder(); }, kGotoAutoFolder);
    tools->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { Explore(AutoFolder(true)); }, kExploreAutoFolder);
    tools->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { Explore(RecordFolder()); }, kExploreRecordFolder);
    const auto hasAuto = [this](wxUpdateUIEvent& e) { e.Enable(static_cast<bool>(browser_.Services().autoFolder)); };
    tools->Bind(wxEVT_UPDATE_UI, hasAuto, kGotoAutoFolder);
    tools->Bind(wxEVT_UPDATE_UI, hasAuto, kExploreAutoFolder);
    tools->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(static_cast<bool>(browser_.Services().recordFolder)); },
                kExploreRecordFolder);
    wxTreeCtrl* tree = tree_->GetTreeCtrl();
    tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) { e.Skip(); OnSelChanged(); });
    tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& e) {
      e.Skip();
      if (browser_.Services().dblclickFolders && !browser_.SelectedFolder().empty()) browser_.ShowBrowseWindow();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); }, poll_.GetId());
    poll_.Start(400);

    // The folder last selected comes back.
    const settings::Profile* profile = browser_.Services().profile;
    if (profile && profile->GetInt("Settings", "SaveCurrentDirectory", 1) != 0) {
      const wxString last = profile->GetString("titleext", "bdir");
      if (!last.empty() && wxDirExists(last)) tree_->SetPath(last);
    }
    browser_.pane = this;
  }
  ~FoldersPane() override {
    if (browser_.pane == this) browser_.pane = nullptr;
  }

  fs::path Selected() const {
    const wxString p = tree_->GetPath();
    if (p.empty() || !wxDirExists(p)) return {};
    return fs::path(p.fn_str().data());
  }
  void Select(const wxString& folder) { tree_->SetPath(folder); }

 private:
  enum {
    kBack = 30204,
    kForward = 30205,
    kGotoAutoFolder = 30206,
    kShowBrowser = 30207,
    kExploreAutoFolder = 31569,
    kExploreRecordFolder = 31570
  };

  wxString AutoFolder(bool create) const {
    return browser_.Services().autoFolder ? browser_.Services().autoFolder(create) : wxString();
  }
  wxString RecordFolder() const { return browser_.Services().recordFolder ? browser_.Services().recordFolder() : wxString(); }
  void GotoAutoFolder() {
    const wxString folder = AutoFolder(true);
    if (!folder.empty() && wxDirExists(folder)) Select(folder);
  }
  void Explore(const wxString& folder) {
    if (folder.empty()) return;
    if (browser_.Services().explore) browser_.Services().explore(folder);
    else wxLaunchDefaultApplication(folder);
  }
  void UpdateToolTips() {
    // Looked up without making the folder; no tip without one.
    const wxString autoFolder = AutoFolder(false), record = RecordFolder();
    const wxString browse = Text(browser_, "ids_browse", "Browse"), open = Text(browser_, "ids_open", "Open");
    tools_->SetToolShortHelp(kGotoAutoFolder, autoFolder.empty() ? wxString() : browse + " " + autoFolder);
    tools_->SetToolShortHelp(kExploreAutoFolder, autoFolder.empty() ? wxString() : open + " " + autoFolder);
    tools_->SetToolShortHelp(kExploreRecordFolder, record.empty() ? wxString() : open + " " + record);
  }

  void OnSelChanged() {
    if (rereading_) return;
    const fs::path folder = Selected();
    if (!folder.empty()) {
      const settings::Profile* profile = browser_.Services().profile;
      if (profile && profile->GetInt("Settings", "SaveCurrentDirectory", 1) != 0)
        profile->WriteString("titleext", "bdir", Native(folder));
      if (back_.empty() || back_.back() != folder) back_.push_back(folder);
    }
    browser_.FolderChanged();
  }
  void Back() {
    if (back_.size() < 2) return;
    forward_.push_back(back_.back());
    back_.pop_back();
    const fs::path to = back_.back();
    back_.pop_back();  // selecting it appends it again
    Select(Native(to));
  }
  void Forward() {
    if (forward_.empty()) return;
    const fs::path to = forward_.back();
    forward_.pop_back();
    Select(Native(to));
  }

  // Keeps a watch on every open folder and reads a folder again when subfolders came or went.
  void Poll() {
    std::vector<std::pair<fs::path, wxTreeItemId>> open;
    OpenFolders(open);
    std::vector<fs::path> folders;
    for (const auto& [path, item] : open) {
      folders.push_back(path);
      if (!watch_.Watching(path)) watch_.Watch(path);
    }
    for (const fs::path& w : watched_)
      if (std::find(folders.begin(), folders.end(), w) == folders.end()) watch_.Unwatch(w);
    watched_ = folders;
    std::vector<fs::path> stale;
    for (const FolderEvent& e : watch_.Take(0))
      if (e.isDirectory || e.name.empty())
        stale.push_back(e.name.empty() ? e.folder.parent_path() : e.folder);
    std::sort(stale.begin(), stale.end());
    stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
    // Reading a folder again replaces the items below it: the open folders are looked up
    // afresh for each one.
    for (const fs::path& s : stale) {
      open.clear();
      OpenFolders(open);
      for (const auto& [path, item] : open)
        if (path == s) {
          Reread(item);
          break;
        }
    }
  }

  // Reading a folder again takes the items below it away and selects the browsed folder
  // again: no change for the browse view, which would start that folder afresh. When the
  // browsed folder went, the nearest folder above it that is still there is selected, and
  // that change is told: the item the tree falls back on may lie further up (the folder
  // read again), when a change above came with the removal.
  void Reread(const wxTreeItemId& item) {
    const wxString shown = tree_->GetPath();
    const fs::path before = shown.empty() ? fs::path() : fs::path(shown.fn_str().data());
    rereading_ = true;
    tree_->Reread(item);
    rereading_ = false;
    std::error_code ec;
    if (before.empty() || fs::is_directory(before, ec)) return;
    fs::path above = before.parent_path();
    while (above.has_relative_path() && !fs::is_directory(above, ec)) above = above.parent_path();
    if (Selected() != above) Select(Native(above));
  }

  void OpenFolders(std::vector<std::pair<fs::path, wxTreeItemId>>& open) const {
    wxTreeCtrl* tree = tree_->GetTreeCtrl();
    const wxTreeItemId root = tree->GetRootItem();
    if (!root.IsOk()) return;
    tree_->OpenFolders(root, open);
    if (tree->IsExpanded(root)) {
      const wxString rootPath = tree_->GetPath(root);
      if (!rootPath.empty()) open.emplace_back(fs::path(rootPath.fn_str().data()).lexically_normal(), root);
    }
  }

  Browser& browser_;
  wxToolBar* tools_ = nullptr;
  FolderTree* tree_ = nullptr;
  FolderWatch watch_;
  std::vector<fs::path> watched_;
  wxTimer poll_;
  std::vector<fs::path> back_, forward_;
  bool rereading_ = false;
};

void Browser::SelectFolder(const wxString& folder) {
  if (!pane && makePane) makePane();
  if (pane) pane->Select(folder);
}

fs::path Browser::SelectedFolder() const {
  if (!pane && makePane) makePane();
  return pane ? pane->Selected() : fs::path();
}

wxWindow* CreateFoldersPane(wxWindow* parent, Browser& browser) { return new FoldersPane(parent, browser); }

}  // namespace lumavist::browse
