// The folder browser as a person uses it, on a display of the test's own: a picture opened
// through File > Open and its folder browsed from the tab's menu, the thumbnails read off
// the screen, a picture opened with a double click, files copied, moved, renamed and
// deleted with the browser's keys and checked on the disk, files and folders made by other
// programs seen, and the program closed and started again on the same settings: the last
// folder, its sort and icon size, and the thumbnail cache. The browser is wired to the main
// frame as the program wires it. Run under Xvfb.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <wx/aui/auibook.h>
#include <wx/dirctrl.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "app/program_browser.h"
#include "browse/thumb_cache.h"
#include "closing/app_exit.h"
#include "frames/child_frame.h"
#include "image/packed_dib.h"
#include "journey_steps.h"
#include "mainframe/program_panes.h"
#include "popup_choose.h"
#include "settings/startup_settings.h"
#include "testsupport/program_output.h"
#include "testsupport/user_input.h"
#include "testsupport/x_screen.h"
#include "view/image_view_window.h"

namespace lumavist::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mainframe::ClickAt;
using mainframe::ModalSteps;
using mainframe::Within;

// What the X server shows inside `r` (screen coordinates), read from the root window: what
// the user sees, whatever the toolkit last drew.
wxImage ScreenImage(const wxRect& r) {
  wxImage shot(r.width, r.height);
  testsupport::XScreen screen;
  unsigned char* out = shot.GetData();
  for (int y = 0; y < r.height; ++y) {
    const auto row = screen.Row(r.x, r.y + y, r.width);
    for (std::size_t x = 0; x < row.size(); ++x) {
      unsigned char* px = out + (static_cast<std::size_t>(y) * r.width + x) * 3;
      px[0] = row[x].red;
      px[1] = row[x].green;
      px[2] = row[x].blue;
    }
  }
  return shot;
}

struct Rgb {
  int r, g, b;
};

// Where the screen area shows `colour` (each channel within `tolerance`): the bounding box
// in screen coordinates and the number of such pixels.
struct Blob {
  wxRect box;
  int pixels = 0;
  wxPoint Centre() const { return {box.x + box.width / 2, box.y + box.height / 2}; }
};
Blob FindColour(const wxImage& shot, const wxPoint& origin, Rgb colour, int tolerance) {
  Blob blob;
  int left = shot.GetWidth(), top = shot.GetHeight(), right = -1, bottom = -1;
  const unsigned char* p = shot.GetData();
  for (int y = 0; y < shot.GetHeight(); ++y)
    for (int x = 0; x < shot.GetWidth(); ++x, p += 3)
      if (std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
          std::abs(p[2] - colour.b) <= tolerance) {
        ++blob.pixels;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (blob.pixels) blob.box = wxRect(origin.x + left, origin.y + top, right - left + 1, bottom - top + 1);
  return blob;
}

// A picture file the test makes: one flat colour whose channels differ, at its own size.
struct PictureFile {
  std::string name;
  Rgb colour;
  int width, height;
};

bool WritePicture(const fs::path& file, const PictureFile& p) {
  if (file.extension() == ".fits") {
    // Written by an outside writer: three planes red, green, blue.
    const testsupport::ProgramOutput run = testsupport::RunForOutput(
        {"/usr/bin/python3", "-c",
         "import sys, numpy\n"
         "from astropy.io import fits\n"
         "w, h, r, g, b = map(int, sys.argv[2:7])\n"
         "d = numpy.zeros((3, h, w), dtype=numpy.uint8)\n"
         "d[0], d[1], d[2] = r, g, b\n"
         "fits.PrimaryHDU(d).writeto(sys.argv[1], overwrite=True)\n",
         file.string(), std::to_string(p.width), std::to_string(p.height), std::to_string(p.colour.r),
         std::to_string(p.colour.g), std::to_string(p.colour.b)});
    return run.status == 0;
  }
  const cv::Mat picture(p.height, p.width, CV_8UC3, cv::Scalar(p.colour.b, p.colour.g, p.colour.r));
  return cv::imwrite(file.string(), picture);
}

// Tolerances: a flat colour comes back from JPEG within a few steps.
int ToleranceOf(const std::string& name) { return name.ends_with(".jpg") ? 8 : 2; }

class BrowseJourney : public mainframe::journeys::JourneyFixture {
 protected:
  BrowseJourney() : JourneyFixture("browse-journey", "Software\\Varnoth\\BrowseJourney\\Lumavist Astro") {}

  void SetUp() override {
    // The file dialog's places, the trash and the thumbnail cache are the test's own.
    JourneyFixture::SetUp();
    if (HasFatalFailure()) return;
    // A dialog no step waits for (a fault's message, a question) fails the run and is
    // closed, so that the journey goes on instead of waiting for a person.
    watchdog_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (const wxString& text : modal_.AnswerUnexpected([](wxDialog* d) {
             return dynamic_cast<wxFileDialog*>(d) || dynamic_cast<wxTextEntryDialog*>(d);
           }))
        ADD_FAILURE() << "an unexpected dialog: " << text;
    });
    watchdog_.Start(500);
    StartProgram();
  }
  void TearDown() override {
    watchdog_.Stop();
    CloseProgram();
    JourneyFixture::TearDown();
  }

  // The program's start as far as the browser goes, in the astronomy edition (it lists FITS
  // files beside the library's types): the settings read from the profile, the browser
  // made on them, the main frame with its panes.
  void StartProgram() {
    settings::StartupContext start;
    start.astronomy = true;
    context_.settings = settings::ReadStartupSettings(*context_.profile, start, context_.imageFiles.formats);
    context_.browser = browse::BrowserInit(*context_.profile, "Varnoth");
    browser_ = MakeProgramBrowser(context_, [this] { return frame_; }, true);
    panes_.browser = browser_.get();
    panes_.profile = context_.profile.get();
    panes_.tips = &context_.shared.toolTips;
    panes_.histories = &context_.undo;
    panes_.processing = &context_.processing;
    mainframe::MainFrameSetup setup = FrameSetup(true);
    setup.paneFactory = &panes_;
    ASSERT_NE(OpenFrame(std::move(setup), wxSize(1200, 900)), nullptr);
    AttachProgramBrowser(*frame_, context_, browser_);
    frame_->Move(0, 0);
    running_ = true;
    Flush();
  }
  // The user closes the main window; the program's exit steps follow.
  void CloseProgram() {
    if (!running_) return;
    running_ = false;
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    CloseFrame(false);
    closing::AppExitSteps steps(context_, {});
    closing::RunAppExit(context_, steps);
    browser_.reset();
  }
  // Closed and started again: nothing kept in memory, the same profile and folders.
  void Restart() {
    CloseProgram();
    RenewProgramState(panes_);
    StartProgram();
  }

  // A pop-up menu of `owner` that `open` brings up (it runs its own loop), its items clicked
  // along `path`; opened again when it did not answer the pointer.
  static void PopupChoose(wxWindow* owner, const std::function<void()>& open, const std::vector<wxString>& path) {
    EXPECT_TRUE(mainframe::PopupChoose(owner, open, path, [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
      return PumpUntil(done, limit);
    }));
  }

  // The browse window's grid, shown; null without one.
  wxWindow* BrowseGrid() const {
    if (!browser_ || !browser_->frame) return nullptr;
    for (wxWindow* child : browser_->frame->GetChildren())
      if (child->IsShownOnScreen() && dynamic_cast<wxScrolledCanvas*>(child)) return child;
    return nullptr;
  }
  wxTreeCtrl* FolderTree() const {
    auto* dirs = Within<wxGenericDirCtrl>(frame_);
    return dirs ? dirs->GetTreeCtrl() : nullptr;
  }
  // Waits until the grid lists `count` pictures with every thumbnail made.
  ::testing::AssertionResult Listed(std::size_t count) {
    browse::BrowseViewFacts f;
    if (PumpUntil([&] {
          f = browse::InspectBrowseView(*browser_);
          return BrowseGrid() && f.entries == count && f.done == count;
        }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the browse window lists " << f.entries << " pictures (" << f.done
                                         << " thumbnails made), not " << count;
  }
  // Where each picture's thumbnail is on the screen, waiting until all of them show.
  std::map<std::string, Blob> Thumbnails(const std::vector<PictureFile>& pictures, int minimumPixels) {
    std::map<std::string, Blob> found;
    const bool all = PumpUntil([&] {
      wxWindow* grid = BrowseGrid();
      if (!grid) return false;
      const wxRect area(grid->ClientToScreen(wxPoint(0, 0)), grid->GetClientSize());
      const wxImage shot = ScreenImage(area);
      found.clear();
      for (const PictureFile& p : pictures) {
        const Blob b = FindColour(shot, area.GetTopLeft(), p.colour, ToleranceOf(p.name));
        if (b.pixels < minimumPixels) return false;
        found[p.name] = b;
      }
      return true;
    });
    // JOURNEY_SHOTS names a file for the screen as it was when a thumbnail did not show.
    if (!all && getenv("JOURNEY_SHOTS")) ScreenImage(wxRect(0, 0, 1280, 1024)).SaveFile(getenv("JOURNEY_SHOTS"), wxBITMAP_TYPE_PNG);
    for (const PictureFile& p : pictures)
      EXPECT_TRUE(all && found.count(p.name)) << "the thumbnail of " << p.name << " is not on the screen";
    return found;
  }
  // The pictures in the order the grid shows them, row by row.
  static std::vector<std::string> ShownOrder(const std::map<std::string, Blob>& thumbs) {
    std::vector<std::pair<wxPoint, std::string>> at;
    for (const auto& [name, blob] : thumbs) at.emplace_back(blob.Centre(), name);
    std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) {
      // Thumbnails of one row are centred on the same line within half a cell.
      if (std::abs(a.first.y - b.first.y) > 16) return a.first.y < b.first.y;
      return a.first.x < b.first.x;
    });
    std::vector<std::string> names;
    for (const auto& [point, name] : at) names.push_back(name);
    return names;
  }
  // A key pressed over the grid.
  void KeyOverGrid(int key, int modifiers = wxMOD_NONE) {
    wxWindow* grid = BrowseGrid();
    ASSERT_NE(grid, nullptr);
    testsupport::PressKeyOver(*grid, key, modifiers);
    Flush();
  }
  // The row of `folder` among the open folders of the folders tree; not ok when none.
  wxTreeItemId FolderRow(const fs::path& folder) const {
    auto* dirs = Within<wxGenericDirCtrl>(frame_);
    wxTreeCtrl* tree = dirs->GetTreeCtrl();
    const auto same = [](const fs::path& a, const fs::path& b) {
      return (a / "").lexically_normal() == (b / "").lexically_normal();
    };
    const std::function<wxTreeItemId(const wxTreeItemId&)> below = [&](const wxTreeItemId& at) {
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = tree->GetFirstChild(at, cookie); c.IsOk(); c = tree->GetNextChild(at, cookie)) {
        if (same(fs::path(dirs->GetPath(c).fn_str().data()), folder)) return c;
        if (!tree->IsExpanded(c)) continue;
        if (const wxTreeItemId found = below(c); found.IsOk()) return found;
      }
      return wxTreeItemId();
    };
    return tree->GetRootItem().IsOk() ? below(tree->GetRootItem()) : wxTreeItemId();
  }
  // Where the row of `folder` shows in the folders tree (the tree's coordinates), as a person
  // finds it: the tree scrolled with the wheel until the row is in view, then the row at the
  // same place at two looks in a row (the tree lays its rows out again after reading a
  // folder anew). False when the row does not come.
  bool RowOnScreen(const fs::path& folder, wxTreeItemId& item, wxRect& row) {
    wxTreeCtrl* tree = FolderTree();
    wxRect last;
    return PumpUntil([&] {
      item = FolderRow(folder);
      wxRect now;
      if (!item.IsOk() || !tree->GetBoundingRect(item, now, true)) return false;
      const int height = tree->GetClientSize().y;
      if (now.y < 0 || now.GetBottom() >= height) {
        testsupport::MovePointerTo(testsupport::ScreenCentre(*tree));
        testsupport::TurnWheel(now.y < 0);
        last = wxRect();
        return false;
      }
      const bool same = now == last;
      last = now;
      row = now;
      return same;
    });
  }
  // A click on the row of `folder` in the folders tree, until the tree has the focus with that
  // folder selected. The rows can move between the look and the click: another program made
  // or removed a folder in an open folder, the tree read that folder again, and the click
  // selected another row. A person sees the rows moved and the wrong folder selected, and
  // clicks again; a click that selected another folder with the rows in place is the tree's
  // fault.
  ::testing::AssertionResult ClickFolder(const fs::path& folder) {
    wxTreeCtrl* tree = FolderTree();
    if (!tree) return ::testing::AssertionFailure() << "no folders tree";
    // The click has reached the tree once the tree handled its release.
    std::size_t released = 0;
    const auto count = [&released](wxMouseEvent& e) {
      e.Skip();
      ++released;
    };
    tree->Bind(wxEVT_LEFT_UP, count);
    ::testing::AssertionResult result = ::testing::AssertionFailure() << folder << " was not selected in 4 clicks";
    for (int click = 1; click <= 4; ++click) {
      wxTreeItemId item;
      wxRect r;
      if (!RowOnScreen(folder, item, r)) {
        result = ::testing::AssertionFailure() << folder << " is not shown in the folders tree";
        break;
      }
      const std::size_t before = released;
      ClickAt(tree->ClientToScreen(wxPoint(r.x + std::min(r.width / 2, 20), r.y + r.height / 2)));
      if (!PumpUntil([&] { return released > before; })) {
        result = ::testing::AssertionFailure() << "the folders tree did not get the click on " << folder;
        break;
      }
      if (!PumpUntil([&] { return tree->HasFocus(); })) {
        result = ::testing::AssertionFailure() << "the folders tree did not take the focus";
        break;
      }
      const fs::path selected = browser_->SelectedFolder();
      if (selected == folder) {
        result = ::testing::AssertionSuccess();
        break;
      }
      // Read again, the tree has new rows; laid out again, the row has moved.
      wxRect now;
      const wxTreeItemId again = FolderRow(folder);
      if (again == item && tree->GetBoundingRect(again, now, true) && now == r) {
        result = ::testing::AssertionFailure() << "the click on the row of " << folder << ", in place, selected "
                                               << selected;
        break;
      }
      std::fprintf(stderr, "the folders tree's rows moved under the click aimed at %s, which selected %s: clicked again\n",
                   folder.c_str(), selected.c_str());
    }
    tree->Unbind(wxEVT_LEFT_UP, count);
    return result;
  }
  // A key pressed over the folders tree after a click on the selected folder (the keys go to
  // the window that has the focus), the tree's selection then the browsed folder.
  void KeyOverTree(int key, const fs::path& expectSelected) {
    wxTreeCtrl* tree = FolderTree();
    ASSERT_NE(tree, nullptr);
    const fs::path from = browser_->SelectedFolder();
    ASSERT_TRUE(ClickFolder(from));
    testsupport::PressKeyOver(*tree, key);
    EXPECT_TRUE(PumpUntil([&] { return browser_->SelectedFolder() == expectSelected; }))
        << "the folders pane did not go from " << from << " to " << expectSelected << " but to "
        << browser_->SelectedFolder();
  }

  // A click on the folder above the selected one in the folders tree.
  void ClickParentFolder(const fs::path& expectSelected) {
    ASSERT_EQ(browser_->SelectedFolder().parent_path(), expectSelected);
    EXPECT_TRUE(ClickFolder(expectSelected)) << "the folders pane did not go to " << expectSelected;
  }

  mainframe::ProgramPanes panes_;
  wxTimer watchdog_;
  std::shared_ptr<browse::Browser> browser_;
  bool running_ = false;
};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One journey through the browser, each step checked where the user sees it: on the
// screen, in the image window, in the files on the disk, and after a restart.
TEST_F(BrowseJourney, PicturesAreShownOpenedWorkedOnAndRememberedAcrossARestart) {
  // The pictures lie in the home folder, as a person keeps them: the folders tree opens the
  // way to them from its home entry, and the shared temporary folder, where other programs
  // make and remove folders all the time, stays closed (each change read again would move
  // the tree's rows under the journey's clicks).
  const fs::path pics = folder_.path() / "home" / "pictures";
  const fs::path kept = pics / "kept";
  fs::create_directories(kept);
  const std::vector<PictureFile> pictures = {{"a-red.tif", {200, 60, 20}, 120, 80},
                                             {"b-green.jpg", {30, 180, 90}, 100, 100},
                                             {"c-blue.bmp", {70, 40, 210}, 64, 96},
                                             {"d-amber.fits", {230, 150, 40}, 90, 60}};
  std::map<std::string, std::string> original;
  for (const PictureFile& p : pictures) {
    ASSERT_TRUE(WritePicture(pics / p.name, p)) << p.name;
    original[p.name] = Bytes(pics / p.name);
  }
  const auto picture = [&](const std::string& name) {
    return *std::find_if(pictures.begin(), pictures.end(), [&](const PictureFile& p) { return p.name == name; });
  };

  // A picture opened through the file dialog; its folder browsed from the tab's menu.
  OpenThroughTheMenu(pics / "a-red.tif");
  ASSERT_NE(Active(), nullptr);
  {
    auto* notebook = frame_->GetNotebook();
    wxAuiTabCtrl* tabs = nullptr;
    int index = -1;
    ASSERT_TRUE(notebook->FindTab(Active(), &tabs, &index));
    const wxRect tab = tabs->GetPage(static_cast<std::size_t>(index)).rect;
    const wxPoint at = tabs->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2));
    PopupChoose(frame_, [&] { ClickAt(at, wxMOUSE_BTN_RIGHT); }, {"Browse Containing Folder"});
  }
  ASSERT_TRUE(Listed(4));
  std::map<std::string, Blob> thumbs = Thumbnails(pictures, 300);
  EXPECT_EQ(ShownOrder(thumbs), (std::vector<std::string>{"a-red.tif", "b-green.jpg", "c-blue.bmp", "d-amber.fits"}))
      << "sorted by name";
  // Each thumbnail keeps its picture's shape: the wider side fills the box.
  for (const PictureFile& p : pictures) {
    const Blob& b = thumbs[p.name];
    EXPECT_NEAR(static_cast<double>(b.box.width) / b.box.height, static_cast<double>(p.width) / p.height, 0.1) << p.name;
    EXPECT_NEAR(std::max(b.box.width, b.box.height), std::min(96, std::max(p.width, p.height)), 2) << p.name;
  }

  // Sorted by width, descending, with small icons: the grid's context menu.
  const auto onEmptySpace = [&] {
    wxWindow* grid = BrowseGrid();
    return grid->ClientToScreen(wxPoint(grid->GetClientSize().x - 20, grid->GetClientSize().y - 20));
  };
  PopupChoose(BrowseGrid(), [&] { ClickAt(onEmptySpace(), wxMOUSE_BTN_RIGHT); }, {"Sort", "Sort by Width"});
  PopupChoose(BrowseGrid(), [&] { ClickAt(onEmptySpace(), wxMOUSE_BTN_RIGHT); }, {"Sort", "Descending"});
  PopupChoose(BrowseGrid(), [&] { ClickAt(onEmptySpace(), wxMOUSE_BTN_RIGHT); }, {"Icons", "Small Icons"});
  const std::vector<std::string> byWidth = {"a-red.tif", "b-green.jpg", "d-amber.fits", "c-blue.bmp"};
  thumbs = Thumbnails(pictures, 100);
  EXPECT_EQ(ShownOrder(thumbs), byWidth) << "sorted by width, widest first";
  for (const auto& [name, blob] : thumbs) EXPECT_LE(std::max(blob.box.width, blob.box.height), 40) << name << ": small icons";

  // A double click opens the picture in an image window.
  testsupport::DoubleClickAt(thumbs["c-blue.bmp"].Centre());
  ASSERT_TRUE(PumpUntil([&] { return Active() && Active()->GetTitle().Contains("c-blue.bmp"); }))
      << "the double-clicked picture's window did not come";
  {
    const image::PackedDib& dib = Active()->ImageView()->Image();
    ASSERT_EQ(dib.Header().biWidth, 64);
    ASSERT_EQ(std::abs(dib.Header().biHeight), 96);
    const std::uint8_t* px = dib.Pixels() + static_cast<std::size_t>(40) * dib.Stride() + 30 * 3;
    EXPECT_EQ(px[2], 70);
    EXPECT_EQ(px[1], 40);
    EXPECT_EQ(px[0], 210);
  }
  ASSERT_TRUE(ChooseMenu({"View", "Browse"}));
  ASSERT_TRUE(PumpUntil([&] { return BrowseGrid() != nullptr; })) << "View > Browse did not bring the browser back";

  // The folders pane as the user sees it (View > Folders when it is hidden).
  // The pane shares its place with others: its tab is clicked, or View > Folders shows it.
  if (FolderTree() && !FolderTree()->IsShownOnScreen()) {
    wxWindow* page = FolderTree();
    while (page->GetParent() && !dynamic_cast<wxAuiNotebook*>(page->GetParent())) page = page->GetParent();
    wxAuiTabCtrl* tabs = nullptr;
    int index = -1;
    if (auto* book = dynamic_cast<wxAuiNotebook*>(page->GetParent()); book && book->FindTab(page, &tabs, &index)) {
      const wxRect tab = tabs->GetPage(static_cast<std::size_t>(index)).rect;
      ClickAt(tabs->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)));
      PumpUntil([&] { return FolderTree()->IsShownOnScreen(); }, 5s);
    }
  }
  if (!FolderTree() || !FolderTree()->IsShownOnScreen()) {
    ASSERT_TRUE(ChooseMenu({"View", "Folders"}));
  }
  ASSERT_TRUE(PumpUntil([&] { return FolderTree() && FolderTree()->IsShownOnScreen(); })) << "no folders pane";
  ASSERT_EQ(browser_->SelectedFolder(), pics);

  // The file commands, each on one picture selected with a click.
  enum class Op { Copy, Move, Rename, Delete };
  struct Case {
    const char* what;
    Op op;
    std::string name;
  };
  const Case cases[] = {{"copied into the subfolder", Op::Copy, "b-green.jpg"},
                        {"moved into the subfolder", Op::Move, "c-blue.bmp"},
                        {"renamed", Op::Rename, "d-amber.fits"},
                        {"deleted to the trash", Op::Delete, "a-red.tif"}};
  std::vector<PictureFile> listed = pictures;
  const auto unlist = [&](const std::string& name) {
    std::erase_if(listed, [&](const PictureFile& p) { return p.name == name; });
  };
  const fs::path trash = folder_.path() / "data" / "Trash";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Listed(listed.size()));
    thumbs = Thumbnails(listed, 100);
    ASSERT_TRUE(thumbs.count(c.name));
    ClickAt(thumbs[c.name].Centre());
    Flush();
    switch (c.op) {
      case Op::Copy:
      case Op::Move: {
        KeyOverGrid(c.op == Op::Copy ? 'C' : 'X', wxMOD_CONTROL);
        // Into the subfolder through the tree: Right opens the folder and goes to its first.
        KeyOverTree(WXK_RIGHT, kept);
        ASSERT_TRUE(PumpUntil([&] { return BrowseGrid() && browse::InspectBrowseView(*browser_).entries == 0; }));
        KeyOverGrid('V', wxMOD_CONTROL);
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(kept / c.name); })) << "nothing pasted";
        EXPECT_EQ(Bytes(kept / c.name), original[c.name]) << "the pasted file is not the picture";
        EXPECT_TRUE(Listed(1)) << "the pasted picture is not listed";
        Thumbnails({picture(c.name)}, 100);
        ClickParentFolder(pics);
        if (c.op == Op::Copy) {
          EXPECT_EQ(Bytes(pics / c.name), original[c.name]) << "the copied picture changed";
        } else {
          EXPECT_FALSE(fs::exists(pics / c.name)) << "the moved picture is still there";
          unlist(c.name);
        }
        fs::remove(kept / c.name);
        break;
      }
      case Op::Rename: {
        const std::string renamed = "e-amber.fits";
        // The person reads the dialog a few seconds before typing: the browser's refresh
        // (every two seconds) runs meanwhile.
        std::chrono::steady_clock::time_point shownAt;
        ModalSteps steps({[&] {
                            auto* d = modal_.Innermost<wxTextEntryDialog>();
                            if (!d || !d->IsShownOnScreen()) return false;
                            shownAt = std::chrono::steady_clock::now();
                            return true;
                          },
                          [&] { return std::chrono::steady_clock::now() - shownAt > 3s; },
                          [&] {
                            auto* d = modal_.Innermost<wxTextEntryDialog>();
                            wxUIActionSimulator input;
                            input.MouseMove(testsupport::ScreenCentre(*d));
                            input.Char('A', wxMOD_CONTROL);
                            input.Text(renamed.c_str());
                            return true;
                          },
                          [&] {
                            auto* field = Within<wxTextCtrl>(modal_.Innermost<wxTextEntryDialog>());
                            return field && field->GetValue() == renamed;
                          },
                          [&] {
                            ClickAt(testsupport::ScreenCentre(*modal_.Innermost<wxTextEntryDialog>()->FindWindow(wxID_OK)));
                            return true;
                          },
                          [&] { return modal_.Innermost<wxTextEntryDialog>() == nullptr; }});
        KeyOverGrid(WXK_F2);
        ASSERT_TRUE(PumpUntil([&] { return steps.Done(); }, 30s));
        ASSERT_EQ(steps.stuckAt, 0u) << "the rename dialog";
        EXPECT_FALSE(fs::exists(pics / c.name)) << "the old name is still there";
        ASSERT_TRUE(fs::exists(pics / renamed)) << "no file of the new name";
        EXPECT_EQ(Bytes(pics / renamed), original[c.name]) << "the renamed file is not the picture";
        for (const PictureFile& p : listed) {
          if (p.name == c.name) continue;
          EXPECT_EQ(Bytes(pics / p.name), original[p.name]) << p.name << " changed";
        }
        original[renamed] = original[c.name];
        for (PictureFile& p : listed)
          if (p.name == c.name) p.name = renamed;
        break;
      }
      case Op::Delete: {
        KeyOverGrid(WXK_DELETE);
        ASSERT_TRUE(PumpUntil([&] { return !fs::exists(pics / c.name); })) << "the picture was not deleted";
        EXPECT_EQ(Bytes(trash / "files" / c.name), original[c.name]) << "the picture is not in the trash";
        EXPECT_NE(Bytes(trash / "info" / (c.name + ".trashinfo")).find("Path=" + (pics / c.name).string()), std::string::npos)
            << "the trash does not know where it came from";
        unlist(c.name);
        break;
      }
    }
  }
  ASSERT_TRUE(Listed(listed.size()));

  // Another program adds a picture and a folder: the grid and the tree show them.
  const PictureFile violet{"f-violet.png", {150, 50, 190}, 70, 70};
  ASSERT_TRUE(WritePicture(folder_.path() / violet.name, violet));
  ASSERT_EQ(testsupport::RunForOutput({"cp", (folder_.path() / violet.name).string(), pics.string()}).status, 0);
  listed.push_back(violet);
  EXPECT_TRUE(Listed(listed.size())) << "the added picture is not listed";
  Thumbnails(listed, 100);
  ASSERT_EQ(testsupport::RunForOutput({"mkdir", (pics / "later").string()}).status, 0);
  EXPECT_TRUE(PumpUntil([&] {
    wxTreeCtrl* tree = FolderTree();
    const wxTreeItemId at = tree->GetSelection();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(at, cookie); c.IsOk(); c = tree->GetNextChild(at, cookie))
      if (tree->GetItemText(c) == "later") return true;
    return false;
  })) << "the folder made by another program is not in the tree";

  // The thumbnail cache: one file per picture, kept for the next run (pictures on a RAM or
  // network file system are not cached).
  const bool cached = browse::IsOnCacheableFileSystem(pics);
  if (!cached) std::fprintf(stderr, "%s is not cached here: the cache is not checked\n", pics.c_str());
  browse::ThumbCache cache(context_.browser.cacheFolder);
  std::map<std::string, fs::file_time_type> cachedAt;
  for (const PictureFile& p : listed) {
    if (!cached) break;
    // A renamed picture's thumbnails are made again under its new name at the next start.
    if (p.name == "e-amber.fits") continue;
    const std::optional<fs::path> file = cache.CachePath(pics / p.name);
    ASSERT_TRUE(file && fs::exists(*file)) << "no cache file for " << p.name;
    cachedAt[p.name] = fs::last_write_time(*file);
  }

  // Closed; meanwhile another program gives one picture a new colour. Started again: the
  // browser comes back on the same folder, order and icons, from the cache where the
  // pictures did not change, and the changed one shows as it is now.
  Restart();
  PictureFile& changed = *std::find_if(listed.begin(), listed.end(), [](const PictureFile& p) { return p.name == "f-violet.png"; });
  changed.colour = {240, 120, 200};
  ASSERT_TRUE(WritePicture(pics / changed.name, changed));
  ASSERT_TRUE(ChooseMenu({"View", "Browse"}));
  ASSERT_TRUE(Listed(listed.size())) << "the last folder did not come back";
  EXPECT_EQ(browser_->SelectedFolder(), pics);
  thumbs = Thumbnails(listed, 100);
  std::vector<PictureFile> widestFirst = listed;
  std::sort(widestFirst.begin(), widestFirst.end(), [](const PictureFile& a, const PictureFile& b) { return a.width > b.width; });
  std::vector<std::string> expected;
  for (const PictureFile& p : widestFirst) expected.push_back(p.name);
  EXPECT_EQ(ShownOrder(thumbs), expected) << "the sort did not come back";
  for (const auto& [name, blob] : thumbs) EXPECT_LE(std::max(blob.box.width, blob.box.height), 40) << name << ": small icons";
  for (const PictureFile& p : listed) {
    if (!cached) break;
    const std::optional<fs::path> file = cache.CachePath(pics / p.name);
    ASSERT_TRUE(file && fs::exists(*file));
    if (!cachedAt.count(p.name)) continue;
    if (p.name == changed.name) {
      EXPECT_NE(fs::last_write_time(*file), cachedAt[p.name]) << "the changed picture's cache file";
    } else {
      EXPECT_EQ(fs::last_write_time(*file), cachedAt[p.name]) << p.name << " was not taken from the cache";
    }
  }
}

}  // namespace
}  // namespace lumavist::app
