// A live view (kind 1) on a real capture session of the engine's simulated camera, under
// Xvfb: both drawing paths put the camera's picture at the zoom in place of an image, a
// session without a frame draws black, and the view has no picture without a session.
#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include "context/app_context.h"
#include "engine_fixture.h"
#include "sim/sim_uvc.h"
#include "testsupport/wx_session.h"
#include "view/image_frame.h"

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
  static void Pump() {
    for (int i = 0; i < 10; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
  }
  void OpenCamera(bool start) {
    ravek::sim::SimUvcConfig c;
    c.sizes = {{64, 48}};
    c.fps = 200;
    const std::string id = ravek::sim::Attach(c);
    const std::u16string wide(id.begin(), id.end());
    const RavekDeviceEntry entry{wide.c_str(), u"cam", RAVEK_KIND_UVC, 0, {nullptr}};
    capture_ = ravek_device(frame_, view_, -1, &entry);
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

}  // namespace
}  // namespace lumavist::view
