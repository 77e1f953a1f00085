// A live view (kind 1) on a real capture session of the engine's simulated camera, under
// Xvfb: both drawing paths put the camera's picture at the zoom in place of an image, a
// session without a frame draws black, and the view has no picture without a session.
#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "context/app_context.h"
#include "engine_fixture.h"
#include "sim_device.h"
#include "sim/sim_uvc.h"
#include "testsupport/wx_pump.h"
#include "view/image_frame.h"
#include "measure/unit_file.h"
#include "settings/calibration.h"

namespace lumavist::view {
namespace {

class LiveView : public ravek::testing::EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("view_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    EngineTest::SetUp();
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "live", wxDefaultPosition, wxSize(600, 400));
    parent_->Show();
    auto* frame = new wxAuiMDIChildFrame(parent_, wxID_ANY, "camera");
    frame_window_ = frame;
    page_ = new ImagePage(frame, context_, image::PackedDib(), "", ViewKind::Live);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page_, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    Pump();
  }
  void TearDown() override {
    page_->View()->AttachCapture(nullptr, {});
    if (capture_) ravek_free(capture_);
    ravek::sim::DetachAll();
    frame_window_->Destroy();
    Pump();
    parent_->Destroy();
    Pump();
    EngineTest::TearDown();
  }
  static void Pump() { testsupport::Pump({.rounds = 10}); }
  void OpenCamera(bool start) {
    ravek::sim::SimUvcConfig c;
    c.sizes = {{64, 48}};
    c.fps = 200;
    capture_ = ravek::testing::OpenSimCamera(frame_, view_, c);
    ASSERT_NE(nullptr, capture_);
    if (!start) return;
    ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
    ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 2; }));
    ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  }
  wxImage Paint(ImageViewWindow* view) {
    const wxSize c = view->GetClientSize();
    wxBitmap bitmap(c.x, c.y, 24);
    {
      wxMemoryDC dc(bitmap);
      view->PaintInto(dc);
    }
    return bitmap.ConvertToImage();
  }
  static void ExpectScene(const wxImage& image, int px, int py, int sx, int sy) {
    std::uint8_t bgr[3];
    ravek::sim::SceneBgr(sx, sy, bgr);
    ASSERT_EQ(bgr[2], image.GetRed(px, py)) << px << "," << py;
    ASSERT_EQ(bgr[1], image.GetGreen(px, py)) << px << "," << py;
    ASSERT_EQ(bgr[0], image.GetBlue(px, py)) << px << "," << py;
  }

  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  wxWindow* frame_window_ = nullptr;
  ImagePage* page_ = nullptr;
  RavekCapture* capture_ = nullptr;
};

TEST_F(LiveView, BothPathsDrawTheCameraPictureAtTheZoom) {
  ImageViewWindow* view = page_->View();
  EXPECT_FALSE(view->HasPicture());  // no session yet: nothing to zoom or show
  view->SetZoomPercent(200);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{1, 1}));
  EXPECT_TRUE(view->GetImageRect().IsEmpty());
  OpenCamera(true);
  view->AttachCapture(capture_, {64, 48});
  ASSERT_TRUE(view->HasPicture());
  EXPECT_FALSE(view->CanEditImage());
  view->SetZoom({2, 1});
  ASSERT_GT(view->GetClientSize().x, 128);
  ASSERT_GT(view->GetClientSize().y, 96);
  for (DrawPath path : {DrawPath::DeviceContext, DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    view->SetDrawPath(path);
    const IntRect r = view->GetImageRect();
    ASSERT_EQ(r.Width(), 128);
    ASSERT_EQ(r.Height(), 96);
    const wxImage shot = Paint(view);
    // Below the camera's moving block (its top rows) the frame is the plain scene.
    for (int y = 2 * ravek::sim::kMovingBlockRows; y < 96; y += 7)
      for (int x = 0; x < 128; x += 9) ExpectScene(shot, r.left + x, r.top + y, x / 2, y / 2);
  }
  EXPECT_EQ(view->FailedLiveDraws(), 0u);
}

TEST_F(LiveView, ASessionWithoutAFrameDrawsBlack) {
  ImageViewWindow* view = page_->View();
  OpenCamera(false);
  view->AttachCapture(capture_, {64, 48});
  view->SetDrawPath(DrawPath::DeviceContext);
  const IntRect r = view->GetImageRect();
  const wxImage shot = Paint(view);
  for (const wxPoint p : {wxPoint(r.left, r.top), wxPoint(r.right - 1, r.bottom - 1), wxPoint(r.left + 30, r.top + 20)})
    EXPECT_EQ(0, shot.GetRed(p.x, p.y) + shot.GetGreen(p.x, p.y) + shot.GetBlue(p.x, p.y));
  // The graphics path retries a failed draw a few times, then waits for the next frame.
  view->SetDrawPath(DrawPath::GraphicsContext);
  for (int i = 0; i < 6; ++i) Paint(view);
  EXPECT_EQ(view->FailedLiveDraws(), 6u);
}

// A live view offers Divide once it has a session, Best Fit with a picture, Actual Size
// while the engine delivers pictures (whatever the zoom), and Calibrate with a picture.
TEST_F(LiveView, CommandsFollowTheSession) {
  ImageViewWindow* view = page_->View();
  auto enabled = [&](int id) {
    wxUpdateUIEvent e(id);
    e.SetEventObject(page_);
    page_->GetEventHandler()->ProcessEvent(e);
    return e.GetSetEnabled() && e.GetEnabled();
  };
  const int ids[] = {kCmdDivideGrid, kCmdBestFit, kCmdActualSize, kCmdCalibrate};
  for (int id : ids) EXPECT_FALSE(enabled(id)) << id;
  OpenCamera(true);
  view->AttachCapture(capture_, {64, 48});
  ASSERT_EQ(view->Zoom(), (ZoomFraction{1, 1}));
  for (int id : ids) EXPECT_TRUE(enabled(id)) << id;
}

// The unit indicator of a live window shows the factor only from |e| = 4 on (image
// windows from 3), and in the astronomy edition never.
TEST_F(LiveView, UnitIndicatorFactorFromTheFourthPower) {
  ImageViewWindow* view = page_->View();
  OpenCamera(true);
  view->AttachCapture(capture_, {64, 48});
  measure::LengthUnitTable& units = context_.measure.units;
  units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(units, {});
  units.current = 4;
  const measure::LengthUnit& unit = units.units[4];
  // Resolutions whose scale exponent is 3 and 4 at 1/1.
  auto exponentAt = [&](double resolution) {
    std::int32_t e = 0;
    settings::NiceScaleBarLength(e, unit.ratio, resolution, 1, 1, 1.0, context_.startup.dpiY);
    return e;
  };
  std::optional<double> three, four;
  for (double r = 1; r < 1e14 && !(three && four); r *= 10) {
    const std::int32_t e = std::abs(exponentAt(r));
    if (e == 3 && !three) three = r;
    if (e == 4 && !four) four = r;
  }
  ASSERT_TRUE(three && four);
  view->SetLiveResolution(*three);
  EXPECT_EQ(view->UnitIndicator(), unit.name);
  view->SetLiveResolution(*four);
  EXPECT_NE(view->UnitIndicator(), unit.name);
  EXPECT_TRUE(view->UnitIndicator().StartsWith(unit.name + " ")) << view->UnitIndicator();
  context_.edition.switches.ascom = true;
  EXPECT_EQ(view->UnitIndicator(), units.units[0].name);
}

// The Actual Size and zoom step keys of a live view obey the commands' rule: nothing while
// the engine delivers no pictures, even with a live size known; they work once it does.
TEST_F(LiveView, ZoomKeysFollowTheSession) {
  ImageViewWindow* view = page_->View();
  OpenCamera(false);
  view->AttachCapture(capture_, {64, 48});
  view->SetZoom({1, 2});
  auto key = [&](int code, bool ctrl) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetControlDown(ctrl);
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  };
  ASSERT_FALSE(ravek_fsource(capture_));
  EXPECT_FALSE(view->ActualSizeEnabled());
  key(WXK_NUMPAD_DIVIDE, true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{1, 2}));
  key(WXK_NUMPAD_ADD, true);
  key('-', true);
  EXPECT_FALSE(view->ZoomStep(true));
  EXPECT_EQ(view->Zoom(), (ZoomFraction{1, 2}));
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(PumpUntil([&] { return ravek_fsource(capture_) != 0; }));
  EXPECT_TRUE(view->ActualSizeEnabled());
  key(WXK_NUMPAD_DIVIDE, true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{100, 100}));
  key(WXK_NUMPAD_ADD, true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{3, 2}));
  key('-', true);
  key('-', true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{9, 10}));
}

// Arrow keys with Ctrl or Shift move the engine's overlays: Ctrl the geometric marker,
// Shift the watermark, both with Left or Right turn the watermark by a degree. Without
// the overlay the key scrolls as usual.
TEST_F(LiveView, ArrowKeysMoveTheMarkerAndTheWatermark) {
  ImageViewWindow* view = page_->View();
  OpenCamera(true);
  view->AttachCapture(capture_, {64, 48});
  auto key = [&](int code, bool ctrl, bool shift) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetControlDown(ctrl);
    e.SetShiftDown(shift);
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  };
  auto offset = [](std::int64_t packed) {
    return std::pair{static_cast<std::int32_t>(packed & 0xFFFFFFFF), static_cast<std::int32_t>(packed >> 32)};
  };
  key(WXK_RIGHT, true, false);  // no marker yet: nothing moves
  EXPECT_EQ(offset(ravek_markergeo_move(capture_, 0, 0)), (std::pair{0, 0}));
  MarkerGeo geo{};
  geo.shape = RAVEK_MARKER_CROSS;
  geo.size1 = geo.size2 = geo.size3 = geo.size4 = 10;
  ASSERT_EQ(S_OK, ravek_put_markergeo(capture_, &geo));
  key(WXK_RIGHT, true, false);
  key(WXK_RIGHT, true, false);
  key(WXK_UP, true, false);
  EXPECT_EQ(offset(ravek_markergeo_move(capture_, 0, 0)), (std::pair{2, -1}));
  key(WXK_LEFT, true, true);  // no watermark to turn: Ctrl's rule
  EXPECT_EQ(offset(ravek_markergeo_move(capture_, 0, 0)), (std::pair{1, -1}));
  key(WXK_DOWN, false, true);  // Shift without a watermark: nothing
  EXPECT_EQ(offset(ravek_markergeo_move(capture_, 0, 0)), (std::pair{1, -1}));

  // A 2 x 2 picture of 32 bits as the watermark.
  std::vector<std::uint8_t> picture(40 + 16, 0xFF);
  const std::int32_t header[] = {40, 2, 2};
  std::memcpy(picture.data(), header, sizeof header);
  const std::uint16_t planesBits[] = {1, 32};
  std::memcpy(picture.data() + 12, planesBits, sizeof planesBits);
  std::memset(picture.data() + 16, 0, 24);
  const RavekWatermarkSource source{nullptr, picture.data()};
  ASSERT_EQ(S_OK, ravek_set_water(capture_, &source, 64, 48, 0));
  key(WXK_DOWN, false, true);
  key(WXK_LEFT, false, true);
  EXPECT_EQ(offset(ravek_water_move(capture_, 0, 0)), (std::pair{-1, 1}));
  key(WXK_RIGHT, true, true);
  key(WXK_RIGHT, true, true);
  key(WXK_LEFT, true, true);
  EXPECT_EQ(ravek_water_rotate(capture_, 0), 1000);
  EXPECT_EQ(offset(ravek_markergeo_move(capture_, 0, 0)), (std::pair{1, -1})) << "the marker stayed";
}

}  // namespace
}  // namespace lumavist::view
