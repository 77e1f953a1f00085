// A picture taken from the live window opens in an image window the main frame tracks: the
// new window is the active child, with the image tools and the temporary-image commands,
// and it stays so when the user goes back to it from the live window. Runs the capture
// engine on its simulated camera under Xvfb.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/evtloop.h>

#include "camerapane/camera_pane_window.h"
#include "capture/capture_engine.h"
#include "context/app_context.h"
#include "count/manual_count_window.h"
#include "image/packed_dib.h"
#include "engine_fixture.h"
#include "frames/child_frame.h"
#include "frames/video_frame.h"
#include "mainframe/command_ids.h"
#include "mainframe/command_rules.h"
#include "mainframe/main_frame.h"
#include "mainframe/program_panes.h"
#include "settings/profile.h"
#include "shell/shell_message.h"
#include "sim/sim_uvc.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

// Tool-bar groups of measuring tools that are built: enabled while an image window is the
// active child (a live window takes measurements too, so they do not tell the two apart).
constexpr std::int32_t kImageToolGroups[] = {30927, 30854};

class SnapWindow : public ravek::testing::EngineTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("snap_window_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  void SetUp() override {
    setenv("VONDRA_HKCU_DIR", (folder_.path() / "hkcu").c_str(), 1);
    setenv("VONDRA_HKLM_DIR", (folder_.path() / "hklm").c_str(), 1);
    EngineTest::SetUp();
    context_.profile = std::make_unique<settings::Profile>("SnapWindowTest");
    MakeFrame(nullptr);
  }
  void TearDown() override {
    DestroyFrame();
    ravek::sim::DetachAll();
    EngineTest::TearDown();
  }
  // The main frame with the panes `panes` makes (null: empty panes).
  void MakeFrame(PaneFactory* panes) {
    MainFrameSetup s;
    s.company = "Varnoth";
    s.application = "Lumavist";
    s.version = "1.0.1.20240101";
    s.language = "en";
    s.context = &context_;
    s.startEngine = false;  // the fixture's engine
    s.executable = folder_.path() / "bin" / "lumavist";
    s.paneFactory = panes;
    frame_ = CreateMainFrame(std::move(s));
    ASSERT_NE(frame_, nullptr);
    frame_->SetSize(1000, 760);
    frame_->Show();
    Pump();
  }
  void DestroyFrame() {
    if (frame_) {
      if (wxAuiMDIClientWindow* client = frame_->GetClientWindow())
        while (client->GetPageCount() > 0) delete client->GetPage(0);
      Pump();
      frame_->Destroy();
      frame_ = nullptr;
    }
    Pump();
  }

  void Pump() {
    for (int i = 0; i < 5; ++i) {
      shell::ShellMessageRouter::Queue().Pump();
      queue_.Pump();
      wxTheApp->ProcessPendingEvents();
      if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
      else wxYield();
      wxTheApp->ProcessIdle();
    }
  }
  bool PumpFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }
  bool Enabled(int command) {
    wxUpdateUIEvent event(command);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    return event.GetSetEnabled() && event.GetEnabled();
  }
  frames::CVideoFrame* Live() const { return dynamic_cast<frames::CVideoFrame*>(context_.capture.liveFrame.Get()); }

  // Opens the simulated camera as a double-click in the camera pane does, and waits for it
  // to stream.
  frames::CVideoFrame* OpenCamera(ravek::sim::SimUvcConfig c) {
    c.name = "Sim Camera";
    if (c.sizes.size() == 3 && c.sizes[0].width == 640) c.sizes = {{64, 48}, {96, 64}};
    const std::string id = ravek::sim::Attach(c);
    CameraListEntry entry{wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 0, 0};
    shell::PostOwnedMessage(frame_->MessageHandle(), shell::kMsgCreateLiveWindow, 0,
                            std::make_unique<shell::ValuePayload<CameraListEntry>>(entry));
    EXPECT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 3; }));
    return Live();
  }
  // Snap, sent to the live window as the camera pane's button sends it.
  void Snap(frames::CVideoFrame* live) {
    wxCommandEvent event(wxEVT_MENU, frames::kCmdCaptureImage);
    live->GetEventHandler()->AddPendingEvent(event);
  }
  // The image window that is the active child, or null.
  frames::CImageFrame* ActiveImage() const { return dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild()); }

  testsupport::TempDir folder_{"snap_window_test"};
  AppContext context_;
  ProgramPanes panes_;
  CMainFrame* frame_ = nullptr;
};

// Both ways a picture leaves the live window: a still from the camera's own still path
// and a grab of the live frame.
TEST_F(SnapWindow, TheSnappedPictureBecomesTheActiveTemporaryImageWindow) {
  for (const bool stillPath : {true, false}) {
    SCOPED_TRACE(stillPath);
    ravek::sim::SimUvcConfig c;
    if (stillPath) c.stillSizes = {{128, 96}};
    frames::CVideoFrame* live = OpenCamera(c);
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->StillGrabNeeded(), stillPath);
    ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == live; }));
    EXPECT_FALSE(Enabled(kCmdCloseTemporaryImages));

    const std::size_t before = frame_->GetClientWindow()->GetPageCount();
    Snap(live);
    ASSERT_TRUE(PumpFor([&] { return frame_->GetClientWindow()->GetPageCount() == before + 1 && !live->StillBusy(); }));
    Pump();
    frames::CImageFrame* image = ActiveImage();
    ASSERT_NE(image, nullptr) << "the live window stayed the active child";
    ASSERT_NE(image->ImageView(), nullptr);
    EXPECT_EQ(image->ImageView()->Image().Header().biWidth, stillPath ? 128 : 64);
    EXPECT_TRUE(image->IsTemporary());
    EXPECT_TRUE(Enabled(kCmdCloseTemporaryImages));
    for (std::int32_t group : kImageToolGroups) EXPECT_TRUE(Enabled(group)) << group;

    // Back to the live window and to the picture again, as a click on each tab does.
    wxAuiNotebook* notebook = frame_->GetNotebook();
    notebook->SetSelection(static_cast<std::size_t>(notebook->GetPageIndex(live)));
    ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == live; }));
    notebook->SetSelection(static_cast<std::size_t>(notebook->GetPageIndex(image)));
    ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == image; }));
    for (std::int32_t group : kImageToolGroups) EXPECT_TRUE(Enabled(group)) << group;

    // Close All Temporary Images takes the picture and leaves the live window.
    wxCommandEvent close(wxEVT_MENU, kCmdCloseTemporaryImages);
    close.SetEventObject(frame_);
    frame_->ProcessWindowEvent(close);
    ASSERT_TRUE(PumpFor([&] { return frame_->GetClientWindow()->GetPageCount() == before; }));
    EXPECT_EQ(Live(), live);

    live->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && frame_->GetClientWindow()->GetPageCount() == 0; }));
    ravek::sim::DetachAll();
  }
}

// The count's picture with its marks opens the same way: the new window is the active
// image window, not a window the main frame does not know.
TEST_F(SnapWindow, TheCountsExportedPictureBecomesTheActiveImageWindow) {
  image::BitmapInfoHeader h;
  h.biWidth = 100;
  h.biHeight = 80;
  h.biBitCount = 24;
  auto* source = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(image::NewPackedDib(h), "count", false, 0, true));
  ASSERT_NE(source, nullptr);
  Pump();
  count::ManualCountWindow* count = count::ManualCountWindow::Open(*source);
  ASSERT_NE(count, nullptr);
  Pump();
  view::ImageViewWindow* exported = count->ExportImage(1000, 700);
  ASSERT_NE(exported, nullptr);
  ASSERT_TRUE(PumpFor([&] { return frame_->GetClientWindow()->GetPageCount() == 2; }));
  frames::CImageFrame* image = ActiveImage();
  ASSERT_NE(image, nullptr) << "the exported picture's window is not an image window of the main frame";
  EXPECT_EQ(image->ImageView(), exported);
  EXPECT_EQ(exported->Image().Header().biWidth, 100);
  for (std::int32_t group : kImageToolGroups) EXPECT_TRUE(Enabled(group)) << group;
  count->Destroy();
  Pump();
}

// The simulated video-class cameras of VONDRA_SIMULATE reach the program's camera list
// beside the camera library's (the program lists what the engine lists), and a click on
// one in the camera pane opens it streaming.
TEST_F(SnapWindow, SimulatedUvcCamerasAreListedAndStream) {
  // The frame as the program makes it: its panes, and the device list start-up gives it.
  DestroyFrame();
  MakeFrame(&panes_);
  context_.capture.devices = std::make_unique<capture::EngineDevices>(nullptr);
  std::vector<std::string> problems;
  for (ravek::sim::SimUvcConfig& c : ravek::sim::ParseSimulate("usb,uvc/size=96x64", &problems))
    ravek::sim::Attach(std::move(c));
  ASSERT_TRUE(problems.empty());
  // The camera pane as start-up shows it, then the engine's device-list message, as it comes
  // when a camera arrives.
  shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgShowPane, kPaneCamera, 0);
  Pump();
  auto* pane = dynamic_cast<camerapane::CameraPaneWindow*>(frame_->Docking().PaneWindow(kPaneCamera));
  ASSERT_NE(pane, nullptr);
  shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgDeviceListChanged, 0, 0);
  int row = -1;
  ASSERT_TRUE(PumpFor([&] {
    const auto& rows = pane->DeviceList()->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == camerapane::CameraListRow::Kind::Task && rows[i].label == "Simulated UVC Camera")
        row = static_cast<int>(i);
    return row >= 0;
  })) << "the simulated camera is not in the camera pane";

  ASSERT_TRUE(pane->DeviceList()->Activate(row));
  ASSERT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 3; })) << "no frames";
  EXPECT_EQ(Live()->Device().kind, RAVEK_KIND_UVC);
  EXPECT_EQ(Live()->Device().name, "Simulated UVC Camera");
  Live()->Close(true);
  ASSERT_TRUE(PumpFor([&] { return Live() == nullptr; }));
  DestroyFrame();
}

}  // namespace
}  // namespace lumavist::mainframe
