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

#include <wx/dcmemory.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/pane_context.h"
#include "engine_frame_fixture.h"
#include "frames/child_frame.h"
#include "frames/live_frame_host.h"
#include "frames/still_grab.h"
#include "frames/thumbnail_frame.h"
#include "frames/video_frame.h"
#include "mainframe/live_edf_inset.h"
#include "mainframe/status_layout.h"
#include "platform/utf16.h"
#include "preferences/frame_effects.h"
#include "shell/command_ids.h"
#include "testsupport/scoped_env.h"
#include "ui/message_box.h"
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
    UseTestCameraLibrary();
    SetUpEngine("LiveEdfWindowTest");
    MakeProgramFrame(wxSize(1100, 800));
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

  // The live window's camera once its lens is identified and turned to manual focus by its
  // controller; null when that does not happen.
  vondra::ICam* ManualLens(frames::CVideoFrame* live) {
    auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(live->Capture(), nullptr));
    if (!cam) return nullptr;
    const bool ready = PumpFor([&] {
      VondraAfState state{};
      return SUCCEEDED(cam->get_AFState(&state)) && state.mode == kLensManual && state.ready;
    });
    return ready ? cam : nullptr;
  }
  // On the graphics path: a window opened on a blurred picture, stacking through the queue.
  struct GraphicsRun {
    frames::CVideoFrame* live = nullptr;
    vondra::ICam* cam = nullptr;
    double best = 0;  // the live picture's sharpness at the best focus
    view::ImageViewWindow* result = nullptr;
    LiveEdfInset* inset = nullptr;
  };
  GraphicsRun StartGraphicsRun() {
    GraphicsRun run;
    context_.startup.direct2D = true;
    context_.profile->WriteInt("EDF", "Pos", 1);
    context_.profile->WriteInt("EDF", "Size", 3);
    run.live = OpenLibraryCamera();
    run.cam = run.live ? ManualLens(run.live) : nullptr;
    if (!run.cam) return run;
    run.best = FocusTo(run.live, run.cam, kBestFocus);
    FocusTo(run.live, run.cam, 300);
    run.result = StartEdf(run.live);
    run.inset = run.result ? dynamic_cast<LiveEdfInset*>(run.result->LiveInset()) : nullptr;
    return run;
  }

  // ED&F over the live window; the result window's view, or null.
  view::ImageViewWindow* StartEdf(frames::CVideoFrame* live) {
    live->Activate();
    Pump();
    if (!Enabled(kCmdEdf)) return nullptr;
    Command(kCmdEdf);
    view::ImageViewWindow* result = nullptr;
    for (view::ScopeView* v : context_.view.views.All())
      if (auto* w = dynamic_cast<view::ImageViewWindow*>(v); w && !w->IsLiveKind()) result = w;
    return result;
  }
  static void ActivateWindowOf(view::ImageViewWindow* v) {
    if (frames::CChildFrame* child = frames::ChildFrameOf(v)) child->Activate();
  }
  static wxImage Painted(view::ImageViewWindow* v) { return PaintedView(v); }
  // Mouse and key events as the window gets them.
  static void Mouse(view::ImageViewWindow* v, wxEventType type, wxPoint at) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(v);
    if (type == wxEVT_MOTION) e.SetLeftDown(true);
    v->GetEventHandler()->ProcessEvent(e);
  }
  static void Key(view::ImageViewWindow* v, int code) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetEventObject(v);
    v->GetEventHandler()->ProcessEvent(e);
  }

  testsupport::ScopedEnv lens_{"VONDRA_SIMULATE", "usb-lens/fps=20"};
};

struct Box {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Pixels outside `box` that differ between two paintings.
int DifferOutside(const wxImage& a, const wxImage& b, const Box& box) {
  int n = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      if (!box.Contains(x, y))
        n += a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) || a.GetBlue(x, y) != b.GetBlue(x, y);
  return n;
}

// The mean difference of the green samples inside `box` from the live picture `dib`
// (bottom-up 24-bit) stretched over the box, one source pixel to a block.
double DifferenceFromLive(const wxImage& painted, const Box& box, const image::PackedDib& dib) {
  const image::BitmapInfoHeader h = dib.Header();
  const int w = box.right - box.left, ht = box.bottom - box.top;
  double sum = 0;
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = x * h.biWidth / w, sy = y * h.biHeight / ht;
      const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(h.biHeight - 1 - sy);
      sum += std::abs(int(painted.GetGreen(box.left + x, box.top + y)) - row[3 * sx + 1]);
    }
  return sum / (double(w) * ht);
}

TEST_F(LiveEdfWindow, FusesFramesWhileTheFocusMovesAndLeavesTheComposite) {
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  // The lens is identified and its controller turns to manual focus by itself.
  vondra::ICam* cam = ManualLens(live);
  ASSERT_NE(cam, nullptr);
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
  ActivateWindowOf(result);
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

// The live picture sits small in the corner the profile names, over the composite and
// nowhere else; dragged, it moves to the corner the button goes up in, a key cancels a
// drag, and the corner reached is stored when the stacking stops.
TEST_F(LiveEdfWindow, TheInsetShowsTheLivePictureInItsCornerAndMovesWhereItIsDropped) {
  context_.profile->WriteInt("EDF", "Pos", 0);   // reads as the bottom left corner
  context_.profile->WriteInt("EDF", "Size", 9);  // out of range: 25 %
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  view::ImageViewWindow* result = StartEdf(live);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->LiveInset(), nullptr);
  EXPECT_FALSE(result->HasImage()) << "not offered as an image while it is made";
  EXPECT_FALSE(result->CanEditImage());
  EXPECT_FALSE(result->StatusTexts()[2].empty()) << "its size is shown all the same";
  ASSERT_TRUE(PumpFor([&] { return live->FramesAnnounced() >= 6; }));
  const view::PixelSize shown = live->LiveView()->LivePictureSize();
  ASSERT_GT(shown.width, 0);
  const wxSize c = result->GetClientSize();
  const int w = c.x * 25 / 100;
  const int h = (w * shown.height * 2 + shown.width) / (2 * shown.width);
  const Box bottomLeft{0, c.y - h, w, c.y}, topRight{c.x - w, 0, c.x, h};

  // Frozen, the composite stands still; the inset is the only difference from a painting
  // without it, and it shows the live picture.
  ActivateWindowOf(result);
  Pump();
  Command(frames::kCmdFreeze);
  Pump();
  const auto check = [&](const Box& at, const char* where) {
    const wxImage with = Painted(result);
    const image::PackedDib grab = live->GrabImage(false, frames::kCaptureRgb24, nullptr, false);
    view::ViewLiveInset* inset = result->LiveInset();
    result->SetLiveInset(nullptr);
    const wxImage without = Painted(result);
    result->SetLiveInset(inset);
    ASSERT_TRUE(grab);
    EXPECT_EQ(DifferOutside(with, without, at), 0) << where;
    const double liveThere = DifferenceFromLive(with, at, grab);
    const double compositeThere = DifferenceFromLive(without, at, grab);
    EXPECT_LT(liveThere, 12.0) << where;
    EXPECT_LT(liveThere, compositeThere * 0.5) << where;
  };
  check(bottomLeft, "bottom left");

  // A press beside the inset is the view's own; on it, a drag to the top right.
  Mouse(result, wxEVT_LEFT_DOWN, {w + 10, c.y - 5});
  Mouse(result, wxEVT_LEFT_UP, {w + 10, c.y - 5});
  check(bottomLeft, "after a click beside it");
  Mouse(result, wxEVT_LEFT_DOWN, {w / 2, c.y - h / 2});
  Mouse(result, wxEVT_MOTION, {c.x - 3, 3});
  // While dragging the target corner is outlined in red.
  const wxImage dragging = Painted(result);
  EXPECT_EQ(dragging.GetRed(c.x - w, h / 2), 255);
  EXPECT_EQ(dragging.GetGreen(c.x - w, h / 2), 0);
  EXPECT_EQ(dragging.GetBlue(c.x - w, h / 2), 0);
  Mouse(result, wxEVT_LEFT_UP, {c.x - 3, 3});
  EXPECT_FALSE(result->HasCapture());
  check(topRight, "dropped at the top right");

  // A key during a drag: the inset stays.
  Mouse(result, wxEVT_LEFT_DOWN, {c.x - w / 2, h / 2});
  Mouse(result, wxEVT_MOTION, {5, 5});
  EXPECT_EQ(Painted(result).GetRed(0, h / 2), 255) << "the top left is the target";
  Key(result, WXK_ESCAPE);
  Mouse(result, wxEVT_LEFT_UP, {5, 5});
  check(topRight, "after the cancelled drag");

  // The preferences stored a new size: the inset takes it (index 0: 40 %).
  context_.profile->WriteInt("EDF", "Size", 0);
  preferences::FrameEffects(context_, frame_).FocusStackSizeChanged();
  Pump();
  const int w40 = c.x * 40 / 100;
  const int h40 = (w40 * shown.height * 2 + shown.width) / (2 * shown.width);
  check({c.x - w40, 0, c.x, h40}, "at 40 %");

  // Stopped: the corner is stored, the inset is gone and the window is an image.
  Command(kCmdEdf);
  EXPECT_EQ(context_.profile->GetInt("EDF", "Pos", 0), 4);
  EXPECT_EQ(result->LiveInset(), nullptr);
  EXPECT_TRUE(result->HasImage());
}

// The thumbnail window does not list the window while it stacks and gets its picture, as
// an image at the end of its list, when it stops.
TEST_F(LiveEdfWindow, TheThumbnailWindowGetsTheResultWhenItStops) {
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = nullptr;
  for (std::size_t i = 0; i < frame_->GetNotebook()->GetPageCount(); ++i)
    if (auto* child = dynamic_cast<frames::CChildFrame*>(frame_->GetNotebook()->GetPage(i)))
      if (auto* v = dynamic_cast<frames::ThumbnailView*>(child->View())) thumbs = v;
  ASSERT_NE(thumbs, nullptr);
  frames::CVideoFrame* live = OpenLibraryCamera();
  ASSERT_NE(live, nullptr);
  const std::size_t listed = thumbs->List().Records().size();
  view::ImageViewWindow* result = StartEdf(live);
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(PumpFor([&] { return live->FramesAnnounced() >= 6; }));
  EXPECT_EQ(thumbs->List().Find(result), browse::OpenThumbList::npos);
  EXPECT_EQ(thumbs->List().Records().size(), listed);
  // Activated while it stacks, the window has the focus-stacking status panes.
  ActivateWindowOf(result);
  ASSERT_TRUE(PumpFor([&] { return frame_->CurrentStatusLayout() == StatusLayout::FocusStacking; }));
  Command(kCmdEdf);
  Pump();
  ASSERT_EQ(thumbs->List().Records().size(), listed + 1);
  EXPECT_EQ(thumbs->ViewAt(listed), result);
  EXPECT_TRUE(PumpFor([&] { return frame_->CurrentStatusLayout() == StatusLayout::Image; }));
}

// On the graphics path the fusion thread hands each composite to the upload queue and the
// window draws it from there: its image is not copied into while it stacks, and what it
// draws is the composite it holds when it stops.
TEST_F(LiveEdfWindow, OnTheGraphicsPathTheCompositeComesThroughTheUploadQueue) {
  // Opened on a blurred picture, the composite then takes the sharp frames.
  const GraphicsRun run = StartGraphicsRun();
  // Names of their own, not a structured binding: clang 14 cannot capture one in a lambda.
  frames::CVideoFrame* const live = run.live;
  vondra::ICam* const cam = run.cam;
  view::ImageViewWindow* const result = run.result;
  LiveEdfInset* const inset = run.inset;
  ASSERT_NE(inset, nullptr);
  ASSERT_EQ(result->GetDrawPath(), view::DrawPath::GraphicsContext);
  ASSERT_TRUE(inset->Uploads());
  const image::PackedDib opened = image::PackedDib::CopyOf(result->Image().data(), result->Image().size());
  FocusTo(live, cam, kBestFocus);
  const std::uint32_t sharpFrom = inset->Queue().Counts().uploads;
  ASSERT_TRUE(PumpFor([&] { return inset->Queue().Counts().uploads >= sharpFrom + 5; }));
  ActivateWindowOf(result);
  Pump();
  Command(frames::kCmdFreeze);
  // Results on their way when frozen arrive first.
  const auto settled = [&] {
    const std::uint32_t before = inset->Queue().Counts().uploads;
    for (int i = 0; i < 5; ++i) Pump();
    const std::uint64_t seen = live->FramesAnnounced();
    PumpFor([&] { return live->FramesAnnounced() >= seen + 3; });
    return inset->Queue().Counts().uploads == before;
  };
  ASSERT_TRUE(PumpFor(settled));
  EXPECT_EQ(std::memcmp(result->Image().data(), opened.data(), opened.size()), 0)
      << "no composite is copied on this thread while it stacks";
  const wxImage drawn = Painted(result);
  EXPECT_GE(inset->Queue().Counts().uploads, 5u);
  // Drawn through a device context from now on, the window's image takes each composite.
  result->SetDrawPath(view::DrawPath::DeviceContext);
  Command(frames::kCmdFreeze);
  EXPECT_TRUE(PumpFor([&] {
    return !inset->Uploads() && std::memcmp(result->Image().data(), opened.data(), opened.size()) != 0;
  }));
  Command(frames::kCmdFreeze);
  ASSERT_TRUE(PumpFor(settled));
  result->SetDrawPath(view::DrawPath::GraphicsContext);
  Command(kCmdEdf);
  ASSERT_EQ(result->LiveInset(), nullptr);
  EXPECT_NE(std::memcmp(result->Image().data(), opened.data(), opened.size()), 0) << "the composite is the image now";
  const wxImage image = Painted(result);
  // The picture's place, less the inset's corner: the same picture within rounding.
  const view::IntRect r = result->PictureClientRect();
  const wxSize c = result->GetClientSize();
  const int w = c.x * 25 / 100;
  double sum = 0;
  int n = 0;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, c.y); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, c.x); ++x) {
      if (x < w + 2 && y > c.y * 2 / 3) continue;  // the inset (bottom left)
      sum += std::abs(int(drawn.GetGreen(x, y)) - image.GetGreen(x, y));
      ++n;
    }
  ASSERT_GT(n, 0);
  EXPECT_LT(sum / n, 4.0);
}

// The close question is about the composite as it stands: on the graphics path too, the
// window's image (what Yes would save) is the composite while the question is open, and no
// frame is taken meanwhile; kept open, the window stacks on.
TEST_F(LiveEdfWindow, TheCloseQuestionIsAboutTheCompositeAsItStands) {
  const GraphicsRun run = StartGraphicsRun();
  frames::CVideoFrame* const live = run.live;
  vondra::ICam* const cam = run.cam;
  const double best = run.best;
  view::ImageViewWindow* const result = run.result;
  LiveEdfInset* const inset = run.inset;
  ASSERT_NE(inset, nullptr);
  ASSERT_TRUE(inset->Uploads());
  ASSERT_LT(Sharpness(result->Image()), best * 0.5);
  FocusTo(live, cam, kBestFocus);
  const std::uint32_t sharpFrom = inset->Queue().Counts().uploads;
  ASSERT_TRUE(PumpFor([&] { return inset->Queue().Counts().uploads >= sharpFrom + 5; }));

  double asked = -1;
  std::uint32_t uploadsWhenAsked = 0, uploadsAfterWait = 0;
  const std::size_t pages = frame_->GetClientWindow()->GetPageCount();
  {
    ui::ScopedMessageBoxHook box([&](const ui::MessageBoxRequest&) {
      asked = Sharpness(result->Image());
      uploadsWhenAsked = inset->Queue().Counts().uploads;
      // Frames that arrive while the question is open are not taken. Two taken before may
      // still be written: the one the fusion thread works on and the one waiting for it.
      const std::uint64_t seen = live->FramesAnnounced();
      PumpFor([&] { return live->FramesAnnounced() >= seen + 6; });
      uploadsAfterWait = inset->Queue().Counts().uploads;
      return wxCANCEL;
    });
    frames::ChildFrameOf(result)->Close();
    Pump();
  }
  EXPECT_LE(uploadsAfterWait, uploadsWhenAsked + 2) << "at most the frames taken before";
  EXPECT_GE(asked, best * 0.9) << "the image under the question is the composite, not the opening picture";
  ASSERT_EQ(frame_->GetClientWindow()->GetPageCount(), pages) << "Cancel keeps the window";
  ASSERT_EQ(result->LiveInset(), inset);
  const std::uint32_t after = inset->Queue().Counts().uploads;
  EXPECT_TRUE(PumpFor([&] { return inset->Queue().Counts().uploads >= after + 3; })) << "it stacks on";
  Command(kCmdEdf);
}

}  // namespace
}  // namespace lumavist::mainframe
