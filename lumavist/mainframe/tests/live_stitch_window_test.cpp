// Live stitching from the main window over a simulated video-class camera whose region is
// moved across its scene as a stage would move the sample: Stitch on the live window opens
// the stitching window, the frames come in while the region moves, Stitch again stops it and
// leaves the finished picture (the scene over the region's path) as an ordinary image; the
// live window going away also ends it with the picture kept. Runs the capture engine under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "camerapane/camera_pane_window.h"
#include "camerapane/pane_context.h"
#include "engine_frame_fixture.h"
#include "frames/live_frame_host.h"
#include "frames/video_frame.h"
#include "mainframe/live_stitch.h"
#include "ravek/ravek.h"
#include "shell/command_ids.h"
#include "sim/sim_uvc.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

constexpr int kRoiW = 240, kRoiH = 180;

class LiveStitchWindow : public EngineFrameTest {
 protected:
  LiveStitchWindow() : EngineFrameTest("live_stitch_window_test") {}

  void SetUp() override {
    SetUpEngine("LiveStitchWindowTest");
    panes_.profile = context_.profile.get();
    MakeFrame(&panes_, wxSize(1100, 800));
  }
  void TearDown() override {
    DestroyFrame();
    ravek::sim::DetachAll();
    EngineTest::TearDown();
  }
  // A 640 x 480 camera sending its scene exactly (RGB), opened as the camera list opens it.
  frames::CVideoFrame* OpenCamera() {
    ravek::sim::SimUvcConfig c;
    c.name = "Stage Camera";
    c.sizes = {{640, 480}};
    c.fps = 20;
    c.codecs = {ravek::sim::kCodeRgb};
    const std::string id = ravek::sim::Attach(c);
    CameraListEntry entry{wxString::FromUTF8(id), "Stage Camera", RAVEK_KIND_UVC, 0, 0};
    shell::PostOwnedMessage(frame_->MessageHandle(), shell::kMsgCreateLiveWindow, 0,
                            std::make_unique<shell::ValuePayload<CameraListEntry>>(entry));
    EXPECT_TRUE(PumpFor([&] { return Live() && Live()->FramesAnnounced() >= 2; }));
    return Live();
  }
  // The region at (x, y); returns once a few frames of it were shown (and so handed on).
  void MoveTo(frames::CVideoFrame* live, int x, int y) {
    ASSERT_TRUE(SUCCEEDED(live->SetCameraRoi(x, y, kRoiW, kRoiH)));
    const std::uint64_t seen = live->FramesAnnounced();
    ASSERT_TRUE(PumpFor([&] { return live->FramesAnnounced() >= seen + 4; }));
  }
  view::ImageViewWindow* StitchView() {
    for (view::ScopeView* v : context_.view.views.All())
      if (auto* w = dynamic_cast<view::ImageViewWindow*>(v); w && !w->IsLiveKind()) return w;
    return nullptr;
  }
  // The document window that holds a view.
  static wxAuiMDIChildFrame* ChildOf(wxWindow* view) {
    for (wxWindow* w = view; w; w = w->GetParent())
      if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(w)) return child;
    return nullptr;
  }
  camerapane::CameraPaneWindow* Pane() { return FindChild<camerapane::CameraPaneWindow>(frame_); }
  // Stitch over the live window with the region at (x, y): the stitching window.
  view::ImageViewWindow* StartOver(frames::CVideoFrame* live, int x, int y) {
    MoveTo(live, x, y);
    EXPECT_EQ(live->LiveView()->LivePictureSize(), (view::PixelSize{kRoiW, kRoiH}));
    live->Activate();
    Pump();
    EXPECT_TRUE(Enabled(kCmdStitch));
    Command(kCmdStitch);
    return StitchView();
  }

  bool Checked(int command) {
    wxUpdateUIEvent event(command);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    return event.GetSetChecked() && event.GetChecked();
  }

  // Pixels of the w x h block at (px, py) of the picture (top-down) that differ from the
  // scene's block at (sx, sy).
  static int Mismatches(const image::PackedDib& dib, int px, int py, int sx, int sy, int w, int h) {
    int wrong = 0;
    const int height = dib.Header().biHeight;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(height - 1 - (py + y));
      for (int x = 0; x < w; ++x) {
        std::uint8_t bgr[3];
        ravek::sim::SceneBgr(sx + x, sy + y, bgr);
        if (std::memcmp(row + 3 * (px + x), bgr, 3) != 0) ++wrong;
      }
    }
    return wrong;
  }
};

TEST_F(LiveStitchWindow, StitchesTheMovingRegionAndLeavesThePicture) {
  frames::CVideoFrame* live = OpenCamera();
  ASSERT_NE(live, nullptr);
  const std::size_t pagesBefore = frame_->GetClientWindow()->GetPageCount();
  view::ImageViewWindow* view = StartOver(live, 100, 120);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(frame_->GetClientWindow()->GetPageCount(), pagesBefore + 1);
  EXPECT_TRUE(view->DisplayName().StartsWith("Live Stitching")) << view->DisplayName();
  // The canvas: four live pictures wide and high.
  EXPECT_EQ(view->Image().Header().biWidth, 4 * kRoiW);
  EXPECT_EQ(view->Image().Header().biHeight, 4 * kRoiH);
  ASSERT_NE(Pane(), nullptr);
  EXPECT_NE(Pane()->Context().stateMask & camerapane::kStateLiveStitch, 0u);
  ASSERT_TRUE(Enabled(kCmdStitch)) << "the command stops it";
  EXPECT_FALSE(Enabled(kCmdEdf)) << "no live focus stacking while stitching";

  // The first frame lands at (2W, 2H) from the bottom: top-down (2W, H) of the canvas copy.
  EXPECT_TRUE(PumpFor([&] { return Mismatches(view->Image(), 2 * kRoiW, kRoiH, 100, 120, kRoiW, kRoiH) == 0; }));
  // The stage moves right and then down in steps the frames overlap by far.
  for (int i = 1; i <= 6; ++i) MoveTo(live, 100 + 16 * i, 120);
  for (int i = 1; i <= 3; ++i) MoveTo(live, 196, 120 + 16 * i);
  // The canvas copy shows the last region where the scene says.
  EXPECT_TRUE(PumpFor([&] {
    return Mismatches(view->Image(), 2 * kRoiW + 96, kRoiH + 48, 196, 168, kRoiW, kRoiH) == 0;
  })) << "the last region is not on the canvas where it belongs";

  // Stitch again: the window stays with the picture of the path, cut to what was covered.
  Command(kCmdStitch);
  EXPECT_EQ(Pane()->Context().stateMask & camerapane::kStateLiveStitch, 0u);
  EXPECT_EQ(frame_->GetClientWindow()->GetPageCount(), pagesBefore + 1);
  ASSERT_EQ(StitchView(), view);
  const image::BitmapInfoHeader h = view->Image().Header();
  ASSERT_EQ(h.biWidth, kRoiW + 96);
  ASSERT_EQ(h.biHeight, kRoiH + 48);
  EXPECT_EQ(h.biBitCount, 24);
  // Every placed frame is the scene: the first region and the last.
  EXPECT_EQ(Mismatches(view->Image(), 0, 0, 100, 120, kRoiW, kRoiH), 0);
  EXPECT_EQ(Mismatches(view->Image(), 96, 48, 196, 168, kRoiW, kRoiH), 0);
  EXPECT_TRUE(view->IsImageModified());
  // No frame reaches it any more; Stitch over the live window may start a new one.
  MoveTo(live, 300, 200);
  EXPECT_EQ(view->Image().Header().biWidth, kRoiW + 96);
  live->Activate();
  Pump();
  EXPECT_TRUE(Enabled(kCmdStitch));
}

TEST_F(LiveStitchWindow, FreezeHoldsTheCanvasAndTheLiveWindowGoingKeepsThePicture) {
  frames::CVideoFrame* live = OpenCamera();
  ASSERT_NE(live, nullptr);
  view::ImageViewWindow* view = StartOver(live, 200, 150);
  ASSERT_NE(view, nullptr);
  MoveTo(live, 220, 150);
  ASSERT_TRUE(PumpFor([&] { return Mismatches(view->Image(), 2 * kRoiW + 20, kRoiH, 220, 150, kRoiW, kRoiH) == 0; }));
  // Frozen in the stitching window: the region moves on and back, the canvas stays.
  ASSERT_NE(ChildOf(view), nullptr);
  ChildOf(view)->Activate();
  Pump();
  ASSERT_TRUE(Enabled(frames::kCmdFreeze));
  Command(frames::kCmdFreeze);
  EXPECT_TRUE(Checked(frames::kCmdFreeze));
  const image::PackedDib before = image::PackedDib::CopyOf(view->Image().data(), view->Image().size());
  for (int i = 1; i <= 3; ++i) MoveTo(live, 220 + 30 * i, 150);
  Pump();
  EXPECT_EQ(std::memcmp(before.data(), view->Image().data(), before.size()), 0) << "frozen";
  MoveTo(live, 220, 150);
  Command(frames::kCmdFreeze);
  EXPECT_FALSE(Checked(frames::kCmdFreeze));
  MoveTo(live, 220, 150);

  // The live window closes: the stitching ends with what it had.
  live->Close(true);
  ASSERT_TRUE(PumpFor([&] { return (Pane()->Context().stateMask & camerapane::kStateLiveStitch) == 0; }));
  ASSERT_EQ(StitchView(), view);
  ASSERT_EQ(view->Image().Header().biWidth, kRoiW + 20);
  ASSERT_EQ(view->Image().Header().biHeight, kRoiH);
  EXPECT_EQ(Mismatches(view->Image(), 0, 0, 200, 150, kRoiW + 20, kRoiH), 0);
}

TEST_F(LiveStitchWindow, TheStitchingWindowGoingDropsTheStitch) {
  frames::CVideoFrame* live = OpenCamera();
  ASSERT_NE(live, nullptr);
  view::ImageViewWindow* view = StartOver(live, 150, 150);
  ASSERT_NE(view, nullptr);
  MoveTo(live, 170, 150);
  wxAuiMDIChildFrame* child = ChildOf(view);
  ASSERT_NE(child, nullptr);
  // Gone without its question (the question is the closing's own): the hook goes with it.
  const std::size_t pages = frame_->GetClientWindow()->GetPageCount();
  delete child;
  Pump();
  EXPECT_EQ(frame_->GetClientWindow()->GetPageCount(), pages - 1);
  EXPECT_EQ(Pane()->Context().stateMask & camerapane::kStateLiveStitch, 0u);
  EXPECT_EQ(StitchView(), nullptr);
  // The live window goes on, and Stitch starts again over it.
  MoveTo(live, 190, 150);
  live->Activate();
  Pump();
  ASSERT_TRUE(Enabled(kCmdStitch));
  Command(kCmdStitch);
  ASSERT_NE(StitchView(), nullptr);
  EXPECT_TRUE(StitchView()->DisplayName().EndsWith("2")) << "titles are numbered";
  Command(kCmdStitch);
}

}  // namespace
}  // namespace lumavist::mainframe
