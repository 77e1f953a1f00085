// Live focus stacking from the main window over the camera library's simulated camera with
// a lens (its picture blurs away from the best focus): ED&F on the live window opens a window
// whose composite becomes as sharp as the best-focused frame while the focus moves through
// it, and stays sharp when the focus moves away again; ED&F again stops it and leaves the
// composite as an ordinary image. Runs the capture engine under Xvfb.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camerapane/camera_pane_window.h"
#include "camerapane/pane_context.h"
#include "engine_frame_fixture.h"
#include "frames/live_frame_host.h"
#include "frames/still_grab.h"
#include "frames/video_frame.h"
#include "platform/utf16.h"
#include "shell/command_ids.h"
#include "testsupport/scoped_env.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"

namespace lumavist::mainframe {
namespace {

constexpr int kBestFocus = 1800;  // where the simulated lens is sharpest
constexpr std::uint32_t kLensManual = 1;

// The mean square difference of green samples two pixels apart along the rows.
double Sharpness(const image::PackedDib& dib) {
  const image::BitmapInfoHeader h = dib.Header();
  double sum = 0;
  for (int y = 0; y < h.biHeight; ++y) {
    const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(y);
    for (int x = 0; x + 2 < h.biWidth; ++x) {
      const double d = double(row[3 * (x + 2) + 1]) - row[3 * x + 1];
      sum += d * d;
    }
  }
  return sum / (double(h.biWidth - 2) * h.biHeight);
}

class LiveEdfWindow : public EngineFrameTest {
 protected:
  LiveEdfWindow() : EngineFrameTest("live_edf_window_test") {}

  void SetUp() override {
    const std::string library = RAVEK_TEST_CAMERA_LIBRARY;
    cameraLibrary_ = std::u16string(library.begin(), library.end());
    SetUpEngine("LiveEdfWindowTest");
    panes_.profile = context_.profile.get();
    MakeFrame(&panes_, wxSize(1100, 800));
  }
  void TearDown() override {
    DestroyFrame();
    EngineTest::TearDown();
  }
  // The live picture's sharpness a few frames from now.
  double LiveSharpness(frames::CVideoFrame* live) {
    const std::uint64_t seen = live->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return live->FramesAnnounced() >= seen + 4; }));
    const image::PackedDib dib = live->GrabImage(false, frames::kCaptureRgb24, nullptr, false);
    return dib ? Sharpness(dib) : 0;
  }
  // Where the lens stands, in steps from its low end (the lens record's position field).
  static int LensAt(vondra::ICam* cam) {
    VondraLensInfo info{};
    if (FAILED(cam->get_LensInfo(&info))) return -1;
    std::int16_t at = 0;
    std::memcpy(&at, info.bytes + 12, sizeof at);
    return at;
  }
  // Turns the focus to `position` (asked again until the lens stands there: its manual loop
  // may take its own position as the target first); the live picture's sharpness there.
  double FocusTo(frames::CVideoFrame* live, vondra::ICam* cam, int position) {
    const bool there = PumpFor([&] {
      cam->put_AFFMPos(position);
      return std::abs(LensAt(cam) - position) <= 5;
    });
    EXPECT_TRUE(there) << "the lens stands at " << LensAt(cam) << ", not " << position;
    LiveSharpness(live);  // frames on their way were made before the lens arrived
    return LiveSharpness(live);
  }

  testsupport::ScopedEnv lens_{"VONDRA_SIMULATE", "usb-lens/fps=20"};
};

TEST_F(LiveEdfWindow, FusesFramesWhileTheFocusMovesAndLeavesTheComposite) {
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(live->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  // The lens is identified and its controller turns to manual focus by itself.
  ASSERT_TRUE(PumpFor([&] {
    VondraAfState state{};
    return SUCCEEDED(cam->get_AFState(&state)) && state.mode == kLensManual && state.ready;
  }));
  // The sharpest picture the lens gives, and a clearly blurred one.
  const double best = FocusTo(live, cam, kBestFocus);
  const double blurred = FocusTo(live, cam, 300);
  ASSERT_LT(blurred, best * 0.5) << "the lens does not blur the picture";

  // ED&F over the live window: a new window, and the pane's state mask says it runs.
  const std::size_t pagesBefore = frame_->GetClientWindow()->GetPageCount();
  live->Activate();
  Pump();
  ASSERT_TRUE(Enabled(kCmdEdf));
  Command(kCmdEdf);
  ASSERT_EQ(frame_->GetClientWindow()->GetPageCount(), pagesBefore + 1);
  camerapane::CameraPaneWindow* pane = FindChild<camerapane::CameraPaneWindow>(frame_);
  ASSERT_NE(pane, nullptr);
  EXPECT_NE(pane->Context().stateMask & camerapane::kStateLiveFocusStack, 0u);
  ASSERT_TRUE(Enabled(kCmdEdf)) << "the command stops it";
  view::ImageViewWindow* result = nullptr;
  for (view::ScopeView* v : context_.view.views.All())
    if (auto* w = dynamic_cast<view::ImageViewWindow*>(v); w && !w->IsLiveKind()) result = w;
  ASSERT_NE(result, nullptr);
  // Blurred frames only so far: the composite is as blurred as they are.
  ASSERT_TRUE(PumpFor([&] { return Sharpness(result->Image()) > 0; }));
  EXPECT_LT(Sharpness(result->Image()), best * 0.6);

  // Frozen in the result window, the sharp frames are not taken.
  for (wxWindow* w = result; w; w = w->GetParent())
    if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(w)) {
      child->Activate();
      break;
    }
  Pump();
  ASSERT_TRUE(Enabled(frames::kCmdFreeze));
  Command(frames::kCmdFreeze);
  EXPECT_GE(FocusTo(live, cam, kBestFocus), best * 0.9);
  for (int i = 0; i < 3; ++i) LiveSharpness(live);
  EXPECT_LT(Sharpness(result->Image()), best * 0.6) << "frozen";
  Command(frames::kCmdFreeze);

  // The focus at the best position and then beyond: the composite keeps the sharp frames.
  EXPECT_TRUE(PumpFor([&] { return Sharpness(result->Image()) >= best * 0.9; }))
      << Sharpness(result->Image()) << " of " << best << " (blurred " << blurred << ")";
  EXPECT_LT(FocusTo(live, cam, 2900), best * 0.5);
  EXPECT_GE(Sharpness(result->Image()), best * 0.9) << "the blurred frames do not undo the sharp ones";

  // ED&F again stops: the window stays with its composite, as an ordinary image.
  Command(kCmdEdf);
  const double kept = Sharpness(result->Image());
  EXPECT_GE(kept, best * 0.9);
  for (int i = 0; i < 3; ++i) LiveSharpness(live);
  EXPECT_EQ(Sharpness(result->Image()), kept) << "no frame is taken after the stop";
  EXPECT_EQ(frame_->GetClientWindow()->GetPageCount(), pagesBefore + 1);
  EXPECT_EQ(pane->Context().stateMask & camerapane::kStateLiveFocusStack, 0u);
}

}  // namespace
}  // namespace lumavist::mainframe
