// The live window on the capture engine's simulated camera and on a small video file,
// under Xvfb: the picture it paints is the camera's, freeze holds the repaints, a new
// camera size is followed, an unplugged camera ends the session, start failures go to
// the main window, the status texts come from the engine on the status timer, playback
// steps one frame at a time, and closing while frames arrive is safe.
#include <gtest/gtest.h>
#include "testsupport/clipboard_lock.h"
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>

#include "context/app_context.h"
#include "count/manual_count_window.h"
#include "processing/histogram_pane.h"
#include "processing/graph_dialogs.h"
#include <wx/frame.h>
#include <wx/sizer.h>
#include "shell/command_ids.h"
#include "engine_fixture.h"
#include "camerapane/live_messages.h"
#include "frames/video_frame.h"
#include "frames/watermark_dialog.h"
#include "capture/overlay_sheet.h"
#include "ui/color_picker.h"
#include <wx/choice.h>
#include "ui/browse_edit.h"
#include "frames/playback_frame.h"
#include "platform/dynlib.h"
#include "image/packed_dib.h"
#include "image/ser_file.h"
#include "quessel/quessel.h"
#include "record/record_file.h"
#include "platform/utf16.h"
#include "tarnelm/tarnelm.h"
#include "measure/measurement.h"
#include "measure/measurement_blob.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"
#include "measure/point.h"
#include "measure/unit_file.h"
#include "settings/mul_div.h"
#include "settings/profile.h"
#include "shell/shell_message.h"
#include "shell/tests/engine_loop.h"
#include "sim/sim_uvc.h"
#include "vondra/icam.h"
#include "support/video_maker.h"
#ifdef RAVEK_TEST_NETWORK_LIBRARY
#include <unistd.h>

#include "support/test_network_camera.h"
#endif
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include <wx/textctrl.h>
#include "ui/ui_text.h"
#include "frames/child_frame.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"
#include "view/render_overlays.h"
#include "viewfile/view_save.h"

namespace lumavist::frames {
namespace {

using namespace std::chrono_literals;

// Whether the window's update handler offers command `id`.
bool CommandEnabled(wxWindow* window, int id) {
  wxUpdateUIEvent e(id);
  e.SetEventObject(window);
  window->ProcessWindowEvent(e);
  return e.GetSetEnabled() && e.GetEnabled();
}

class LiveWindow : public ravek::testing::EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("video_frame_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    EngineTest::SetUp();
    context_.view.setStatusText = [this](std::int32_t pane, const wxString& text) { panes_[pane] = text; };
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "live", wxDefaultPosition, wxSize(700, 500));
    parent_->Show();
  }
  void TearDown() override {
    CloseFrame();
    ravek::sim::DetachAll();
    parent_->Destroy();
    Pump();
    EngineTest::TearDown();
  }
  void CloseFrame() {
    if (!frame_) return;
    frame_->Destroy();
    frame_ = nullptr;
    Pump();
  }
  void Pump() { testsupport::Pump(shell::EngineLoop(queue_)); }
  bool PumpFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return static_cast<bool>(testsupport::PumpUntil(done, limit, shell::EngineLoop(queue_)));
  }
  LiveFrameHost Host() {
    LiveFrameHost host;
    host.startFailed = [this](const wxString& name, bool isFile, std::uint32_t result) {
      failures_.push_back({name, isFile, result});
    };
    host.deviceGone = [this](const wxString& name) { gone_.push_back(name); };
    host.paneEvent = [this](PaneGroup g, std::intptr_t code, std::intptr_t) { paneEvents_.push_back({g, code}); };
    host.triggerFrame = [this](bool arrived) {
      triggers_.push_back(arrived);
      return false;
    };
    host.exposureProgress = [this](const wxString& text, std::int32_t show, std::int32_t percent) {
      progress_.push_back({text, show, percent});
    };
    if (hostExtra_) hostExtra_(host);
    return host;
  }
  // What a fixture adds to the window's host.
  std::function<void(LiveFrameHost&)> hostExtra_;
  std::string AttachCamera(ravek::sim::SimUvcConfig c = {}) {
    if (c.sizes.size() == 3 && c.sizes[0].width == 640) c.sizes = {{64, 48}, {96, 64}};
    c.name = "Sim Camera";
    return ravek::sim::Attach(c);
  }
  CVideoFrame* OpenLive(const std::string& id, bool waitForFrames = true) {
    frame_ = new CVideoFrame(parent_, context_, Host());
    Pump();
    frame_->OpenDevice({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 0, 0});
    Pump();
    if (waitForFrames) {
      EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 3; }));
    }
    return frame_;
  }
  wxImage Paint(view::ImageViewWindow* v) {
    const wxSize c = v->GetClientSize();
    wxBitmap bitmap(c.x, c.y, 24);
    {
      wxMemoryDC dc(bitmap);
      v->PaintInto(dc);
    }
    return bitmap.ConvertToImage();
  }

  struct Failure {
    wxString name;
    bool isFile;
    std::uint32_t result;
  };
  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  CVideoFrame* frame_ = nullptr;
  std::map<std::int32_t, wxString> panes_;
  std::vector<Failure> failures_;
  std::vector<wxString> gone_;
  std::vector<std::pair<PaneGroup, std::intptr_t>> paneEvents_;
  std::vector<bool> triggers_;
  struct Progress {
    wxString text;
    std::int32_t show, percent;
  };
  std::vector<Progress> progress_;  // the countdown's status pane, in order
};

TEST_F(LiveWindow, ShowsTheCamerasPictureAtAKnownZoomOnBothPaths) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(nullptr, f->Capture());
  EXPECT_EQ(context_.capture.liveFrame.Get(), f);  // the active live frame from its creation
  EXPECT_EQ(f->GetTitle(), ui::UiText("ids_video") + " [Sim Camera]");
  EXPECT_EQ(panes_[kPaneLiveName], "Sim Camera");
  EXPECT_EQ(f->Geometry().video, (LiveSize{64, 48}));
  EXPECT_EQ(f->Geometry().full, (LiveSize{96, 64}));
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_TRUE(v->HasPicture());
  EXPECT_EQ(v->ImageSize(), (view::PixelSize{64, 48}));
  // Hold one picture so every pixel can be checked against the scene the camera sends.
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  v->SetZoom({2, 1});
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const view::IntRect r = v->GetImageRect();
    ASSERT_EQ(r.Width(), 128);
    ASSERT_EQ(r.Height(), 96);
    const wxImage shot = Paint(v);
    for (int y = 2 * ravek::sim::kMovingBlockRows; y < 96; y += 5)
      for (int x = 0; x < 128; x += 7) {
        std::uint8_t bgr[3];
        ravek::sim::SceneBgr(x / 2, y / 2, bgr);
        const int px = r.left + x, py = r.top + y;
        ASSERT_EQ(bgr[2], shot.GetRed(px, py)) << px << "," << py;
        ASSERT_EQ(bgr[1], shot.GetGreen(px, py)) << px << "," << py;
        ASSERT_EQ(bgr[0], shot.GetBlue(px, py)) << px << "," << py;
      }
  }
}

// Deep Copy on a live window grabs the current frame; the clipboard receives the camera's
// picture at its own size, pixel for pixel. Merge to Image needs measurements.
TEST_F(LiveWindow, DeepCopyPutsTheGrabbedFrameOnTheClipboard) {
  testsupport::HoldClipboardForThisProcess();
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(nullptr, f->Capture());
  const auto enabled = [f](int id) { return CommandEnabled(f, id); };
  EXPECT_TRUE(enabled(mainframe::kCmdDeepCopy));
  EXPECT_FALSE(enabled(mainframe::kCmdMergeToImage)) << "no measurements";
  EXPECT_FALSE(enabled(mainframe::kCmdCopyFullPath)) << "a camera has no file";
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  ASSERT_TRUE(f->DeepCopyFrame());
  ASSERT_TRUE(wxTheClipboard->Open());
  wxBitmapDataObject data;
  const bool got = wxTheClipboard->GetData(data);
  wxTheClipboard->Close();
  ASSERT_TRUE(got);
  const wxImage copied = data.GetBitmap().ConvertToImage();
  ASSERT_EQ(copied.GetWidth(), 64);
  ASSERT_EQ(copied.GetHeight(), 48);
  for (int y = ravek::sim::kMovingBlockRows; y < 48; y += 5)
    for (int x = 0; x < 64; x += 7) {
      std::uint8_t bgr[3];
      ravek::sim::SceneBgr(x, y, bgr);
      ASSERT_EQ(bgr[2], copied.GetRed(x, y)) << x << "," << y;
      ASSERT_EQ(bgr[1], copied.GetGreen(x, y)) << x << "," << y;
      ASSERT_EQ(bgr[0], copied.GetBlue(x, y)) << x << "," << y;
    }
}

// A manual count on the live window: offered while the engine can grab, marks placed in
// frame pixels and drawn over the stream, the image export burns them into a grabbed
// frame, and the count closes with the window.
TEST_F(LiveWindow, ManualCountMarksTheLivePictureAndExportsAGrabbedFrame) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(nullptr, f->Capture());
  const auto enabled = [f](int id) { return CommandEnabled(f, id); };
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  view::ImageViewWindow* v = f->LiveView();
  EXPECT_TRUE(enabled(count::kCmdManualCount));
  wxCommandEvent open(wxEVT_MENU, count::kCmdManualCount);
  f->ProcessWindowEvent(open);
  Pump();
  auto* w = dynamic_cast<count::ManualCountWindow*>(context_.count.manualWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->View(), v);
  EXPECT_FALSE(enabled(count::kCmdManualCount)) << "one count per view";
  view::CountCategory cells;
  cells.name = "cells";
  cells.colour = 0x00FF00;  // pure green: the scene never is
  cells.markSize = 7;
  w->AddCategory(cells);
  v->SetZoom({2, 1});
  v->SetMouseMode(view::MouseMode::ImageSelect);
  Pump();
  const view::IntRect r = v->GetImageRect();
  const view::IntPoint s = v->ScrollPosition();
  auto click = [&](int x, int y) {
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(x, y));
      e.SetEventObject(v);
      v->GetEventHandler()->ProcessEvent(e);
    }
  };
  // Frame pixel (20, 30) at zoom 2; a click right of the 64-pixel frame places nothing.
  click(r.left - s.x + 40, r.top - s.y + 60);
  click(r.left - s.x + 130, r.top - s.y + 60);
  ASSERT_EQ(w->Count().categories[0].marks.size(), 1u);
  EXPECT_EQ(w->Count().categories[0].marks[0], (view::IntPoint{20, 30}));
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const wxImage shot = Paint(v);
    const int cx = r.left - s.x + 40, cy = r.top - s.y + 60;
    EXPECT_EQ(shot.GetRed(cx, cy), 0);
    EXPECT_EQ(shot.GetGreen(cx, cy), 255);
    EXPECT_EQ(shot.GetBlue(cx, cy), 0);
  }
  // The export: the grabbed 64 x 48 frame with the mark burnt in, the scene elsewhere. The
  // marks shrink with the frame height against 1024 rows: at 400 % the largest mark's half
  // size is 7 x (400 x 4 / 100) / 100 = 1.
  // The export carries the frame's capture facts, as a quick save of it would.
  if (context_.capture.metadata.Fields().empty()) context_.capture.metadata.BuildFields();
  capture::MetadataField* comment = context_.capture.metadata.FindFieldForEdit("comment");
  ASSERT_NE(comment, nullptr);
  comment->enabled = true;
  comment->value = "slide 7";
  view::ImageViewWindow* exported = w->ExportImage(400, 700);
  ASSERT_NE(exported, nullptr);
  EXPECT_STREQ(exported->Info().capture.comment, "slide 7");
  EXPECT_GT(exported->Info().capture.timeStamp, 0u);
  const wxImage burnt = view::PictureToWxImage(exported->Image());
  ASSERT_EQ(burnt.GetWidth(), 64);
  ASSERT_EQ(burnt.GetHeight(), 48);
  EXPECT_EQ(burnt.GetGreen(20, 30), 255);
  EXPECT_EQ(burnt.GetRed(20, 30), 0);
  for (const auto& [x, y] : {std::pair{5, 40}, std::pair{50, 20}, std::pair{60, 45}, std::pair{22, 30}}) {
    std::uint8_t bgr[3];
    ravek::sim::SceneBgr(x, y, bgr);
    EXPECT_EQ(burnt.GetRed(x, y), bgr[2]) << x << "," << y;
    EXPECT_EQ(burnt.GetGreen(x, y), bgr[1]) << x << "," << y;
    EXPECT_EQ(burnt.GetBlue(x, y), bgr[0]) << x << "," << y;
  }
  exported->GetParent()->GetParent()->Destroy();
  Pump();
  // Closing the live window closes its count.
  CloseFrame();
  EXPECT_EQ(context_.count.manualWindow, nullptr);
  EXPECT_EQ(context_.count.manualView, nullptr);
}

// The measurement kinds reach the live picture as they reach an image: the kind command
// through the window, then presses on the picture draw the object in frame pixels.
TEST_F(LiveWindow, CircleCommandAndPressesDrawACircleOnTheLivePicture) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(nullptr, f->Capture());
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));  // the same picture in every paint
  v->SetZoom({2, 1});
  Pump();
  const view::DrawPath paths[] = {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext};
  std::vector<wxImage> bare;
  for (view::DrawPath path : paths) {
    v->SetDrawPath(path);
    bare.push_back(Paint(v));
  }
  constexpr int kCmdCircleByCentre = 30928, kCmdCircleGroup = 30927, kCmdPolygonByClicks = 31191;
  for (int id : {kCmdCircleByCentre, kCmdCircleGroup, kCmdPolygonByClicks})
    EXPECT_TRUE(CommandEnabled(f, id)) << id;
  wxCommandEvent choose(wxEVT_MENU, kCmdCircleByCentre);
  f->ProcessWindowEvent(choose);
  EXPECT_EQ(v->CurrentMeasureKind(), 13);
  EXPECT_EQ(v->GetMouseMode(), view::MouseMode::Measure);
  const view::IntRect r = v->GetImageRect();
  const view::IntPoint s = v->ScrollPosition();
  auto mouse = [&](wxEventType type, int x, int y) {  // at a frame pixel, zoom 2
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(r.left - s.x + 2 * x, r.top - s.y + 2 * y));
    e.SetEventObject(v);
    v->GetEventHandler()->ProcessEvent(e);
  };
  mouse(wxEVT_LEFT_DOWN, 30, 20);  // the centre
  mouse(wxEVT_LEFT_UP, 30, 20);
  mouse(wxEVT_MOTION, 36, 28);
  mouse(wxEVT_LEFT_DOWN, 36, 28);  // a point of the rim: radius 10
  mouse(wxEVT_LEFT_UP, 36, 28);
  ASSERT_EQ(v->Measurements().CountObjects(), 1);
  const measure::Mobj& circle = *v->Measurements().CurrentLayer()->Objects().front();
  double radius = 0;
  measure::DPoint centre;
  ASSERT_TRUE(circle.GetRadius(radius));
  ASSERT_TRUE(circle.GetCenter(centre));
  EXPECT_DOUBLE_EQ(radius, 10.0);
  EXPECT_DOUBLE_EQ(centre.x, 30.0);
  EXPECT_DOUBLE_EQ(centre.y, 20.0);
  EXPECT_TRUE(circle.finished);
  // The rim is drawn over the picture on both paths: around frame pixel (20, 20), left of the
  // centre, the paint changed; far from the circle it did not.
  const auto changed = [](const wxImage& a, const wxImage& b, int x, int y) {
    return a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
           a.GetBlue(x, y) != b.GetBlue(x, y);
  };
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(int(paths[i]));
    v->SetDrawPath(paths[i]);
    const wxImage shot = Paint(v);
    const int ox = r.left - s.x, oy = r.top - s.y;
    bool rim = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) rim = rim || changed(shot, bare[i], ox + 40 + dx, oy + 40 + dy);
    EXPECT_TRUE(rim);
    EXPECT_FALSE(changed(shot, bare[i], ox + 10, oy + 80));
  }
}

TEST_F(LiveWindow, FreezeStopsRepaintsAndResumeRestartsThem) {
  ravek::sim::SimUvcConfig c;
  c.fps = 60;
  CVideoFrame* f = OpenLive(AttachCamera(c));
  view::ImageViewWindow* v = f->LiveView();
  const auto pumpAndPaint = [&] {
    Pump();
    v->Update();
  };
  const auto paintsDuring = [&](std::chrono::milliseconds span) {
    const std::uint64_t before = f->Paints();
    const std::uint64_t announced = f->FramesAnnounced();
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      pumpAndPaint();
      std::this_thread::sleep_for(2ms);
    }
    return std::pair{f->Paints() - before, f->FramesAnnounced() - announced};
  };
  // Frames arriving and repainting; waited for rather than timed, so a loaded machine
  // only makes it slower.
  const auto framesAndPaintsArrive = [&] {
    const std::uint64_t paints = f->Paints();
    const std::uint64_t frames = f->FramesAnnounced();
    return PumpFor([&] {
      v->Update();
      return f->FramesAnnounced() >= frames + 6 && f->Paints() >= paints + 4;
    });
  };
  EXPECT_TRUE(framesAndPaintsArrive());

  f->ToggleFreeze();
  EXPECT_EQ(RAVEK_STATE_FROZEN, f->SessionState());
  // Let what was queued before the freeze be painted: on a loaded machine the last
  // frame's repaint can arrive well after the freeze itself.
  for (int settle = 0; settle < 20 && paintsDuring(100ms).first != 0; ++settle) {
  }
  const auto [frozenPaints, frozenFrames] = paintsDuring(400ms);
  EXPECT_EQ(0u, frozenFrames);
  // At 60 fps frames would repaint some 24 times here; windows of other test programs
  // opening and closing on the shared display may still expose this one a few times.
  EXPECT_LE(frozenPaints, 6u);

  f->ToggleFreeze();
  EXPECT_EQ(RAVEK_STATE_RUNNING, f->SessionState());
  EXPECT_TRUE(framesAndPaintsArrive());
}

TEST_F(LiveWindow, AResolutionChangeMidStreamIsFollowed) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_EQ(f->LiveView()->ImageSize(), (view::PixelSize{64, 48}));
  ASSERT_EQ(S_OK, ravek_put_esize(f->Capture(), 1, 0));
  ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == LiveSize{96, 64}; }));
  EXPECT_EQ(f->LiveView()->ImageSize(), (view::PixelSize{96, 64}));
  EXPECT_EQ(LiveImageWidth(f->Geometry()), 96);
  const std::uint64_t before = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }));
  EXPECT_EQ(f->LiveView()->FailedLiveDraws(), 0u);
}

TEST_F(LiveWindow, AResolutionChosenInACameraDialogIsFollowed) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(f->FrameHandle(), nullptr);
  shell::PostShellMessage(f->FrameHandle(), kMsgLiveResolutionChosen, 1, 0);
  ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == LiveSize{96, 64}; }));
  EXPECT_EQ(f->LiveView()->ImageSize(), (view::PixelSize{96, 64}));
  // A resolution the camera does not have changes nothing.
  shell::PostShellMessage(f->FrameHandle(), kMsgLiveResolutionChosen, 7, 0);
  const std::uint64_t before = f->FramesAnnounced();
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }));
  EXPECT_EQ(f->Geometry().video, (LiveSize{96, 64}));
  // The simulated camera lists all its sizes in one pixel format: one codec.
  EXPECT_EQ(f->CodecCount(), 1);
}

TEST_F(LiveWindow, FamilyCamerasShowTheirRectanglesAndFollowAFlip) {
  const auto open = [&](std::int32_t family) {
    CloseFrame();
    ravek::sim::DetachAll();
    ravek::sim::SimUvcConfig c;
    c.family = family;
    const std::string id = AttachCamera(c);
    frame_ = new CVideoFrame(parent_, context_, Host());
    Pump();
    frame_->OpenDevice({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, family, 0});
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 3; }));
    for (OverlayKind k : {OverlayKind::WhiteBalance, OverlayKind::Exposure, OverlayKind::Roi})
      frame_->SetOverlaySwitch(static_cast<std::int32_t>(k), true);
    return frame_;
  };
  const OverlayRect middle = CentreRect(64, 48);
  // quib: its rectangles start empty, so both take the middle; the middle of a 64 x 48
  // picture is smaller than the 32 x 32 the camera takes, so it is not sent (a larger
  // picture's is: OverlayRectanglesDraggedOnFamilyCamerasReachTheDevice).
  CVideoFrame* f = open(kSourceFamilyQuib);
  EXPECT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance), middle);
  EXPECT_EQ(f->GetOverlayRect(OverlayKind::Exposure), middle);
  EXPECT_EQ(f->GetOverlayRect(OverlayKind::Roi), (OverlayRect{0, 0, 64, 48}));
  std::int32_t v = -1;
  ASSERT_EQ(ravek_get_quib(f->Capture(), 14, &v), S_OK);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(ravek_get_quib(f->Capture(), 12, &v), S_OK);
  EXPECT_EQ(v, 0);
  // Both are drawn with their labels; a UVC family camera has no black balance or focus.
  const view::IntRect picture = f->LiveView()->GetImageRect();
  std::vector<OverlayKind> drawn;
  for (const OverlayDraw& d : f->OverlayPlan(picture, false)) drawn.push_back(d.kind);
  EXPECT_EQ(drawn, (std::vector<OverlayKind>{OverlayKind::WhiteBalance, OverlayKind::Exposure, OverlayKind::Roi}));
  // vreld: a usable rectangle of the camera's is kept; the camera's horizontal flip mirrors it.
  f = open(kSourceFamilyVreld);
  EXPECT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance), middle);
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::Exposure));
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::Roi));
  const std::pair<std::int32_t, std::int32_t> edges[] = {{113, 0}, {115, 8}, {114, 48}, {116, 40}};
  for (const auto& [id, value] : edges) ASSERT_EQ(ravek_put_vreld(f->Capture(), id, value), S_OK);
  ASSERT_EQ(ravek_put_vreld(f->Capture(), 3, 1), S_OK);
  shell::PostShellMessage(f->FrameHandle(), kMsgLivePictureFlipped, 1, 0);
  ASSERT_TRUE(PumpFor([&] { return f->GetOverlayRect(OverlayKind::WhiteBalance) == OverlayRect{16, 8, 64, 40}; }));
  // A plain UVC camera has none of these rectangles.
  f = open(0);
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::WhiteBalance));
  EXPECT_TRUE(f->OverlayPlan(f->LiveView()->GetImageRect(), true).empty());
}

// A rectangle dragged with the mouse over the live picture of a UVC family camera reaches
// the device through its family's properties: vreld and quib at every move, a his camera of
// a non-zero level only when the drag ends; a quib camera's exposure rectangle also only at
// the end, and its region rectangle (the region rule, not the camera kind, offers it) is
// resized by its corner.
TEST_F(LiveWindow, OverlayRectanglesDraggedOnFamilyCamerasReachTheDevice) {
  // The device's white-balance rectangle as left, top, right, bottom.
  using Reader = std::function<std::array<std::int32_t, 4>(RavekCapture*)>;
  const auto edges = [](auto get, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return Reader([=](RavekCapture* c) {
      std::array<std::int32_t, 4> v{-1, -1, -1, -1};
      get(c, l, &v[0]), get(c, t, &v[1]), get(c, r, &v[2]), get(c, b, &v[3]);
      return v;
    });
  };
  const Reader hisRect = [](RavekCapture* c) {
    std::int32_t l = -1, w = -1, t = -1, h = -1;
    ravek_get_his(c, 6, &l), ravek_get_his(c, 7, &w), ravek_get_his(c, 8, &t), ravek_get_his(c, 10, &h);
    return std::array<std::int32_t, 4>{l, t, l + w, t + h};
  };
  struct Case {
    const char* name;
    std::int32_t family;
    Reader whiteBalance;
    bool everyMove;
  } cases[] = {
      {"vreld", kSourceFamilyVreld, edges(&ravek_get_vreld, 113, 115, 114, 116), true},
      {"quib", kSourceFamilyQuib, edges(&ravek_get_quib, 14, 15, 16, 17), true},
      {"his of level 11", kSourceFamilyHis, hisRect, false},
  };
  auto mouse = [](view::ImageViewWindow* v, wxEventType type, wxPoint at) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(v);
    v->GetEventHandler()->ProcessEvent(e);
  };
  auto centreOf = [](const OverlayDraw& d) {
    return wxPoint((d.rect.left + d.rect.right) / 2, (d.rect.top + d.rect.bottom) / 2);
  };
  auto drawn = [](CVideoFrame* f, OverlayKind kind) {
    for (const OverlayDraw& d : f->OverlayPlan(f->LiveView()->PictureClientRect(), false))
      if (d.kind == kind) return std::optional<OverlayDraw>(d);
    return std::optional<OverlayDraw>();
  };
  using Rect = std::array<std::int32_t, 4>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseFrame();
    ravek::sim::DetachAll();
    ravek::sim::SimUvcConfig config;
    config.family = c.family;
    config.sizes = {{320, 240}};
    const std::string id = AttachCamera(config);
    frame_ = new CVideoFrame(parent_, context_, Host());
    Pump();
    frame_->OpenDevice({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, c.family, 0});
    CVideoFrame* f = frame_;
    ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 3 && f->Geometry().video == LiveSize{320, 240}; }));
    view::ImageViewWindow* v = f->LiveView();
    v->SetZoom({1, 1});
    Pump();
    // The pane's switches are kept for the rectangles the family has (the main window asks).
    EXPECT_TRUE(OverlaySwitchStored(f->Overlay(), static_cast<std::int32_t>(OverlayKind::WhiteBalance)));
    EXPECT_EQ(OverlaySwitchStored(f->Overlay(), static_cast<std::int32_t>(OverlayKind::Roi)),
              c.family != kSourceFamilyVreld);
    f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::WhiteBalance), true);
    // The camera had no usable rectangle: it was told the middle of the picture.
    ASSERT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance), CentreRect(320, 240));
    EXPECT_EQ(c.whiteBalance(f->Capture()), (Rect{128, 96, 192, 144}));
    std::optional<OverlayDraw> wb = drawn(f, OverlayKind::WhiteBalance);
    ASSERT_TRUE(wb);
    const wxPoint from = centreOf(*wb), to = from + wxPoint(100, 80);
    mouse(v, wxEVT_LEFT_DOWN, from);
    ASSERT_EQ(v->Mouse().Drag(), view::MouseDrag::Overlay);
    mouse(v, wxEVT_MOTION, to);
    EXPECT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance), (OverlayRect{228, 176, 292, 224}));
    EXPECT_EQ(c.whiteBalance(f->Capture()), (c.everyMove ? Rect{228, 176, 292, 224} : Rect{128, 96, 192, 144}));
    mouse(v, wxEVT_LEFT_UP, to);
    EXPECT_EQ(c.whiteBalance(f->Capture()), (Rect{228, 176, 292, 224}));
    if (c.family != kSourceFamilyQuib) continue;

    // The exposure rectangle goes to the camera when its drag ends.
    const Reader exposure = edges(&ravek_get_quib, 9, 10, 11, 12);
    f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::Exposure), true);
    std::optional<OverlayDraw> ae = drawn(f, OverlayKind::Exposure);
    ASSERT_TRUE(ae);
    mouse(v, wxEVT_LEFT_DOWN, centreOf(*ae));
    mouse(v, wxEVT_MOTION, centreOf(*ae) + wxPoint(-60, -50));
    EXPECT_EQ(exposure(f->Capture()), (Rect{128, 96, 192, 144}));
    mouse(v, wxEVT_LEFT_UP, centreOf(*ae) + wxPoint(-60, -50));
    EXPECT_EQ(exposure(f->Capture()), (Rect{68, 46, 132, 94}));

    // The camera's region: its bottom-right corner drags it smaller.
    ASSERT_TRUE(f->LiveRoiSupported());
    f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::Roi), true);
    std::optional<OverlayDraw> roi = drawn(f, OverlayKind::Roi);
    ASSERT_TRUE(roi);
    const wxPoint corner(roi->rect.right, roi->rect.bottom);
    mouse(v, wxEVT_LEFT_DOWN, corner);
    EXPECT_EQ(v->Mouse().Drag(), view::MouseDrag::Overlay);
    mouse(v, wxEVT_MOTION, corner + wxPoint(-40, -30));
    mouse(v, wxEVT_LEFT_UP, corner + wxPoint(-40, -30));
    EXPECT_EQ(f->GetOverlayRect(OverlayKind::Roi), (OverlayRect{0, 0, 280, 210}));
  }
}

// The overlay settings changed in the marker store: the session takes the geometric
// marker (a shape of 0 takes it away).
TEST_F(LiveWindow, MarkerSettingsReachTheSession) {
  testsupport::TempDir dir{"lumavist-live-marker"};
  testsupport::ScopedEnv env{"VONDRA_HKCU_DIR", dir.path().string()};
  ASSERT_EQ(S_OK, context_.capture.markers.Open("Varnoth", "Lumavist"));
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(nullptr, f->Capture());
  EXPECT_FALSE(ravek_markergeo_can(f->Capture()));
  const MarkerGeo cross{RAVEK_MARKER_CROSS, 0x123456, 0, 11, 12, 13, 14, 0, 0, 0};
  ASSERT_EQ(S_OK, context_.capture.markers.SetGeo(cross));
  shell::PostShellMessage(f->FrameHandle(), kMsgLiveMarkerChanged, 2, 0);  // the text marker only
  Pump();
  EXPECT_FALSE(ravek_markergeo_can(f->Capture()));
  shell::PostShellMessage(f->FrameHandle(), kMsgLiveMarkerChanged, 1, 0);
  ASSERT_TRUE(PumpFor([&] { return ravek_markergeo_can(f->Capture()) != FALSE; }));
  MarkerGeo none = cross;
  none.shape = RAVEK_MARKER_NONE;
  ASSERT_EQ(S_OK, context_.capture.markers.SetGeo(none));
  shell::PostShellMessage(f->FrameHandle(), kMsgLiveMarkerChanged, 1, 0);
  ASSERT_TRUE(PumpFor([&] { return ravek_markergeo_can(f->Capture()) == FALSE; }));
  CloseFrame();
  context_.capture.markers.Close();
}

TEST_F(LiveWindow, CameraSideRegionBinningAndCodecChangesAreFollowed) {
  CVideoFrame* f = OpenLive(AttachCamera());
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_EQ(v->ImageSize(), (view::PixelSize{64, 48}));
  // A region: the window shows the region's picture, and its pixels are the scene's there.
  ASSERT_EQ(f->SetCameraRoi(16, 8, 40, 32), S_OK);
  EXPECT_TRUE(f->Geometry().roiOn);
  EXPECT_EQ(v->ImageSize(), (view::PixelSize{40, 32}));
  std::uint64_t before = f->FramesAnnounced();
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }));
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  v->SetZoom({1, 1});
  {
    const view::IntRect r = v->GetImageRect();
    const wxImage shot = Paint(v);
    for (int y = ravek::sim::kMovingBlockRows; y < 32; y += 3)
      for (int x = 0; x < 40; x += 3) {
        std::uint8_t bgr[3];
        ravek::sim::SceneBgr(16 + x, 8 + y, bgr);
        ASSERT_EQ(bgr[2], shot.GetRed(r.left + x, r.top + y)) << x << "," << y;
        ASSERT_EQ(bgr[0], shot.GetBlue(r.left + x, r.top + y)) << x << "," << y;
      }
  }
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_RUNNING));
  // Binning 2 halves the shown picture; frames keep coming at that size.
  ASSERT_EQ(f->SetCameraBinning(2), S_OK);
  EXPECT_EQ(v->ImageSize(), (view::PixelSize{20, 16}));
  EXPECT_EQ(f->SetCameraBinning(9), E_INVALIDARG);
  EXPECT_EQ(v->ImageSize(), (view::PixelSize{20, 16}));
  // Another codec: the same picture size, frames go on.
  ASSERT_EQ(f->SetCameraCodec(1), E_INVALIDARG);  // kind 3 takes a code, not an index
  ASSERT_EQ(f->SetCameraCodec(static_cast<std::int32_t>(ravek::sim::kCodeYuy2)), S_OK);
  before = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }));
  EXPECT_EQ(v->ImageSize(), (view::PixelSize{20, 16}));
  // A UVC camera has no rotation of its own.
  EXPECT_EQ(f->SetCameraRotation(90), E_NOTIMPL);
  EXPECT_EQ(f->SetCameraRotation(45), E_INVALIDARG);
  // All off again: the whole picture.
  ASSERT_EQ(f->SetCameraBinning(1), S_OK);
  ASSERT_EQ(f->SetCameraRoi(0, 0, 0, 0), S_OK);
  EXPECT_FALSE(f->Geometry().roiOn);
  EXPECT_EQ(v->ImageSize(), (view::PixelSize{64, 48}));
  before = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }));
  EXPECT_EQ(v->ImageSize(), (view::PixelSize{64, 48}));
  EXPECT_EQ(f->LiveView()->FailedLiveDraws(), 0u);
}

// Every region the camera is sent restarts its stream: one equal to the region already on
// (or "whole" while the whole picture shows) is not sent at all.
TEST_F(LiveWindow, ARegionEqualToTheCurrentOneIsNotSentAgain) {
  const std::string id = AttachCamera();
  CVideoFrame* f = OpenLive(id);
  struct Step {
    std::array<std::int32_t, 4> region;
    HRESULT result;
    std::uint32_t writes;  // in all, after the step
  };
  const Step steps[] = {
      {{0, 0, 0, 0}, S_FALSE, 0},     // no region on: nothing to take away
      {{16, 8, 40, 32}, S_OK, 1},
      {{16, 8, 40, 32}, S_FALSE, 1},  // the same again
      {{18, 8, 40, 32}, S_OK, 2},     // moved by two pixels
      {{0, 0, 0, 0}, S_OK, 3},
      {{0, 0, 0, 0}, S_FALSE, 3},
  };
  for (const Step& s : steps) {
    const auto [x, y, w, h] = s.region;
    EXPECT_EQ(f->SetCameraRoi(x, y, w, h), s.result) << x << "," << y << "," << w << "," << h;
    EXPECT_EQ(ravek::sim::RegionWrites(id), s.writes) << x << "," << y << "," << w << "," << h;
  }
  EXPECT_FALSE(f->Geometry().roiOn);
  EXPECT_EQ(f->LiveView()->ImageSize(), (view::PixelSize{64, 48}));
}

TEST_F(LiveWindow, GreyCalibrationScaleAndCalibrateGate) {
  CVideoFrame* f = OpenLive(AttachCamera());
  view::ImageViewWindow* v = f->LiveView();
  // Uncalibrated: no scale bar for the engine, ruler ticks at the zoom's step.
  EXPECT_TRUE(f->EngineScaleBar().text.empty());
  EXPECT_GT(f->EngineTick(), 0);
  // Grey calibration: the middle third of the 64 x 48 picture, its text, and its frame on both paths.
  EXPECT_FALSE(f->GreyCalibrationOn());
  ASSERT_TRUE(f->ToggleGreyCalibration());
  const view::IntRect g = f->GreyCalibrationRect();
  EXPECT_EQ(g.left, 21);
  EXPECT_EQ(g.top, 16);
  EXPECT_EQ(g.right, 43);
  EXPECT_EQ(g.bottom, 32);
  EXPECT_TRUE(f->GreyCalibrationLabel().StartsWith(ui::UiText("ids_toolbargray") + " (" + ui::UiText("ids_mean") + ": "))
      << f->GreyCalibrationLabel();
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  v->SetZoom({2, 1});
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const view::IntRect r = v->PictureClientRect();
    const wxImage shot = Paint(v);
    // The frame's left edge, half-way down it: light red (0x8080FF) on the device-context
    // path, grey (0x808080) on the graphics path.
    const int x = r.left + 2 * g.left, y = r.top + 2 * (g.top + g.bottom) / 2;
    const bool graphics = path == view::DrawPath::GraphicsContext;
    if (graphics)
      EXPECT_NEAR(shot.GetRed(x, y), 128, 12) << x << "," << y;
    else
      EXPECT_GT(shot.GetRed(x, y), 240) << x << "," << y;
    EXPECT_NEAR(shot.GetGreen(x, y), 128, 12) << x << "," << y;
    EXPECT_NEAR(shot.GetBlue(x, y), 128, 12) << x << "," << y;
  }
  EXPECT_FALSE(f->ToggleGreyCalibration());
  // Calibrate: at zoom 2 it opens; binned it is refused with the binning; small, it asks.
  EXPECT_EQ(f->CalibrateCheck().gate, CalibrateGate::Open);
  v->SetZoom({1, 2});
  const CalibrateDecision small = f->CalibrateCheck();
  EXPECT_EQ(small.gate, CalibrateGate::AskZoom);
  EXPECT_EQ(small.value, 50);
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_RUNNING));
  ASSERT_EQ(f->SetCameraBinning(2), S_OK);
  const CalibrateDecision binned = f->CalibrateCheck();
  EXPECT_EQ(binned.gate, CalibrateGate::RefuseBinning);
  EXPECT_EQ(binned.value, 2);
}

// Grey calibration is one of the view's tool windows: switching it on closes the calibration
// dialog, opening a calibration switches it off, and a view whose count runs a modal step
// keeps it. While on, the mouse moves its rectangle in live-picture pixels; another picture
// size takes the middle third again.
TEST_F(LiveWindow, GreyCalibrationTakesPartInClosingToolWindowsAndIsMovedByTheMouse) {
  CVideoFrame* f = OpenLive(AttachCamera());
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  v->SetZoom({2, 1});
  Pump();
  wxCommandEvent calibrate(wxEVT_MENU, view::kCmdCalibrate);
  f->Page()->ProcessWindowEvent(calibrate);
  Pump();
  ASSERT_NE(v->CalibrationDialog(), nullptr);
  ASSERT_TRUE(f->ToggleGreyCalibration());
  EXPECT_TRUE(PumpFor([&] { return v->CalibrationDialog() == nullptr; }));
  f->Page()->ProcessWindowEvent(calibrate);
  Pump();
  EXPECT_NE(v->CalibrationDialog(), nullptr);
  EXPECT_FALSE(f->GreyCalibrationOn());
  v->CalibrationDialog()->Destroy();
  ASSERT_TRUE(PumpFor([&] { return v->CalibrationDialog() == nullptr; }));
  // A count in a modal step keeps the view's tools.
  ASSERT_TRUE(f->ToggleGreyCalibration());
  v->Counting().interaction = false;
  view::CloseViewToolWindows(context_);
  EXPECT_TRUE(f->GreyCalibrationOn());
  v->Counting().interaction = true;
  view::CloseViewToolWindows(context_);
  EXPECT_FALSE(f->GreyCalibrationOn());

  // Dragging the body 10 x 6 client pixels at zoom 2 moves (21, 16)-(43, 32) by (5, 3).
  ASSERT_TRUE(f->ToggleGreyCalibration());
  const view::IntRect r = v->PictureClientRect();
  const auto drag = [&](wxPoint from, wxPoint to) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(from);
    down.SetLeftDown(true);
    v->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(to);
    move.SetLeftDown(true);
    v->GetEventHandler()->ProcessEvent(move);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(to);
    v->GetEventHandler()->ProcessEvent(up);
  };
  const wxPoint centre(r.left + 2 * 32, r.top + 2 * 24);
  drag(centre, centre + wxPoint(10, 6));
  EXPECT_EQ(f->GreyCalibrationRect(), (view::IntRect{26, 19, 48, 35}));
  // Its right edge, dragged 9 client pixels left: 4.5 picture pixels narrower.
  drag(wxPoint(r.left + 2 * 48, r.top + 2 * 27), wxPoint(r.left + 2 * 48 - 9, r.top + 2 * 27));
  EXPECT_EQ(f->GreyCalibrationRect(), (view::IntRect{26, 19, 43, 35}));
  // Off, nothing picks it up: the same drag leaves it alone.
  EXPECT_FALSE(f->ToggleGreyCalibration());
  drag(centre, centre + wxPoint(10, 6));
  EXPECT_EQ(f->GreyCalibrationRect(), (view::IntRect{26, 19, 43, 35}));
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_RUNNING));
  ASSERT_EQ(f->SetCameraBinning(2), S_OK);
  ASSERT_TRUE(PumpFor([&] { return LiveImageWidth(f->Geometry()) == 32; }));
  EXPECT_EQ(f->GreyCalibrationRect(), (view::IntRect{10, 8, 22, 16}));
}

// Calibrate on a live view: the command opens the calibration dialog with its line across
// the middle of the visible live picture (a tenth to nine tenths of its width), drawn over
// the moving picture on both paths; the mouse drags an end of it in live-picture pixels,
// and closing the dialog takes it away.
TEST_F(LiveWindow, TheCalibrationLineIsDrawnOverTheLivePictureAndDragged) {
  CVideoFrame* f = OpenLive(AttachCamera());
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  v->SetZoom({2, 1});
  ASSERT_EQ(f->CalibrateCheck().gate, CalibrateGate::Open);
  wxCommandEvent calibrate(wxEVT_MENU, view::kCmdCalibrate);
  f->Page()->ProcessWindowEvent(calibrate);
  Pump();
  ASSERT_NE(v->CalibrationDialog(), nullptr);
  // The whole 64 x 48 picture is visible: a line from (6.4, 24) to (57.6, 24).
  const view::CalibrationLine start = v->CalibrationLineInImage();
  EXPECT_NEAR(start.x1, 6.4, 1e-9);
  EXPECT_NEAR(start.x2, 57.6, 1e-9);
  EXPECT_NEAR(start.y1, 24, 0.5);  // the middle row of the client area
  EXPECT_EQ(start.y2, start.y1);
  EXPECT_NEAR(v->CalibrationDialog()->LinePixels(), 51.2, 1e-9);
  const view::IntRect r = v->PictureClientRect();
  const int y = r.top + static_cast<int>(2 * start.y1);
  const int left = r.left + 12, right = r.left + 115;  // (int)(2 x 6.4), (int)(2 x 57.6)
  const auto isLine = [](const wxImage& shot, int x, int y) {
    return shot.GetRed(x, y) > 220 && shot.GetGreen(x, y) < 80 && shot.GetBlue(x, y) < 80;
  };
  const int h = context_.view.metrics.handleDrawSize;
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const wxImage shot = Paint(v);
    // The row the line lies on: the half row of a centred picture may round either way.
    int on = 0;
    for (int row = y - 1; row <= y + 1; ++row) {
      int n = 0;
      for (int x = left + h; x <= right - h; ++x) n += isLine(shot, x, row) ? 1 : 0;
      on = std::max(on, n);
    }
    EXPECT_EQ(on, right - left - 2 * h + 1);
    // Beyond its ends, and a row away from it, the camera's picture.
    for (const auto& [px, py] : {std::pair{left - h - 2, y}, std::pair{right + h + 2, y},
                                std::pair{r.left + 64, y - h - 2}}) {
      std::uint8_t bgr[3];
      ravek::sim::SceneBgr((px - r.left) / 2, (py - r.top) / 2, bgr);
      EXPECT_EQ(shot.GetRed(px, py), bgr[2]) << px << "," << py;
      EXPECT_EQ(shot.GetGreen(px, py), bgr[1]) << px << "," << py;
    }
  }
  // Dragging the right end 8 client pixels right moves it 4 picture pixels at zoom 2.
  wxMouseEvent down(wxEVT_LEFT_DOWN);
  down.SetPosition({right, y});
  down.SetLeftDown(true);
  v->GetEventHandler()->ProcessEvent(down);
  wxMouseEvent move(wxEVT_MOTION);
  move.SetPosition({right + 8, y});
  move.SetLeftDown(true);
  v->GetEventHandler()->ProcessEvent(move);
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetPosition({right + 8, y});
  v->GetEventHandler()->ProcessEvent(up);
  EXPECT_NEAR(v->CalibrationLineInImage().x2, 61.6, 1e-9);
  EXPECT_NEAR(v->CalibrationLineInImage().x1, 6.4, 1e-9);
  EXPECT_NEAR(v->CalibrationDialog()->LinePixels(), 55.2, 1e-9);
  v->SetDrawPath(view::DrawPath::DeviceContext);
  {
    const wxImage dragged = Paint(v);
    EXPECT_TRUE(isLine(dragged, right + 4, y - 1) || isLine(dragged, right + 4, y) || isLine(dragged, right + 4, y + 1));
  }
  // Closed: no line over the picture any more.
  v->CalibrationDialog()->Destroy();
  ASSERT_TRUE(PumpFor([&] { return v->CalibrationDialog() == nullptr; }));
  const wxImage plain = Paint(v);
  std::uint8_t bgr[3];
  ravek::sim::SceneBgr(40, 24, bgr);
  EXPECT_EQ(plain.GetRed(r.left + 80, y), bgr[2]);
  EXPECT_EQ(plain.GetBlue(r.left + 80, y), bgr[0]);
}

TEST_F(LiveWindow, AnUnpluggedCameraEndsTheSessionWithAMessage) {
  const std::string id = AttachCamera();
  CVideoFrame* f = OpenLive(id);
  EXPECT_TRUE(f->TimerRunning(kTimerStatus));
  ASSERT_TRUE(ravek::sim::Detach(id));
  ASSERT_TRUE(PumpFor([&] { return !gone_.empty(); }));
  EXPECT_EQ(gone_, std::vector<wxString>{"Sim Camera"});
  EXPECT_FALSE(f->IsPreviewing());
  EXPECT_FALSE(f->TimerRunning(kTimerStatus));
  // The window stays usable: it paints, freezes nothing and closes.
  f->ToggleFreeze();
  Paint(f->LiveView());
  Pump();
  EXPECT_EQ(gone_.size(), 1u);
  CloseFrame();
  EXPECT_EQ(context_.capture.liveFrame.Get(), nullptr);
}

TEST_F(LiveWindow, StartFailuresGoToTheMainWindowAndAnUnknownDeviceStaysEmpty) {
  ravek::sim::SimUvcConfig busy;
  busy.busy = true;
  CVideoFrame* f = OpenLive(AttachCamera(busy), false);
  ASSERT_TRUE(PumpFor([&] { return !failures_.empty(); }));
  EXPECT_EQ(failures_[0].name, "Sim Camera");
  EXPECT_FALSE(failures_[0].isFile);
  EXPECT_EQ(failures_[0].result, static_cast<std::uint32_t>(RAVEK_E_BUSY));
  EXPECT_EQ(nullptr, f->Capture());
  EXPECT_EQ(f->GetTitle(), ui::UiText("ids_video"));
  CloseFrame();

  f = OpenLive("uvc-sim-nothing-here", false);
  Pump();
  EXPECT_EQ(nullptr, f->Capture());
  EXPECT_EQ(f->GetTitle(), ui::UiText("ids_video"));
  EXPECT_FALSE(f->TimerRunning(kTimerStatus));
  EXPECT_FALSE(f->TimerRunning(kTimerKeepAwake));
  EXPECT_FALSE(f->LiveView()->HasPicture());
  EXPECT_EQ(failures_.size(), 1u);  // no message for a source that does not open
}

TEST_F(LiveWindow, ASecondDeviceIsDroppedWhileTheFirstRunsOrIsFrozen) {
  const std::string first = AttachCamera();
  const std::string second = AttachCamera();
  CVideoFrame* f = OpenLive(first);
  RavekCapture* session = f->Capture();
  for (bool frozen : {false, true}) {
    if (frozen) f->ToggleFreeze();
    f->OpenDevice({wxString::FromUTF8(second), "Other", RAVEK_KIND_UVC, 0, 0});
    Pump();
    EXPECT_EQ(session, f->Capture());
    EXPECT_EQ(f->Device().id, wxString::FromUTF8(first));
  }
}

TEST_F(LiveWindow, StatusTextsComeFromTheEngineOnTheStatusTimer) {
  CVideoFrame* f = OpenLive(AttachCamera());
  EXPECT_TRUE(f->TimerRunning(kTimerStatus));
  EXPECT_TRUE(f->TimerRunning(kTimerKeepAwake));
  EXPECT_FALSE(f->TimerRunning(kTimerSeekBar));  // only a playback window has a seek bar
  ASSERT_TRUE(PumpFor([&] { return !panes_[kPaneLiveStatus].empty(); }, 5s));
  const wxString text = panes_[kPaneLiveStatus];
  EXPECT_TRUE(text.StartsWith(ui::UiText("ids_framerate") + ": ")) << text;
  EXPECT_NE(text.Find("; " + ui::UiText("ids_frame") + ": "), wxNOT_FOUND) << text;
  // Not a video file: where the marker and the watermark sit (none set yet).
  EXPECT_EQ(panes_[kPanePlayback], wxString::Format(ui::UiText("ids_videomarker"), 0, 0, 0, 0, 0.0));
}

// The watermark commands: Move to zero and Rotate to zero undo what the keys did, and each
// is offered only while there is something to undo; without a watermark none is offered.
TEST_F(LiveWindow, WatermarkCommandsMoveAndTurnItBack) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(nullptr, f->Capture());
  const auto enabled = [f](int id) { return CommandEnabled(f, id); };
  const auto command = [f](int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(f);
    f->ProcessWindowEvent(e);
  };
  const int ids[] = {kCmdWaterMoveTo, kCmdWaterMoveZero, kCmdWaterRotateZero, kCmdWaterRotateTo};
  for (int id : ids) EXPECT_FALSE(enabled(id)) << id;
  std::vector<std::uint8_t> picture(40 + 16, 0xFF);  // 2 x 2, 32 bits
  const std::int32_t header[] = {40, 2, 2};
  std::memcpy(picture.data(), header, sizeof header);
  const std::uint16_t planesBits[] = {1, 32};
  std::memcpy(picture.data() + 12, planesBits, sizeof planesBits);
  std::memset(picture.data() + 16, 0, 24);
  const RavekWatermarkSource source{nullptr, picture.data()};
  ASSERT_EQ(S_OK, ravek_set_water(f->Capture(), &source, 64, 48, 0));
  EXPECT_TRUE(enabled(kCmdWaterMoveTo));
  EXPECT_TRUE(enabled(kCmdWaterRotateTo));
  EXPECT_FALSE(enabled(kCmdWaterMoveZero)) << "already at zero";
  EXPECT_FALSE(enabled(kCmdWaterRotateZero));
  ravek_water_move(f->Capture(), -3, 7);
  ravek_water_rotate(f->Capture(), 2500);
  EXPECT_TRUE(enabled(kCmdWaterMoveZero));
  EXPECT_TRUE(enabled(kCmdWaterRotateZero));
  f->UpdateStatusText();
  EXPECT_EQ(panes_[kPanePlayback], wxString::Format(ui::UiText("ids_videomarker"), 0, 0, -3, 7, 2.5));
  command(kCmdWaterMoveZero);
  EXPECT_EQ(ravek_water_move(f->Capture(), 0, 0), 0);
  EXPECT_EQ(ravek_water_rotate(f->Capture(), 0), 2500) << "moving leaves the angle";
  command(kCmdWaterRotateZero);
  EXPECT_EQ(ravek_water_rotate(f->Capture(), 0), 0);
  EXPECT_FALSE(enabled(kCmdWaterMoveZero));
  EXPECT_FALSE(enabled(kCmdWaterRotateZero));
  // A UVC camera has no camera object: its device pages are the engine's.
  EXPECT_EQ(enabled(kCmdDevicePage), ravek_fdialog(f->Capture()) != FALSE);
}

// The Video Watermark dialog: a transparency above 99 or a damaged file keeps it open with
// its message and the live capture's watermark as it was; a good file is set and the
// transparency kept for the next time.
TEST_F(LiveWindow, WatermarkDialogSetsGoodFilesAndKeepsTheOldOneOnDamagedFiles) {
  testsupport::TempDir folder{"lumavist-watermark"};
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", (folder.path() / "hkcu").string());
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(nullptr, f->Capture());
  EXPECT_FALSE(CommandEnabled(f, kCmdVideoWatermark)) << "nowhere to keep the transparency";
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
  EXPECT_TRUE(CommandEnabled(f, kCmdVideoWatermark));
  EXPECT_EQ(50u, StoredTransparency(*context_.profile));
  const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = folder.path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return wxString::FromUTF8(path.string());
  };
  std::vector<std::uint8_t> bmp(58, 0);  // 1 x 1, 24 bits
  for (const auto& [at, v] : {std::pair{0, 'B'}, {1, 'M'}, {2, 58}, {10, 54}, {14, 40}, {18, 1}, {22, 1}, {26, 1},
                              {28, 24}})
    bmp[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
  const wxString good = write("good.bmp", bmp);
  std::vector<std::uint8_t> rle = bmp;
  rle[30] = 1;
  const wxString damaged = write("rle.bmp", rle);

  CWatermarkDlg dialog(f, f->Capture(), *context_.profile, 64, 48);
  EXPECT_EQ(dialog.TransparencyEdit()->GetValue(), "50");
  std::vector<wxString> shown;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    shown.push_back(r.text);
    return wxOK;
  });
  dialog.PathEdit()->SetValue(damaged);
  EXPECT_FALSE(dialog.Accept());
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(shown.back(), ui::UiText("ids_erropenfile") + ": " + damaged);
  EXPECT_FALSE(ravek_water_can(f->Capture()));

  dialog.PathEdit()->SetValue(good);
  dialog.TransparencyEdit()->ChangeValue("x");
  EXPECT_FALSE(dialog.Accept());
  EXPECT_EQ(shown.back(), ui::UiText("ids_outofrange"));
  dialog.TransparencyEdit()->ChangeValue("20");
  EXPECT_TRUE(dialog.Accept());
  EXPECT_EQ(2u, shown.size());
  EXPECT_TRUE(ravek_water_can(f->Capture()));
  EXPECT_EQ(20u, StoredTransparency(*context_.profile));
  ravek_water_move(f->Capture(), 4, 4);

  dialog.PathEdit()->SetValue(damaged);
  EXPECT_FALSE(dialog.Accept());
  EXPECT_EQ(3u, shown.size());
  EXPECT_TRUE(ravek_water_can(f->Capture()));
  EXPECT_EQ(ravek_water_move(f->Capture(), 0, 0), (std::int64_t{4} << 32) | 4) << "the old watermark stays put";
  // Drawings are not offered, and one typed in is refused in plain words: the dialog stays
  // and the watermark with it.
  EXPECT_EQ(dialog.PathEdit()->FileFilter().Lower().Find("dxf"), wxNOT_FOUND) << dialog.PathEdit()->FileFilter();
  EXPECT_EQ(dialog.PathEdit()->FileFilter().Lower().Find("dwg"), wxNOT_FOUND);
  for (const char* drawing : {"plan.dxf", "plan.DWG"}) {
    dialog.PathEdit()->SetValue(write(drawing, bmp));
    EXPECT_FALSE(dialog.Accept()) << drawing;
    EXPECT_EQ(shown.back(), ui::UiText("ids_watermarkdrawing")) << drawing;
    EXPECT_EQ(ravek_water_move(f->Capture(), 0, 0), (std::int64_t{4} << 32) | 4) << drawing;
  }
  // An empty path removes it.
  dialog.PathEdit()->SetValue("");
  EXPECT_TRUE(dialog.Accept());
  EXPECT_FALSE(ravek_water_can(f->Capture()));
  context_.profile.reset();  // the store goes with the folder
}

TEST_F(LiveWindow, TheReticleIsDrawnOverThePictureOnBothPathsAndTurnsOff) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  view::ImageViewWindow* v = f->LiveView();
  v->SetZoom({2, 1});
  // The first reticle sits in the middle of the window, and the mouse places it.
  f->ReticleCommand(ReticleKind::Circle);
  EXPECT_EQ(v->GetMouseMode(), view::MouseMode::ReticleCircle);
  const wxSize client = v->GetClientSize();
  const view::IntRect picture = v->PictureClientRect();
  EXPECT_EQ(f->Reticle().centre, (ReticleCentre{(client.x / 2 - picture.left) / 2, (client.y / 2 - picture.top) / 2}));
  f->CenterReticle();
  f->ReticleCommand(ReticleKind::Crosshairs);  // another kind keeps the centre
  f->ReticleCommand(ReticleKind::Circle);
  const ReticleCentre centre{32, 24};
  const int cx = picture.left + 64, cy = picture.top + 48;
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetPosition({cx, cy});
  v->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(f->Reticle().centre, centre);
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const wxImage shot = Paint(v);
    // The horizontal arm runs through the centre in red; the scene has no pure red there.
    int red = 0;
    for (int x = cx - 20; x <= cx + 20; ++x)
      red += shot.GetRed(x, cy) > 200 && shot.GetGreen(x, cy) < 60 && shot.GetBlue(x, cy) < 60 ? 1 : 0;
    EXPECT_GE(red, 30);
  }
  // The same command again: no reticle, and the mouse tracks.
  f->ReticleCommand(ReticleKind::Circle);
  EXPECT_EQ(f->Reticle().kind, ReticleKind::None);
  EXPECT_EQ(v->GetMouseMode(), view::MouseMode::Track);
  v->SetDrawPath(view::DrawPath::DeviceContext);
  const wxImage plain = Paint(v);
  std::uint8_t bgr[3];
  ravek::sim::SceneBgr((64 + 5) / 2, 24, bgr);
  EXPECT_EQ(plain.GetRed(cx + 5, cy), bgr[2]);
  EXPECT_EQ(plain.GetGreen(cx + 5, cy), bgr[1]);
}

class PlaybackWindow : public LiveWindow {
 protected:
  void SetUp() override {
    LiveWindow::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("video_frame_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "grey.avi").string();
    ravek::testing::VideoSpec spec;
    spec.frames = 50;
    std::string error;
    ASSERT_TRUE(ravek::testing::MakeVideo(path_, spec, &error)) << error;
  }
  void TearDown() override {
    LiveWindow::TearDown();
    std::filesystem::remove_all(dir_);
  }
  CPlaybackFrame* OpenPlayback() {
    auto* p = new CPlaybackFrame(parent_, context_, Host());
    frame_ = p;
    p->OpenVideo(wxString::FromUTF8(path_), false);
    Pump();
    EXPECT_NE(nullptr, p->Capture());
    return p;
  }
  static constexpr std::int64_t kFrame = 400'000;  // 25 frames a second
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(PlaybackWindow, StepsExactlyOneFrameSeeksAndChangesSpeed) {
  CPlaybackFrame* p = OpenPlayback();
  ASSERT_NE(nullptr, p->Capture());
  EXPECT_EQ(p->GetTitle(), ui::UiText("ids_video") + " [grey.avi]");
  EXPECT_TRUE(p->TimerRunning(kTimerSeekBar));
  EXPECT_TRUE(p->SeekBar()->IsShownOnScreen());
  p->ToggleFreeze();
  ASSERT_EQ(RAVEK_STATE_FROZEN, p->SessionState());

  p->Seek(SeekScroll::Thumb, 20);  // 20 % of 2 s
  EXPECT_EQ(p->SeekBar()->GetValue(), 20);
  EXPECT_EQ(ravek_get_pos(p->Capture()), 10 * kFrame);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(p->StepFrame());
    EXPECT_EQ(ravek_get_pos(p->Capture()), (10 + i) * kFrame);
  }
  EXPECT_EQ(RAVEK_STATE_FROZEN, p->SessionState());
  EXPECT_EQ(p->PlaybackText(), "0:00:00/0:00:02");
  p->Seek(SeekScroll::PageRight);
  EXPECT_EQ(p->SeekBar()->GetValue(), 36);  // the bar followed the steps to 26, then +10
  EXPECT_EQ(ravek_get_pos(p->Capture()), 18 * kFrame);

  EXPECT_TRUE(p->SetSpeed(2));
  EXPECT_EQ(p->Speed(), 2);
  EXPECT_TRUE(p->SetSpeed(9));  // kept within -4..4
  EXPECT_EQ(p->Speed(), 4);
  // Playing on from the end of the file: the file-ended state resumes like frozen.
  p->Seek(SeekScroll::Bottom);
  p->ToggleFreeze();
  ASSERT_TRUE(PumpFor([&] { return p->SessionState() == RAVEK_STATE_FILE_ENDED; }));
  p->ToggleFreeze();
  EXPECT_NE(RAVEK_STATE_FILE_ENDED, p->SessionState());
}

// The playback tool bar's commands: one speed step slower (offered from -3 up), faster
// (below 4), normal speed, and one frame forward; the buttons send the same commands.
TEST_F(PlaybackWindow, ToolBarCommandsChangeSpeedAndStep) {
  CPlaybackFrame* p = OpenPlayback();
  ASSERT_NE(nullptr, p->Capture());
  const auto enabled = [p](int id) { return CommandEnabled(p, id); };
  const auto command = [p](int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(p);
    p->ProcessWindowEvent(e);
  };
  ASSERT_EQ(p->Speed(), 0);
  for (int i = 0; i < 3; ++i) command(kCmdPlaybackSlower);
  EXPECT_EQ(p->Speed(), -3);
  EXPECT_TRUE(enabled(kCmdPlaybackSlower));
  command(kCmdPlaybackSlower);
  EXPECT_EQ(p->Speed(), -4);
  EXPECT_FALSE(enabled(kCmdPlaybackSlower));
  EXPECT_TRUE(enabled(kCmdPlaybackFaster));
  command(kCmdPlaybackNormal);
  EXPECT_EQ(p->Speed(), 0);
  p->SetSpeed(3);
  EXPECT_TRUE(enabled(kCmdPlaybackFaster));
  wxWindow* faster = p->FindWindow(kCmdPlaybackFaster);
  ASSERT_NE(faster, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, kCmdPlaybackFaster);
  click.SetEventObject(faster);
  faster->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(p->Speed(), 4);
  EXPECT_FALSE(enabled(kCmdPlaybackFaster));
  command(kCmdPlaybackNormal);
  EXPECT_EQ(p->Speed(), 0);
  // A step moves exactly one frame.
  p->ToggleFreeze();
  ASSERT_EQ(RAVEK_STATE_FROZEN, p->SessionState());
  p->Seek(SeekScroll::Thumb, 20);
  const std::int64_t at = ravek_get_pos(p->Capture());
  command(kCmdPlaybackStepOne);
  EXPECT_EQ(ravek_get_pos(p->Capture()), at + kFrame);
  EXPECT_EQ(RAVEK_STATE_FROZEN, p->SessionState());
}

TEST_F(PlaybackWindow, HasNoReticle) {
  CPlaybackFrame* p = OpenPlayback();
  p->ReticleCommand(ReticleKind::Crosshairs);
  EXPECT_EQ(p->Reticle().kind, ReticleKind::None);
  EXPECT_EQ(p->LiveView()->GetMouseMode(), view::MouseMode::Track);
  // Its reticle commands are disabled; a live camera window's are enabled.
  const auto enabled = [](CVideoFrame* f, int id) { return CommandEnabled(f, id); };
  const int ids[] = {kCmdReticleCrosshairs, kCmdReticleCircle, kCmdReticleCircleHole, kCmdReticleCenter};
  for (int id : ids) EXPECT_FALSE(enabled(p, id)) << id;
  CVideoFrame* live = new CVideoFrame(parent_, context_, Host());  // now the active live frame
  Pump();
  for (int id : ids) EXPECT_TRUE(enabled(live, id)) << id;
  live->Destroy();
  Pump();
}

// A playback window's file: Copy Full Path copies the video's path; the folder and
// properties commands are enabled for it; Browse Containing Folder has nothing to browse.
// A network stream has no file.
TEST_F(PlaybackWindow, FileCommandsActOnTheVideoFile) {
  testsupport::HoldClipboardForThisProcess();
  CPlaybackFrame* p = OpenPlayback();
  const auto enabled = [p](int id) { return CommandEnabled(p, id); };
  for (int id : {mainframe::kCmdCopyFullPath, mainframe::kCmdOpenContainingFolder, mainframe::kCmdFileProperties})
    EXPECT_TRUE(enabled(id)) << id;
  EXPECT_FALSE(enabled(mainframe::kCmdBrowseContainingFolder));
  wxCommandEvent copy(wxEVT_MENU, mainframe::kCmdCopyFullPath);
  copy.SetEventObject(p);
  p->ProcessWindowEvent(copy);
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject text;
  EXPECT_TRUE(wxTheClipboard->GetData(text));
  wxTheClipboard->Close();
  EXPECT_EQ(text.GetText(), wxString::FromUTF8(path_));

  EXPECT_EQ(LiveFilePath({"rtsp://camera/stream", "stream", RAVEK_KIND_NETWORK_STREAM, 0, 0}), wxString());
  EXPECT_EQ(LiveFilePath({"/v/a.avi", "a.avi", RAVEK_KIND_VIDEO_FILE, 0, 0}), "/v/a.avi");
}

TEST_F(PlaybackWindow, AMissingFileIsReportedAsAFile) {
  auto* p = new CPlaybackFrame(parent_, context_, Host());
  frame_ = p;
  p->OpenVideo(wxString::FromUTF8((dir_ / "none.avi").string()), false);
  Pump();
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_TRUE(failures_[0].isFile);
  EXPECT_EQ(failures_[0].name, "none.avi");
  EXPECT_EQ(failures_[0].result, static_cast<std::uint32_t>(RAVEK_E_FILE_NOT_FOUND));
}

// A camera of the camera library (its simulated colour camera) in the live window:
// the window borrows the library's camera object and reads sizes and temperature from it.
// The library reads its simulated cameras once per process, so every fixture of this
// program names the same ones and picks its camera among them.
class CameraLibraryWindow : public LiveWindow {
 protected:
  void SetUp() override {
    const std::string path = RAVEK_TEST_CAMERA_LIBRARY;
    cameraLibrary_ = std::u16string(path.begin(), path.end());
    LiveWindow::SetUp();
  }
  // The fixture's camera: the plain colour camera, or the one with the ST-4 guide port.
  std::optional<LiveDevice> LibraryCamera() const {
    RavekDeviceEntry* list = ravek_enum_device();
    std::optional<LiveDevice> device;
    for (const RavekDeviceEntry* e = list; e && e->id; ++e) {
      if (e->kind != RAVEK_KIND_CAMERA_LIBRARY || !e->model) continue;
      const bool port = (static_cast<const VondraModel*>(e->model)->flags & kModelFlagSt4) != 0;
      if (port == guidePort_ && !device)
        device = LiveDevice{wxString::FromUTF8(platform::Utf16ToUtf8(e->id)),
                            wxString::FromUTF8(platform::Utf16ToUtf8(e->name)), RAVEK_KIND_CAMERA_LIBRARY, 0, 0};
    }
    ravek_free_dsvi(list);
    return device;
  }
  CVideoFrame* OpenLibraryCamera() {
    const std::optional<LiveDevice> device = LibraryCamera();
    EXPECT_TRUE(device);
    if (!device) return nullptr;
    frame_ = new CVideoFrame(parent_, context_, Host());
    Pump();
    frame_->OpenDevice(*device);
    Pump();
    // The library demosaics full frames: slow under the sanitizers.
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 2; }, 60s));
    return frame_;
  }
  void SendCameraEvent(std::intptr_t code, std::intptr_t value = 0) {
    shell::ShellMessageEvent e(capture::kMsgEngineCameraEvent, static_cast<WPARAM>(code), value);
    frame_->LiveView()->ProcessWindowEvent(e);
  }
  bool guidePort_ = false;
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb/fps=20,usb-st4/fps=20"};
};

TEST_F(CameraLibraryWindow, BorrowsTheCameraObjectAndReadsSizesThroughIt) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->Capture(), nullptr);
  ASSERT_NE(f->LibraryCamera(), nullptr);
  EXPECT_EQ(f->Camera(), f->LibraryCamera());
  // The engine's hooks reach the same object through the active live frame.
  {
    auto lease = context_.capture.liveFrame.Acquire();
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->Camera(), f->LibraryCamera());
  }
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  int w = 0, h = 0;
  ASSERT_EQ(cam->get_Size(&w, &h), S_OK);
  EXPECT_EQ(f->Geometry().video.width, w);
  EXPECT_EQ(f->Geometry().video.height, h);
  const VondraModel* model = cam->query_Model();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(f->Geometry().full.width, model->res[0].width);
  EXPECT_EQ(f->Geometry().full.height, model->res[0].height);
  // The temperature timer follows what the camera answers: it runs, and pane 31260 shows
  // the reading, only for a camera with a temperature.
  std::int16_t tenths = 0;
  const bool hasTemperature = cam->get_Temperature(&tenths) == S_OK;
  EXPECT_EQ(f->TimerRunning(kTimerTemperature), hasTemperature);
  f->UpdateTemperature();
  EXPECT_EQ(panes_[kPaneTemperature],
            hasTemperature ? TemperatureText(tenths, true, ui::UiText("ids_ucelsius"), "F") : wxString());
  // Closing drops the object before the session: no hook can reach it afterwards.
  CloseFrame();
  EXPECT_EQ(context_.capture.liveFrame.Get(), nullptr);
}

// The histogram pane beside the live window follows its camera while the window is active,
// and lets it go while the camera still exists when the window closes (the object is freed
// with the session).
TEST_F(CameraLibraryWindow, TheHistogramPaneLetsTheCameraGoBeforeTheSessionEnds) {
  auto* host = new wxFrame(nullptr, wxID_ANY, "histogram", wxDefaultPosition, wxSize(500, 200));
  auto* pane = new processing::HistogramPaneWindow(host, wxID_ANY);
  host->SetSizer(new wxBoxSizer(wxVERTICAL));
  host->GetSizer()->Add(pane, 1, wxEXPAND);
  host->Show();
  context_.processing.histogramPane = pane;
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  f->LiveView()->UpdateHistogramPane(true);
  ASSERT_EQ(pane->AttachedCamera(), static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr)));
  ASSERT_NE(pane->AttachedCamera(), nullptr);
  EXPECT_TRUE(PumpFor([&] { return pane->Live().Received() >= 2; }, 60s));
  CloseFrame();
  EXPECT_EQ(pane->AttachedCamera(), nullptr);
  // Hiding and showing the pane afterwards calls no camera.
  pane->Hide();
  pane->Show();
  context_.processing.histogramPane = nullptr;
  host->Destroy();
  Pump();
}

// The white-balance rectangle dragged with the mouse on a camera-library camera moves on
// screen and reaches the camera at once (its camera-side rectangle follows the drag); Esc
// mid-drag keeps what was sent so far.
TEST_F(CameraLibraryWindow, DraggedWhiteBalanceRectangleReachesTheCamera) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  v->SetZoom({1, 4});
  Pump();
  f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::WhiteBalance), true);
  const std::optional<OverlayRect> before = f->GetOverlayRect(OverlayKind::WhiteBalance);
  ASSERT_TRUE(before);
  const std::vector<OverlayDraw> plan = f->OverlayPlan(v->PictureClientRect(), false);
  ASSERT_EQ(plan.size(), 1u);
  const wxPoint centre((plan[0].rect.left + plan[0].rect.right) / 2, (plan[0].rect.top + plan[0].rect.bottom) / 2);
  auto mouse = [&](wxEventType type, wxPoint at) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(v);
    v->GetEventHandler()->ProcessEvent(e);
  };
  mouse(wxEVT_LEFT_DOWN, centre);
  EXPECT_EQ(v->Mouse().Drag(), view::MouseDrag::Overlay);
  mouse(wxEVT_MOTION, centre + wxPoint(8, 4));
  mouse(wxEVT_LEFT_UP, centre + wxPoint(8, 4));
  const std::optional<OverlayRect> after = f->GetOverlayRect(OverlayKind::WhiteBalance);
  ASSERT_TRUE(after);
  // 8 and 4 screen pixels at a quarter zoom are 32 and 16 camera pixels.
  const float dx = 8.0f * 4 * std::max(f->Geometry().binning, 1), dy = 4.0f * 4 * std::max(f->Geometry().binning, 1);
  EXPECT_FLOAT_EQ(after->left, before->left + dx);
  EXPECT_FLOAT_EQ(after->top, before->top + dy);
  EXPECT_FLOAT_EQ(after->Width(), before->Width());
  const capture::CameraAutoRects read = f->LibraryCamera()->AutoRects();
  ASSERT_TRUE(read.whiteBalance);
  const OverlayRect onCamera = MapOverlayRect(*after, true,
                                              {read.hflip, read.vflip, read.rotation,
                                               float(f->Geometry().video.width), float(f->Geometry().video.height)});
  EXPECT_EQ((*read.whiteBalance)[0], static_cast<std::int32_t>(onCamera.left));
  EXPECT_EQ((*read.whiteBalance)[1], static_cast<std::int32_t>(onCamera.top));
  EXPECT_EQ((*read.whiteBalance)[2], static_cast<std::int32_t>(onCamera.right));
  EXPECT_EQ((*read.whiteBalance)[3], static_cast<std::int32_t>(onCamera.bottom));
  // Esc in the middle of a second drag ends it; the rectangle stays where the last move put it.
  const std::vector<OverlayDraw> plan2 = f->OverlayPlan(v->PictureClientRect(), false);
  const wxPoint centre2((plan2[0].rect.left + plan2[0].rect.right) / 2, (plan2[0].rect.top + plan2[0].rect.bottom) / 2);
  mouse(wxEVT_LEFT_DOWN, centre2);
  mouse(wxEVT_MOTION, centre2 + wxPoint(-4, 0));
  v->CancelMouseDrag();
  EXPECT_EQ(v->Mouse().Drag(), view::MouseDrag::None);
  EXPECT_FLOAT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance)->left, after->left - dx / 2);
}

// A ROI drawn with the mouse in Image Select on the live picture of a camera-library camera
// becomes the camera's region: its left and top edges made even downwards, its width and
// height kept and made even upwards, at the camera's binning; the live picture then shows
// that region. A band too small for the camera is refused with a message and changes nothing.
TEST_F(CameraLibraryWindow, RoiDrawnWithTheMouseBecomesTheCamerasRegion) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  view::ImageViewWindow* v = f->LiveView();
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  v->SetZoom({1, 3});
  Pump();
  v->ModeCommand(view::MouseMode::ImageSelect);
  const view::IntRect pic = v->PictureClientRect();
  auto drag = [&](wxPoint from, wxPoint to) {
    for (auto [type, at] : {std::pair{wxEVT_LEFT_DOWN, from}, std::pair{wxEVT_MOTION, to}, std::pair{wxEVT_LEFT_UP, to}}) {
      wxMouseEvent e(type);
      e.SetPosition(at);
      e.SetEventObject(v);
      v->GetEventHandler()->ProcessEvent(e);
    }
  };
  // A band of 3 x 2 screen pixels at a third is 9 x 6 picture pixels: too small.
  std::vector<ui::MessageBoxRequest> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
      boxes.push_back(q);
      return wxOK;
    });
    drag({pic.left + 11, pic.top + 7}, {pic.left + 14, pic.top + 9});
    ASSERT_TRUE(v->Roi());
    EXPECT_EQ(f->SetLiveRoi(true), E_INVALIDARG);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ui::UiText("ids_roitosmall"));
  EXPECT_FALSE(f->Geometry().roiOn);
  v->SetRoi(std::nullopt);  // a press on its corner would resize it
  // 30 x 20 screen pixels from (11, 7): picture (33, 21) to (123, 81).
  drag({pic.left + 11, pic.top + 7}, {pic.left + 41, pic.top + 27});
  ASSERT_EQ(v->Roi(), (view::FloatRect{33, 21, 123, 81}));
  const std::int32_t bin = std::max(f->Geometry().binning, 1);
  ASSERT_EQ(f->SetLiveRoi(true), S_OK);
  unsigned x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(cam->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(x, 32u * bin);
  EXPECT_EQ(y, 20u * bin);
  EXPECT_EQ(w, 90u * bin);
  EXPECT_EQ(h, 60u * bin);
  EXPECT_FALSE(v->Roi());  // the picture is the region now
  EXPECT_TRUE(PumpFor([&] { return f->Geometry().roiOn && f->Geometry().roiWidth == static_cast<std::int32_t>(w); }));
  // Maximum gives the whole sensor back.
  ASSERT_TRUE(SUCCEEDED(f->SetLiveRoi(false)));
  ASSERT_EQ(cam->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(y, 0u);
}

// The simulated colour camera shows colour bars above ramps: the live picture is in colour
// and the right way up, the rectangles of the camera's automatic functions are drawn in
// their colours on both paths, and a calibration sent by the main window (1138) calibrates the rulers, grid and scale bar.
TEST_F(CameraLibraryWindow, ColourPictureOverlayRectanglesAndCalibratedScale) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  v->SetZoom({1, 4});
  Pump();
  const view::IntRect r = v->PictureClientRect();
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const wxImage shot = Paint(v);
    // Near the top and half-way down: inside the bars (they fill the top three quarters);
    // near the bottom: the ramps, red in the left third and green in the middle one.
    const int w = r.right - r.left, h = r.bottom - r.top;
    struct Spot {
      int x, y, channel;  // the channel that must stand out: 0 red, 1 green, 2 blue
      int margin;
    };
    const auto barX = [&](int index) { return r.left + (2 * index + 1) * w / 16; };
    const int top = r.top + h / 8, middle = r.top + h / 2, bottom = r.bottom - h / 16;
    for (const Spot s : {Spot{barX(5), top, 0, 60}, Spot{barX(3), top, 1, 60}, Spot{barX(6), top, 2, 60},
                         Spot{barX(5), middle, 0, 60}, Spot{barX(3), middle, 1, 60}, Spot{barX(6), middle, 2, 60},
                         Spot{r.left + w * 3 / 10, bottom, 0, 30}, Spot{r.left + w * 6 / 10, bottom, 1, 60}}) {
      const int c[3] = {shot.GetRed(s.x, s.y), shot.GetGreen(s.x, s.y), shot.GetBlue(s.x, s.y)};
      SCOPED_TRACE(testing::Message() << "at " << s.x << "," << s.y << ": " << c[0] << " " << c[1] << " " << c[2]);
      for (int k = 0; k < 3; ++k)
        if (k != s.channel) {
          EXPECT_GT(c[s.channel], c[k] + s.margin);
        }
    }
  }
  // Switched off, no rectangle; switched on, the camera's exposure rectangle in green.
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::Exposure));
  f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::Exposure), true);
  const std::optional<OverlayRect> exposure = f->GetOverlayRect(OverlayKind::Exposure);
  ASSERT_TRUE(exposure);
  EXPECT_TRUE(RectInside(*exposure, {0, 0, float(LiveImageWidth(f->Geometry())), float(LiveImageHeight(f->Geometry()))}));
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const std::vector<OverlayDraw> plan = f->OverlayPlan(r, path == view::DrawPath::GraphicsContext);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].label, ui::UiText("ids_exposure").utf8_string());
    const wxImage shot = Paint(v);
    const int x = plan[0].rect.left, y = plan[0].rect.top + (plan[0].rect.bottom - plan[0].rect.top) / 4;
    EXPECT_GT(shot.GetGreen(x, y), 200) << x << "," << y;
    EXPECT_LT(shot.GetRed(x, y), 80) << x << "," << y;
  }
  // Black balance: purple on the device-context path, red on the graphics path.
  f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::Exposure), false);
  f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::BlackBalance), true);
  for (view::DrawPath path : {view::DrawPath::DeviceContext, view::DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    v->SetDrawPath(path);
    const bool graphics = path == view::DrawPath::GraphicsContext;
    const std::vector<OverlayDraw> plan = f->OverlayPlan(r, graphics);
    ASSERT_EQ(plan.size(), 1u);
    const wxImage shot = Paint(v);
    const int x = plan[0].rect.left, y = plan[0].rect.top + (plan[0].rect.bottom - plan[0].rect.top) / 4;
    EXPECT_GT(shot.GetRed(x, y), 200) << x << "," << y;
    EXPECT_LT(shot.GetGreen(x, y), 80) << x << "," << y;
    if (graphics)
      EXPECT_LT(shot.GetBlue(x, y), 80) << x << "," << y;
    else
      EXPECT_NEAR(shot.GetBlue(x, y), 128, 12) << x << "," << y;
  }
  f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::BlackBalance), false);
  // A picked focus zone is drawn in red for a while.
  f->SetFocusZoneGrid(3, 3);
  f->PickFocusZone(4);
  const std::optional<view::IntRect> zone = f->FocusZoneClientRect(r);
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->left, r.left + settings::MulDiv(LiveImageWidth(f->Geometry()) / 3, 1, 4));
  // Uncalibrated until the main window sends a calibration: then the view takes the live
  // resolution (1/1 preview, no binning: the magnification's own) and the engine a scale bar.
  EXPECT_EQ(v->Resolution(), 0);
  EXPECT_TRUE(f->EngineScaleBar().text.empty());
  measure::MeasureState& m = context_.measure;
  m.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(m.units, {});
  m.units.current = 3;
  m.magnifications.entries[0] = {"10X", 4.5e6, "um"};
  m.magnifications.current = 0;
  shell::ShellMessageEvent calibrated(shell::kMsgMagnificationTable, 1, 0);
  f->ProcessWindowEvent(calibrated);
  const LiveGeometry& g = f->Geometry();
  ASSERT_EQ(g.ratioNumerator, g.ratioDenominator);
  EXPECT_DOUBLE_EQ(v->Resolution(), 4.5e6);
  EXPECT_FALSE(f->EngineScaleBar().text.empty());
  CloseFrame();
}

TEST_F(CameraLibraryWindow, CameraEventsFollowTheTable) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  auto& paneEvents = paneEvents_;
  auto& triggers = triggers_;
  SendCameraEvent(6);
  SendCameraEvent(12);
  SendCameraEvent(3);  // not in the table
  ASSERT_EQ(paneEvents.size(), 2u);
  EXPECT_EQ(paneEvents[0], std::make_pair(PaneGroup::WhiteBalance, std::intptr_t{6}));
  EXPECT_EQ(paneEvents[1], std::make_pair(PaneGroup::HistogramRange, std::intptr_t{12}));
  // A failed trigger matters only in a trigger mode.
  SendCameraEvent(7);
  EXPECT_TRUE(triggers.empty());
  context_.capture.trigger.mode = capture::TriggerMode::Software;
  context_.capture.trigger.run = capture::TriggerRun::Single;
  SendCameraEvent(7);
  ASSERT_FALSE(triggers.empty());
  EXPECT_FALSE(triggers.front());
  context_.capture.trigger = {};
  EXPECT_TRUE(f->IsPreviewing());
  // A disconnect stops the session of a camera-library camera, whose stop closes the camera
  // object: the window lets it go, and what asks for the camera's facts afterwards (a pane
  // group switching its overlay) gets the device list's.
  SendCameraEvent(0x81);
  EXPECT_FALSE(f->IsPreviewing());
  EXPECT_EQ(f->LibraryCamera(), nullptr);
  EXPECT_EQ(f->Camera(), nullptr);
  EXPECT_EQ(f->Overlay().modelFlags, 0u);
}

// The long-exposure countdown in the status pane: shown from 3.0 s, counted again from each
// new frame of a single exposure, restarted for a triggered frame, ended by the stream's end.
TEST_F(CameraLibraryWindow, LongExposureCountdownInTheStatusPane) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  const HRESULT field = cam->get_Field();
  const std::uint32_t repeat = field > 0 ? static_cast<std::uint32_t>(field) : 1u;
  // Below 3.0 s in all: the pane loses its bar and text.
  f->StartExposureProgress(repeat > 1 ? 1 : 29, CountdownMode::Single);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back().text, "");
  EXPECT_EQ(progress_.back().show, 0);
  EXPECT_EQ(f->Countdown().repeat, repeat);
  // 3.0 s: the bar and "Exposure: <n>%; <elapsed> / 3.0".
  progress_.clear();
  f->StartExposureProgress(30, CountdownMode::Single);
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_EQ(progress_[0].show, 1);
  EXPECT_TRUE(progress_[0].text.StartsWith(ui::UiText("ids_exposure") + ": ")) << progress_[0].text;
  EXPECT_TRUE(progress_[0].text.EndsWith(repeat > 1 ? wxString::Format(" / (3.0 %s %u)", ui::UiText("ids_mul"), repeat)
                                                    : wxString(" / 3.0")))
      << progress_[0].text;
  EXPECT_GE(progress_[0].percent, 0);
  EXPECT_LE(progress_[0].percent, 100);
  // Each new frame starts the single exposure's count again and shows it.
  const std::uint64_t frames = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= frames + 2; }));
  EXPECT_GT(progress_.size(), 1u);
  EXPECT_EQ(progress_.back().show, 1);
  // A triggered countdown starts again when told to; a single one does not.
  f->StartExposureProgress(40, CountdownMode::Triggered);
  progress_.clear();
  f->RestartExposureProgress();
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_TRUE(progress_[0].text.EndsWith(" / 4.0")) << progress_[0].text;
  EXPECT_EQ(f->Countdown().mode, CountdownMode::Triggered);
  // A delay is counted under its own caption.
  progress_.clear();
  f->StartExposureProgress(50, CountdownMode::Delay);
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_TRUE(progress_[0].text.StartsWith(ui::UiText("ids_delay") + ": ")) << progress_[0].text;
  // The camera's stream ends: the countdown stops and its pane empties.
  f->StartExposureProgress(30, CountdownMode::Single);
  progress_.clear();
  SendCameraEvent(-1);
  EXPECT_EQ(f->Countdown().mode, CountdownMode::Stopped);
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_EQ(progress_[0].show, 0);
  f->RestartExposureProgress();
  EXPECT_EQ(progress_.size(), 1u);
}

// The simulated colour camera's picture brightens with exposure time and with gain.
TEST_F(CameraLibraryWindow, LongerExposureAndMoreGainBrightenThePicture) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  ASSERT_GE(cam->put_AutoExpoEnable(0), 0);
  view::ImageViewWindow* v = f->LiveView();
  v->SetZoom({1, 4});
  Pump();
  // Half-way along the green ramp (the bottom quarter's middle third): a mid level.
  const auto level = [&] {
    const view::IntRect r = v->PictureClientRect();
    const wxImage shot = Paint(v);
    return shot.GetGreen(r.left + (r.right - r.left) * 45 / 100, r.bottom - (r.bottom - r.top) / 16);
  };
  std::uint32_t time = 0;
  std::uint16_t gain = 0;
  ASSERT_GE(cam->get_ExpoTime(&time), 0);
  ASSERT_GE(cam->get_ExpoAGain(&gain), 0);
  std::uint16_t gainMin = 0, gainMax = 0, gainDefault = 0;
  ASSERT_GE(cam->get_ExpoAGainRange(&gainMin, &gainMax, &gainDefault), 0);
  const auto settled = [&] {
    const std::uint64_t n = f->FramesAnnounced();
    return PumpFor([&] { return f->FramesAnnounced() >= n + 3; });
  };
  ASSERT_TRUE(settled());
  const int before = level();
  ASSERT_GT(before, 40);
  ASSERT_LT(before, 160);
  ASSERT_GE(cam->put_ExpoTime(time * 2), 0);
  EXPECT_TRUE(PumpFor([&] { return level() > before + 30; })) << before << " -> " << level();
  ASSERT_GE(cam->put_ExpoTime(time), 0);
  EXPECT_TRUE(PumpFor([&] { return std::abs(level() - before) <= 2; })) << before << " -> " << level();
  if (gainMax >= gain * 2) {
    ASSERT_GE(cam->put_ExpoAGain(static_cast<std::uint16_t>(gain * 2)), 0);
    EXPECT_TRUE(PumpFor([&] { return level() > before + 30; })) << before << " -> " << level();
  }
}

TEST_F(CameraLibraryWindow, ACountedTriggerRunCountsFramesIntoTheStatusText) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  capture::TriggerState& t = context_.capture.trigger;
  t.mode = capture::TriggerMode::Software;
  t.run = capture::TriggerRun::Counted;
  t.source = capture::TriggerSource::Software;
  t.count = 3;
  t.received = 0;
  // Every frame of the camera counts until the run has its three.
  ASSERT_TRUE(PumpFor([&] { return t.run == capture::TriggerRun::Idle; }, 60s));
  EXPECT_EQ(t.received, 3u);
  EXPECT_GE(f->TriggerFramesCounted(), 3u);
  t.run = capture::TriggerRun::Counted;  // shown while a run goes
  f->UpdateStatusText();
  EXPECT_TRUE(panes_[kPaneLiveStatus].StartsWith(ui::UiText("ids_sw") + ": ")) << panes_[kPaneLiveStatus];
  EXPECT_NE(panes_[kPaneLiveStatus].Find("/3"), wxNOT_FOUND) << panes_[kPaneLiveStatus];
  t = {};
}

// What a counted frame becomes follows the output mode "Auto"/"seqmode" and the capture
// format: mode 1 captures it into a window of its own, mode 0 leaves it in the live
// picture, and the RAW format only counts it (whatever the mode).
TEST_F(CameraLibraryWindow, ACountedFrameFollowsTheOutputModeAndCaptureFormat) {
  struct Case {
    std::uint8_t outputMode;
    std::int32_t format;
    bool captures;
  } cases[] = {{capture::kTriggerOutputWindow, kCaptureRgb24, true},
               {capture::kTriggerOutputLive, kCaptureRgb24, false},
               {capture::kTriggerOutputWindow, kCaptureRaw, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.outputMode} << " format " << c.format);
    std::vector<view::ImageViewWindow*> opened;
    LiveFrameHost host = Host();
    host.captureFormat = [&c] { return c.format; };
    host.captureOpened = [&](view::ImageViewWindow* w) { opened.push_back(w); };
    // RAW frames of the live picture carry no mosaic: the user is told once.
    ui::ScopedMessageBoxHook boxes([](const ui::MessageBoxRequest&) { return wxOK; });
    const std::optional<LiveDevice> device = LibraryCamera();
    ASSERT_TRUE(device);
    context_.settings.seqMode = c.outputMode;
    frame_ = new CVideoFrame(parent_, context_, host);
    Pump();
    frame_->OpenDevice(*device);
    CVideoFrame* f = frame_;
    ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 2; }, 60s));
    capture::TriggerState& t = context_.capture.trigger;
    t.mode = capture::TriggerMode::Software;
    t.run = capture::TriggerRun::Counted;
    t.source = capture::TriggerSource::Software;
    t.count = 2;
    t.received = 0;
    ASSERT_TRUE(PumpFor([&] { return t.run == capture::TriggerRun::Idle; }, 60s));
    EXPECT_GE(f->TriggerFramesCounted(), 2u);
    if (c.captures) {
      EXPECT_TRUE(PumpFor([&] { return !opened.empty(); }, 30s));
    } else {
      const std::uint64_t later = f->FramesAnnounced();
      ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= later + 3; }, 30s));
      EXPECT_TRUE(opened.empty());
    }
    t = {};
    CloseFrame();
    for (view::ImageViewWindow* w : opened)
      for (wxWindow* p = w; p; p = p->GetParent())
        if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(p)) {
          child->Destroy();
          break;
        }
    Pump();
  }
  context_.settings.seqMode = 0;
}

// The size and resolution panes of a live window: the camera's 1280 x 1024 picture, no
// magnification chosen; the size goes when the session does.
TEST_F(CameraLibraryWindow, SizeAndResolutionPanesFollowTheSession) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(panes_[kPaneLiveSize], wxString::Format("1280 %s 1024", ui::UiText("ids_mul")));
  EXPECT_EQ(panes_[kPaneLiveResolution], wxString::Format("%s: %s", ui::UiText("ids_pixel"), ui::UiText("ids_na")));
  CloseFrame();
  EXPECT_EQ(panes_[kPaneLiveSize], "");
}

// The host additions `base` (if any) plus: the document window of every capture the live
// window opens is kept in `windows`.
std::function<void(LiveFrameHost&)> CollectCaptureWindows(std::vector<wxWindow*>& windows,
                                                          std::function<void(LiveFrameHost&)> base = {}) {
  return [base = std::move(base), &windows](LiveFrameHost& host) {
    if (base) base(host);
    host.captureOpened = [&windows](view::ImageViewWindow* w) {
      for (wxWindow* p = w; p; p = p->GetParent())
        if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(p)) {
          windows.push_back(child);
          break;
        }
    };
  };
}

// A burst of counted frames in the new-window mode makes one capture: the frames waiting
// for the view when the capture is taken are counted and not handled again (a waiting
// redraw goes too, uncounted).
TEST_F(CameraLibraryWindow, ABurstOfCountedFramesMakesOneCapture) {
  std::vector<wxWindow*> windows;
  hostExtra_ = CollectCaptureWindows(windows);
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  // The camera holds its frames: the burst is the test's own.
  ASSERT_EQ(ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN), S_OK);
  std::uint64_t seen = 0;
  do {
    seen = f->FramesAnnounced();
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until) Pump();
  } while (f->FramesAnnounced() != seen);
  context_.settings.seqMode = capture::kTriggerOutputWindow;
  capture::TriggerState& t = context_.capture.trigger;
  t.mode = capture::TriggerMode::External;  // external triggers while idle: every frame counts
  t.run = capture::TriggerRun::Idle;
  const std::uint64_t counted = f->TriggerFramesCounted();
  for (const auto& [w, l] : {std::pair<WPARAM, LPARAM>{0, 1}, {0, 1}, {1, 0}, {0, 1}})
    ASSERT_TRUE(shell::PostShellMessage(f->ViewHandle(), capture::kMsgEngineFrameShown, w, l));
  Pump();
  EXPECT_EQ(f->TriggerFramesCounted(), counted + 3);
  EXPECT_EQ(f->FramesAnnounced(), seen + 3);
  EXPECT_TRUE(PumpFor([&] { return !windows.empty(); }, 30s));
  const auto until = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < until) Pump();
  EXPECT_EQ(windows.size(), 1u);
  t = {};
  context_.settings.seqMode = 0;
  for (wxWindow* w : windows) w->Destroy();
  Pump();
  CloseFrame();
}

// A RAW capture opens no window: it is saved at once under the name the user gives, the
// engine's raw frame sample for sample in a RAW file, a DNG through the image-file library,
// FITS in the astronomy edition; a write that fails says so.
class RawNameDialog final : public viewfile::SaveAsDialog {
 public:
  std::optional<viewfile::SaveAsChoice> Run(void*, const viewfile::SaveAsRequest& request) override {
    ++asked;
    if (request.image) bitCount = request.image->Header().biBitCount;
    if (path.empty()) return std::nullopt;
    viewfile::SaveAsChoice c;
    c.path = wxString::FromUTF8(path.string());
    return c;
  }
  std::filesystem::path path;
  int asked = 0;
  int bitCount = 0;
};

TEST_F(CameraLibraryWindow, RawCaptureIsSavedAtOnce) {
  testsupport::TempDir folder;
  auto dialog = std::make_shared<RawNameDialog>();
  context_.view.saveAsDialog = dialog;
  std::vector<wxString> boxes;
  std::vector<long> styles;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    styles.push_back(r.style);
    return wxOK;
  });
  std::vector<view::ImageViewWindow*> opened;
  frame_ = nullptr;
  LiveFrameHost host = Host();
  host.captureFormat = [] { return std::int32_t{1}; };
  host.captureOpened = [&](view::ImageViewWindow* w) { opened.push_back(w); };
  const std::optional<LiveDevice> device = LibraryCamera();
  ASSERT_TRUE(device);
  frame_ = new CVideoFrame(parent_, context_, host);
  Pump();
  frame_->OpenDevice(*device);
  ASSERT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 2; }, 60s));
  CVideoFrame* f = frame_;
  ASSERT_GE(ravek_put_capture(f->Capture(), RAVEK_CAPTURE_RAW), 0);
  // The raw mosaic comes with a still of the camera.
  EXPECT_TRUE(f->StillGrabNeeded());
  ASSERT_TRUE(f->CanCaptureImage());
  const auto lastRawStill = [&](std::vector<std::uint8_t>& out, std::uint16_t& bits) {
    const std::int32_t w = f->Geometry().video.width, h = f->Geometry().video.height;
    out.assign(40 + static_cast<std::size_t>(w + 4) * h * 2, 0);
    RavekGrabInfo info{};
    if (!ravek_grab(f->Capture(), out.data(), &info, static_cast<std::uint32_t>(out.size() - 40), RAVEK_CAPTURE_RAW, 1,
                    0, 0, 0, 0))
      return false;
    std::memcpy(&bits, out.data() + 14, 2);
    return true;
  };
  struct Case {
    const char* name;
    bool astronomy;
    const char* file;  // empty: cancelled
    bool written;
  } cases[] = {
      {"RAW file", false, "capture.raw", true},
      {"DNG file", false, "capture.dng", true},
      {"FITS file", true, "capture.fit", true},
      {"cancelled", false, "", false},
      {"a folder that does not exist", false, "missing/capture.raw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_.edition.switches.ascom = c.astronomy;
    dialog->path = *c.file ? folder.path() / c.file : std::filesystem::path();
    boxes.clear();
    styles.clear();
    const int asked = dialog->asked;
    std::int32_t w0 = 0, h0 = 0;
    f->CaptureStill();

    ASSERT_TRUE(PumpFor([&] { return dialog->asked == asked + 1 && !f->StillBusy(); }, 60s))
        << dialog->asked - asked << " busy " << f->StillBusy() << " still size " << ravek_still_size(f->Capture(), &w0, &h0) << " " << w0;
    std::vector<std::uint8_t> direct;
    std::uint16_t bits = 0;
    // The still as the engine delivers it: one sample per pixel, bottom-up rows padded to 4.
    ASSERT_TRUE(lastRawStill(direct, bits));
    ASSERT_TRUE(bits == 8 || bits == 16);
    std::int32_t w = 0, h = 0;
    std::memcpy(&w, direct.data() + 4, 4);
    std::memcpy(&h, direct.data() + 8, 4);
    const std::size_t used = static_cast<std::size_t>(w) * (bits / 8), stride = (used + 3) / 4 * 4;
    EXPECT_EQ(dialog->bitCount, bits);
    EXPECT_TRUE(opened.empty());
    const bool exists = *c.file && std::filesystem::exists(dialog->path);
    EXPECT_EQ(exists, c.written);
    const bool failed = *c.file && !c.written;
    ASSERT_EQ(boxes.size(), failed ? 1u : 0u);
    if (failed) {
      EXPECT_EQ(boxes[0], ui::UiText("ids_savefilefail3"));
      EXPECT_TRUE(styles[0] & wxICON_ERROR);
    }
    if (!exists) continue;
    std::ifstream in(dialog->path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 80));
    if (std::string(c.file).ends_with(".raw")) {
      // No header in the default layout: the engine's rows in its order, without fill bytes.
      ASSERT_EQ(bytes.size(), used * h);
      for (std::int32_t y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(bytes.data() + used * y, direct.data() + 40 + stride * y, used)) << "row " << y;
    } else if (std::string(c.file).ends_with(".dng")) {
      ASSERT_GE(bytes.size(), used * h);
      EXPECT_TRUE(head.starts_with(std::string("II*\0", 4)) || head.starts_with(std::string("MM\0*", 4))) << head;
    } else {
      EXPECT_TRUE(head.starts_with("SIMPLE  =")) << head;
      const std::string text(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 2880));
      EXPECT_NE(text.find("NAXIS1  = " + std::string(20 - std::to_string(w).size(), ' ') + std::to_string(w)),
                std::string::npos);
    }
  }
  context_.edition.switches.ascom = false;
}

// Save As and Quick Save of the live window in the RAW capture format write the camera's
// mosaic sample for sample (the still the library keeps it with), not a colour picture.
TEST_F(CameraLibraryWindow, LiveSavesInTheRawFormatKeepTheMosaic) {
  testsupport::TempDir folder;
  testsupport::ScopedEnv hkcu{"VONDRA_HKCU_DIR", (folder.path() / "hkcu").string()};
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\LiveTest\\LiveTest");
  const std::filesystem::path quick = folder.path() / "quick";
  ASSERT_TRUE(context_.profile->WriteString("QuickSave", "Path", wxString::FromUTF8(quick.string())));
  context_.settings.rawExtension = "raw";
  context_.settings.imageExtension = "tif";
  auto dialog = std::make_shared<RawNameDialog>();
  context_.view.saveAsDialog = dialog;
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  std::atomic<std::int32_t> format{kCaptureRaw};
  frame_ = nullptr;
  LiveFrameHost host = Host();
  host.captureFormat = [&format] { return format.load(); };
  RavekDeviceEntry* list = ravek_enum_device();
  const RavekDeviceEntry* camera = nullptr;
  for (const RavekDeviceEntry* e = list; e && e->id; ++e)
    if (e->kind == RAVEK_KIND_CAMERA_LIBRARY) camera = e;
  ASSERT_NE(camera, nullptr);
  const LiveDevice device{wxString::FromUTF8(platform::Utf16ToUtf8(camera->id)),
                          wxString::FromUTF8(platform::Utf16ToUtf8(camera->name)), RAVEK_KIND_CAMERA_LIBRARY, 0, 0};
  ravek_free_dsvi(list);
  frame_ = new CVideoFrame(parent_, context_, host);
  Pump();
  frame_->OpenDevice(device);
  ASSERT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 2; }, 60s));
  CVideoFrame* f = frame_;
  const auto readFile = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Save As to `target`, or Quick Save when it is empty; the path written.
  const auto save = [&](const std::filesystem::path& target) -> std::filesystem::path {
    boxes.clear();
    if (!target.empty()) {
      dialog->path = target;
      const int asked = dialog->asked;
      f->SaveAsLive();
      if (!PumpFor([&] { return (dialog->asked > asked && !f->StillBusy()) || !boxes.empty(); }, 60s)) return {};
      return target;
    }
    const wxString before = f->LastQuickSave();
    f->QuickSave();
    if (!PumpFor([&] { return (f->LastQuickSave() != before && !f->StillBusy()) || !boxes.empty(); }, 60s)) return {};
    return f->LastQuickSave().utf8_string();
  };

  // RAW: the file holds the still's samples in the engine's row order, without fill bytes.
  ASSERT_GE(ravek_put_capture(f->Capture(), RAVEK_CAPTURE_RAW), 0);
  for (const bool saveAs : {true, false}) {
    SCOPED_TRACE(saveAs ? "RAW Save As" : "RAW Quick Save");
    const std::filesystem::path written = save(saveAs ? folder.path() / "live.raw" : std::filesystem::path());
    ASSERT_FALSE(written.empty());
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(written.extension(), ".raw");
    if (!saveAs) {
      EXPECT_EQ(written.parent_path(), quick);
    }
    std::vector<std::uint8_t> direct(40 + static_cast<std::size_t>(f->Geometry().video.width + 4) *
                                              f->Geometry().video.height * 2);
    RavekGrabInfo info{};
    ASSERT_TRUE(ravek_grab(f->Capture(), direct.data(), &info, static_cast<std::uint32_t>(direct.size() - 40),
                           RAVEK_CAPTURE_RAW, 1, 0, 0, 0, 0));
    std::int32_t w = 0, h = 0;
    std::uint16_t bits = 0;
    std::memcpy(&w, direct.data() + 4, 4);
    std::memcpy(&h, direct.data() + 8, 4);
    std::memcpy(&bits, direct.data() + 14, 2);
    ASSERT_TRUE(bits == 8 || bits == 16);
    const std::size_t used = static_cast<std::size_t>(w) * (bits / 8), stride = (used + 3) / 4 * 4;
    const std::vector<std::uint8_t> bytes = readFile(written);
    ASSERT_EQ(bytes.size(), used * h);
    for (std::int32_t y = 0; y < h; ++y)
      ASSERT_EQ(0, std::memcmp(bytes.data() + used * y, direct.data() + 40 + stride * y, used)) << "row " << y;
  }

}

// Quick Save from the live window writes the live picture into the Quick Save folder: the
// newest frame at once, or a still of a camera with its own still path when it arrives.
// The Save As dialog of a live window, answering with `path`.
class LiveSaveNameDialog final : public viewfile::SaveAsDialog {
 public:
  std::optional<viewfile::SaveAsChoice> Run(void*, const viewfile::SaveAsRequest&) override {
    viewfile::SaveAsChoice c;
    c.path = wxString::FromUTF8(path.string());
    return c;
  }
  std::filesystem::path path;
};

class LiveQuickSave : public LiveWindow {
 protected:
  void SetUp() override {
    LiveWindow::SetUp();
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\LiveTest\\LiveTest");
    ASSERT_TRUE(context_.profile->WriteString("QuickSave", "Path", wxString::FromUTF8((folder_.path() / "saved").string())));
    context_.settings.imageExtension = "png";  // as start-up reads it
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  }
  // Save As to `target` through `dialog` (empty `target`: Quick Save) and wait until the file
  // is written or a box is shown; the path written, empty when nothing came.
  std::filesystem::path SaveLive(CVideoFrame* f, LiveSaveNameDialog& dialog, const std::filesystem::path& target,
                                 const std::vector<wxString>& boxes) {
    if (!target.empty()) {
      dialog.path = target;
      f->SaveAsLive();
      if (!PumpFor([&] { return (std::filesystem::exists(target) && !f->StillBusy()) || !boxes.empty(); })) return {};
      return target;
    }
    const wxString before = f->LastQuickSave();
    f->QuickSave();
    if (!PumpFor([&] { return f->LastQuickSave() != before || !boxes.empty(); })) return {};
    return f->LastQuickSave().utf8_string();
  }
  // `file` opened into a new image window as the program opens a file.
  CImageFrame* Reopen(const std::filesystem::path& file) {
    auto* reopened = new CImageFrame(parent_, context_);
    shell::SendOwnedMessage(reopened, shell::kMsgOpenFile, 0,
                            std::make_unique<shell::ValuePayload<wxString>>(wxString::FromUTF8(file.string())));
    Pump();
    return reopened;
  }
  testsupport::TempDir folder_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (folder_.path() / "hkcu").string()};
  testsupport::ScopedEnv hklm_{"VONDRA_HKLM_DIR", (folder_.path() / "hklm").string()};
};

TEST_F(LiveQuickSave, SavesTheNewestFrameOrTheStillWhenItComes) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  for (const bool still : {false, true}) {
    ravek::sim::SimUvcConfig c;
    if (still) c.stillSizes = {{80, 60}};
    CVideoFrame* f = OpenLive(AttachCamera(c));
    ASSERT_TRUE(f->IsPreviewing());
    f->QuickSave();
    ASSERT_TRUE(PumpFor([&] { return !f->LastQuickSave().empty() || !boxes.empty(); })) << still;
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    const std::filesystem::path written(f->LastQuickSave().utf8_string());
    EXPECT_EQ(written.parent_path(), folder_.path() / "saved") << still;
    ASSERT_TRUE(std::filesystem::exists(written)) << written;
    wxImage saved(wxString::FromUTF8(written.string()));
    ASSERT_TRUE(saved.IsOk()) << written;
    // The frame at the camera's size, or the still at the still size.
    EXPECT_EQ(saved.GetWidth(), still ? 80 : 64);
    EXPECT_EQ(saved.GetHeight(), still ? 60 : 48);
    EXPECT_EQ(panes_[kPaneLiveStatus], ui::UiText("ids_quicksave") + ": " + f->LastQuickSave());
    CloseFrame();
    ravek::sim::DetachAll();
  }
}

// Save As and Quick Save from a live window with measurements drawn on it: the file holds
// the measurement set, or the calibration alone when "CaptureWithMeasurement" 0 burns the
// objects into the pixels; opening the file again gives back the objects where they were,
// the resolution and the calibration's name.
TEST_F(LiveQuickSave, LiveSavesCarryTheMeasurementsAndCalibrationBack) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  measure::RegisterPointKind(context_.measure.session);
  auto dialog = std::make_shared<LiveSaveNameDialog>();
  context_.view.saveAsDialog = dialog;
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_TRUE(f->IsPreviewing());
  measure::MeasureState& m = context_.measure;
  m.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(m.units, {});
  m.units.current = 3;
  m.magnifications.entries[0] = {"10X", 4.5e6, "um"};
  m.magnifications.current = 0;
  shell::ShellMessageEvent calibrated(shell::kMsgMagnificationTable, 1, 0);
  f->ProcessWindowEvent(calibrated);
  Pump();
  view::ImageViewWindow* live = f->LiveView();
  const double resolution = live->Resolution();
  ASSERT_GT(resolution, 0);
  live->SetCalibrationName("10X");
  measure::MeasurementSet& set = live->Measurements();
  set.AddLayer(u"marks");
  set.AddObject(std::make_unique<measure::Point>(measure::IPoint{10, 12}, 5));
  set.AddObject(std::make_unique<measure::Point>(measure::IPoint{40, 30}, 5));
  ASSERT_TRUE(context_.profile->WriteInt("ExportOptions", "ShowDlg", 0));  // draw without asking

  struct Case {
    const char* what;
    bool saveAs;
    std::int32_t withMeasurement;
    const char* file;  // Save As only
    bool objects;      // the objects come back, else the calibration alone
  } cases[] = {
      {"Save As", true, 1, "live.png", true},
      {"Save As, drawn into the picture", true, 0, "burnt.tif", false},
      {"Quick Save", false, 1, "", true},
      {"Quick Save, drawn into the picture", false, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureWithMeasurement", c.withMeasurement));
    const std::filesystem::path written =
        SaveLive(f, *dialog, c.saveAs ? folder_.path() / c.file : std::filesystem::path(), boxes);
    ASSERT_FALSE(written.empty());
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(std::filesystem::exists(written)) << written;

    CImageFrame* reopened = Reopen(written);
    view::ImageViewWindow* v = reopened->ImageView();
    ASSERT_NE(v, nullptr) << written;
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(v->Image().Header().biWidth, 64);
    const measure::MeasurementSet& back = v->Measurements();
    // The calibration is the view's as well as the set's, and survives a re-layout.
    v->SetZoom({1, 2});
    Pump();
    EXPECT_NEAR(back.Resolution(), resolution, resolution * 1e-9);
    EXPECT_NEAR(v->Resolution(), resolution, resolution * 1e-9);
    EXPECT_EQ(std::u16string(back.calibrationName.data()), u"10X");
    if (c.objects) {
      ASSERT_EQ(back.Layers().size(), 1u);
      EXPECT_EQ(back.Layers()[0]->Name(), u"marks");
      const auto& objects = back.Layers()[0]->Objects();
      ASSERT_EQ(objects.size(), 2u);
      const auto* first = dynamic_cast<const measure::Point*>(objects[0].get());
      const auto* second = dynamic_cast<const measure::Point*>(objects[1].get());
      ASSERT_TRUE(first && second);
      EXPECT_EQ(first->Position().x, 10);
      EXPECT_EQ(first->Position().y, 12);
      EXPECT_EQ(second->Position().x, 40);
      EXPECT_EQ(second->Position().y, 30);
    } else {
      EXPECT_EQ(back.CountObjects(), 0);
      EXPECT_TRUE(back.Layers().empty());
    }
    // Freshly opened: neither the picture nor the measurements count as changed.
    EXPECT_FALSE(v->File().imageModified);
    reopened->Destroy();
    Pump();
  }
  set.ClearLayers(false);
}

// Save As and Quick Save in the RGB48 capture format keep the 16-bit picture: the
// simulated camera's deep samples are its scene's 8-bit levels times 257, so every sample
// of the file below the moving block must be exactly that (an 8-bit reduction on the way
// would leave multiples of 257 of other levels, or 8-bit files).
TEST_F(LiveQuickSave, LiveSavesInTheRgb48FormatKeepTheDeepSamples) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  auto dialog = std::make_shared<LiveSaveNameDialog>();
  context_.view.saveAsDialog = dialog;
  hostExtra_ = [](LiveFrameHost& host) { host.captureFormat = [] { return std::int32_t{kCaptureRgb48}; }; };
  ravek::sim::SimUvcConfig config;
  config.deep = true;
  CVideoFrame* f = OpenLive(AttachCamera(config));
  ASSERT_TRUE(f->IsPreviewing());
  ASSERT_GE(ravek_put_capture(f->Capture(), RAVEK_CAPTURE_RGB48), 0);
  for (const bool saveAs : {true, false}) {
    SCOPED_TRACE(saveAs ? "Save As" : "Quick Save");
    boxes.clear();
    const std::filesystem::path written =
        SaveLive(f, *dialog, saveAs ? folder_.path() / "deep.tif" : std::filesystem::path(), boxes);
    ASSERT_FALSE(written.empty());
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    QuesselOptions options{};
    void* block = Quessel_Open(written.c_str(), &options);
    ASSERT_NE(block, nullptr) << written;
    const image::PackedDib back =
        image::CopyLibraryImage(static_cast<const std::uint8_t*>(block), Quessel_BlockSize(block));
    Quessel_Free(block);
    ASSERT_TRUE(back);
    const image::BitmapInfoHeader h = back.Header();
    ASSERT_EQ(image::StorageBitsPerPixel(h.biBitCount), 48u) << h.biBitCount;
    ASSERT_EQ(h.biWidth, 64);
    ASSERT_EQ(h.biHeight, 48);
    bool channelsDiffer = false;
    for (std::int32_t y = ravek::sim::kMovingBlockRows; y < h.biHeight; ++y) {
      const std::uint8_t* row = back.Pixels() + static_cast<std::size_t>(h.biHeight - 1 - y) * back.Stride();
      for (std::int32_t x = 0; x < h.biWidth; ++x) {
        std::uint8_t bgr[3];
        ravek::sim::SceneBgr(x, y, bgr);
        std::uint16_t got[3];
        std::memcpy(got, row + 6 * x, 6);
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(got[c], bgr[c] * 257u) << "at " << x << "," << y << " channel " << c;
        channelsDiffer |= bgr[0] != bgr[1] || bgr[1] != bgr[2];
      }
    }
    EXPECT_TRUE(channelsDiffer);
  }
}

// A still larger than the preview is calibrated for its own size: Save As and Quick Save
// of a camera with a still path store the current magnification's resolution scaled by
// still width / largest still width, not the shown preview's resolution.
TEST_F(LiveQuickSave, AStillIsSavedWithTheCalibrationOfItsOwnSize) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  auto dialog = std::make_shared<LiveSaveNameDialog>();
  context_.view.saveAsDialog = dialog;
  ravek::sim::SimUvcConfig config;
  config.stillSizes = {{80, 60}, {160, 120}};  // preview 64 of 96, still 80 of 160
  CVideoFrame* f = OpenLive(AttachCamera(config));
  ASSERT_TRUE(f->IsPreviewing());
  measure::MeasureState& m = context_.measure;
  m.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(m.units, {});
  m.units.current = 3;
  m.magnifications.entries[0] = {"10X", 4.8e6, "um"};
  m.magnifications.current = 0;
  shell::ShellMessageEvent calibrated(shell::kMsgMagnificationTable, 1, 0);
  f->ProcessWindowEvent(calibrated);
  Pump();
  const double preview = 4.8e6 * 64 / 96, still = 4.8e6 * 80 / 160;
  EXPECT_NEAR(f->LiveView()->Resolution(), preview, 1e-3);

  for (const bool saveAs : {true, false}) {
    SCOPED_TRACE(saveAs ? "Save As" : "Quick Save");
    boxes.clear();
    const std::filesystem::path written =
        SaveLive(f, *dialog, saveAs ? folder_.path() / "still.png" : std::filesystem::path(), boxes);
    ASSERT_FALSE(written.empty());
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(std::filesystem::exists(written)) << written;
    CImageFrame* reopened = Reopen(written);
    view::ImageViewWindow* v = reopened->ImageView();
    ASSERT_NE(v, nullptr) << written;
    EXPECT_EQ(v->Image().Header().biWidth, 80);
    EXPECT_EQ(v->Image().Header().biXPelsPerMeter, static_cast<std::int32_t>(still + 0.5));
    EXPECT_NEAR(v->Measurements().Resolution(), still, 1e-3);
    EXPECT_NEAR(v->Resolution(), still, 1e-3);
    EXPECT_EQ(std::u16string(v->Measurements().calibrationName.data()), u"10X");
    reopened->Destroy();
    Pump();
  }
}

// The focus-zone pick through the live window on simulated his cameras of several levels:
// from level 40 a press on the picture picks the zone of the camera's 8 x 6 grid under it
// and sends it (property 35) when the focus-area mode allows (1; with the focus control of
// level 80, 2 or 3 in property 54); below 40, or in another mode, the press is not taken.
TEST_F(LiveWindow, APressPicksTheFocusZoneOfAHisCamera) {
  struct Case {
    std::int32_t level, modeId, mode;
    bool picks;
  } cases[] = {
      {11, 34, 1, false}, {40, 34, 0, false}, {40, 34, 1, true}, {80, 54, 1, false}, {80, 54, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << c.mode);
    ravek::sim::SimUvcConfig config;
    config.sizes = {{96, 64}};
    config.family = 2;
    config.hisLevel = c.level;
    frame_ = new CVideoFrame(parent_, context_, Host());
    Pump();
    frame_->OpenDevice({wxString::FromUTF8(AttachCamera(config)), "Sim Camera", RAVEK_KIND_UVC, 2, 0});
    CVideoFrame* f = frame_;
    ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 3; }));
    ASSERT_EQ(S_OK, ravek_put_his(f->Capture(), c.modeId, c.mode));
    view::ImageViewWindow* v = f->LiveView();
    v->SetZoom({1, 1});
    Pump();
    const view::IntRect picture = v->PictureClientRect();
    auto press = [&](wxPoint live) {
      for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(picture.left, picture.top) + live);
        e.SetEventObject(v);
        v->GetEventHandler()->ProcessEvent(e);
      }
    };
    // Cells of 12 x 10 pixels: (30, 25) is in column 2 and row 2; the last pixel is in the
    // last column and, clamped, the last row.
    press({30, 25});
    std::int32_t zone = -1;
    ASSERT_EQ(S_OK, ravek_get_his(f->Capture(), 35, &zone));
    EXPECT_EQ(zone, c.picks ? 18 : 0);
    EXPECT_EQ(f->FocusZoneClientRect(picture).has_value(), c.picks);
    press({95, 63});
    ASSERT_EQ(S_OK, ravek_get_his(f->Capture(), 35, &zone));
    EXPECT_EQ(zone, c.picks ? 47 : 0);
    if (c.picks) {
      // Drawn over the zone: the last cell at zoom 1, from (84, 50) to (96, 60).
      const std::optional<view::IntRect> drawn = f->FocusZoneClientRect(picture);
      ASSERT_TRUE(drawn);
      EXPECT_EQ(drawn->left - picture.left, 84);
      EXPECT_EQ(drawn->top - picture.top, 50);
    }
    CloseFrame();
    ravek::sim::DetachAll();
  }
}

#ifdef RAVEK_TEST_NETWORK_LIBRARY
// The stream a test network camera serves: 250 flat grey frames of 96 x 64 in MPEG-TS,
// written to a scratch file named after `stem` and read back; empty with the reason.
std::vector<std::uint8_t> NetworkStreamBytes(const char* stem, std::string* error) {
  const auto video = std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()) + ".ts");
  ravek::testing::VideoSpec spec;
  spec.width = 96;
  spec.height = 64;
  spec.frames = 250;
  if (!ravek::testing::MakeVideo(video.string(), spec, error)) return {};
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(video, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(video);
  return bytes;
}

// The focus-zone pick of a network camera (the test network camera on the loopback
// address) with a 3 x 2 zone grid in its record: a press picks the zone under it and sends
// it to the camera as parameter 27, only in focus-area mode 1 (parameter 26) and while the
// camera pane's focus group is open.
// A line across the live picture, as the profile dialog asks for it.
class ProfileLine final : public measure::Mobj {
 public:
  ProfileLine(measure::IPoint a, measure::IPoint b) : Mobj(2, measure::IRect{a.x, a.y, b.x, b.y}), a_(a), b_(b) {
    finished = true;
  }
  std::int32_t GetMeasureKind() const override { return 2; }
  bool IsComplete() const override { return true; }
  void GetShapeInfo(measure::ShapeInfo& shape) const override {
    shape.code = 2;
    shape.pointCount = 2;
    shape.points[0] = a_;
    shape.points[1] = b_;
  }
  void DrawD2D(measure::DrawTarget&, bool) override {}
  void DrawGdi(measure::DrawTarget&, bool) override {}

 private:
  measure::IPoint a_, b_;
};

TEST_F(LiveWindow, TheLineProfileFollowsEveryLiveFrame) {
  CVideoFrame* f = OpenLive(AttachCamera());
  view::ImageViewWindow* v = f->LiveView();
  measure::MeasurementSet& set = v->Measurements();
  set.AddLayer(u"profile");
  auto line = std::make_unique<ProfileLine>(measure::IPoint{4, 10}, measure::IPoint{44, 10});
  ProfileLine* raw = line.get();
  set.AddObject(std::move(line));
  set.Selection().SelectObject(raw, false, false, false);
  set.Selection().currentIndex = 0;
  ASSERT_TRUE(v->GraphCommandEnabled(30916));
  ASSERT_TRUE(v->RunGraphCommand(30916));
  auto* dialog = static_cast<processing::ProfileDialog*>(context_.processing.profileDialog.get());
  ASSERT_NE(dialog, nullptr);
  // The live picture through the engine: one sample per pixel of the line, its end excluded.
  EXPECT_TRUE(dialog->InfoText().StartsWith("Points: 40 ")) << dialog->InfoText();
  // Each new frame reads the profile again.
  std::atomic<int> reads{0};
  dialog->SetSource(v, true, [&](std::vector<processing::ProfileSample>& s) {
    ++reads;
    return v->SampleProfile(s);
  });
  const std::uint64_t from = f->FramesAnnounced();
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= from + 3; }));
  EXPECT_GE(reads.load(), 3);
  EXPECT_TRUE(dialog->InfoText().StartsWith("Points: 40 ")) << dialog->InfoText();
  // A hidden dialog is left alone.
  dialog->Hide();
  const int hidden = reads.load();
  const std::uint64_t later = f->FramesAnnounced();
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= later + 3; }));
  EXPECT_EQ(reads.load(), hidden);
  dialog->Destroy();
}

// Only a his camera that reports a level hands each frame to the trigger group.
TEST_F(LiveWindow, FramesOfAHisCameraWithALevelReachTheTriggerGroup) {
  struct Case {
    std::int32_t family, level;
    bool reported;
  } cases[] = {{2, 11, true}, {2, 0, false}, {0, 11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " level " << c.level);
    triggers_.clear();
    ravek::sim::SimUvcConfig config;
    config.sizes = {{96, 64}};
    config.family = c.family;
    config.hisLevel = c.level;
    frame_ = new CVideoFrame(parent_, context_, Host());
    Pump();
    frame_->OpenDevice({wxString::FromUTF8(AttachCamera(config)), "Sim Camera", RAVEK_KIND_UVC, c.family, 0});
    CVideoFrame* f = frame_;
    ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 3; }));
    if (c.reported) {
      EXPECT_GE(triggers_.size(), 3u);
      EXPECT_TRUE(std::all_of(triggers_.begin(), triggers_.end(), [](bool arrived) { return arrived; }));
    } else {
      EXPECT_TRUE(triggers_.empty());
    }
    CloseFrame();
    ravek::sim::DetachAll();
  }
}

TEST_F(LiveWindow, APressPicksTheFocusZoneOfANetworkCamera) {
  std::string error;
  std::vector<std::uint8_t> bytes = NetworkStreamBytes("live_netfocus_", &error);
  ASSERT_FALSE(bytes.empty()) << error;
  ravek::testing::TestNetworkCamera camera(std::move(bytes), 10s);
  camera.AddParameter(26, {0, 0, 3, 0});
  camera.AddParameter(27, {0, 0, 3 << 16 | 2, 0});
  ASSERT_TRUE(camera.Start(&error)) << error;

  platform::DynamicLibrary network(RAVEK_TEST_NETWORK_LIBRARY);
  ASSERT_TRUE(network.IsLoaded());
  const auto getPara = network.Function<decltype(&Tarnelm_get_Para)>("Tarnelm_get_Para");
  const auto putPara = network.Function<decltype(&Tarnelm_put_Para)>("Tarnelm_put_Para");
  LiveFrameHost host = Host();
  host.networkEntry = [&](const char* name) { return network.Symbol((std::string("Tarnelm_") + name).c_str()); };
  host.networkParam = [&](void* cam, std::uint32_t id, std::int32_t* v) { return getPara(cam, id, v); };
  bool collapsed = true;
  host.afGroupCollapsed = [&] { return collapsed; };
  frame_ = new CVideoFrame(parent_, context_, host);
  Pump();
  frame_->OpenDevice({wxString::FromUTF8(camera.Url()), "Door", RAVEK_KIND_NETWORK_CAMERA, 0, 0});
  CVideoFrame* f = frame_;
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 3 && f->Geometry().video == LiveSize{96, 64}; }, 20s));
  void* handle = ravek_get_interface(f->Capture(), nullptr);
  ASSERT_NE(handle, nullptr);
  view::ImageViewWindow* v = f->LiveView();
  v->SetZoom({1, 1});
  Pump();
  const view::IntRect picture = v->PictureClientRect();
  auto press = [&](wxPoint live) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(picture.left, picture.top) + live);
      e.SetEventObject(v);
      v->GetEventHandler()->ProcessEvent(e);
    }
  };
  // Cells of 32 x 32: (70, 40) is column 2, row 1: zone 5; (5, 5) is zone 0.
  press({70, 40});  // mode 0 and the focus group collapsed
  EXPECT_EQ(camera.ParameterValue(27), 0);
  EXPECT_FALSE(f->FocusZoneClientRect(picture));
  ASSERT_EQ(S_OK, putPara(handle, 26, 1));
  press({70, 40});  // the focus group is still collapsed
  EXPECT_EQ(camera.ParameterValue(27), 0);
  collapsed = false;
  press({70, 40});
  EXPECT_EQ(camera.ParameterValue(27), 5);
  const std::optional<view::IntRect> drawn = f->FocusZoneClientRect(picture);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->left - picture.left, 64);
  EXPECT_EQ(drawn->top - picture.top, 32);
  press({5, 5});
  EXPECT_EQ(camera.ParameterValue(27), 0);
  ASSERT_EQ(S_OK, putPara(handle, 26, 2));  // a pick needs mode 1 without a focus control
  press({70, 40});
  EXPECT_EQ(camera.ParameterValue(27), 0);
  CloseFrame();
  EXPECT_TRUE(failures_.empty());
}
// A network camera of his type (record flag 0x800) takes its white-balance rectangle as
// parameters 32 to 35 (left, top, width, height) when the drag ends, and again on a click
// that does not move it.
TEST_F(LiveWindow, AWhiteBalanceRectangleDraggedOnANetworkCameraReachesItsParameters) {
  std::string error;
  std::vector<std::uint8_t> bytes = NetworkStreamBytes("live_netwb_", &error);
  ASSERT_FALSE(bytes.empty()) << error;
  ravek::testing::TestNetworkCamera camera(std::move(bytes), 10s);
  camera.SetFlags(ravek::testing::TestNetworkCamera::kFlags | kNetworkFlagHisType);
  const std::pair<std::uint32_t, std::int32_t> start[] = {{32, 10}, {33, 8}, {34, 40}, {35, 30}};
  for (const auto& [id, value] : start) camera.AddParameter(id, {value, 0, 4095, 0});
  for (std::uint32_t flip : {36u, 37u}) camera.AddParameter(flip, {0, 0, 1, 0});
  ASSERT_TRUE(camera.Start(&error)) << error;

  platform::DynamicLibrary network(RAVEK_TEST_NETWORK_LIBRARY);
  ASSERT_TRUE(network.IsLoaded());
  const auto getPara = network.Function<decltype(&Tarnelm_get_Para)>("Tarnelm_get_Para");
  const auto capSize = network.Function<decltype(&Tarnelm_get_CapSize)>("Tarnelm_get_CapSize");
  LiveFrameHost host = Host();
  host.networkEntry = [&](const char* name) { return network.Symbol((std::string("Tarnelm_") + name).c_str()); };
  host.networkParam = [&](void* cam, std::uint32_t id, std::int32_t* v) { return getPara(cam, id, v); };
  host.networkCaptureSize = [&](void* cam, std::int32_t* w, std::int32_t* h) { return capSize(cam, w, h); };
  frame_ = new CVideoFrame(parent_, context_, host);
  Pump();
  // The device list gives a network camera no flags: the window reads the camera's record.
  frame_->OpenDevice({wxString::FromUTF8(camera.Url()), "Door", RAVEK_KIND_NETWORK_CAMERA, 0, 0});
  CVideoFrame* f = frame_;
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 3 && f->Geometry().video == LiveSize{96, 64}; }, 20s));
  EXPECT_TRUE(OverlaySwitchStored(f->Overlay(), static_cast<std::int32_t>(OverlayKind::WhiteBalance)));
  f->SetOverlaySwitch(static_cast<std::int32_t>(OverlayKind::WhiteBalance), true);
  // The stream's picture is a size change away from the first layout: the rectangle is read
  // again with it.
  ASSERT_TRUE(PumpFor([&] { return f->GetOverlayRect(OverlayKind::WhiteBalance) == OverlayRect{10, 8, 50, 38}; }));
  view::ImageViewWindow* v = f->LiveView();
  v->SetZoom({2, 1});
  Pump();
  const view::IntRect picture = v->PictureClientRect();
  auto mouse = [&](wxEventType type, wxPoint at) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(v);
    v->GetEventHandler()->ProcessEvent(e);
  };
  auto para = [&](std::uint32_t id) { return camera.ParameterValue(id).value_or(-1); };
  // Picture (30, 23) is inside it; 10 and 6 screen pixels at twice the size are 5 and 3.
  const wxPoint from(picture.left + 60, picture.top + 46), to = from + wxPoint(10, 6);
  mouse(wxEVT_LEFT_DOWN, from);
  ASSERT_EQ(v->Mouse().Drag(), view::MouseDrag::Overlay);
  mouse(wxEVT_MOTION, to);
  EXPECT_EQ(para(32), 10);  // nothing while the drag goes on
  mouse(wxEVT_LEFT_UP, to);
  EXPECT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance), (OverlayRect{15, 11, 55, 41}));
  ASSERT_TRUE(PumpFor([&] { return para(32) == 15; }));
  EXPECT_EQ(para(33), 11);
  EXPECT_EQ(para(34), 40);
  EXPECT_EQ(para(35), 30);
  // The camera changed it by itself; a click without a move tells it the shown one again.
  camera.SetParameter(32, 0);
  mouse(wxEVT_LEFT_DOWN, to);
  mouse(wxEVT_LEFT_UP, to);
  EXPECT_TRUE(PumpFor([&] { return para(32) == 15; }));
  CloseFrame();
  EXPECT_TRUE(failures_.empty());
}

#endif

#ifdef RAVEK_TEST_NETWORK_LIBRARY
// A network camera whose record says it delivers its stills itself (the test network
// camera on the loopback address): Capture Image, Quick Save and the external program ask
// the network library for a still; each arrives as the stream's next picture and opens a
// window or lands as a file; a second request while one is outstanding is ignored, and the
// still-busy state (and the pane's bit 4) lasts exactly until the still is handled.
TEST_F(LiveQuickSave, ANetworkCameraDeliversItsOwnStills) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  std::string error;
  std::vector<std::uint8_t> bytes = NetworkStreamBytes("live_netstill_", &error);
  ASSERT_FALSE(bytes.empty()) << error;
  ravek::testing::TestNetworkCamera camera(std::move(bytes), 10s);
  camera.SetFlags(ravek::testing::TestNetworkCamera::kFlags | TARNELM_FLAG_STILL_CAPTURE);
  ASSERT_TRUE(camera.Start(&error)) << error;

  // The external program writes the path it was given next to the pictures.
  const std::filesystem::path told = folder_.path() / "told.txt";
  const std::filesystem::path program = folder_.path() / "external.sh";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << told.string() << ".part\" && mv \"" << told.string() << ".part\" \""
           << told.string() << "\"\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  context_.settings.externalProgram = wxString::FromUTF8(program.string());

  platform::DynamicLibrary network(RAVEK_TEST_NETWORK_LIBRARY);
  ASSERT_TRUE(network.IsLoaded());
  const auto getPara = network.Function<decltype(&Tarnelm_get_Para)>("Tarnelm_get_Para");
  LiveFrameHost host = Host();
  host.networkEntry = [&](const char* name) { return network.Symbol((std::string("Tarnelm_") + name).c_str()); };
  host.networkParam = [&](void* cam, std::uint32_t id, std::int32_t* v) { return getPara(cam, id, v); };
  std::vector<std::pair<bool, std::uint32_t>> paneBits;
  host.paneState = [&](bool set, std::uint32_t bits) { paneBits.emplace_back(set, bits); };
  std::vector<view::ImageViewWindow*> opened;
  host.captureOpened = [&](view::ImageViewWindow* w) { opened.push_back(w); };
  frame_ = new CVideoFrame(parent_, context_, host);
  Pump();
  frame_->OpenDevice({wxString::FromUTF8(camera.Url()), "Door", RAVEK_KIND_NETWORK_CAMERA, 0, 0});
  CVideoFrame* f = frame_;
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 3; }, 20s));
  ASSERT_TRUE(f->NetworkStillFlag());

  // A flat grey picture of the stream (frame i is flat at level FrameLevel(i)).
  const auto expectStreamPicture = [](const image::PackedDib& p) {
    ASSERT_TRUE(p);
    const image::BitmapInfoHeader h = p.Header();
    EXPECT_EQ(h.biWidth, 96);
    EXPECT_EQ(std::abs(h.biHeight), 64);
    ASSERT_EQ(h.biBitCount, 24);
    const std::uint8_t* first = p.Pixels();
    int off = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        const std::uint8_t* px = p.Pixels() + p.Stride() * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3;
        for (int c = 0; c < 3; ++c) off += std::abs(px[c] - first[1]) > 2;
      }
    EXPECT_EQ(off, 0);
    // The stream's luma levels reach the picture expanded from video range to full range.
    const int frame = ravek::testing::FrameOfLevel(static_cast<int>(std::lround(first[1] * 219.0 / 255.0 + 16)));
    EXPECT_GE(frame, 0);
    EXPECT_LT(frame, 50);  // the levels repeat every 50 frames
  };

  // Capture Image: a window with the still; asked again while outstanding, nothing more.
  f->CaptureStill();
  EXPECT_TRUE(f->StillBusy());
  f->CaptureStill();
  ASSERT_TRUE(PumpFor([&] { return !opened.empty() && !f->StillBusy(); }, 20s));
  EXPECT_EQ(paneBits, (std::vector<std::pair<bool, std::uint32_t>>{{true, kPaneStillBusy}, {false, kPaneStillBusy}}));
  ASSERT_EQ(opened.size(), 1u);
  expectStreamPicture(opened[0]->Image());

  // Quick Save: the still lands in the quick-save folder; the status names it.
  f->QuickSave();
  ASSERT_TRUE(PumpFor([&] { return !f->LastQuickSave().empty() || !boxes.empty(); }, 20s));
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_FALSE(f->StillBusy());
  const std::filesystem::path written(f->LastQuickSave().utf8_string());
  EXPECT_EQ(written.parent_path(), folder_.path() / "saved");
  EXPECT_EQ(f->QuickSaveFolder(), wxString::FromUTF8((folder_.path() / "saved").string()));
  EXPECT_EQ(panes_[kPaneLiveStatus], ui::UiText("ids_quicksave") + ": " + f->LastQuickSave());
  {
    wxImage saved(wxString::FromUTF8(written.string()));
    ASSERT_TRUE(saved.IsOk()) << written;
    EXPECT_EQ(saved.GetWidth(), 96);
    EXPECT_EQ(saved.GetHeight(), 64);
    const int grey = saved.GetGreen(0, 0);
    EXPECT_EQ(saved.GetGreen(95, 63), grey);
    EXPECT_EQ(saved.GetRed(50, 30), saved.GetBlue(50, 30));
  }
  EXPECT_EQ(opened.size(), 1u);  // a quick save opens no window

  // The external program: quick-saved, then started with the file's path.
  f->OpenInExternalApplication();
  ASSERT_TRUE(PumpFor([&] { return std::filesystem::exists(told) || !boxes.empty(); }, 20s));
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  std::ifstream in(told);
  const std::string path{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(path, f->LastQuickSave().utf8_string());
  EXPECT_NE(std::filesystem::path(path), written);  // a second file
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(f->StillBusy());
  // The capture window closes before the live window and the parent.
  for (wxWindow* p = opened[0]; p; p = p->GetParent())
    if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(p)) {
      child->Destroy();
      break;
    }
  Pump();
  CloseFrame();
  EXPECT_TRUE(failures_.empty());
}

// The still handler on its own: a still whose compression is neither 0 nor "JPEG" is dropped
// silently and only the busy state ends; a still arriving for a window without a session
// opens nothing.
TEST_F(LiveWindow, AStillOfAnUnknownCompressionIsDropped) {
  std::vector<std::pair<bool, std::uint32_t>> paneBits;
  LiveFrameHost host = Host();
  std::vector<view::ImageViewWindow*> opened;
  host.captureOpened = [&](view::ImageViewWindow* w) { opened.push_back(w); };
  host.paneState = [&](bool set, std::uint32_t bits) { paneBits.emplace_back(set, bits); };
  frame_ = new CVideoFrame(parent_, context_, host);
  Pump();
  frame_->OpenDevice({wxString::FromUTF8(AttachCamera()), "Sim Camera", RAVEK_KIND_UVC, 0, 0});
  CVideoFrame* f = frame_;
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= 3; }));
  image::BitmapInfoHeader h;
  h.biWidth = 4;
  h.biHeight = 2;
  h.biBitCount = 24;
  h.biCompression = 0x32565559;  // "YUV2"
  const std::vector<std::uint8_t> rows(32, 0x40);
  const std::optional<NetworkStill> still = CopyNetworkStill(rows.data(), rows.size(), &h);
  ASSERT_TRUE(still);
  ASSERT_TRUE(shell::PostOwnedMessage(f->FrameHandle(), kMsgNetworkStill, 0,
                                      std::make_unique<shell::ValuePayload<NetworkStill>>(*still), kStillToWindow));
  Pump();
  EXPECT_FALSE(f->StillBusy());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(paneBits, (std::vector<std::pair<bool, std::uint32_t>>{{false, kPaneStillBusy}}));
}
#endif

// Capture Image from the simulated camera: the new window holds the delivered frame pixel
// for pixel (the scene below its moving block, and a direct grab of the frozen frame
// everywhere), cropped to the view's region where one is set (also one reaching the
// bottom and right edges), at the live calibration and zoom; a camera with a still path
// of its own takes a still first, the region scaled to it, and ignores a second request
// while the first is pending.
class LiveCapture : public LiveWindow {
 protected:
  void TearDown() override {
    // The capture windows close before the live window and the parent.
    for (wxWindow* w : windows_) w->Destroy();
    windows_.clear();
    Pump();
    LiveWindow::TearDown();
  }
  LiveFrameHost CaptureHost() {
    LiveFrameHost host = Host();
    host.paneState = [this](bool set, std::uint32_t bits) { paneStates_.push_back({set, bits}); };
    host.exposureCountdownRestarted = [this] { ++countdownRestarts_; };
    host.captureOpened = [this](view::ImageViewWindow* w) {
      opened_.push_back(w);
      for (wxWindow* p = w; p; p = p->GetParent())
        if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(p)) {
          windows_.push_back(child);
          break;
        }
    };
    return host;
  }
  std::vector<wxWindow*> windows_;
  CVideoFrame* OpenCapture(const std::string& id) {
    frame_ = new CVideoFrame(parent_, context_, CaptureHost());
    Pump();
    frame_->OpenDevice({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 0, 0});
    Pump();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 3; }));
    return frame_;
  }
  // Pixel (x, y) of a bottom-up 24-bit picture, as blue, green, red.
  static std::array<std::uint8_t, 3> At(const image::PackedDib& p, std::int32_t x, std::int32_t y) {
    const image::BitmapInfoHeader h = p.Header();
    const std::uint8_t* px = p.Pixels() + static_cast<std::size_t>(h.biHeight - 1 - y) * p.Stride() + x * 3;
    return {px[0], px[1], px[2]};
  }
  // Every pixel at or below `fromRow` of the scene (picture coordinates of `origin`) matches.
  static void ExpectScene(const image::PackedDib& p, std::int32_t originX, std::int32_t originY, std::int32_t fromRow) {
    const image::BitmapInfoHeader h = p.Header();
    for (std::int32_t y = 0; y < h.biHeight; ++y) {
      if (y + originY < fromRow) continue;
      for (std::int32_t x = 0; x < h.biWidth; ++x) {
        std::uint8_t bgr[3];
        ravek::sim::SceneBgr(x + originX, y + originY, bgr);
        const auto got = At(p, x, y);
        ASSERT_TRUE(got[0] == bgr[0] && got[1] == bgr[1] && got[2] == bgr[2])
            << "at " << x << "," << y << " (scene " << x + originX << "," << y + originY << ")";
      }
    }
  }
  std::vector<view::ImageViewWindow*> opened_;
  std::vector<std::pair<bool, std::uint32_t>> paneStates_;
  int countdownRestarts_ = 0;
  testsupport::TempDir folder_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (folder_.path() / "hkcu").string()};
};

TEST_F(LiveCapture, CaptureEqualsTheDeliveredFrameCroppedToTheRegion) {
  CVideoFrame* f = OpenCapture(AttachCamera());
  ASSERT_TRUE(f->IsPreviewing());
  EXPECT_FALSE(f->StillGrabNeeded());
  // Calibrated: the capture takes the live calibration.
  measure::MeasureState& m = context_.measure;
  m.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(m.units, {});
  m.units.current = 3;
  m.magnifications.entries[0] = {"10X", 4.5e6, "um"};
  m.magnifications.current = 0;
  shell::ShellMessageEvent calibrated(shell::kMsgMagnificationTable, 1, 0);
  f->ProcessWindowEvent(calibrated);
  ASSERT_GT(f->LiveView()->Resolution(), 0);
  f->LiveView()->SetZoom({3, 2});
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  Pump();
  // The frozen frame as the engine delivers it.
  std::vector<std::uint8_t> direct(40 + 64 * 3 * 48);
  RavekGrabInfo info{};
  ASSERT_TRUE(ravek_grab(f->Capture(), direct.data(), &info, 64 * 3 * 48, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  const image::PackedDib frame = image::PackedDib::CopyOf(direct.data(), direct.size());

  struct Case {
    const char* what;
    std::optional<view::FloatRect> roi;
    std::int32_t x, y, w, h;
  };
  const Case cases[] = {
      {"no region: the whole picture", std::nullopt, 0, 0, 64, 48},
      {"a region inside", view::FloatRect{6.6f, 17.2f, 30.4f, 40.5f}, 7, 17, 23, 24},
      {"a region reaching the right and bottom edges", view::FloatRect{32, 24, 64, 48}, 32, 24, 32, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f->LiveView()->SetRoi(c.roi);
    ASSERT_TRUE(f->CanCaptureImage());
    opened_.clear();
    f->CaptureStill();
    Pump();
    ASSERT_EQ(opened_.size(), 1u);
    view::ImageViewWindow* w = opened_[0];
    const image::PackedDib& p = w->Image();
    ASSERT_EQ(p.Header().biWidth, c.w);
    ASSERT_EQ(p.Header().biHeight, c.h);
    ExpectScene(p, c.x, c.y, ravek::sim::kMovingBlockRows);
    for (std::int32_t y = 0; y < c.h; ++y)
      for (std::int32_t x = 0; x < c.w; ++x) ASSERT_EQ(At(p, x, y), At(frame, x + c.x, y + c.y)) << x << "," << y;
    // The live calibration and zoom.
    EXPECT_DOUBLE_EQ(w->Resolution(), f->LiveView()->Resolution());
    EXPECT_EQ(w->Zoom(), (view::ZoomFraction{3, 2}));
  }
  f->LiveView()->SetRoi(std::nullopt);
  // "CaptureDPI" goes into the header unchanged: the header's field holds dots per inch.
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\LiveTest\\LiveTest");
  ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureDPI", 254));
  const image::PackedDib dpi = f->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, true);
  ASSERT_TRUE(dpi);
  EXPECT_EQ(dpi.Header().biXPelsPerMeter, 254);
  EXPECT_EQ(dpi.Header().biYPelsPerMeter, 254);
  context_.profile.reset();
}

// "CaptureWithGrid" burns the live view's guide lines into every capture, frame grabs and
// stills alike, in the grid colour; without it, or without lines, the pixels stay.
TEST_F(LiveCapture, CaptureWithGridBurnsTheGuideLinesIntoFramesAndStills) {
  CVideoFrame* f = OpenCapture(AttachCamera());
  ASSERT_TRUE(f->IsPreviewing());
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\LiveTest\\GridTest");
  context_.settings.gridColour = 0x00FF00;  // pure green: no pixel of the scene is
  view::GridState& grid = f->LiveView()->Grid();
  grid.SetMode(view::GridMode::Manual, nullptr);
  grid.SetLines({view::GuideLine{view::GuideLine::kVertical, 10, 0}, view::GuideLine{0, 40, 0}});
  struct Case {
    const char* what;
    std::int32_t withGrid;
    bool still;
    bool burnt;
  };
  for (const Case& c : {Case{"off", 0, false, false}, Case{"a frame grab", 1, false, true},
                        Case{"a still as well", 1, true, true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureWithGrid", c.withGrid));
    image::PackedDib picture = f->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    ASSERT_TRUE(picture);
    f->ApplyCaptureOverlays(picture, c.still);
    const wxImage shot = view::PictureToWxImage(picture);
    ASSERT_EQ(shot.GetWidth(), 64);
    auto isGrid = [&](int x, int y) {
      return shot.GetRed(x, y) == 0 && shot.GetGreen(x, y) == 255 && shot.GetBlue(x, y) == 0;
    };
    for (int y = ravek::sim::kMovingBlockRows; y < 48; y += 3) EXPECT_EQ(isGrid(10, y), c.burnt) << y;
    for (int x = 0; x < 64; x += 5) EXPECT_EQ(isGrid(x, 40), c.burnt) << x;
    // Beside the lines the scene stays.
    for (const auto& [x, y] : {std::pair{11, 20}, std::pair{9, 30}, std::pair{30, 41}, std::pair{50, 39}}) {
      std::uint8_t bgr[3];
      ravek::sim::SceneBgr(x, y, bgr);
      EXPECT_EQ(shot.GetRed(x, y), bgr[2]) << x << "," << y;
      EXPECT_EQ(shot.GetGreen(x, y), bgr[1]) << x << "," << y;
    }
  }
  grid.SetMode(view::GridMode::None, nullptr);
  context_.profile.reset();
}

// The Video Overlay sheet changes what a capture carries: its cross, applied with the store's
// capture-after switch on, is burnt into the grabbed picture in its colour along the
// picture's middle row and column; the rest stays the scene.
TEST_F(LiveCapture, TheOverlaySheetsMarkerIsBurntIntoCaptures) {
  ASSERT_EQ(S_OK, context_.capture.markers.Open("Varnoth", "OverlayLive"));
  ASSERT_EQ(S_OK, context_.capture.markers.SetCaptureAfter(true));
  CVideoFrame* f = OpenCapture(AttachCamera());
  ASSERT_EQ(S_OK, ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN));
  Pump();
  const auto isMarker = [](const wxImage& shot, int x, int y) {
    return shot.GetRed(x, y) == 0 && shot.GetGreen(x, y) == 255 && shot.GetBlue(x, y) == 0;
  };
  const auto grab = [f] { return view::PictureToWxImage(f->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false)); };
  const wxImage before = grab();
  ASSERT_EQ(before.GetWidth(), 64);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_FALSE(isMarker(before, x, y)) << "no green in the scene";
  {
    capture::CVideoOverlaySheet sheet(parent_, context_.capture.markers, false, [f](std::uint32_t which) {
      shell::PostShellMessage(f->FrameHandle(), kMsgLiveMarkerChanged, which, 0);
    });
    capture::CMarkerGeoPage* geo = sheet.GeoPage();
    geo->Shape()->SetSelection(RAVEK_MARKER_CROSS);
    wxCommandEvent chosen(wxEVT_CHOICE, geo->Shape()->GetId());
    chosen.SetEventObject(geo->Shape());
    geo->Shape()->GetEventHandler()->ProcessEvent(chosen);
    geo->SizeEdit(0)->SetValue("100");
    geo->SizeEdit(1)->SetValue("100");
    geo->RotationEdit()->SetValue("0");
    geo->ColourButton()->SetColor(wxColour(0, 255, 0));
    ASSERT_TRUE(sheet.ApplyPages());
  }
  ASSERT_TRUE(PumpFor([&] { return ravek_markergeo_can(f->Capture()) != FALSE; }));
  const wxImage after = grab();
  int marked = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      if (!isMarker(after, x, y)) {
        ASSERT_EQ(after.GetRed(x, y), before.GetRed(x, y)) << x << "," << y;
        continue;
      }
      ++marked;
      EXPECT_TRUE((y >= 22 && y <= 25) || (x >= 30 && x <= 33)) << "off the cross at " << x << "," << y;
    }
  EXPECT_GE(marked, 64 + 40) << "a full-width and full-height cross";
  CloseFrame();
  context_.capture.markers.Close();
}

// Which measurement blob a frame grab hands its new window, by "CaptureWithMeasurement":
// 1 the whole set (the calibration alone while the view holds no object), 2 and other
// values the calibration alone, a still never any, an uncalibrated view none.
TEST_F(LiveCapture, CaptureWithMeasurementChoosesTheBlobOfTheNewWindow) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  measure::RegisterPointKind(context_.measure.session);  // the new window reads the point back
  CVideoFrame* f = OpenCapture(AttachCamera());
  ASSERT_TRUE(f->IsPreviewing());
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\LiveTest\\LiveTest");
  measure::MeasurementSet& set = f->LiveView()->Measurements();
  auto grab = [&] { return f->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, true); };
  // Uncalibrated: nothing to carry, whatever the setting.
  for (const std::int32_t mode : {1, 2}) {
    ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureWithMeasurement", mode));
    image::PackedDib picture = grab();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(f->ApplyCaptureOverlays(picture, false).empty()) << "mode " << mode;
  }
  measure::MeasureState& m = context_.measure;
  m.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(m.units, {});
  m.units.current = 3;
  m.magnifications.entries[0] = {"10X", 4.5e6, "um"};
  m.magnifications.current = 0;
  shell::ShellMessageEvent calibrated(shell::kMsgMagnificationTable, 1, 0);
  f->ProcessWindowEvent(calibrated);
  Pump();
  ASSERT_GT(f->LiveView()->Resolution(), 0);
  ASSERT_DOUBLE_EQ(set.Resolution(), f->LiveView()->Resolution()) << "the live calibration reaches the view's set";
  f->LiveView()->SetCalibrationName("10X");
  // The calibration record: 59 bytes and the name's three UTF-16 units.
  const std::size_t calibrationOnly = 59 + 2 * 3;
  ASSERT_EQ(measure::MeasurementBlob(set, false).size(), calibrationOnly);
  struct Case {
    const char* what;
    std::int32_t mode;
    bool objects, still;
    bool whole;     // the whole set, else the calibration record
    bool nothing;   // no blob at all
  };
  const Case cases[] = {
      {"empty view, objects asked", 1, false, false, false, false},
      {"empty view, calibration asked", 2, false, false, false, false},
      {"objects, objects asked", 1, true, false, true, false},
      {"objects, calibration asked", 2, true, false, false, false},
      {"objects, an unknown mode", 7, true, false, false, false},
      {"a still never carries them", 1, true, true, false, true},
      {"a still with calibration asked", 2, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set.ClearLayers(false);
    if (c.objects) {
      set.AddLayer(u"marks");
      set.AddObject(std::make_unique<measure::Point>(measure::IPoint{10, 10}, 5));
    }
    ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureWithMeasurement", c.mode));
    image::PackedDib picture = grab();
    ASSERT_TRUE(picture);
    const std::vector<std::uint8_t> blob = f->ApplyCaptureOverlays(picture, c.still);
    if (c.nothing) {
      EXPECT_TRUE(blob.empty());
      continue;
    }
    EXPECT_EQ(blob, measure::MeasurementBlob(set, c.whole));
    EXPECT_EQ(blob.size() == calibrationOnly, !c.whole);
  }
  // A frame grab through Capture Image opens a window whose set holds the calibration alone.
  set.ClearLayers(false);
  set.AddLayer(u"marks");
  set.AddObject(std::make_unique<measure::Point>(measure::IPoint{10, 10}, 5));
  ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureWithMeasurement", 2));
  opened_.clear();
  f->CaptureStill();
  Pump();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(opened_[0]->Measurements().CountObjects(), 0);
  EXPECT_TRUE(opened_[0]->Measurements().Layers().empty());
  EXPECT_DOUBLE_EQ(opened_[0]->Measurements().Resolution(), set.Resolution());
  EXPECT_EQ(std::u16string(opened_[0]->Measurements().calibrationName.data()), u"10X");
  ASSERT_TRUE(context_.profile->WriteInt("Settings", "CaptureWithMeasurement", 1));
  opened_.clear();
  f->CaptureStill();
  Pump();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(opened_[0]->Measurements().CountObjects(), 1);
  // Merge to Image burns them into a grabbed frame, which keeps the frame's capture facts.
  if (context_.capture.metadata.Fields().empty()) context_.capture.metadata.BuildFields();
  capture::MetadataField* comment = context_.capture.metadata.FindFieldForEdit("comment");
  ASSERT_NE(comment, nullptr);
  comment->enabled = true;
  comment->value = "merged";
  ASSERT_TRUE(context_.profile->WriteInt("ExportOptions", "ShowDlg", 0));
  view::ImageViewWindow* merged = nullptr;
  context_.view.openImageWindow = [&](image::PackedDib picture, double, bool) -> view::ScopeView* {
    return merged = view::OpenImageWindow(parent_, context_, std::move(picture), wxString());
  };
  ASSERT_TRUE(f->MergeFrameToImage());
  ASSERT_NE(merged, nullptr);
  EXPECT_STREQ(merged->Info().capture.comment, "merged");
  EXPECT_GT(merged->Info().capture.timeStamp, 0u);
  context_.view.openImageWindow = nullptr;
  merged->GetParent()->GetParent()->Destroy();
  Pump();
  set.ClearLayers(false);
  context_.profile.reset();
}

TEST_F(LiveCapture, ACameraWithItsOwnStillPathCapturesTheStillScaledRegion) {
  ravek::sim::SimUvcConfig c;
  c.stillSizes = {{128, 96}};
  CVideoFrame* f = OpenCapture(AttachCamera(c));
  ASSERT_TRUE(f->IsPreviewing());
  ASSERT_TRUE(f->StillGrabNeeded());
  for (const bool withRoi : {false, true}) {
    SCOPED_TRACE(withRoi);
    f->LiveView()->SetRoi(withRoi ? std::optional<view::FloatRect>(view::FloatRect{8, 20, 40, 48}) : std::nullopt);
    opened_.clear();
    f->CaptureStill();
    EXPECT_TRUE(f->StillBusy());
    EXPECT_FALSE(f->CanCaptureImage());
    f->CaptureStill();  // ignored while the first is pending
    ASSERT_TRUE(PumpFor([&] { return !opened_.empty(); }));
    Pump();
    EXPECT_FALSE(f->StillBusy());
    ASSERT_EQ(opened_.size(), 1u);
    const image::PackedDib& p = opened_[0]->Image();
    // The whole still, or the region scaled from 64 x 48 to 128 x 96.
    ASSERT_EQ(p.Header().biWidth, withRoi ? 64 : 128);
    ASSERT_EQ(p.Header().biHeight, withRoi ? 56 : 96);
    ExpectScene(p, withRoi ? 16 : 0, withRoi ? 40 : 0, ravek::sim::kMovingBlockRows);
  }
}

// A still request marks the camera pane busy until the still is handled and restarts a
// single-exposure countdown; a time-lapse run or a batch recording holds every capture back,
// and broadcasting waits for the still.
TEST_F(LiveCapture, StillRequestsMarkThePaneAndWaitForRunsInProgress) {
  ravek::sim::SimUvcConfig c;
  c.stillSizes = {{128, 96}};
  CVideoFrame* f = OpenCapture(AttachCamera(c));
  ASSERT_TRUE(f->IsPreviewing());
  ASSERT_TRUE(f->StillGrabNeeded());
  EXPECT_TRUE(f->CanBroadcast());
  // A repeated countdown is not restarted by a still; a single one is.
  f->SetExposureCountdown(CountdownMode::Triggered);
  EXPECT_EQ(countdownRestarts_, 0);
  f->SetExposureCountdown(CountdownMode::Single);
  EXPECT_EQ(countdownRestarts_, 1);

  struct Hold {
    const char* name;
    std::function<void(bool)> set;
  } holds[] = {
      {"time-lapse", [f](bool on) { f->SetTimeLapseRunning(on); }},
      {"batch recording", [f](bool on) { f->Batch().on = on; }},
  };
  for (const Hold& h : holds) {
    SCOPED_TRACE(h.name);
    h.set(true);
    EXPECT_FALSE(f->CanCaptureImage());
    EXPECT_FALSE(f->CanBroadcast());
    f->CaptureStill();
    EXPECT_FALSE(f->StillBusy());
    EXPECT_TRUE(paneStates_.empty());
    h.set(false);
    EXPECT_TRUE(f->CanCaptureImage());
  }

  opened_.clear();
  // The view's capture command makes the same choice as Capture Image: a still first.
  wxCommandEvent fromView(wxEVT_MENU, kCmdCaptureFromView);
  f->ProcessWindowEvent(fromView);
  EXPECT_TRUE(f->StillBusy());
  ASSERT_EQ(paneStates_.size(), 1u);
  EXPECT_EQ(paneStates_[0], std::make_pair(true, kPaneStillBusy));
  EXPECT_EQ(countdownRestarts_, 2);
  EXPECT_FALSE(f->CanBroadcast());
  ASSERT_TRUE(PumpFor([&] { return !opened_.empty(); }));
  Pump();
  EXPECT_FALSE(f->StillBusy());
  ASSERT_EQ(paneStates_.size(), 2u);
  EXPECT_EQ(paneStates_[1], std::make_pair(false, kPaneStillBusy));
  EXPECT_EQ(countdownRestarts_, 3);
  EXPECT_TRUE(f->CanBroadcast());
}

// Closing the window while the camera delivers, over and over: nothing of the session
// outlives the window (run under ASan for leaks and use after free).
TEST_F(LiveWindow, ClosingWhileFramesArriveIsSafe) {
  ravek::sim::SimUvcConfig c;
  c.fps = 0;  // as fast as frames can be made
  const std::string id = AttachCamera(c);
  for (int i = 0; i < 200; ++i) {
    frame_ = new CVideoFrame(parent_, context_, Host());
    frame_->OpenDevice({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 0, 0});
    shell::ShellMessageRouter::Queue().Pump();
    wxTheApp->ProcessPendingEvents();
    ASSERT_NE(nullptr, frame_->Capture()) << i;
    if (i % 2) std::this_thread::sleep_for(1ms);  // some closes with frames queued, some before
    CloseFrame();
    ASSERT_EQ(context_.capture.liveFrame.Get(), nullptr) << i;
  }
  EXPECT_TRUE(failures_.empty());
}


#ifdef RAVEK_TEST_NETWORK_LIBRARY
// A network camera on the test network camera (a server on the loopback address) that
// streams at two sizes, over HTTP and RTSP: a size chosen in a camera dialog switches the
// camera's stream and the window follows it; the camera pane keeps the camera the engine
// hands out; sizes the camera lacks and still sizes change nothing.
TEST_F(LiveWindow, ANetworkCameraFollowsAResolutionChosenInACameraDialog) {
  std::vector<ravek::testing::TestNetworkCamera::SizedStream> streams;
  for (const LiveSize size : {LiveSize{96, 64}, LiveSize{64, 48}}) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("live_netcam_" + std::to_string(::getpid()) + "_" + std::to_string(size.width) + ".ts");
    ravek::testing::VideoSpec spec;
    spec.width = size.width;
    spec.height = size.height;
    spec.frames = 250;
    std::string error;
    ASSERT_TRUE(ravek::testing::MakeVideo(path.string(), spec, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    streams.push_back({size.width, size.height,
                       {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    std::filesystem::remove(path);
  }
  ravek::testing::TestNetworkCamera camera(std::move(streams), 10s);
  std::string error;
  ASSERT_TRUE(camera.Start(&error)) << error;

  for (const std::string& url : {camera.Url(), camera.RtspUrl()}) {
    SCOPED_TRACE(url);
    std::vector<void*> attached;
    LiveFrameHost host = Host();
    host.cameraAttached = [&](RavekCapture*, void* cam, std::int32_t kind, std::int32_t, const void*) {
      if (cam) {
        EXPECT_EQ(kind, RAVEK_KIND_NETWORK_CAMERA);
      }
      attached.push_back(cam);
    };
    frame_ = new CVideoFrame(parent_, context_, host);
    Pump();
    // The camera keeps the size chosen last: each run starts where the one before left it.
    frame_->OpenDevice({wxString::FromUTF8(url), "Door", RAVEK_KIND_NETWORK_CAMERA, 0, 0});
    ASSERT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 3; }, 20s));
    CVideoFrame* f = frame_;
    const LiveSize first = camera.SizeIndex() == 0 ? LiveSize{96, 64} : LiveSize{64, 48};
    ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == first; }));
    EXPECT_EQ(f->Geometry().full, (LiveSize{96, 64}));  // the largest size the camera lists
    void* handed = ravek_get_interface(f->Capture(), nullptr);
    ASSERT_NE(handed, nullptr);
    ASSERT_EQ(attached, std::vector<void*>{handed});

    const std::int32_t other = camera.SizeIndex() == 0 ? 1 : 0;
    const LiveSize second = other == 1 ? LiveSize{64, 48} : LiveSize{96, 64};
    shell::PostShellMessage(f->FrameHandle(), kMsgLiveResolutionChosen, static_cast<WPARAM>(other), 0);
    ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == second; }, 20s));
    EXPECT_EQ(camera.SizeIndex(), other);
    EXPECT_EQ(f->LiveView()->ImageSize(), (view::PixelSize{second.width, second.height}));
    const std::uint64_t before = f->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }, 20s));
    EXPECT_EQ(f->LiveView()->FailedLiveDraws(), 0u);
    EXPECT_TRUE(gone_.empty());  // the switch did not end the session
    // The engine still hands out the camera the pane holds.
    EXPECT_EQ(ravek_get_interface(f->Capture(), nullptr), handed);
    EXPECT_EQ(attached, std::vector<void*>{handed});

    // A size the camera lacks, and a still size, change nothing.
    shell::PostShellMessage(f->FrameHandle(), kMsgLiveResolutionChosen, 5, 0);
    shell::PostShellMessage(f->FrameHandle(), kMsgLiveResolutionChosen, static_cast<WPARAM>(1 - other), 1);
    const std::uint64_t later = f->FramesAnnounced();
    ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= later + 3; }, 20s));
    EXPECT_EQ(camera.SizeIndex(), other);
    EXPECT_EQ(f->Geometry().video, second);
    CloseFrame();  // before `attached` goes: the ending session lets the pane's camera go
    EXPECT_EQ(attached.back(), nullptr);
  }
  EXPECT_TRUE(failures_.empty());
}
#endif

// --- trigger capture ----------------------------------------------------------------------

// Keeps what the frame-ready hook hands over; the hook calls from the engine's thread.
class TriggerOutlet final : public autocapture::CaptureOutlet {
 public:
  struct Saved {
    std::int32_t width, height, bitCount;
    std::uint32_t sequence;
    saving::CaptureFormat format;
  };
  bool CanQueue(bool avi) override { return !avi && gate.load(); }
  bool SaveCapture(saving::CaptureToSave c) override {
    const image::BitmapInfoHeader h = c.picture.Header();
    std::lock_guard lock(mutex);
    saved.push_back({h.biWidth, std::abs(h.biHeight), h.biBitCount, c.sequence, c.format});
    return true;
  }
  bool OpenAvi(const autocapture::AviOpenRequest&) override { return false; }
  bool QueueAviFrame(image::PackedDib) override { return false; }
  void EndAvi() override {}
  bool AviOpen() const override { return false; }
  std::size_t Pending() const override { return 0; }
  std::vector<Saved> Taken() {
    std::lock_guard lock(mutex);
    return saved;
  }
  void Clear() {
    std::lock_guard lock(mutex);
    saved.clear();
  }
  std::mutex mutex;
  std::vector<Saved> saved;
  std::atomic<bool> gate{true};
};

// A counted software run saves exactly its frames when output mode 2 asks for it, numbered
// from "Sequence"/"SeqStart" when numbering is on; other output modes save none, and the
// memory gate drops them. RAW, which the camera library's session gives with stills only,
// is refused with one box instead of dropping every frame unseen.
// The engine's frame-ready hook reaches the active live frame, as the program's does.
std::atomic<capture::LiveFrameSlot*> g_hookSlot{nullptr};
void ForwardFrameReady() {
  if (capture::LiveFrameSlot* slot = g_hookSlot.load())
    if (auto frame = slot->Acquire()) frame->OnFrameReady();
}

// Routes the engine's frame hook to the active live frame for one test; undone also on a
// failed assertion, so the engine's thread cannot reach the fixture later.
class ScopedHookForward {
 public:
  explicit ScopedHookForward(capture::LiveFrameSlot& slot) {
    g_hookSlot = &slot;
    ravek::testing::Hook().forward = &ForwardFrameReady;
  }
  ~ScopedHookForward() {
    ravek::testing::Hook().forward = nullptr;
    g_hookSlot = nullptr;
  }
  ScopedHookForward(const ScopedHookForward&) = delete;
  ScopedHookForward& operator=(const ScopedHookForward&) = delete;
};

// The live frame's host hands triggered frames to `outlet` in the format `format` holds.
std::function<void(LiveFrameHost&)> HostWithTriggerOutlet(const std::shared_ptr<TriggerOutlet>& outlet,
                                                          std::atomic<std::int32_t>& format) {
  return [outlet, &format](LiveFrameHost& host) {
    host.captureOutlet = outlet;
    host.captureFormat = [&format] { return format.load(); };
  };
}

TEST_F(CameraLibraryWindow, TriggeredFramesAreSavedByTheFrameHook) {
  const ScopedHookForward forward(context_.capture.liveFrame);
  auto outlet = std::make_shared<TriggerOutlet>();
  std::atomic<std::int32_t> format{kCaptureRgb24};
  hostExtra_ = HostWithTriggerOutlet(outlet, format);
  // The new-window mode captures counted frames into windows of their own.
  std::vector<wxWindow*> windows;
  hostExtra_ = CollectCaptureWindows(windows, hostExtra_);
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  capture::TriggerState& t = context_.capture.trigger;
  struct Case {
    const char* name;
    std::uint8_t outputMode;
    std::int32_t format;
    bool numbered, gate;
    std::uint32_t saved, dropped;
  };
  const Case cases[] = {
      {"save to disk, numbered", 2, kCaptureRgb24, true, true, 3, 0},
      {"save to disk", 2, kCaptureRgb24, false, true, 3, 0},
      // RAW would be saved whatever the output mode, but the camera library's session
      // keeps the sensor mosaic with stills only: a live frame has none. The user is told
      // once, and no frame is grabbed, saved as something else or counted as dropped.
      {"RAW in the video window mode", 0, kCaptureRaw, true, true, 0, 0},
      {"video window", 0, kCaptureRgb24, true, true, 0, 0},
      {"RAW with save to disk", 2, kCaptureRaw, true, true, 0, 0},
      {"new window", 1, kCaptureRgb24, true, true, 0, 0},
      {"memory short", 2, kCaptureRgb24, true, false, 0, 3},
  };
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // The camera holds its frames while the run is set up, so the hook and the window see
    // the same frames.
    ASSERT_EQ(ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN), S_OK);
    Pump();
    outlet->Clear();
    outlet->gate = c.gate;
    format = c.format;
    ASSERT_GE(ravek_put_capture(f->Capture(), c.format == kCaptureRaw ? RAVEK_CAPTURE_RAW : RAVEK_CAPTURE_RGB24), 0);
    context_.settings.seqMode = c.outputMode;
    context_.settings.seqEnable = c.numbered;
    context_.settings.seqStart = 7;
    const std::uint64_t dropped = f->TriggerFramesDropped();
    t.mode = capture::TriggerMode::Software;
    t.run = capture::TriggerRun::Counted;
    t.source = capture::TriggerSource::Software;
    t.count = 3;
    t.received = 0;
    f->RefreshTriggerCapture();
    ASSERT_EQ(ravek_put_state(f->Capture(), RAVEK_STATE_RUNNING), S_OK);
    ASSERT_TRUE(PumpFor([&] { return t.run == capture::TriggerRun::Idle; }, 60s));
    // Frames after the run are not the run's.
    const std::uint64_t seen = f->FramesAnnounced();
    ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= seen + 3; }, 60s));
    const std::vector<TriggerOutlet::Saved> saved = outlet->Taken();
    ASSERT_EQ(saved.size(), c.saved) << "dropped " << f->TriggerFramesDropped() - dropped;
    EXPECT_EQ(f->TriggerFramesDropped() - dropped, c.dropped);
    for (std::size_t i = 0; i < saved.size(); ++i) {
      EXPECT_EQ(saved[i].sequence, c.numbered ? 7u + i : 0u);
      EXPECT_EQ(saved[i].format, c.format == kCaptureRaw ? saving::CaptureFormat::Raw : saving::CaptureFormat::Rgb24);
      // The whole live picture (no region is set), as the camera delivers it.
      EXPECT_EQ(saved[i].width, LiveImageWidth(f->Geometry()));
      EXPECT_EQ(saved[i].height, LiveImageHeight(f->Geometry()));
      if (c.format == kCaptureRaw) {
        EXPECT_TRUE(saved[i].bitCount == 8 || saved[i].bitCount == 16) << saved[i].bitCount;
      } else {
        EXPECT_EQ(saved[i].bitCount, 24);
      }
    }
    // The refusal is said once, not again with every frame or status tick of the run.
    if (c.format == kCaptureRaw)
      EXPECT_EQ(boxes, std::vector<wxString>{ui::UiText("ids_triggerrawlive")});
    else
      EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(!windows.empty(), c.outputMode == capture::kTriggerOutputWindow && c.format != kCaptureRaw);
    for (wxWindow* w : windows) w->Destroy();
    windows.clear();
    Pump();
  }
  // Back to video: no frame is saved any more.
  t = {};
  f->RefreshTriggerCapture();
  outlet->Clear();
  const std::uint64_t seen = f->FramesAnnounced();
  ASSERT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= seen + 3; }, 60s));
  EXPECT_TRUE(outlet->Taken().empty());
}

// Whoever changes the output mode or the capture format tells the active live frame, and
// the hook saves by the new settings from the very next frame on. In trigger mode that
// frame is the one triggered; no shown frame refreshes the hook's copy before it.
TEST_F(CameraLibraryWindow, TriggerSettingChangesReachTheHookBeforeTheNextFrame) {
  const ScopedHookForward forward(context_.capture.liveFrame);
  auto outlet = std::make_shared<TriggerOutlet>();
  std::atomic<std::int32_t> format{kCaptureRgb24};
  hostExtra_ = HostWithTriggerOutlet(outlet, format);
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(context_.capture.liveFrame.Get(), static_cast<capture::LiveFrameWork*>(f));
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  capture::TriggerState& t = context_.capture.trigger;
  // A counted run of 3 frames, set up while the camera holds its frames.
  const auto arm = [&] {
    EXPECT_EQ(ravek_put_state(f->Capture(), RAVEK_STATE_FROZEN), S_OK);
    Pump();
    outlet->Clear();
    t.mode = capture::TriggerMode::Software;
    t.run = capture::TriggerRun::Counted;
    t.source = capture::TriggerSource::Software;
    t.count = 3;
    t.received = 0;
  };
  const auto run = [&] {
    EXPECT_EQ(ravek_put_state(f->Capture(), RAVEK_STATE_RUNNING), S_OK);
    EXPECT_TRUE(PumpFor([&] { return t.run == capture::TriggerRun::Idle; }, 60s));
  };
  context_.settings.seqEnable = false;

  // Armed while triggered frames only show in the video window; then "save to disk".
  arm();
  context_.settings.seqMode = 0;
  f->RefreshTriggerCapture();
  context_.settings.seqMode = capture::kTriggerOutputSave;
  capture::TriggerSettingsChanged(context_.capture);
  run();
  std::vector<TriggerOutlet::Saved> saved = outlet->Taken();
  ASSERT_EQ(saved.size(), 3u);
  for (const TriggerOutlet::Saved& s : saved) EXPECT_EQ(s.format, saving::CaptureFormat::Rgb24);
  EXPECT_TRUE(boxes.empty());

  // Armed saving RGB24; then the capture format becomes RAW: refused at once, before a
  // frame comes, and not one frame is saved in the format the user left.
  arm();
  f->RefreshTriggerCapture();
  const std::uint64_t dropped = f->TriggerFramesDropped();
  format = kCaptureRaw;
  ASSERT_GE(ravek_put_capture(f->Capture(), RAVEK_CAPTURE_RAW), 0);
  capture::TriggerSettingsChanged(context_.capture);
  Pump();
  EXPECT_EQ(boxes, std::vector<wxString>{ui::UiText("ids_triggerrawlive")});
  run();
  EXPECT_TRUE(outlet->Taken().empty());
  EXPECT_EQ(f->TriggerFramesDropped(), dropped);
  t = {};
  ASSERT_GE(ravek_put_capture(f->Capture(), RAVEK_CAPTURE_RGB24), 0);
}

// --- time-lapse ---------------------------------------------------------------------------

// The seam's other side: keeps what a run hands over, with a gate and an AVI writer that
// the test sets.
class KeptOutlet final : public autocapture::CaptureOutlet {
 public:
  bool CanQueue(bool) override { return gate; }
  bool SaveCapture(saving::CaptureToSave c) override {
    ++offered;
    if (refuse) return false;
    const image::BitmapInfoHeader h = c.picture.Header();
    saved.push_back({h.biWidth, std::abs(h.biHeight), c.sequence, c.format, h.biBitCount});
    return true;
  }
  bool OpenAvi(const autocapture::AviOpenRequest& r) override {
    opened.push_back(r.path);
    return false;
  }
  bool QueueAviFrame(image::PackedDib) override { return false; }
  void EndAvi() override {}
  bool AviOpen() const override { return false; }
  std::size_t Pending() const override { return pending; }
  struct Saved {
    std::int32_t width, height;
    std::uint32_t sequence;
    saving::CaptureFormat format;
    std::uint16_t bits;
  };
  std::vector<Saved> saved;
  std::vector<std::filesystem::path> opened;
  bool gate = true;
  bool refuse = false;  // the save queue turns pictures away
  int offered = 0;       // pictures handed over, refused ones too
  std::size_t pending = 0;
};

class LiveTimeLapse : public LiveWindow {
 protected:
  // The simulated camera's live window handing its pictures to `outlet` (the kept one when
  // none is given), with three frames shown.
  CVideoFrame* OpenWithOutlet(std::shared_ptr<autocapture::CaptureOutlet> outlet = nullptr) {
    frame_ = new CVideoFrame(parent_, context_, [this, &outlet] {
      LiveFrameHost host = Host();
      host.captureOutlet = outlet ? outlet : outlet_;
      host.stateMask = [this](bool set, std::uint32_t bits) { masks_.push_back({set, bits}); };
      return host;
    }());
    Pump();
    frame_->OpenDevice({wxString::FromUTF8(AttachCamera()), "Sim Camera", RAVEK_KIND_UVC, 0, 0});
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 3; }));
    return frame_;
  }
  // The wizard answered with these options (false: cancelled).
  void Answer(bool finish, autocapture::TimeLapseOptions options) {
    frame_->SetWizardForTesting([this, finish, options](autocapture::TimeLapseOptions& o) {
      ++wizardRuns_;
      o = options;
      return finish;
    });
  }
  std::shared_ptr<KeptOutlet> outlet_ = std::make_shared<KeptOutlet>();
  std::vector<std::pair<bool, std::uint32_t>> masks_;
  int wizardRuns_ = 0;
};

TEST_F(LiveTimeLapse, ATimerRunTakesItsCountOfCameraPicturesAndTheStatusFollows) {
  CVideoFrame* f = OpenWithOutlet();
  autocapture::TimeLapseOptions o;
  o.interval = 1;
  o.count = 3;
  o.sequence = true;
  o.sequenceNumber = 41;
  Answer(true, o);
  f->StartStopAutoCapture();
  ASSERT_TRUE(f->TimeLapse().Run().Running());
  EXPECT_TRUE(f->TimerRunning(kTimerStatus));
  f->UpdateCaptureStatus();
  EXPECT_EQ(panes_[kPaneLiveName],
            wxString::Format("%s: 0/3; %s: 0", ui::UiText("ids_autocapture"), ui::UiText("ids_discard")));
  EXPECT_EQ(f->CaptureStatusShown().tip, panes_[kPaneLiveName]);
  ASSERT_TRUE(PumpFor([&] { return !f->TimeLapse().Run().Running(); }, 30s));
  ASSERT_EQ(outlet_->saved.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Whole camera pictures (no crop), numbered from the sequence start.
    EXPECT_EQ(outlet_->saved[i].width, LiveImageWidth(f->Geometry()));
    EXPECT_EQ(outlet_->saved[i].height, LiveImageHeight(f->Geometry()));
    EXPECT_EQ(outlet_->saved[i].sequence, 41u + i);
  }
  // The camera dialogs were told of the run and of its end.
  EXPECT_EQ(masks_, (std::vector<std::pair<bool, std::uint32_t>>{{true, 8u}, {false, 8u}}));
  // Over: the pane tells the device again, or the saves still waiting.
  f->UpdateCaptureStatus();
  EXPECT_EQ(panes_[kPaneLiveName], "Sim Camera");
  outlet_->pending = 2;
  f->UpdateCaptureStatus();
  EXPECT_EQ(panes_[kPaneLiveName], wxString::Format("%s: 2", ui::UiText("ids_bgfile")));
  EXPECT_TRUE(f->CaptureStatusShown().tip.empty());
}

TEST_F(LiveTimeLapse, CaptureEveryFrameStepsOnFramesAndRefusedStepsAreCounted) {
  CVideoFrame* f = OpenWithOutlet();
  autocapture::TimeLapseOptions o;
  o.captureAll = true;
  o.count = 6;
  Answer(true, o);
  outlet_->gate = false;
  f->StartStopAutoCapture();
  ASSERT_TRUE(f->TimeLapse().Run().Running());
  EXPECT_FALSE(f->TimerRunning(kTimerTimeLapse));
  // The program's frame-ready hook calls the live frame on the engine's thread; this
  // fixture's hook does not, so a thread of the test plays it.
  std::atomic<bool> delivering{true};
  std::thread engine([&] {
    while (delivering) {
      f->OnFrameReady();
      std::this_thread::sleep_for(5ms);
    }
  });
  EXPECT_TRUE(PumpFor([&] { return f->TimeLapse().Run().Dropped() >= 2; }));
  outlet_->gate = true;
  EXPECT_TRUE(PumpFor([&] { return !f->TimeLapse().Run().Running(); }, 30s));
  delivering = false;
  engine.join();
  EXPECT_EQ(outlet_->saved.size() + static_cast<std::size_t>(f->TimeLapse().Run().Dropped()), 6u);
  EXPECT_GE(f->TimeLapse().Run().Dropped(), 2);
  for (const auto& s : outlet_->saved) EXPECT_EQ(s.sequence, 0u);
}

TEST_F(LiveTimeLapse, CancelStartsNothingAndAnAviThatCannotOpenIsRefused) {
  CVideoFrame* f = OpenWithOutlet();
  Answer(false, {});
  f->StartStopAutoCapture();
  EXPECT_EQ(wizardRuns_, 1);
  EXPECT_FALSE(f->TimeLapse().Run().Running());
  EXPECT_TRUE(masks_.empty());

  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  autocapture::TimeLapseOptions o;
  o.avi = true;
  o.path = "/tmp/nowhere/run.avi";
  Answer(true, o);
  f->StartStopAutoCapture();
  EXPECT_FALSE(f->TimeLapse().Run().Running());
  ASSERT_EQ(outlet_->opened.size(), 1u);
  EXPECT_EQ(outlet_->opened[0], std::filesystem::path("/tmp/nowhere/run.avi"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], wxString::Format(ui::UiText("ids_aviopenfail"), "/tmp/nowhere/run.avi"));
  EXPECT_TRUE(masks_.empty());
}

TEST_F(LiveTimeLapse, ClosingTheWindowStopsTheRunFirst) {
  CVideoFrame* f = OpenWithOutlet();
  autocapture::TimeLapseOptions o;
  o.interval = 60;
  o.count = 10;
  Answer(true, o);
  f->StartStopAutoCapture();
  ASSERT_TRUE(f->TimeLapse().Run().Running());
  // The command again stops it; the next start runs the wizard again.
  f->StartStopAutoCapture();
  EXPECT_FALSE(f->TimeLapse().Run().Running());
  f->StartStopAutoCapture();
  EXPECT_EQ(wizardRuns_, 2);
  ASSERT_TRUE(f->TimeLapse().Run().Running());
  CloseFrame();
  EXPECT_EQ(masks_.size(), 4u);
  EXPECT_EQ(masks_.back(), (std::pair<bool, std::uint32_t>{false, 8u}));
}

// A camera-library session keeps the sensor mosaic with its stills only, so a RAW run asks
// a still at each step and saves it when it comes: one sample per pixel, numbered from the
// run's start. Steps while the still is on its way wait for it.
class LibraryTimeLapse : public CameraLibraryWindow {};

TEST_F(LibraryTimeLapse, ARawRunSavesTheMosaicOfAStillAtEachStep) {
  auto outlet = std::make_shared<KeptOutlet>();
  hostExtra_ = [outlet](LiveFrameHost& host) {
    host.captureOutlet = outlet;
    host.captureFormat = [] { return std::int32_t{kCaptureRaw}; };
  };
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  ASSERT_GE(ravek_put_capture(f->Capture(), RAVEK_CAPTURE_RAW), 0);
  ASSERT_FALSE(ravek_can_grab(f->Capture(), kCaptureRaw));  // no live frame carries the mosaic
  EXPECT_TRUE(CommandEnabled(f, kCmdTimeLapse));
  autocapture::TimeLapseOptions o;
  o.interval = 1;
  o.count = 3;
  o.sequence = true;
  o.sequenceNumber = 7;
  f->SetWizardForTesting([o](autocapture::TimeLapseOptions& options) {
    options = o;
    return true;
  });
  f->StartStopAutoCapture();
  ASSERT_TRUE(f->TimeLapse().Run().Running());
  ASSERT_TRUE(PumpFor([&] { return !f->TimeLapse().Run().Running() && !f->TimeLapseStillPending(); }, 60s));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(f->StillBusy());
  EXPECT_EQ(f->TimeLapse().Run().Dropped(), 0);
  ASSERT_EQ(outlet->saved.size(), 3u);
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_still_size(f->Capture(), &w, &h));
  for (std::size_t i = 0; i < outlet->saved.size(); ++i) {
    SCOPED_TRACE(i);
    const KeptOutlet::Saved& s = outlet->saved[i];
    EXPECT_EQ(s.format, saving::CaptureFormat::Raw);
    EXPECT_TRUE(s.bits == 8 || s.bits == 16) << s.bits;
    EXPECT_EQ(s.width, w);
    EXPECT_EQ(s.height, h);
    EXPECT_EQ(s.sequence, 7u + i);
  }

  // A still whose picture cannot be saved ends the run, and the user is told. The save queue
  // turns pictures away from the start: a still may come and go within one pump, so waiting
  // for it to be pending before refusing could let the first one through.
  outlet->saved.clear();
  outlet->offered = 0;
  outlet->refuse = true;
  o.count = 5;
  f->SetWizardForTesting([o](autocapture::TimeLapseOptions& options) {
    options = o;
    return true;
  });
  f->StartStopAutoCapture();
  ASSERT_TRUE(f->TimeLapse().Run().Running());
  ASSERT_TRUE(PumpFor([&] { return !f->TimeLapse().Run().Running() && !f->TimeLapseStillPending(); }, 60s));
  EXPECT_EQ(boxes, std::vector<wxString>{ui::UiText("ids_videoautofail")});
  EXPECT_EQ(outlet->offered, 1);  // the first still's picture came and was turned away
  EXPECT_TRUE(outlet->saved.empty());
}

// The program's outlet on a live run: an AVI time-lapse writes every step's picture
// through the AVI writer into the engine's file, and the file is closed once they are.
TEST_F(LiveTimeLapse, AnAviRunThroughTheWriterHoldsEveryStepsPicture) {
  testsupport::TempDir folder;
  capture::SaveQueue saveQueue;
  capture::AviQueue aviQueue;
  std::atomic<int> closed{0};
  capture::AviWriter writer(aviQueue, capture::EngineAviCalls(), [&] { ++closed; });
  auto outlet = std::make_shared<autocapture::QueuedCaptureOutlet>(
      nullptr, saveQueue, aviQueue, writer, [](const autocapture::AviOpenRequest& r) {
        return capture::EngineAviOpen(r.path, r.width, r.height, r.quality, r.frameRate, r.grey);
      });
  ASSERT_NE(OpenWithOutlet(outlet), nullptr);
  autocapture::TimeLapseOptions o;
  o.avi = true;
  o.captureAll = true;
  o.count = 7;
  o.frameRate = 5;
  o.path = wxString::FromUTF8((folder.path() / "run.avi").string());
  Answer(true, o);
  frame_->StartStopAutoCapture();
  ASSERT_TRUE(frame_->TimeLapse().Run().Running());
  std::atomic<bool> delivering{true};
  std::thread engine([&] {
    while (delivering) {
      frame_->OnFrameReady();
      std::this_thread::sleep_for(5ms);
    }
  });
  const bool ended = PumpFor([&] { return !frame_->TimeLapse().Run().Running(); }, 30s);
  delivering = false;
  engine.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(PumpFor([&] { return closed.load() == 1 && !outlet->AviOpen(); }, 30s));
  EXPECT_EQ(frame_->TimeLapse().Run().Dropped(), 0);
  std::ifstream in(folder.path() / "run.avi", std::ios::binary);
  const std::vector<std::uint8_t> avi{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(avi.size(), 64u);
  EXPECT_EQ(0, std::memcmp(avi.data() + 24, "avih", 4));
  std::uint32_t totalFrames = 0;
  std::memcpy(&totalFrames, avi.data() + 48, 4);
  EXPECT_EQ(totalFrames, 7u);
  CloseFrame();
}

// The disk refuses a picture of the run's AVI file: the run stops at once (no more pictures
// grabbed for nothing), the user is told, and the file is closed holding every picture
// written before, readable.
TEST_F(LiveTimeLapse, AnAviRunTheDiskRefusesStopsAndKeepsThePicturesWritten) {
  testsupport::TempDir folder;
  capture::SaveQueue saveQueue;
  capture::AviQueue aviQueue;
  std::atomic<int> closed{0}, written{0};
  capture::AviFileCalls calls = capture::EngineAviCalls();
  calls.write = [engine = calls.write, &written](void* avi, const void* pixels) {
    if (written.load() >= 3) return false;  // the disk is full after three pictures
    const bool ok = engine(avi, pixels);
    if (ok) ++written;
    return ok;
  };
  capture::AviWriter writer(aviQueue, calls, [&] { ++closed; });
  // As the main frame does: the writer's notice reaches the live window on its thread.
  writer.SetFailedNotice([this] {
    wxTheApp->CallAfter([this] {
      if (frame_) frame_->AviWriteFailed();
    });
  });
  auto outlet = std::make_shared<autocapture::QueuedCaptureOutlet>(
      nullptr, saveQueue, aviQueue, writer, [](const autocapture::AviOpenRequest& r) {
        return capture::EngineAviOpen(r.path, r.width, r.height, r.quality, r.frameRate, r.grey);
      });
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  ASSERT_NE(OpenWithOutlet(outlet), nullptr);
  autocapture::TimeLapseOptions o;
  o.avi = true;
  o.interval = 1;
  o.count = 30;
  o.frameRate = 5;
  o.path = wxString::FromUTF8((folder.path() / "full.avi").string());
  Answer(true, o);
  frame_->StartStopAutoCapture();
  ASSERT_TRUE(frame_->TimeLapse().Run().Running());
  ASSERT_TRUE(PumpFor([&] { return !frame_->TimeLapse().Run().Running(); }, 60s));
  ASSERT_TRUE(PumpFor([&] { return closed.load() == 1 && !outlet->AviOpen(); }, 30s));
  EXPECT_EQ(boxes, std::vector<wxString>{wxString::Format(ui::UiText("ids_aviwritefail"), o.path)});
  // Stopped at the first refusal: the steps after it are not all taken.
  EXPECT_LT(frame_->TimeLapse().Run().Done(), 8u);
  std::ifstream in(folder.path() / "full.avi", std::ios::binary);
  const std::vector<std::uint8_t> avi{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(avi.size(), 64u);
  EXPECT_EQ(0, std::memcmp(avi.data(), "RIFF", 4));
  EXPECT_EQ(0, std::memcmp(avi.data() + 24, "avih", 4));
  std::uint32_t totalFrames = 0;
  std::memcpy(&totalFrames, avi.data() + 48, 4);
  EXPECT_EQ(totalFrames, 3u);
  CloseFrame();
}

// --- recording ----------------------------------------------------------------------------

// Recording from the menu (astronomy edition): the record folder from the profile, the
// record settings naming the file, the engine writing it.
class LiveRecording : public LiveWindow {
 protected:
  void SetUp() override {
    LiveWindow::SetUp();
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\LiveTest\\Record");
    ASSERT_TRUE(context_.profile->WriteString("Record", "Path", wxString::FromUTF8(RecordDir().string())));
    context_.edition.switches.ascom = true;
    context_.settings.recordRenameDlg = false;
    context_.settings.record.title = "M42";
    context_.settings.record.format = 6;
    context_.settings.record.subdir = 0;
  }
  std::filesystem::path RecordDir() const { return folder_.path() / "rec"; }
  void Menu(int command) {
    wxCommandEvent e(wxEVT_MENU, command);
    frame_->ProcessWindowEvent(e);
  }
  bool Recording() const { return frame_->Capture() && ravek_fcapturing(frame_->Capture()); }
  static std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every frame of a recorded SER read back by the program's reader: a picture of the
  // simulated scene below the moving block (the colour sample layout the engine writes).
  void ExpectSceneSer(const std::filesystem::path& path, std::int32_t frames) {
    image::SerFile ser;
    ASSERT_EQ(image::SerOpen(path, ser), 0) << path;
    EXPECT_EQ(+ser.header.colorId, image::kSerBgr);  // copies: the header is packed
    ASSERT_EQ(+ser.header.frameCount, frames);
    const std::int32_t w = ser.header.imageWidth, h = ser.header.imageHeight;
    for (std::int32_t f = 0; f < frames; ++f) {
      const image::PackedDib picture = image::SerReadFrame(ser, ~f, nullptr);
      ASSERT_TRUE(picture) << f;
      for (std::int32_t y = ravek::sim::kMovingBlockRows; y < h; y += 5) {
        for (std::int32_t x = 0; x < w; x += 3) {
          std::uint8_t scene[3];
          ravek::sim::SceneBgr(x, y, scene);
          const std::uint8_t* p = picture.Pixels() + static_cast<std::size_t>(h - 1 - y) * picture.Stride() + 3 * x;
          ASSERT_EQ(0, std::memcmp(p, scene, 3)) << "frame " << f << " at " << x << "," << y;
        }
      }
    }
  }
  testsupport::TempDir folder_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (folder_.path() / "hkcu").string()};
  testsupport::ScopedEnv hklm_{"VONDRA_HKLM_DIR", (folder_.path() / "hklm").string()};
};

TEST_F(LiveRecording, TheMenuRecordsTheCameraToSerAndAviUntilTheLimitOrTheNextCommand) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(f, nullptr);
  // The menu item's state comes from the window while it is active.
  const auto enabled = [f](int command) {
    wxUpdateUIEvent update(command);
    f->ProcessWindowEvent(update);
    return update.GetSetEnabled() && update.GetEnabled();
  };
  EXPECT_TRUE(enabled(kCmdRecord));
  EXPECT_FALSE(enabled(kCmdBatchRecord)) << "batch recording needs a camera of the camera library";
  // SER with a frame limit: the engine ends it, the file holds the limit's frames.
  context_.settings.record.limitFrameOn = true;
  context_.settings.record.limitFrame = 12;
  Menu(kCmdRecord);
  EXPECT_TRUE(Recording());
  ASSERT_TRUE(PumpFor([&] { return !Recording(); }, 30s));
  ExpectSceneSer(RecordDir() / "M42-0001.ser", 12);

  // AVI: the next number; the file's main header counts the frames written.
  context_.settings.record.ext = 1;
  context_.settings.record.limitFrame = 8;
  Menu(kCmdRecord);
  ASSERT_TRUE(PumpFor([&] { return !Recording(); }, 30s));
  const std::vector<std::uint8_t> avi = ReadAll(RecordDir() / "M42-0002.avi");
  ASSERT_GT(avi.size(), 64u);
  EXPECT_EQ(0, std::memcmp(avi.data(), "RIFF", 4));
  EXPECT_EQ(0, std::memcmp(avi.data() + 8, "AVI ", 4));
  EXPECT_EQ(0, std::memcmp(avi.data() + 24, "avih", 4));
  std::uint32_t totalFrames = 0;
  std::memcpy(&totalFrames, avi.data() + 48, 4);
  EXPECT_EQ(totalFrames, 8u);

  // Without limits the second command stops it; the file keeps every frame written.
  context_.settings.record.ext = 0;
  context_.settings.record.limitFrameOn = false;
  Menu(kCmdRecord);
  ASSERT_TRUE(Recording());
  ASSERT_TRUE(PumpFor([&] { return ravek_get_framecount(f->Capture()) >= 5; }));
  Menu(kCmdRecord);
  ASSERT_TRUE(PumpFor([&] { return !Recording(); }));
  image::SerFile ser;
  ASSERT_EQ(image::SerOpen(RecordDir() / "M42-0003.ser", ser), 0);
  EXPECT_GE(+ser.header.frameCount, 5);
  EXPECT_EQ(+ser.header.frameCount, ravek_get_framecount(f->Capture()));
  ser.Close();
  ExpectSceneSer(RecordDir() / "M42-0003.ser", ravek_get_framecount(f->Capture()));

  // Batch recording needs a camera of the camera library: nothing starts on this one.
  Menu(kCmdBatchRecord);
  EXPECT_FALSE(f->BatchOn());
  EXPECT_FALSE(Recording());
}

// A disk that fills up mid-recording: the recording stops by itself, the user is told why
// (once), and the file reads back with every whole frame written before the fault.
TEST_F(LiveRecording, AFullDiskStopsTheRecordingSaysSoAndKeepsTheFramesWritten) {
  CVideoFrame* f = OpenLive(AttachCamera());
  ASSERT_NE(f, nullptr);
  const std::size_t frameBytes =
      static_cast<std::size_t>(LiveImageWidth(f->Geometry())) * LiveImageHeight(f->Geometry()) * 3;
  ASSERT_GT(frameBytes, 0u);
  // Room for the header and five and a half pictures.
  const std::size_t capacity = ravek::record::kSerHeaderBytes + frameBytes * 11 / 2;
  auto used = std::make_shared<std::map<int, std::size_t>>();
  ravek::record::SetTestAppend([used, capacity](int fd, const void* bytes, std::size_t count) -> long {
    std::size_t& u = (*used)[fd];
    if (u >= capacity) {
      errno = ENOSPC;
      return -1;
    }
    const long done = ::write(fd, bytes, std::min(count, capacity - u));
    if (done > 0) u += static_cast<std::size_t>(done);
    return done;
  });
  struct Restore {
    ~Restore() { ravek::record::SetTestAppend(nullptr); }
  } restore;
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  Menu(kCmdRecord);
  ASSERT_TRUE(Recording());
  ASSERT_TRUE(PumpFor([&] { return !Recording(); }, 30s));
  ASSERT_TRUE(PumpFor([&] { return !boxes.empty(); }));
  Pump();
  EXPECT_EQ(boxes, std::vector<wxString>{ui::UiText("ids_recorddiskfull")});
  const std::filesystem::path path = RecordDir() / "M42-0001.ser";
  EXPECT_EQ(std::filesystem::file_size(path), ravek::record::kSerHeaderBytes + 5 * frameBytes);
  EXPECT_EQ(ravek_get_framecount(f->Capture()), 5);
  ExpectSceneSer(path, 5);
}

}  // namespace
}  // namespace lumavist::frames

namespace lumavist::frames {
namespace {

// The ST4 command needs a camera-library camera whose model has the guide port.
TEST_F(CameraLibraryWindow, St4TestFollowsTheModelsGuidePort) {
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  const bool port = (cam->query_Model()->flags & kModelFlagSt4) != 0;
  EXPECT_EQ(f->CanTestSt4(), port);
  f->ToggleSt4Dialog();
  EXPECT_EQ(f->St4Dialog() != nullptr, port);
  f->ToggleSt4Dialog();
  EXPECT_EQ(f->St4Dialog(), nullptr);
  CloseFrame();
}

// The simulated colour camera whose model has the ST-4 guide port: the command is offered,
// the window's pulses reach the camera's port (its state says a pulse runs), the directions
// come back once the pulse is over, Stop ends a long one, and the window goes with the
// session, stopping the pulse it started.
class GuidePortWindow : public CameraLibraryWindow {
 protected:
  GuidePortWindow() { guidePort_ = true; }
};

vondra::IST4* GuidePortOf(RavekCapture* capture) {
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(capture, nullptr));
  void* port = nullptr;
  if (!cam || FAILED(cam->QueryInterface(vondra::IID_IST4, &port))) return nullptr;
  return static_cast<vondra::IST4*>(port);
}

TEST_F(GuidePortWindow, St4WindowPulsesTheCamerasGuidePort) {
  const settings::Profile profile("Software\\Test\\St4\\Port");
  profile.DeleteSection("Settings");
  context_.profile = std::make_unique<settings::Profile>("Software\\Test\\St4\\Port");
  CVideoFrame* f = OpenLibraryCamera();
  ASSERT_NE(f, nullptr);
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(cam->query_Model()->flags & kModelFlagSt4, 0u);
  EXPECT_TRUE(f->CanTestSt4());
  EXPECT_TRUE(CommandEnabled(f, kCmdSt4Test));
  vondra::IST4* port = GuidePortOf(f->Capture());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->ST4PlusGuideState(), S_FALSE);

  wxCommandEvent command(wxEVT_MENU, kCmdSt4Test);
  f->ProcessWindowEvent(command);
  CSt4Dlg* dialog = f->St4Dialog();
  ASSERT_NE(dialog, nullptr);
  auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kSt4Duration));
  wxWindow* right = dialog->FindWindow(kSt4Right);
  ASSERT_TRUE(edit && right);
  EXPECT_EQ(edit->GetValue(), "2000");
  EXPECT_TRUE(right->IsEnabled());
  // A long pulse runs until Stop; the directions stay off while it runs.
  edit->SetValue("60000");
  dialog->SendPulse(2);
  EXPECT_FALSE(right->IsEnabled());
  EXPECT_EQ(port->ST4PlusGuideState(), S_OK);
  EXPECT_EQ(dialog->Duration(), 60000u);
  // A second direction while one runs sends nothing.
  dialog->SendPulse(0);
  EXPECT_EQ(port->ST4PlusGuideState(), S_OK);
  Pump();
  EXPECT_FALSE(right->IsEnabled());
  dialog->Stop();
  EXPECT_EQ(port->ST4PlusGuideState(), S_FALSE);
  EXPECT_TRUE(PumpFor([&] { return right->IsEnabled(); }, 10s));
  // A short pulse ends by itself and the directions come back.
  edit->SetValue("300");
  dialog->SendPulse(3);
  EXPECT_FALSE(right->IsEnabled());
  EXPECT_TRUE(PumpFor([&] { return port->ST4PlusGuideState() == S_FALSE && right->IsEnabled(); }, 10s));
  // The command again closes the window and keeps the duration of the last pulse.
  f->ProcessWindowEvent(command);
  EXPECT_EQ(f->St4Dialog(), nullptr);
  EXPECT_EQ(context_.profile->GetUInt("Settings", "St4DlgDuration", 0), 300u);
  Pump();

  // Opened again: the session's end takes the window and stops its pulse.
  f->ProcessWindowEvent(command);
  dialog = f->St4Dialog();
  ASSERT_NE(dialog, nullptr);
  edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kSt4Duration));
  edit->SetValue("60000");
  dialog->SendPulse(1);
  EXPECT_EQ(port->ST4PlusGuideState(), S_OK);
  bool gone = false;
  dialog->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
    if (e.GetWindow() == dialog) gone = true;
    e.Skip();
  });
  CloseFrame();
  Pump();
  EXPECT_TRUE(gone);
  EXPECT_EQ(context_.profile->GetUInt("Settings", "St4DlgDuration", 0), 60000u);
  profile.DeleteSection("Settings");
}

// The ST4 window checks the typed duration (100..60,000 ms) before a pulse, holds the
// view's message flag while it says so, and keeps the duration when it ends.
TEST_F(LiveWindow, St4WindowChecksTheDurationAndStoresIt) {
  const settings::Profile profile("Software\\Test\\St4\\St4");
  profile.DeleteSection("Settings");
  EXPECT_EQ(StoredSt4Duration(&profile), 2000u);
  profile.WriteInt("Settings", "St4DlgDuration", 5);
  EXPECT_EQ(StoredSt4Duration(&profile), 100u);
  profile.WriteInt("Settings", "St4DlgDuration", 70000);
  EXPECT_EQ(StoredSt4Duration(&profile), 60000u);
  profile.WriteInt("Settings", "St4DlgDuration", 1500);

  std::vector<bool> flags;
  bool gone = false;
  auto* dialog = new CSt4Dlg(parent_, nullptr, const_cast<settings::Profile*>(&profile),
                             [&](bool on) { flags.push_back(on); }, [&] { gone = true; });
  auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kSt4Duration));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetValue(), "1500");
  std::vector<wxString> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      EXPECT_EQ(flags, std::vector<bool>{true}) << "the flag is up while the box shows";
      return wxOK;
    });
    for (const char* bad : {"99", "60001", "abc", ""}) {
      edit->SetValue(bad);
      dialog->SendPulse(0);
      flags.clear();
    }
    // A good duration without a guide port sends nothing and says nothing.
    edit->SetValue("800");
    dialog->SendPulse(2);
  }
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], ui::RangeMessageText(ui::RangeMessage::MinMax, 100, 60000));
  EXPECT_EQ(dialog->Duration(), 1500u) << "only a sent pulse takes the duration";
  dialog->End();
  EXPECT_TRUE(gone);
  EXPECT_EQ(profile.GetUInt("Settings", "St4DlgDuration", 0), 1500u);
  Pump();
  profile.DeleteSection("Settings");
}

}  // namespace
}  // namespace lumavist::frames
