// The browser's windows on a real display: the folders pane follows folders made and removed
// outside the program, and the browse view lists a folder's pictures, makes their thumbnails
// (a damaged one included) and deletes into the trash.
#include <chrono>
#include <map>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/dirctrl.h>
#include <wx/treectrl.h>

#include "browse/browser_windows.h"
#include "frames/child_frame.h"
#include "testsupport/temp_dir.h"
#include "testsupport/scoped_env.h"
#include "testsupport/wx_session.h"

namespace lumavist::browse {
namespace {

namespace fs = std::filesystem;

void Pump(std::chrono::milliseconds ms, const std::function<bool()>& until = nullptr) {
  const auto end = std::chrono::steady_clock::now() + ms;
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    if (until && until()) return;
    wxMilliSleep(10);
  }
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

class BrowserWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("browser_windows_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
};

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
  browser.Services().createFrame = [&] { return CreateBrowseFrame(parent, browser); };
  parent->Show();
  browser.ShowBrowseWindow();
  ASSERT_TRUE(browser.frame);
  Pump(std::chrono::milliseconds(10000), [&] { return status[142] == "0, 3"; });
  EXPECT_EQ(status[142], "0, 3");

  // Select All: the size text waits for the thumbnails, then names the common size... except
  // that the damaged file has none, so the texts differ and it stays empty.
  wxCommandEvent all(wxEVT_MENU, 30778);
  browser.frame->View()->GetEventHandler()->ProcessEvent(all);
  Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(status[142], "3, 3");
  Pump(std::chrono::milliseconds(10000), [&] { return status[144] != "Waiting..."; });
  EXPECT_EQ(status[144], "");
  EXPECT_TRUE(fs::exists(browser.Cache().CachePath(dir / "pics" / "a.png").value_or(fs::path("/none"))) ||
              !browser.Cache().CachePath(dir / "pics" / "a.png"));

  wxCommandEvent del(wxEVT_MENU, 30231);
  browser.frame->View()->GetEventHandler()->ProcessEvent(del);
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
