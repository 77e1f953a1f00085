// Two image windows in the main frame, used as a person does with clicks and keys through
// the X server: a count's steps taken back and forth with Ctrl+Z and Ctrl+Y while the user
// switches between the windows; a drawing tool that stays chosen while the user clicks
// from one window into the other. Run under Xvfb.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include "count/auto_count_window.h"
#include "count/count_result_pane.h"
#include "count/segmentation_engine.h"
#include "frames/child_frame.h"
#include "main_frame_fixture.h"
#include "mainframe/program_panes.h"
#include "measure/panes/measure_panes.h"
#include "modal_steps.h"
#include "picture_points.h"
#include "processing/image_commands.h"
#include "testsupport/user_input.h"
#include "ui/panes.h"
#include "view/count_classes.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

// The first window found of type T at or below `w`, or null.
template <typename T>
T* FindBelow(wxWindow* w) {
  if (auto* t = dynamic_cast<T*>(w)) return t;
  for (wxWindow* child : w->GetChildren())
    if (T* t = FindBelow<T>(child)) return t;
  return nullptr;
}

// 60 x 40, white, with dark objects: a 5 x 5 square at (5..9, 5..9), a 10 x 3 bar at
// (20..29, 10..12) and two 6 x 6 squares at (40..45, 20..25) and (46..51, 20..25) that touch.
image::PackedDib CountPicture() {
  image::BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = 60;
  h.biHeight = 40;
  h.biPlanes = 1;
  h.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(h);
  const auto in = [](int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; };
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool dark = in(x, y, 5, 5, 9, 9) || in(x, y, 20, 10, 29, 12) || in(x, y, 40, 20, 51, 25);
      std::memset(dib.Pixels() + static_cast<std::size_t>(39 - y) * dib.Stride() + 3 * static_cast<std::size_t>(x),
                  dark ? 20 : 255, 3);
    }
  return dib;
}

class WindowSwitchUserPaths : public MainFrameFixture {
 protected:
  WindowSwitchUserPaths()
      : MainFrameFixture("window-switch-user-paths", "Software\\Varnoth\\SwitchPathsTest\\SwitchPathsTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    context_.count.start = count::StartSegmentationEngine;
    context_.count.defaults.os = 1;     // filled objects
    context_.count.defaults.label = 2;  // no labels over the checked pixels
    panes_.measurement = &context_.measure.session;
    panes_.measureState = &context_.measure;
    panes_.countResults = [this](wxWindow* parent) { return new count::CountResultPane(parent, context_); };
    MainFrameSetup setup = FrameSetup(false);
    setup.paneFactory = &panes_;
    ASSERT_NE(OpenFrame(std::move(setup), wxSize(1100, 760)), nullptr);
  }
  void TearDown() override {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    MainFrameFixture::TearDown();
  }
  view::ImageViewWindow* Open(image::PackedDib picture) {
    auto* v = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(std::move(picture), wxString(), true, 0, true));
    Flush();
    if (v) v->SetZoom({4, 1});  // a picture pixel is four screen pixels
    Flush();
    return v;
  }
  static wxWindow* FrameOf(view::ImageViewWindow* v) { return v->GetParent()->GetParent(); }
  view::ImageViewWindow* ActiveView() const {
    auto* active = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
    return active ? active->ImageView() : nullptr;
  }
  // A click on the notebook tab of the view's window, through the X server.
  void ClickTabOf(view::ImageViewWindow* v) {
    wxAuiNotebook* book = frame_->GetNotebook();
    for (wxWindow* child : book->GetChildren()) {
      auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child);
      if (!tabs) continue;
      for (size_t i = 0; i < tabs->GetPageCount(); ++i)
        if (const wxAuiNotebookPage& page = tabs->GetPage(i); page.window == FrameOf(v)) {
          ClickAt(tabs->ClientToScreen(page.rect.GetPosition() + wxSize(page.rect.width / 2, page.rect.height / 2)));
          Flush();
          return;
        }
    }
    ADD_FAILURE() << "no tab for the window";
  }
  // A press at one picture point, a drag and a release at another, through the X server.
  void DragOnPicture(view::ImageViewWindow* v, wxPoint from, wxPoint to) {
    const auto screen = [v](wxPoint p) {
      const view::IntRect r = v->GetImageRect();
      const view::IntPoint s = v->ScrollPosition();
      const view::ZoomFraction z = v->Zoom();
      return v->ClientToScreen(wxPoint(r.left - s.x + (2 * p.x + 1) * z.numerator / (2 * z.denominator),
                                       r.top - s.y + (2 * p.y + 1) * z.numerator / (2 * z.denominator)));
    };
    wxUIActionSimulator input;
    input.MouseMove(screen(from));
    Flush();
    input.MouseDown();
    Flush();
    for (int step = 1; step <= 4; ++step) {
      input.MouseMove(screen(from) + (screen(to) - screen(from)) * step / 4);
      Flush();
    }
    input.MouseUp();
    Flush();
  }
  void Key(view::ImageViewWindow* over, int key, int modifiers) {
    testsupport::PressKeyOver(*over, key, modifiers);
    Flush();
  }
  // The content of type T of the frame's pane `id`, made now when the pane was not shown yet
  // (as showing it makes it).
  template <class T>
  T* PaneContent(int id) {
    wxWindow* dock = frame_->Docking().PaneWindow(id);
    if (auto* lazy = dynamic_cast<ui::CLazyDockablePane*>(dock)) lazy->Content();
    return FindBelow<T>(dock);
  }
  // The count's objects as the result pane exports them: one CSV line each.
  std::vector<std::string> ExportedObjects(const char* name) {
    auto* pane = PaneContent<count::CountResultPane>(kPaneObjectCount);
    if (!pane) {
      ADD_FAILURE() << "no count result pane";
      return {};
    }
    const std::filesystem::path csv = folder_.path() / name;
    if (!pane->HasExportRows()) return {};
    EXPECT_TRUE(pane->ExportCsv(wxString::FromUTF8(csv.string())));
    std::ifstream in(csv, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line != "\r") lines.push_back(line);
    return lines;
  }
  // Rows of the result pane's list as the user sees them (objects, total and average).
  long ListedRows() {
    auto* pane = PaneContent<count::CountResultPane>(kPaneObjectCount);
    return pane ? pane->List()->GetItemCount() : -1;
  }

  // A left click at a picture point of the view, through the X server.
  void ClickPicture(view::ImageViewWindow* v, wxPoint at) {
    ClickAt(PictureOnScreen(*v, at.x, at.y));
    Flush();
  }
  // The rows the measurement list exports for the active window's layer (heading left out).
  std::vector<std::string> MeasurementRows(const char* name) {
    auto* pane = PaneContent<measure::MeasurementPane>(kPaneMeasurementSheet);
    if (!pane) {
      ADD_FAILURE() << "no measurement list";
      return {};
    }
    const std::filesystem::path csv = folder_.path() / name;
    pane->askPath = [&](bool) { return std::optional<wxString>(wxString::FromUTF8(csv.string())); };
    pane->RunCommand(measure::kCmdExportCsv);
    Flush();
    std::ifstream in(csv, std::ios::binary);
    std::vector<std::string> rows;
    bool heading = true;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line == "\r") continue;
      if (!std::exchange(heading, false)) rows.push_back(line);
    }
    return rows;
  }

  ProgramPanes panes_;
};

constexpr int kCmdLineArbitrary = 31017;

// Two pictures side by side (the notebook split as a tab dragged to the right does) and the
// line tool chosen: a click that only brings the other window to the front draws nothing
// there; the next two clicks draw a line as usual, and clicking back keeps the first
// window's line as it was.
TEST_F(WindowSwitchUserPaths, AClickThatSwitchesWindowsDrawsNothing) {
  view::ImageViewWindow* left = Open(CountPicture());
  ASSERT_NE(left, nullptr);
  Command(kCmdLineArbitrary);
  // A window opened now measures too.
  view::ImageViewWindow* right = Open(CountPicture());
  ASSERT_NE(right, nullptr);
  wxAuiNotebook* book = frame_->GetNotebook();
  book->Split(static_cast<size_t>(book->GetPageIndex(FrameOf(right))), wxRIGHT);
  Flush();
  ASSERT_TRUE(left->IsShownOnScreen() && right->IsShownOnScreen()) << "both windows side by side";
  ClickTabOf(left);
  ASSERT_EQ(ActiveView(), left);
  ClickPicture(left, {10, 10});
  ClickPicture(left, {40, 30});
  ASSERT_EQ(left->Measurements().CountObjects(), 1);
  const std::vector<std::string> leftRows = MeasurementRows("left.csv");
  ASSERT_EQ(leftRows.size(), 1u);

  ClickPicture(right, {20, 20});
  ASSERT_EQ(ActiveView(), right) << "the click brings the other window to the front";
  EXPECT_EQ(right->Measurements().CountObjects(), 0) << "the switching click drew an object";
  EXPECT_TRUE(MeasurementRows("right-switched.csv").empty());
  // With the window in front the tool draws as before.
  ClickPicture(right, {5, 5});
  ClickPicture(right, {50, 35});
  EXPECT_EQ(right->Measurements().CountObjects(), 1);
  EXPECT_EQ(MeasurementRows("right.csv").size(), 1u);

  ClickPicture(left, {30, 20});
  ASSERT_EQ(ActiveView(), left);
  EXPECT_EQ(left->Measurements().CountObjects(), 1);
  EXPECT_EQ(MeasurementRows("left-again.csv"), leftRows) << "the first window's line is as it was";
}

// A count in one window, a split line drawn through a touching pair, then switching to the
// other window and back between the keys: Ctrl+Z takes back the split and then the count
// (the picture as it was before the count), Ctrl+Y brings back the count and then the
// split, and the export lists what the window shows at each step.
TEST_F(WindowSwitchUserPaths, CountStepsSurviveUndoRedoAcrossWindowSwitches) {
  view::ImageViewWindow* counted = Open(CountPicture());
  ASSERT_NE(counted, nullptr);
  const image::PackedDib before = image::PackedDib::CopyOf(counted->Image().data(), counted->Image().size());
  Command(count::kCmdAutoCount);
  auto* countWindow = FindBelow<count::AutoCountWindow>(wxGetTopLevelParent(counted));
  if (!countWindow)
    for (wxWindow* w : wxTopLevelWindows)
      if ((countWindow = dynamic_cast<count::AutoCountWindow*>(w))) break;
  ASSERT_NE(countWindow, nullptr) << "Process > Count opened no count window";
  countWindow->AddClass(count::kMethodOtsuDark);
  Flush();
  ASSERT_EQ(ExportedObjects("counted.csv").size(), 3u) << "the square, the bar and the touching pair";
  countWindow->Close();
  Flush();
  counted->SetSplitMode(true);
  DragOnPicture(counted, {46, 15}, {46, 30});
  counted->SetSplitMode(false);
  ASSERT_EQ(ExportedObjects("split.csv").size(), 4u) << "the split line parted the pair";
  ASSERT_EQ(ListedRows(), 6) << "four objects, a total and an average row";

  view::ImageViewWindow* other = Open(CountPicture());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ActiveView(), other);
  // Ctrl+Z in the other window is that window's own: the count stays.
  Key(other, 'Z', wxMOD_CONTROL);
  ClickTabOf(counted);
  ASSERT_EQ(ActiveView(), counted) << "the tab click did not switch windows";
  EXPECT_EQ(ExportedObjects("after-switch.csv").size(), 4u);

  Key(counted, 'Z', wxMOD_CONTROL);
  EXPECT_EQ(ExportedObjects("undo-split.csv").size(), 3u) << "Ctrl+Z takes back the split first";
  Key(counted, 'Z', wxMOD_CONTROL);
  EXPECT_EQ(ListedRows(), 0) << "before the count nothing is listed";
  EXPECT_TRUE(ExportedObjects("undo-count.csv").empty());
  EXPECT_EQ(std::memcmp(counted->Image().Pixels(), before.Pixels(), before.size() - 40), 0)
      << "the picture as it was before the count";

  ClickTabOf(other);
  ClickTabOf(counted);
  ASSERT_EQ(ActiveView(), counted);
  Key(counted, 'Y', wxMOD_CONTROL);
  EXPECT_EQ(ExportedObjects("redo-count.csv").size(), 3u) << "Ctrl+Y brings the count back";
  Key(counted, 'Y', wxMOD_CONTROL);
  EXPECT_EQ(ExportedObjects("redo-split.csv").size(), 4u) << "and then its split";
  EXPECT_EQ(ListedRows(), 6);

  // Stepped back before the count again, an edit of the picture starts a new history: the
  // count and its steps are gone for good.
  Key(counted, 'Z', wxMOD_CONTROL);
  Key(counted, 'Z', wxMOD_CONTROL);
  ASSERT_TRUE(counted->CanEditImage());
  Command(processing::kCmdInvert);
  Key(counted, 'Y', wxMOD_CONTROL);
  EXPECT_TRUE(ExportedObjects("after-edit.csv").empty());
  EXPECT_FALSE(counted->HasSegmentation());
}

}  // namespace
}  // namespace lumavist::mainframe
