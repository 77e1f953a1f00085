// The main window with a live window of the camera library's simulated camera: the region
// of interest as the user sets it (the region group of the camera pane opened, its
// rectangle dragged in the live view, then the group's size, its typing dialog and Apply),
// and the live status texts; a camera clicked in the Camera pane, its picture read back
// from the screen. Runs the capture engine under Xvfb.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/camera_task_list.h"
#include "camerapane/roi_dialogs.h"
#include "capture/capture_engine.h"
#include "context/app_context.h"
#include "engine_frame_fixture.h"
#include "frames/video_frame.h"
#include "mainframe/command_rules.h"
#include "mainframe/main_frame.h"
#include "mainframe/program_panes.h"
#include "mainframe/status_bar.h"
#include "preferences/frame_effects.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "shell/shell_message.h"
#include "status_texts_fit.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "testsupport/x_screen.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

class LiveMainWindow : public EngineFrameTest {
 protected:
  LiveMainWindow() : EngineFrameTest("live_main_window_test") {}

  void SetUp() override {
    UseTestCameraLibrary();
    SetUpEngine("LiveRoiWindowTest");
    MakeProgramFrame(wxSize(1100, 800));  // the real camera pane
  }

  camerapane::CameraPaneWindow* Pane() const { return FindChild<camerapane::CameraPaneWindow>(frame_); }
  // A press at `from`, a move to `to` and the release there, in the view's client pixels.
  static void Drag(view::ImageViewWindow* v, wxPoint from, wxPoint to) {
    for (auto [type, at] : {std::pair{wxEVT_LEFT_DOWN, from}, std::pair{wxEVT_MOTION, to}, std::pair{wxEVT_LEFT_UP, to}}) {
      wxMouseEvent e(type);
      e.SetPosition(at);
      e.SetLeftDown(type != wxEVT_LEFT_UP);
      e.SetEventObject(v);
      v->GetEventHandler()->ProcessEvent(e);
    }
  }

  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb/fps=20"};
};

// The main frame as the program's start makes it: made, then shown; its Camera pane's groups
// are made after the show, so the window goes to the window manager first.
class CameraPaneAtStart : public EngineFrameTest {
 protected:
  CameraPaneAtStart() : EngineFrameTest("camera_pane_at_start_test") {}

  void SetUp() override {
    UseTestCameraLibrary();
    SetUpEngine("CameraPaneAtStartTest");
    panes_.profile = context_.profile.get();
  }
  void MakeHiddenFrame() { EngineFrameTest::MakeHiddenFrame(&panes_, wxSize(1100, 800)); }
  camerapane::CameraPaneWindow* Pane() const { return FindChild<camerapane::CameraPaneWindow>(frame_); }

  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb/fps=20"};
};

// Shown, the pane has its groups with the user's stored states: the open capture group with
// its controls on the screen, the exposure group opened last time open again.
TEST_F(CameraPaneAtStart, TheGroupsComeWithTheFirstShowInTheirStoredStates) {
  context_.profile->WriteInt("CameraPane", wxString::Format("Collapse%d", camerapane::kGroupExposure), 0);
  MakeHiddenFrame();
  ASSERT_NE(Pane(), nullptr);
  EXPECT_EQ(Pane()->Tasks()->GetGroupCount(), 1) << "the groups wait for the first show";
  frame_->Show();
  ASSERT_TRUE(PumpFor([&] { return Pane()->Tasks()->GetGroupCount() > 2; })) << "no groups after the show";
  const int capture = 1;  // the first group after the camera list, open at start
  const int exposure = Pane()->SlotIndex(camerapane::GroupSlot::Exposure);
  ASSERT_GT(exposure, capture);
  EXPECT_FALSE(Pane()->Tasks()->IsGroupCollapsed(capture));
  EXPECT_FALSE(Pane()->Tasks()->IsGroupCollapsed(exposure));
  ASSERT_TRUE(PumpFor([&] {
    wxWindow* controls = Pane()->Tasks()->GetGroupWindow(capture);
    return controls && controls->IsShownOnScreen();
  })) << "the capture group shows no controls";
  EXPECT_EQ(Pane()->Rebuilds(), 1);
}

// A camera opened before the window first showed (a request handed over while the program
// starts) finds the pane with its settings: the camera's groups, its exposure group built.
TEST_F(CameraPaneAtStart, ACameraOpenedBeforeTheGroupsWereMadeGetsThem) {
  MakeHiddenFrame();
  const CameraListEntry entry = LibraryCameraEntry();
  ASSERT_FALSE(entry.id.empty()) << "the engine lists no camera of the library";
  shell::SendOwnedMessage(frame_, shell::kMsgCreateLiveWindow, 0,
                          std::make_unique<shell::ValuePayload<CameraListEntry>>(entry));
  ASSERT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 1; })) << "no live picture";
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(Live()->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(Pane()->Context().camera, static_cast<void*>(cam));
  const int exposure = Pane()->SlotIndex(camerapane::GroupSlot::Exposure);
  ASSERT_GT(exposure, 0);
  EXPECT_TRUE(Pane()->IsGroupBuilt(exposure));
  EXPECT_TRUE(Pane()->IsGroupBuilt(1));
}

// A video interpolation chosen in the preferences reaches the running live window at once:
// the frozen picture, magnified, is drawn again with its edges smoothed instead of in blocks.
TEST_F(LiveMainWindow, ANewVideoInterpolationReachesTheRunningLiveWindow) {
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  view::ImageViewWindow* v = live->LiveView();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(S_OK, ravek_put_state(live->Capture(), RAVEK_STATE_FROZEN));
  Pump();
  v->SetDrawPath(view::DrawPath::GraphicsContext);
  v->SetZoom({8, 1});
  Pump();
  // Distinct grey levels along the middle row of what a paint puts on the screen: blocks of
  // one colour give few, a smoothed picture many.
  const auto levelsDrawn = [&] {
    const wxSize c = v->GetClientSize();
    wxBitmap bitmap(c.x, c.y, 24);
    {
      wxMemoryDC dc(bitmap);
      v->PaintInto(dc);
    }
    const wxImage shot = bitmap.ConvertToImage();
    std::set<int> levels;
    for (int x = 0; x < shot.GetWidth(); ++x) {
      const int y = shot.GetHeight() / 2;
      levels.insert(shot.GetRed(x, y) * 65536 + shot.GetGreen(x, y) * 256 + shot.GetBlue(x, y));
    }
    return levels.size();
  };
  preferences::FrameEffects effects(context_, frame_);
  effects.VideoInterpolationChanged(0);  // nearest neighbour
  Pump();
  const std::size_t blocks = levelsDrawn();
  effects.VideoInterpolationChanged(2);  // bicubic
  Pump();
  const std::size_t smoothed = levelsDrawn();
  EXPECT_GT(smoothed, blocks * 2) << blocks << " levels in blocks, " << smoothed << " smoothed";
  // Back: the blocks again.
  effects.VideoInterpolationChanged(0);
  Pump();
  EXPECT_EQ(levelsDrawn(), blocks);
}

// The rectangle dragged in the live view is the region: the group shows the size the camera
// will get, the typing dialog starts from it, and Apply gives it to the camera, made to the
// camera's even steps.
TEST_F(LiveMainWindow, TheDraggedRectangleFillsTheDialogAndApplyGivesItToTheCamera) {
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(live->LiveRoiSupported());
  ASSERT_EQ(live->Geometry().binning, 1);
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(live->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  camerapane::CameraPaneWindow* pane = Pane();
  ASSERT_NE(pane, nullptr);
  auto* group = dynamic_cast<camerapane::CCameraRoiDlg*>(pane->Dialog(camerapane::DialogClass::Roi));
  ASSERT_NE(group, nullptr);

  // Opening the region group shows the region's rectangle over the whole picture.
  const int index = pane->SlotIndex(camerapane::GroupSlot::Roi);
  ASSERT_GT(index, 0);
  pane->Tasks()->CollapseGroup(index, false);
  ASSERT_TRUE(PumpFor([&] { return live->GetOverlayRect(frames::OverlayKind::Roi).has_value(); }));
  const frames::LiveSize video = live->Geometry().video;
  EXPECT_EQ(*live->GetOverlayRect(frames::OverlayKind::Roi),
            (frames::OverlayRect{0, 0, static_cast<float>(video.width), static_cast<float>(video.height)}));

  // At a third, one screen pixel is three picture pixels: its corners dragged inwards give
  // odd edges, (33, 21) to (width - 93, height - 63).
  view::ImageViewWindow* v = live->LiveView();
  v->SetZoom({1, 3});
  Pump();
  const view::IntRect pic = v->PictureClientRect();
  Drag(v, {pic.left, pic.top}, {pic.left + 11, pic.top + 7});
  Drag(v, {pic.left + video.width / 3, pic.top + video.height / 3},
       {pic.left + video.width / 3 - 31, pic.top + video.height / 3 - 21});
  Pump();
  const float right = static_cast<float>(video.width - 93), bottom = static_cast<float>(video.height - 63);
  ASSERT_EQ(*live->GetOverlayRect(frames::OverlayKind::Roi), (frames::OverlayRect{33, 21, right, bottom}));
  // The camera takes even edges: the left and top go down to 32 and 20, the far edges keep
  // the rectangle's width and height.
  const std::uint32_t width = static_cast<std::uint32_t>(right - 33), height = static_cast<std::uint32_t>(bottom - 21);
  ASSERT_EQ(width % 2, 0u);
  ASSERT_EQ(height % 2, 0u);
  EXPECT_EQ(group->SizeText(), wxString::Format("%u %s %u", width, ui::UiText("ids_mul"), height));

  // The size button's dialog starts from the dragged region; Cancel leaves it.
  std::vector<wxString> fields;
  wxTheApp->CallAfter([&] {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* d = dynamic_cast<camerapane::CRoiDlg*>(top)) {
        for (camerapane::RoiField f : {camerapane::RoiField::X, camerapane::RoiField::Y, camerapane::RoiField::Width,
                                       camerapane::RoiField::Height})
          fields.push_back(d->Field(f)->GetValue());
        d->EndModal(wxID_CANCEL);
      }
  });
  wxCommandEvent size(wxEVT_BUTTON, camerapane::CCameraRoiDlg::kIdSize);
  size.SetEventObject(group->FindWindow(camerapane::CCameraRoiDlg::kIdSize));
  group->ProcessWindowEvent(size);
  EXPECT_EQ(fields, (std::vector<wxString>{"32", "20", wxString::Format("%u", width), wxString::Format("%u", height)}));

  // Apply: the camera gets that region.
  wxCommandEvent apply(wxEVT_BUTTON, camerapane::CCameraRoiDlg::kIdApply);
  apply.SetEventObject(group->FindWindow(camerapane::CCameraRoiDlg::kIdApply));
  group->ProcessWindowEvent(apply);
  unsigned x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(cam->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(x, 32u);
  EXPECT_EQ(y, 20u);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_TRUE(PumpFor([&] { return live->Geometry().roiOn && live->Geometry().roiWidth == static_cast<std::int32_t>(w); }));

  // A typed region goes the same way, within the picture the region gives now: the
  // rectangle takes it and Apply sends it.
  ASSERT_TRUE(live->GetOverlayRect(frames::OverlayKind::Roi).has_value());
  wxTheApp->CallAfter([&] {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* d = dynamic_cast<camerapane::CRoiDlg*>(top)) {
        d->Field(camerapane::RoiField::X)->ChangeValue("40");
        d->Field(camerapane::RoiField::Y)->ChangeValue("30");
        d->Field(camerapane::RoiField::Width)->ChangeValue("200");
        d->Field(camerapane::RoiField::Height)->ChangeValue("100");
        EXPECT_TRUE(d->TryAccept());  // ends the dialog
      }
  });
  group->ProcessWindowEvent(size);
  EXPECT_EQ(group->SizeText(), wxString::Format("200 %s 100", ui::UiText("ids_mul")));
  group->ProcessWindowEvent(apply);
  ASSERT_EQ(cam->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(x, 32u + 40u);
  EXPECT_EQ(y, 20u + 30u);
  EXPECT_EQ(w, 200u);
  EXPECT_EQ(h, 100u);
}

// The live window's status texts (the camera, the frame rate and count, the picture size)
// are read whole in a window as wide as the screen, also once the frame count has grown.
TEST_F(LiveMainWindow, LiveStatusTextsFitTheirPanes) {
  frame_->SetSize(wxDisplay(frame_).GetClientArea().GetSize());
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  CMFCStatusBarMoreClick* bar = frame_->StatusBar();
  ASSERT_TRUE(PumpFor([&] { return !bar->PaneText(kPaneFrameInfo).empty() && !bar->PaneText(kPanePictureSize).empty(); }));
  ExpectStatusTextsFit(*bar);
  // A longer frame count still fits.
  const wxString first = bar->PaneText(kPaneFrameInfo);
  ASSERT_TRUE(PumpFor([&] { return bar->PaneText(kPaneFrameInfo).length() > first.length(); }));
  ExpectStatusTextsFit(*bar);
}

// A click on the camera in the Camera pane's list opens its live window and starts the
// camera: its picture reaches the screen, whole in the window; the camera got the program's
// setting for it, the pane holds the live camera and the status bar names it.
TEST_F(LiveMainWindow, ACameraClickedInThePaneShowsItsPictureWithTheSettingsGivenIt) {
  context_.profile->WriteInt("Settings", "RealTime", 0);  // the camera's default is on
  context_.capture.devices = std::make_unique<capture::EngineDevices>(nullptr);
  shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgShowPane, kPaneCamera, 0);
  shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgDeviceListChanged, 0, 0);
  camerapane::CameraPaneWindow* pane = Pane();
  ASSERT_NE(pane, nullptr);
  camerapane::CameraTaskList* list = pane->DeviceList();
  int row = -1;
  ASSERT_TRUE(PumpFor([&] {
    for (std::size_t i = 0; i < list->Rows().size(); ++i)
      if (list->Rows()[i].kind == camerapane::CameraListRow::Kind::Task) row = static_cast<int>(i);
    return row >= 0 && list->IsShownOnScreen();
  })) << "no camera in the Camera pane";

  const wxRect r = list->RowRect(row);
  wxUIActionSimulator input;
  input.MouseMove(list->ClientToScreen(wxPoint(r.x + r.width / 3, r.y + r.height / 2)));
  Pump();
  input.MouseClick();
  ASSERT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 1; })) << "no live picture";
  frames::CVideoFrame* live = Live();
  EXPECT_EQ(live->Device().kind, RAVEK_KIND_CAMERA_LIBRARY);
  view::ImageViewWindow* v = live->LiveView();
  ASSERT_NE(v, nullptr);

  // The test picture's yellow bar (its second eighth, across its upper part) as the X server
  // shows it, and the whole picture inside the view (fitted to the window the camera
  // started in).
  testsupport::XScreen screen;
  ASSERT_TRUE(screen.Ok()) << "the screen cannot be read";
  const auto yellowOnScreen = [&] {
    const view::IntRect pic = v->PictureClientRect();
    const wxPoint origin = v->ClientToScreen(wxPoint(pic.left, pic.top));
    for (const testsupport::ScreenColour& c : screen.Row(origin.x, origin.y + pic.Height() * 3 / 10, pic.Width()))
      if (c.red > 120 && c.green > 120 && c.blue < 80 && std::abs(c.red - c.green) < 40) return true;
    return false;
  };
  EXPECT_TRUE(PumpFor(yellowOnScreen)) << "the picture is not on the screen";
  const view::IntRect pic = v->PictureClientRect();
  const wxSize client = v->GetClientSize();
  EXPECT_GT(pic.Width(), 0);
  EXPECT_LE(pic.Width(), client.x);
  EXPECT_LE(pic.Height(), client.y);

  int realTime = -1;
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(live->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(cam->get_RealTime(&realTime), S_OK);
  EXPECT_EQ(realTime, 0);
  EXPECT_EQ(pane->Context().camera, static_cast<void*>(cam));
  EXPECT_TRUE(PumpFor([&] { return frame_->StatusBar()->PaneText(frames::kPaneLiveName) == live->DisplayName(); }))
      << frame_->StatusBar()->PaneText(frames::kPaneLiveName);
  EXPECT_FALSE(live->DisplayName().empty());
}

}  // namespace
}  // namespace lumavist::mainframe
