// Live stitching from the main window over a simulated video-class camera whose region is
// moved across its scene as a stage would move the sample: Stitch on the live window opens
// the stitching window, the frames come in while the region moves, Stitch again stops it and
// leaves the finished picture (the scene over the region's path) as an ordinary image; the
// live window going away also ends it with the picture kept. Runs the capture engine under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>


#include "camerapane/camera_pane_window.h"
#include "camerapane/pane_context.h"
#include "engine_frame_fixture.h"
#include "frames/live_frame_host.h"
#include "frames/video_frame.h"
#include "mainframe/live_stitch.h"
#include "ravek/ravek.h"
#include "shell/command_ids.h"
#include "sim/sim_uvc.h"
#include "testsupport/scoped_env.h"
#include "ui/message_box.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

constexpr int kRoiW = 240, kRoiH = 180;

class LiveStitchWindow : public EngineFrameTest {
 protected:
  LiveStitchWindow() : EngineFrameTest("live_stitch_window_test") {}

  void SetUp() override {
    SetUpEngine("LiveStitchWindowTest");
    MakeProgramFrame(wxSize(1100, 800));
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

  // Pixels of the w x h block at canvas (cx, cy) (top-down) that the window, shown at 100 %,
  // draws differently from the scene's block at (sx, sy); every pixel when it is not all on
  // screen.
  static int ShownMismatches(view::ImageViewWindow* v, int cx, int cy, int sx, int sy, int w, int h) {
    const wxImage shown = PaintedView(v);
    const view::IntRect picture = v->PictureClientRect();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int px = picture.left + cx + x, py = picture.top + cy + y;
        std::uint8_t bgr[3];
        ravek::sim::SceneBgr(sx + x, sy + y, bgr);
        if (px < 0 || py < 0 || px >= shown.GetWidth() || py >= shown.GetHeight() || shown.GetBlue(px, py) != bgr[0] ||
            shown.GetGreen(px, py) != bgr[1] || shown.GetRed(px, py) != bgr[2])
          ++wrong;
      }
    return wrong;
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
  // The canvas: four live pictures wide and high; its pixels stay in the stitcher.
  EXPECT_EQ(view->ImageSize(), (view::PixelSize{4 * kRoiW, 4 * kRoiH}));
  EXPECT_FALSE(view->Image()) << "the window holds no copy of the canvas";
  view->SetZoomPercent(100);
  ASSERT_NE(Pane(), nullptr);
  EXPECT_NE(Pane()->Context().stateMask & camerapane::kStateLiveStitch, 0u);
  ASSERT_TRUE(Enabled(kCmdStitch)) << "the command stops it";
  EXPECT_FALSE(Enabled(kCmdEdf)) << "no live focus stacking while stitching";

  // The first frame lands at (2W, 2H) from the bottom: top-down (2W, H) of the canvas, which
  // the window shows (inside the live frame's outline).
  EXPECT_TRUE(PumpFor([&] { return ShownMismatches(view, 2 * kRoiW + 4, kRoiH + 4, 104, 124, kRoiW - 8, kRoiH - 8) == 0; }));
  // The stage moves right and then down in steps the frames overlap by far.
  for (int i = 1; i <= 6; ++i) MoveTo(live, 100 + 16 * i, 120);
  for (int i = 1; i <= 3; ++i) MoveTo(live, 196, 120 + 16 * i);
  // The window shows the last region where the scene says, and the first one's part that no
  // later frame covered.
  EXPECT_TRUE(PumpFor([&] {
    return ShownMismatches(view, 2 * kRoiW + 100, kRoiH + 52, 200, 172, kRoiW - 8, kRoiH - 8) == 0;
  })) << "the last region is not on the canvas where it belongs";
  EXPECT_EQ(ShownMismatches(view, 2 * kRoiW + 2, kRoiH + 2, 102, 122, 80, 40), 0);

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
  view->SetZoomPercent(100);
  ASSERT_TRUE(PumpFor([&] { return ShownMismatches(view, 2 * kRoiW + 24, kRoiH + 4, 224, 154, kRoiW - 8, kRoiH - 8) == 0; }));
  // Frozen in the stitching window: the region moves on and back, the canvas stays.
  ASSERT_NE(ChildOf(view), nullptr);
  ChildOf(view)->Activate();
  Pump();
  ASSERT_TRUE(Enabled(frames::kCmdFreeze));
  Command(frames::kCmdFreeze);
  EXPECT_TRUE(Checked(frames::kCmdFreeze));
  // The canvas left of the live frame (where the moving region would land) stays as it was.
  const auto left = [&] { return ShownMismatches(view, 2 * kRoiW + 2, kRoiH + 2, 202, 152, 14, kRoiH - 4); };
  ASSERT_EQ(left(), 0);
  for (int i = 1; i <= 3; ++i) MoveTo(live, 220 + 30 * i, 150);
  Pump();
  EXPECT_EQ(left(), 0) << "frozen";
  EXPECT_EQ(view->ImageSize(), (view::PixelSize{4 * kRoiW, 4 * kRoiH})) << "frozen";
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

// The resident memory the process has reached at its peak, in MiB (0 when unknown).
long PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return 0;
}

// Live stitching on the simulated 20-megapixel camera (5472 x 3648): the Stitch command opens
// its window on a canvas of four frames by four (320 megapixels, more than a 24-bit picture of
// it would take from memory at once), the frames are placed, and Stitch again leaves the
// finished picture. The canvas holds memory only where frames lie, and the program holds
// none of it: the peak resident memory of the whole run is printed.
class LargeSensorStitch : public EngineFrameTest {
 protected:
  LargeSensorStitch() : EngineFrameTest("large_sensor_stitch_test") {}
  void SetUp() override {
    UseTestCameraLibrary();
    SetUpEngine("LargeSensorStitchTest");
    MakeProgramFrame(wxSize(1100, 800));
  }
  view::ImageViewWindow* StitchView() {
    for (view::ScopeView* v : context_.view.views.All())
      if (auto* w = dynamic_cast<view::ImageViewWindow*>(v); w && !w->IsLiveKind()) return w;
    return nullptr;
  }
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb-20mp/fps=4/scene=bars"};
};

TEST_F(LargeSensorStitch, TwentyMegapixelFramesAreStitchedAndThePictureKept) {
  std::vector<std::string> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text.utf8_string());
    return wxOK;
  });
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  const view::PixelSize frame = live->LiveView()->LivePictureSize();
  ASSERT_EQ(frame, (view::PixelSize{5472, 3648}));
  live->Activate();
  Pump();
  ASSERT_TRUE(Enabled(kCmdStitch));
  Command(kCmdStitch);
  view::ImageViewWindow* view = StitchView();
  ASSERT_NE(view, nullptr) << "Stitch opened no window for the 20-megapixel camera; it said: "
                           << (boxes.empty() ? "nothing" : boxes.front());
  EXPECT_EQ(view->ImageSize(), (view::PixelSize{4 * frame.width, 4 * frame.height}));
  EXPECT_FALSE(view->Image()) << "the window holds no copy of the canvas";
  // Frames come and are placed: the live frame's place on the canvas shows the camera's picture.
  const std::uint64_t seen = live->FramesAnnounced();
  ASSERT_TRUE(PumpFor([&] { return live->FramesAnnounced() >= seen + 6; }));
  const wxImage shown = PaintedView(view);
  EXPECT_TRUE(shown.IsOk());

  Command(kCmdStitch);
  ASSERT_EQ(StitchView(), view);
  const image::BitmapInfoHeader h = view->Image().Header();
  ASSERT_EQ(h.biWidth, frame.width) << "the frames of a still camera lie on one another";
  ASSERT_EQ(h.biHeight, frame.height);
  EXPECT_EQ(h.biBitCount, 24);
  // The picture is the camera's: its colour bars, as a grab of the live picture shows them.
  const image::PackedDib grab = live->GrabImage(false, frames::kCaptureRgb24, nullptr, false);
  ASSERT_TRUE(grab);
  double difference = 0;
  int samples = 0;
  for (int y = 8; y < frame.height; y += 97)
    for (int x = 8; x < frame.width; x += 89, ++samples)
      for (int c = 0; c < 3; ++c)
        difference += std::abs(int(view->Image().Pixels()[view->Image().Stride() * y + 3 * x + c]) -
                               int(grab.Pixels()[grab.Stride() * y + 3 * x + c]));
  EXPECT_LT(difference / (3.0 * samples), 8.0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const long peak = PeakResidentMiB();
  std::printf("peak resident memory of the 20-megapixel stitch run: %ld MiB\n", peak);
  RecordProperty("PeakResidentMiB", std::to_string(peak));
  // One canvas copy of 4 x 4 frames would be 913 MiB on its own, three of them 2,740 MiB.
  EXPECT_LT(peak, 2048);
}

}  // namespace
}  // namespace lumavist::mainframe
