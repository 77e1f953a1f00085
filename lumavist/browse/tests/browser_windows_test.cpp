// The browser's windows on a real display: the folders pane follows folders made and removed
// outside the program, and the browse view lists a folder's pictures, makes their thumbnails
// (a damaged one included) and deletes into the trash.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/dirctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "browse/browser_windows.h"
#include "frames/browse_frame.h"
#include "frames/child_frame.h"
#include "ui/dpi.h"
#include "testsupport/program_output.h"
#include "testsupport/temp_dir.h"
#include "testsupport/scoped_env.h"
#include "testsupport/user_input.h"
#include "testsupport/wx_pump.h"

namespace lumavist::browse {
namespace {

namespace fs = std::filesystem;

// The loop a round every 10 ms: for `ms`, or until `until` holds.
const testsupport::PumpOptions kRound{.rounds = 1, .nap = std::chrono::milliseconds(10)};

void Pump(std::chrono::milliseconds ms, const std::function<bool()>& until = nullptr) {
  testsupport::PumpFor(ms, kRound, until);
}

// Waits (bounded) until `shown` holds, then runs a few more rounds of the event loop, after
// each of which it must still hold: a change the tree and the view have come to rest on.
::testing::AssertionResult Settles(const std::function<bool()>& shown,
                                   std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  Pump(limit, shown);
  if (!shown()) return ::testing::AssertionFailure() << "not shown within " << limit.count() << " ms";
  for (int round = 1; round <= 5; ++round) {
    testsupport::Pump(kRound);
    if (!shown()) return ::testing::AssertionFailure() << "shown, then gone again in round " << round;
  }
  return ::testing::AssertionSuccess();
}

// Whether an inotify watch of this process covers `folder`: the folders pane watches the
// folders open in its tree from its next poll on, and sees changes in them only then.
bool Watched(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  char ino[40];
  std::snprintf(ino, sizeof ino, " ino:%llx ", static_cast<unsigned long long>(st.st_ino));
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fdinfo", ec)) {
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("inotify ", 0) == 0 && line.find(ino) != std::string::npos) return true;
  }
  return false;
}

wxGenericDirCtrl* FindTree(wxWindow* w) {
  if (auto* t = dynamic_cast<wxGenericDirCtrl*>(w)) return t;
  for (wxWindow* c : w->GetChildren())
    if (wxGenericDirCtrl* t = FindTree(c)) return t;
  return nullptr;
}

std::vector<wxString> Children(wxGenericDirCtrl* dir, const wxString& path) {
  wxTreeCtrl* tree = dir->GetTreeCtrl();
  std::vector<wxString> names;
  const wxTreeItemId item = dir->GetTreeCtrl()->GetSelection();
  if (!item.IsOk() || dir->GetPath(item) != path) return names;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
    names.push_back(tree->GetItemText(c));
  return names;
}

// The names of the tree's subfolders of `path` (an item shown in the tree); empty when the
// tree has no item of it.
std::vector<wxString> TreeChildren(wxGenericDirCtrl* dir, const wxString& path) {
  wxTreeCtrl* tree = dir->GetTreeCtrl();
  std::function<wxTreeItemId(const wxTreeItemId&)> find = [&](const wxTreeItemId& from) -> wxTreeItemId {
    if (dir->GetPath(from) == path) return from;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(from, cookie); c.IsOk(); c = tree->GetNextChild(from, cookie))
      if (const wxTreeItemId hit = find(c); hit.IsOk()) return hit;
    return {};
  };
  std::vector<wxString> names;
  const wxTreeItemId item = tree->GetRootItem().IsOk() ? find(tree->GetRootItem()) : wxTreeItemId();
  if (!item.IsOk()) return names;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
    names.push_back(tree->GetItemText(c));
  return names;
}

class BrowserWindows : public testsupport::WxSuite {};

// Every decode gives a 200 x 100 picture; the count of decodes is kept.
ThumbnailPool::Make CountingDecode(std::shared_ptr<std::atomic<int>> count) {
  return [count](const fs::path&) {
    ++*count;
    image::BitmapInfoHeader h;
    h.biWidth = 200;
    h.biHeight = 100;
    h.biBitCount = 24;
    return MakeThumbSet(image::NewPackedDib(h), 96, 32);
  };
}

// Services listing PNG files (each read as 200 x 100, 24 bits) and keeping the status texts.
BrowserServices PngServices(std::map<std::int32_t, wxString>& status) {
  BrowserServices services;
  services.setStatusText = [&status](std::int32_t pane, const wxString& text) { status[pane] = text; };
  services.accept = [](std::string_view ext) { return ext == "png"; };
  services.decode = CountingDecode(std::make_shared<std::atomic<int>>(0));
  return services;
}

// A browse window on `folder` inside its own MDI parent, closed with the fixture.
struct OpenBrowser {
  wxFrame* frame = nullptr;
  wxAuiMDIParentFrame* parent = nullptr;
  Browser& browser;
  // `showPane`: the folders pane shows beside the browse window, as the user has it.
  OpenBrowser(Browser& b, const fs::path& folder, wxSize size = wxSize(800, 600), bool showPane = false)
      : browser(b) {
    frame = new wxFrame(nullptr, wxID_ANY, "browse", showPane ? wxPoint(size.x + 20, 0) : wxDefaultPosition,
                        wxSize(400, 600));
    CreateFoldersPane(frame, browser)->Show(showPane);
    frame->Show();
    browser.SelectFolder(wxString(folder.c_str()));
    Pump(std::chrono::milliseconds(200));
    parent = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "mdi", showPane ? wxPoint(0, 0) : wxDefaultPosition, size);
    browser.Services().createFrame = [this] { return frames::CreateBrowseFrame(parent, browser); };
    parent->Show();
    browser.ShowBrowseWindow();
  }
  ~OpenBrowser() {
    if (browser.frame) browser.frame->Close(true);
    Pump(std::chrono::milliseconds(100));
    parent->Destroy();
    frame->Destroy();
    Pump(std::chrono::milliseconds(50));
  }
  wxWindow* View() const { return static_cast<frames::CChildFrame*>(browser.frame)->View(); }
  void Command(int id) const {
    wxCommandEvent e(wxEVT_MENU, id);
    View()->GetEventHandler()->ProcessEvent(e);
  }
  // -1 when the view leaves the entry alone, else whether it is enabled.
  int Enabled(int id) const {
    wxUpdateUIEvent e(id);
    e.SetEventObject(View());
    View()->GetEventHandler()->ProcessEvent(e);
    return e.GetSetEnabled() ? int(e.GetEnabled()) : -1;
  }
};

TEST_F(BrowserWindows, HeldThumbnailsStayBoundedAndComeBackWhenShown) {
  testsupport::TempDir dir("browser-windows");
  fs::create_directories(dir / "many");
  constexpr std::size_t kFiles = 400;
  for (std::size_t i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03zu.png", i);
    testsupport::WriteFile(dir / "many" / name, "x");
  }
  fs::create_directories(dir / "cache");
  BrowserSettings settings;
  settings.cacheFolder = dir / "cache";
  BrowserServices services;
  std::map<std::int32_t, wxString> status;
  services.setStatusText = [&](std::int32_t pane, const wxString& text) { status[pane] = text; };
  services.accept = [](std::string_view ext) { return ext == "png"; };
  auto decoded = std::make_shared<std::atomic<int>>(0);
  services.decode = CountingDecode(decoded);
  services.heldThumbnails = 30;
  Browser browser(std::move(services), settings);
  OpenBrowser open(browser, dir / "many");
  ASSERT_TRUE(browser.frame);
  Pump(std::chrono::milliseconds(20000), [&] { return InspectBrowseView(browser).done == kFiles; });
  Pump(std::chrono::milliseconds(300));
  BrowseViewFacts f = InspectBrowseView(browser);
  ASSERT_EQ(f.done, kFiles);
  ASSERT_GT(f.visible, 0u);
  const std::size_t bound = std::max<std::size_t>(30, f.visible);
  EXPECT_LE(f.heldPixels, bound);
  EXPECT_LE(f.bitmaps, bound);
  EXPECT_EQ(f.visibleHeld, f.visible);
  EXPECT_GE(decoded->load(), static_cast<int>(kFiles));
  // Sorting still knows every picture's size.
  EXPECT_EQ(status[142], "0, 400");

  // To the end: the rows shown there get their pixels back, and the bound holds.
  wxKeyEvent end(wxEVT_KEY_DOWN);
  end.m_keyCode = WXK_END;
  open.View()->GetEventHandler()->ProcessEvent(end);
  open.View()->Refresh();
  Pump(std::chrono::milliseconds(10000), [&] {
    const BrowseViewFacts now = InspectBrowseView(browser);
    return now.visible > 0 && now.visibleHeld == now.visible;
  });
  f = InspectBrowseView(browser);
  EXPECT_EQ(f.visibleHeld, f.visible);
  EXPECT_LE(f.heldPixels, std::max<std::size_t>(30, f.visible));
  EXPECT_LE(f.bitmaps, std::max<std::size_t>(30, f.visible));
}

TEST_F(BrowserWindows, DropsLinksPropertiesAndTheFileJobEntries) {
  testsupport::TempDir dir("browser-windows");
  testsupport::WriteFile(dir / "pics" / "a.png", "in the folder");
  testsupport::WriteFile(dir / "src" / "a.png", "dropped a");
  testsupport::WriteFile(dir / "src" / "b.png", "dropped b");
  testsupport::WriteFile(dir / "src" / "c.png", "dropped c");
  BrowserSettings settings;
  std::map<std::int32_t, wxString> status;
  BrowserServices services = PngServices(status);
  Browser browser(std::move(services), settings);
  OpenBrowser open(browser, dir / "pics");
  ASSERT_TRUE(browser.frame);
  Pump(std::chrono::milliseconds(10000), [&] { return status[142] == "0, 1"; });

  DropOnBrowseView(browser, {dir / "src" / "a.png"}, DropKind::Copy);
  DropOnBrowseView(browser, {dir / "src" / "b.png"}, DropKind::Move);
  DropOnBrowseView(browser, {dir / "src" / "c.png"}, DropKind::Link);
  DropOnBrowseView(browser, {dir / "src" / "c.png"}, DropKind::None);
  Pump(std::chrono::milliseconds(10000), [&] { return status[142] == "0, 4"; });
  EXPECT_EQ(status[142], "0, 4");
  EXPECT_EQ(testsupport::ReadFile(dir / "pics" / "a.png"), "in the folder");
  EXPECT_EQ(testsupport::ReadFile(dir / "pics" / "a (2).png"), "dropped a");
  EXPECT_EQ(testsupport::ReadFile(dir / "pics" / "b.png"), "dropped b");
  EXPECT_FALSE(fs::exists(dir / "src" / "b.png"));
  EXPECT_EQ(fs::read_symlink(dir / "pics" / "c.png"), dir / "src" / "c.png");
  EXPECT_TRUE(fs::exists(dir / "src" / "c.png"));

  // Without composition services the file jobs are present, disabled. Properties wants exactly one picture.
  for (const int id : {30244, 30261, 31409, 31078}) EXPECT_EQ(open.Enabled(id), 0) << id;
  EXPECT_EQ(open.Enabled(31243), 0);
  open.Command(30778);  // Select All
  EXPECT_EQ(open.Enabled(31243), 0);
  for (const int id : {30244, 30261, 31409, 31078}) EXPECT_EQ(open.Enabled(id), 0) << id;

  // With focus stacking provided, ED&F takes the selected pictures (after the menu closed).
  std::vector<fs::path> fused;
  browser.Services().fuseFiles = [&](std::vector<fs::path> files) { fused = std::move(files); };
  EXPECT_EQ(open.Enabled(31078), 1);
  open.Command(31078);
  Pump(std::chrono::milliseconds(2000), [&] { return !fused.empty(); });
  ASSERT_EQ(fused.size(), 4u);
  EXPECT_NE(std::find(fused.begin(), fused.end(), dir / "src" / "c.png"), fused.end())
      << "a link is fused by the picture it names";
  for (const int id : {30244, 30261, 31409}) EXPECT_EQ(open.Enabled(id), 0) << id;
}

TEST_F(BrowserWindows, StitchAndHdrTakeTheSelectedFilesOrAllOfThem) {
  testsupport::TempDir dir("browser-windows");
  for (const char* name : {"a.png", "b.png", "c.png"}) testsupport::WriteFile(dir / "pics" / name, name);
  BrowserSettings settings;
  std::map<std::int32_t, wxString> status;
  BrowserServices services = PngServices(status);
  std::vector<std::pair<std::vector<fs::path>, bool>> jobs;
  services.composeFiles = [&](std::vector<fs::path> files, bool hdr) { jobs.emplace_back(std::move(files), hdr); };
  Browser browser(std::move(services), settings);
  OpenBrowser open(browser, dir / "pics");
  ASSERT_TRUE(browser.frame);
  Pump(std::chrono::milliseconds(10000), [&] { return status[142] == "0, 3"; });
  const std::vector<fs::path> all = {dir / "pics" / "a.png", dir / "pics" / "b.png", dir / "pics" / "c.png"};

  // Nothing selected: every listed file, in display order.
  EXPECT_EQ(open.Enabled(30244), 1);
  EXPECT_EQ(open.Enabled(30261), 1);
  open.Command(30244);
  open.Command(30261);
  Pump(std::chrono::milliseconds(2000), [&] { return jobs.size() == 2; });  // run once the menu has closed
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].first, all);
  EXPECT_FALSE(jobs[0].second);
  EXPECT_TRUE(jobs[1].second);

  // One selected: disabled, and the command does nothing.
  wxWindow* view = open.View();
  const CellMetrics cell = BrowseCellMetrics(settings.largeMode, ui::ScreenDpiX());
  wxMouseEvent press(wxEVT_LEFT_DOWN);
  press.SetPosition(wxPoint(cell.width / 2, cell.height / 2));
  view->GetEventHandler()->ProcessEvent(press);
  wxMouseEvent release(wxEVT_LEFT_UP);
  release.SetPosition(press.GetPosition());
  view->GetEventHandler()->ProcessEvent(release);
  Pump(std::chrono::milliseconds(2000), [&] { return status[142] == "1/3"; });
  ASSERT_EQ(status[142], "1/3") << "the first picture alone is selected";
  EXPECT_EQ(open.Enabled(30244), 0);
  EXPECT_EQ(open.Enabled(30261), 0);
  open.Command(30244);
  Pump(std::chrono::milliseconds(200));
  EXPECT_EQ(jobs.size(), 2u);

  open.Command(30778);  // Select All
  EXPECT_EQ(open.Enabled(30244), 1);
  open.Command(30261);
  Pump(std::chrono::milliseconds(2000), [&] { return jobs.size() == 3; });
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[2].first, all);
  // Without its service the colour composite stays disabled.
  EXPECT_EQ(open.Enabled(31409), 0);
}

// Color Composite takes the selected pictures once the menu has closed, in display order with
// the numbers that tell the order they were selected in (C, A, then B here).
TEST_F(BrowserWindows, ColourCompositeTakesTheSelectedPicturesWithTheirOrder) {
  testsupport::TempDir dir("browser-windows");
  for (const char* name : {"a.png", "b.png", "c.png"}) testsupport::WriteFile(dir / "pics" / name, name);
  BrowserSettings settings;
  std::map<std::int32_t, wxString> status;
  BrowserServices services = PngServices(status);
  std::vector<std::vector<CompositeFile>> runs;
  services.colourComposite = [&](std::vector<CompositeFile> files) { runs.push_back(std::move(files)); };
  Browser browser(std::move(services), settings);
  OpenBrowser open(browser, dir / "pics");
  ASSERT_TRUE(browser.frame);
  Pump(std::chrono::milliseconds(10000), [&] { return status[142] == "0, 3"; });
  EXPECT_EQ(open.Enabled(31409), 0) << "nothing selected";

  wxWindow* view = open.View();
  const CellMetrics cell = BrowseCellMetrics(settings.largeMode, ui::ScreenDpiX());
  // On a loaded machine the view may not have its final width yet: the three cells must lie
  // in one row where the clicks go.
  Pump(std::chrono::milliseconds(10000), [&] { return view->GetClientSize().x >= 3 * cell.width; });
  ASSERT_GE(view->GetClientSize().x, 3 * cell.width) << "the view never became wide enough for three cells";
  const auto ctrlClick = [&](int i) {
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(i * cell.width + cell.width / 2, cell.height / 2));
    press.SetControlDown(true);
    view->GetEventHandler()->ProcessEvent(press);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(press.GetPosition());
    release.SetControlDown(true);
    view->GetEventHandler()->ProcessEvent(release);
  };
  // The entry is enabled once the selected pictures' thumbnails are read (their sizes must
  // agree), which a loaded machine may not have done by the time of the click.
  const auto enabledSoon = [&] {
    Pump(std::chrono::milliseconds(10000), [&] { return open.Enabled(31409) == 1; });
    return open.Enabled(31409);
  };
  ctrlClick(2);
  EXPECT_EQ(enabledSoon(), 1) << "one picture makes a composite";
  ctrlClick(0);
  ctrlClick(1);
  Pump(std::chrono::milliseconds(2000), [&] { return status[142] == "3, 3"; });
  ASSERT_EQ(status[142], "3, 3");
  ASSERT_EQ(enabledSoon(), 1);
  open.Command(31409);
  Pump(std::chrono::milliseconds(2000), [&] { return !runs.empty(); });
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<CompositeFile>& files = runs[0];
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, dir / "pics" / "a.png");
  EXPECT_EQ(files[1].path, dir / "pics" / "b.png");
  EXPECT_EQ(files[2].path, dir / "pics" / "c.png");
  EXPECT_LT(files[2].selectOrder, files[0].selectOrder);
  EXPECT_LT(files[0].selectOrder, files[1].selectOrder);
}

TEST_F(BrowserWindows, PaneButtonsGoToTheCaptureAndRecordingFolders) {
  testsupport::TempDir dir("browser-windows");
  fs::create_directories(dir / "rec");
  BrowserSettings settings;
  BrowserServices services;
  std::vector<bool> creates;
  services.autoFolder = [&](bool create) {
    creates.push_back(create);
    if (create) fs::create_directories(dir / "auto");
    return wxString((dir / "auto").c_str());
  };
  services.recordFolder = [&] { return wxString((dir / "rec").c_str()); };
  std::vector<wxString> explored;
  services.explore = [&](const wxString& folder) { explored.push_back(folder); };
  Browser browser(std::move(services), settings);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "folders", wxDefaultPosition, wxSize(400, 600));
  wxWindow* pane = CreateFoldersPane(frame, browser);
  frame->Show();
  Pump(std::chrono::milliseconds(200));
  wxToolBar* tools = nullptr;
  for (wxWindow* c : pane->GetChildren())
    if (auto* t = dynamic_cast<wxToolBar*>(c)) tools = t;
  ASSERT_TRUE(tools);
  // The tips name the folders without making the capture folder.
  EXPECT_EQ(tools->GetToolShortHelp(30206), "Browse " + wxString((dir / "auto").c_str()));
  EXPECT_EQ(tools->GetToolShortHelp(31569), "Open " + wxString((dir / "auto").c_str()));
  EXPECT_EQ(tools->GetToolShortHelp(31570), "Open " + wxString((dir / "rec").c_str()));
  EXPECT_FALSE(fs::exists(dir / "auto"));
  const auto press = [&](int id) {
    wxCommandEvent e(wxEVT_TOOL, id);
    e.SetEventObject(tools);
    tools->GetEventHandler()->ProcessEvent(e);
    Pump(std::chrono::milliseconds(200));
  };
  press(30206);
  EXPECT_TRUE(fs::is_directory(dir / "auto"));
  EXPECT_EQ(browser.SelectedFolder(), dir / "auto");
  press(31569);
  press(31570);
  EXPECT_EQ(explored, (std::vector<wxString>{wxString((dir / "auto").c_str()), wxString((dir / "rec").c_str())}));
  frame->Destroy();
  Pump(std::chrono::milliseconds(50));
}

// The folders pane's content waits for its docking pane to show it; a folder selected or
// asked for before then makes it, once.
TEST_F(BrowserWindows, FolderAskedBeforeThePaneIsShownMakesIt) {
  testsupport::TempDir dir("browser-windows");
  fs::create_directories(dir / "a");
  BrowserSettings settings;
  Browser browser(BrowserServices{}, settings);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "folders", wxDefaultPosition, wxSize(400, 600));
  int made = 0;
  browser.makePane = [&] {
    ++made;
    CreateFoldersPane(frame, browser);
  };
  EXPECT_EQ(browser.pane, nullptr);
  browser.SelectFolder(wxString((dir / "a").c_str()));
  EXPECT_EQ(made, 1);
  EXPECT_NE(browser.pane, nullptr);
  EXPECT_EQ(browser.SelectedFolder(), dir / "a");
  EXPECT_EQ(made, 1);
  frame->Destroy();
  Pump(std::chrono::milliseconds(50));
}

TEST_F(BrowserWindows, FoldersPaneFollowsTheFileSystem) {
  testsupport::TempDir dir("browser-windows");
  fs::create_directories(dir / "a");
  BrowserSettings settings;
  BrowserServices services;
  Browser browser(std::move(services), settings);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "folders", wxDefaultPosition, wxSize(400, 600));
  CreateFoldersPane(frame, browser);
  frame->Show();
  browser.SelectFolder(wxString(dir.path().c_str()));
  Pump(std::chrono::milliseconds(300));
  wxGenericDirCtrl* tree = FindTree(frame);
  ASSERT_TRUE(tree);
  EXPECT_EQ(browser.SelectedFolder(), dir.path());
  const wxString here(dir.path().c_str());
  tree->GetTreeCtrl()->Expand(tree->GetTreeCtrl()->GetSelection());
  Pump(std::chrono::milliseconds(300));
  EXPECT_EQ(Children(tree, here), (std::vector<wxString>{"a"}));

  fs::create_directories(dir / "made-outside");
  Pump(std::chrono::milliseconds(5000), [&] { return Children(tree, here).size() == 2; });
  EXPECT_EQ(Children(tree, here), (std::vector<wxString>{"a", "made-outside"}));
  fs::remove(dir / "a");
  Pump(std::chrono::milliseconds(5000), [&] { return Children(tree, here).size() == 1; });
  EXPECT_EQ(Children(tree, here), (std::vector<wxString>{"made-outside"}));
  frame->Destroy();
  Pump(std::chrono::milliseconds(50));
}

// Folders made and removed beside the browsed one, and a subfolder and a picture made in it,
// while the user holds a picture selected by a click in a scrolled-down view: the tree
// follows, the browse view keeps the selection, its scroll position and its thumbnails.
TEST_F(BrowserWindows, FoldersChangingAroundTheBrowsedOneKeepItsSelectionAndPlace) {
  testsupport::TempDir dir("browser-windows");
  const fs::path top = dir / "downloads", pics = top / "pics";
  fs::create_directories(top / "beside-1");
  constexpr int kFiles = 120;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.png", i);
    testsupport::WriteFile(pics / name, "x");
  }
  BrowserSettings settings;
  std::map<std::int32_t, wxString> status;
  BrowserServices services = PngServices(status);
  auto decoded = std::make_shared<std::atomic<int>>(0);
  services.decode = CountingDecode(decoded);
  Browser browser(std::move(services), settings);
  OpenBrowser open(browser, pics, wxSize(800, 600), true);
  ASSERT_TRUE(browser.frame);
  wxGenericDirCtrl* tree = FindTree(open.frame);
  ASSERT_TRUE(tree);
  Pump(std::chrono::milliseconds(20000), [&] { return InspectBrowseView(browser).done == kFiles; });
  ASSERT_EQ(InspectBrowseView(browser).done, std::size_t{kFiles});
  auto* view = dynamic_cast<wxScrolledCanvas*>(open.View());
  ASSERT_TRUE(view);

  // Down the list with the wheel, then a click on the second picture of the second row shown.
  testsupport::MovePointerTo(testsupport::ScreenCentre(*view));
  Pump(std::chrono::milliseconds(200));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(testsupport::TurnWheel(false));
    Pump(std::chrono::milliseconds(100));
  }
  Pump(std::chrono::milliseconds(3000), [&] { return view->GetViewStart().y > 0; });
  const wxPoint start = view->GetViewStart();
  ASSERT_GT(start.y, 0) << "the wheel scrolled the view";
  const CellMetrics cell = BrowseCellMetrics(settings.largeMode, ui::ScreenDpiX());
  const int rowTop = cell.height - view->CalcUnscrolledPosition(wxPoint(0, 0)).y % cell.height;
  wxUIActionSimulator mouse;
  mouse.MouseMove(view->ClientToScreen(wxPoint(cell.width + cell.width / 2, rowTop + cell.height / 2)));
  Pump(std::chrono::milliseconds(100));
  mouse.MouseClick();
  // One picture selected: its place in the list and the count.
  Pump(std::chrono::milliseconds(3000), [&] { return status[142].EndsWith("/120"); });
  const wxString place = status[142];
  ASSERT_TRUE(place.EndsWith("/120")) << place;
  const wxString picked = status[141];
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(view->GetViewStart(), start);
  const int decodes = decoded->load();

  // What the user holds after each change, checked once the tree and the view show the change
  // and still hold it a few rounds of the event loop later.
  const auto holds = [&] {
    return browser.SelectedFolder() == pics && status[141] == picked &&
           status[142].BeforeFirst('/') == place.BeforeFirst('/') && view->GetViewStart() == start &&
           InspectBrowseView(browser).done == InspectBrowseView(browser).entries;
  };
  const auto held = [&](const char* step, const std::function<bool()>& shown) {
    EXPECT_TRUE(Settles([&] { return shown() && holds(); })) << step;
    EXPECT_EQ(browser.SelectedFolder(), pics) << step;
    EXPECT_EQ(status[141], picked) << step;
    EXPECT_EQ(status[142].BeforeFirst('/'), place.BeforeFirst('/')) << step << ": " << status[142];
    EXPECT_EQ(view->GetViewStart(), start) << step;
    EXPECT_EQ(InspectBrowseView(browser).done, InspectBrowseView(browser).entries) << step;
  };
  const wxString here(top.c_str());
  ASSERT_TRUE(Settles([&] { return Watched(top) && Watched(dir.path()); })) << "the open folders are watched";
  const auto besideAre = [&](std::vector<wxString> names) {
    return [&, names] { return TreeChildren(tree, here) == names; };
  };
  fs::create_directories(top / "beside-2");
  held("a folder made beside", besideAre({"beside-1", "beside-2", "pics"}));
  EXPECT_EQ(TreeChildren(tree, here), (std::vector<wxString>{"beside-1", "beside-2", "pics"}));
  fs::remove(top / "beside-1");
  held("a folder removed beside", besideAre({"beside-2", "pics"}));
  EXPECT_EQ(TreeChildren(tree, here), (std::vector<wxString>{"beside-2", "pics"}));
  EXPECT_EQ(decoded->load(), decodes) << "no thumbnail made again";

  // The browsed folder itself: a subfolder (its item open) and a picture come.
  tree->GetTreeCtrl()->Expand(tree->GetTreeCtrl()->GetSelection());
  ASSERT_TRUE(Settles([&] { return Watched(pics); })) << "the opened folder is watched";
  fs::create_directories(pics / "sub");
  const wxString browsed(pics.c_str());
  held("a subfolder made in it", [&] { return TreeChildren(tree, browsed) == std::vector<wxString>{"sub"}; });
  EXPECT_EQ(TreeChildren(tree, browsed), (std::vector<wxString>{"sub"}));
  testsupport::WriteFile(pics / "p999.png", "x");
  held("a picture made in it", [&] { return status[142].EndsWith("/121") && decoded->load() == decodes + 1; });
  EXPECT_EQ(status[142], place.BeforeFirst('/') + "/121");
  EXPECT_EQ(decoded->load(), decodes + 1) << "only the new picture's thumbnail is made";
  // The folder shown asked for again (Browse Containing Folder of one of its pictures).
  browser.SelectFolder(browsed);
  held("the same folder asked for again", [] { return true; });
  EXPECT_EQ(decoded->load(), decodes + 1);

  // The browsed folder goes: the tree selects the folder above, which the view shows.
  const auto restsAbove = [&] { return browser.SelectedFolder() == top && status[142] == "0, 0"; };
  fs::remove_all(pics);
  EXPECT_TRUE(Settles(restsAbove)) << "the browsed folder removed";
  EXPECT_EQ(browser.SelectedFolder(), top);
  EXPECT_EQ(status[142], "0, 0");

  // Again, with a folder made further up at the same moment: that folder is read again too,
  // and the selection must still come to rest just above the one that went.
  fs::create_directories(top / "next");
  ASSERT_TRUE(Settles(besideAre({"beside-2", "next"})));
  browser.SelectFolder(wxString((top / "next").c_str()));
  ASSERT_TRUE(Settles([&] { return browser.SelectedFolder() == top / "next"; }));
  fs::remove_all(top / "next");
  fs::create_directories(top.parent_path() / "made-above");
  const auto madeAboveListed = [&] {
    const std::vector<wxString> above = TreeChildren(tree, wxString(top.parent_path().c_str()));
    return std::find(above.begin(), above.end(), wxString("made-above")) != above.end();
  };
  EXPECT_TRUE(Settles([&] { return madeAboveListed() && restsAbove(); }))
      << "the folder above was read again and the selection rests just above the one that went";
  EXPECT_TRUE(madeAboveListed()) << "the folder above was read again";
  EXPECT_EQ(browser.SelectedFolder(), top);
  EXPECT_EQ(status[142], "0, 0");
}

// The item of `path` among the rows the tree shows (its open folders); none when not shown.
wxTreeItemId ItemOf(wxGenericDirCtrl* dir, const fs::path& path) {
  wxTreeCtrl* tree = dir->GetTreeCtrl();
  const wxString wanted(path.c_str());
  std::function<wxTreeItemId(const wxTreeItemId&)> find = [&](const wxTreeItemId& from) -> wxTreeItemId {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(from, cookie); c.IsOk(); c = tree->GetNextChild(from, cookie)) {
      if (dir->GetPath(c) == wanted) return c;
      if (tree->IsExpanded(c))
        if (const wxTreeItemId hit = find(c); hit.IsOk()) return hit;
    }
    return {};
  };
  return tree->GetRootItem().IsOk() ? find(tree->GetRootItem()) : wxTreeItemId();
}

// Where the row of `folder` lies in the tree's window (its top); nothing when not shown. The
// rows are laid out at idle time, as the program's own loop gives it.
std::optional<int> RowY(wxGenericDirCtrl* dir, const fs::path& folder) {
  wxTheApp->ProcessIdle();
  const wxTreeItemId item = ItemOf(dir, folder);
  wxRect row;
  if (!item.IsOk() || !dir->GetTreeCtrl()->GetBoundingRect(item, row)) return std::nullopt;
  return row.y;
}

// A person's way through the tree: the folder's row scrolled into view with the wheel,
// clicked (which selects it; clicked again when the rows moved under the pointer), and
// opened with the Right key when `open`. Items are looked up afresh each time: the tree
// reads a folder again whenever another program changes it (the temporary folder above
// this test's changes all the time).
::testing::AssertionResult ClickRow(wxGenericDirCtrl* dir, const fs::path& folder, bool open) {
  wxTreeCtrl* tree = dir->GetTreeCtrl();
  const wxString path(folder.c_str());
  // The row's place in the tree's window; nothing when it is not shown. The rows are laid
  // out at idle time, as the program's own loop gives it.
  const auto rowOf = [&]() -> std::optional<wxRect> {
    wxTheApp->ProcessIdle();
    const wxTreeItemId item = ItemOf(dir, folder);
    wxRect row;
    if (!item.IsOk() || !tree->GetBoundingRect(item, row, true)) return std::nullopt;
    return row;
  };
  const auto inView = [&] {
    const std::optional<wxRect> row = rowOf();
    return row && row->y >= 0 && row->GetBottom() < tree->GetClientSize().y;
  };
  for (int notch = 0; notch < 80 && !inView(); ++notch) {
    const std::optional<wxRect> row = rowOf();
    if (!row) return ::testing::AssertionFailure() << folder << " is not shown";
    testsupport::MovePointerTo(tree->ClientToScreen(wxPoint(tree->GetClientSize().x / 2, tree->GetClientSize().y / 2)));
    Pump(std::chrono::milliseconds(50));
    testsupport::TurnWheel(row->y < 0);
    Pump(std::chrono::milliseconds(200), inView);
  }
  if (!inView()) return ::testing::AssertionFailure() << "the wheel did not bring " << folder << " into view";
  wxUIActionSimulator input;
  for (int click = 0; click < 5 && dir->GetPath() != path; ++click) {
    const std::optional<wxRect> row = rowOf();
    if (!row) return ::testing::AssertionFailure() << folder << " went from the tree";
    input.MouseMove(tree->ClientToScreen(wxPoint(row->x + row->width / 2, row->y + row->height / 2)));
    Pump(std::chrono::milliseconds(50));
    input.MouseClick();
    Pump(std::chrono::milliseconds(3000), [&] { return dir->GetPath() == path; });
  }
  if (dir->GetPath() != path)
    return ::testing::AssertionFailure() << "the click did not select " << folder << " but " << dir->GetPath();
  if (!open) return ::testing::AssertionSuccess();
  input.Char(WXK_RIGHT);
  const auto opened = [&] {
    const wxTreeItemId item = ItemOf(dir, folder);
    return item.IsOk() && tree->IsExpanded(item);
  };
  Pump(std::chrono::milliseconds(5000), opened);
  if (!opened()) return ::testing::AssertionFailure() << "the Right key did not open " << folder;
  return ::testing::AssertionSuccess();
}

// Another program makes and removes folders in a folder open in the tree while the user has
// opened folders below it, selected one and scrolled the tree: the folder is read again, and
// the opened folders that are still there stay open, the selection stays, and the rows in
// view stay where they were; a removed one goes.
TEST_F(BrowserWindows, FoldersOpenedByTheUserStayOpenWhenAnotherProgramChangesTheirFolder) {
  testsupport::TempDir dir("browser-windows");
  const fs::path top = dir / "night";
  for (int i = 0; i < 30; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "a%02d", i);
    fs::create_directories(top / name);
  }
  for (const char* sub : {"m-alpha/a1", "m-alpha/a2/a21", "m-beta/b1", "m-gamma/g1"}) fs::create_directories(top / sub);
  BrowserSettings settings;
  BrowserServices services;
  services.dblclickFolders = false;
  Browser browser(std::move(services), settings);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "folders", wxPoint(0, 0), wxSize(360, 420));
  CreateFoldersPane(frame, browser);
  frame->Show();
  browser.SelectFolder(wxString(top.c_str()));
  wxGenericDirCtrl* tree = FindTree(frame);
  ASSERT_TRUE(tree);
  ASSERT_TRUE(Settles([&] { return ItemOf(tree, top / "a00").IsOk(); })) << "the folder opens";

  // Opened by the user, top down; then a folder inside one of them selected.
  for (const char* folder : {"m-alpha", "m-alpha/a2", "m-beta", "m-gamma"})
    ASSERT_TRUE(ClickRow(tree, top / folder, true));
  ASSERT_TRUE(ClickRow(tree, top / "m-alpha" / "a1", false));
  const fs::path selected = top / "m-alpha" / "a1";
  ASSERT_TRUE(Settles([&] { return browser.SelectedFolder() == selected && Watched(top / "m-alpha"); }));
  wxTreeCtrl* ctrl = tree->GetTreeCtrl();
  ASSERT_GT(ctrl->GetViewStart().y, 0) << "the tree was scrolled to reach the folders";
  // The rows in view: the folders made and removed lie above them.
  const std::optional<int> selectedRow = RowY(tree, selected);
  const std::optional<int> changesRow = RowY(tree, top / "a07");
  ASSERT_TRUE(selectedRow && changesRow && *changesRow < 0) << "a07 lies above the rows in view";

  // Another program: two folders made and one removed above the rows in view, and an opened
  // folder removed.
  ASSERT_EQ(testsupport::RunStatus({"mkdir", (top / "a05-new").string(), (top / "a06-new").string()}), 0);
  ASSERT_EQ(testsupport::RunStatus({"rmdir", (top / "a03").string()}), 0);
  ASSERT_EQ(testsupport::RunStatus({"rm", "-r", (top / "m-gamma").string()}), 0);
  const auto reread = [&] {
    const std::vector<wxString> names = TreeChildren(tree, wxString(top.c_str()));
    const auto has = [&](const char* n) { return std::find(names.begin(), names.end(), wxString(n)) != names.end(); };
    return has("a05-new") && has("a06-new") && !has("a03") && !has("m-gamma");
  };
  EXPECT_TRUE(Settles(reread)) << "the changes were not shown";
  for (const char* folder : {"m-alpha", "m-alpha/a2", "m-beta"}) {
    const wxTreeItemId item = ItemOf(tree, top / folder);
    EXPECT_TRUE(item.IsOk() && ctrl->IsExpanded(item)) << folder << " was closed";
  }
  EXPECT_EQ(TreeChildren(tree, wxString((top / "m-alpha" / "a2").c_str())), std::vector<wxString>{"a21"});
  EXPECT_EQ(TreeChildren(tree, wxString((top / "m-beta").c_str())), std::vector<wxString>{"b1"});
  EXPECT_FALSE(ItemOf(tree, top / "m-gamma").IsOk());
  EXPECT_EQ(browser.SelectedFolder(), selected);
  EXPECT_EQ(tree->GetPath(), wxString(selected.c_str()));
  // Where it was, within the tree's scroll step (10 pixels; a row is about 23): the view
  // scrolls by whole steps, each putting back rounds to one.
  const std::optional<int> selectedNow = RowY(tree, selected);
  ASSERT_TRUE(selectedNow);
  EXPECT_LE(std::abs(*selectedNow - *selectedRow), 10) << "the rows in view moved: the selected one from y "
                                                     << *selectedRow << " to " << *selectedNow;
  frame->Destroy();
  Pump(std::chrono::milliseconds(50));
}

TEST_F(BrowserWindows, BrowseViewMakesThumbnailsAndDeletesIntoTheTrash) {
  testsupport::TempDir dir("browser-windows");
  testsupport::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  fs::create_directories(dir / "pics");
  testsupport::WriteFile(dir / "pics" / "a.png", "a");
  testsupport::WriteFile(dir / "pics" / "b.png", "b");
  testsupport::WriteFile(dir / "pics" / "bad.png", "bad");
  testsupport::WriteFile(dir / "pics" / "notes.txt", "t");
  fs::create_directories(dir / "cache");
  BrowserSettings settings;
  settings.cacheFolder = dir / "cache";
  BrowserServices services;
  std::map<std::int32_t, wxString> status;
  services.setStatusText = [&](std::int32_t pane, const wxString& text) { status[pane] = text; };
  services.accept = [](std::string_view ext) { return ext == "png"; };
  services.decode = [](const fs::path& p) {
    if (p.filename() == "bad.png") return MakeThumbSet(image::PackedDib(), 96, 32);
    image::BitmapInfoHeader h;
    h.biWidth = 200;
    h.biHeight = 100;
    h.biBitCount = 24;
    return MakeThumbSet(image::NewPackedDib(h), 96, 32);
  };
  Browser browser(std::move(services), settings);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "browse", wxDefaultPosition, wxSize(800, 600));
  wxWindow* pane = CreateFoldersPane(frame, browser);
  pane->Hide();
  frame->Show();
  browser.SelectFolder(wxString((dir / "pics").c_str()));
  Pump(std::chrono::milliseconds(200));
  // The browse window's view is made by the frame factory in the program; here its frame
  // stands in through the MDI-less creation path.
  auto* parent = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "mdi", wxDefaultPosition, wxSize(800, 600));
  browser.Services().createFrame = [&] { return frames::CreateBrowseFrame(parent, browser); };
  parent->Show();
  browser.ShowBrowseWindow();
  ASSERT_TRUE(browser.frame);
  Pump(std::chrono::milliseconds(10000), [&] { return status[142] == "0, 3"; });
  EXPECT_EQ(status[142], "0, 3");

  // Select All: the size text waits for the thumbnails, then names the common size... except
  // that the damaged file has none, so the texts differ and it stays empty.
  wxCommandEvent all(wxEVT_MENU, 30778);
  static_cast<frames::CChildFrame*>(browser.frame)->View()->GetEventHandler()->ProcessEvent(all);
  Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(status[142], "3, 3");
  Pump(std::chrono::milliseconds(10000), [&] { return status[144] != "Waiting..."; });
  EXPECT_EQ(status[144], "");
  EXPECT_TRUE(fs::exists(browser.Cache().CachePath(dir / "pics" / "a.png").value_or(fs::path("/none"))) ||
              !browser.Cache().CachePath(dir / "pics" / "a.png"));

  wxCommandEvent del(wxEVT_MENU, 30231);
  static_cast<frames::CChildFrame*>(browser.frame)->View()->GetEventHandler()->ProcessEvent(del);
  Pump(std::chrono::milliseconds(300));
  EXPECT_EQ(status[142], "0, 0");
  EXPECT_FALSE(fs::exists(dir / "pics" / "a.png"));
  EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "files" / "a.png"));
  EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "files" / "bad.png"));
  EXPECT_TRUE(fs::exists(dir / "pics" / "notes.txt"));
  // Children close before their MDI parent, as the main frame closes them at exit.
  browser.frame->Close(true);
  Pump(std::chrono::milliseconds(100));
  EXPECT_FALSE(browser.frame);
  EXPECT_FALSE(browser.view);
  parent->Destroy();
  frame->Destroy();
  Pump(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace lumavist::browse
