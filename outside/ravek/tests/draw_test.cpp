// Drawing the newest frame (under a virtual X server): nothing to draw answers 1; a
// frame draws its source rectangle at the zoom into a wxDC, and whole into a
// wxGraphicsContext, pixel for pixel.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cstring>

#include "core/picture_ops.h"
#include "engine_fixture.h"
#include "sim_device.h"
#include "sim/sim_uvc.h"
#include "testsupport/wx_session.h"

namespace ravek::testing {
namespace {

class DrawTest : public EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("ravek_draw_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    EngineTest::TearDown();
  }
  // A frozen 64 x 48 picture of the simulated scene.
  void OpenFrozen() {
    sim::SimUvcConfig c;
    c.sizes = {{64, 48}};
    c.fps = 200;
    capture_ = OpenSimCamera(frame_, view_, c);
    ASSERT_NE(nullptr, capture_);
    RavekOverlayRecord overlay{};
    const RavekRoiRect rect{0, 0, 64, 48};
    const RavekDrawRecord record{&rect, &rect, &rect, 64, 48, 1, 1, 1, 0};
    wxBitmap bitmap(64, 48, 24);
    wxMemoryDC dc(bitmap);
    EXPECT_EQ(1, ravek_draw_gdi(capture_, &dc, &record, &overlay));  // not started: no frame
    ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
    ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 2; }));
    ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  }
  static void ExpectScene(const wxImage& image, int px, int py, int sx, int sy) {
    std::uint8_t bgr[3];
    sim::SceneBgr(sx, sy, bgr);
    EXPECT_EQ(bgr[2], image.GetRed(px, py)) << px << "," << py;
    EXPECT_EQ(bgr[1], image.GetGreen(px, py)) << px << "," << py;
    EXPECT_EQ(bgr[0], image.GetBlue(px, py)) << px << "," << py;
  }
  RavekCapture* capture_ = nullptr;
};

TEST_F(DrawTest, TheSourceRectangleIsDrawnAtTwiceItsSize) {
  OpenFrozen();
  // Picture rows 20..35 and columns 10..29, given bottom-up as the view does.
  const RavekRoiRect source{10, 48 - 36, 30, 48 - 20};
  const RavekRoiRect dest{4, 6, 4 + 40, 6 + 32};
  const RavekDrawRecord record{&dest, &dest, &source, 64, 48, 2, 1, 1, 0};
  wxBitmap bitmap(60, 50, 24);
  RavekOverlayRecord overlay{};
  std::memset(overlay.view, 0x5C, sizeof overlay.view);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLUE_BRUSH);
    dc.Clear();
    ASSERT_EQ(0, ravek_draw_gdi(capture_, &dc, &record, &overlay));
  }
  const wxImage image = bitmap.ConvertToImage();
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 40; ++i) ExpectScene(image, 4 + i, 6 + j, 10 + i / 2, 20 + j / 2);
  // Around the destination nothing was touched.
  for (const wxPoint p : {wxPoint(3, 6), wxPoint(44, 20), wxPoint(10, 5), wxPoint(10, 38)}) {
    EXPECT_EQ(0, image.GetRed(p.x, p.y));
    EXPECT_EQ(255, image.GetBlue(p.x, p.y));
  }
  // The overlay record gets the measures of the frame; the view's own bytes stay.
  std::vector<std::uint8_t> dib(40 + 64 * 3 * 48);
  ASSERT_EQ(1, ravek_grab(capture_, dib.data(), nullptr, 64 * 3 * 48, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  Plane picture(PixelKind::Bgr24, 64, 48);
  for (int y = 0; y < 48; ++y) std::memcpy(picture.Row(y), dib.data() + 40 + 64 * 3 * (47 - y), 64 * 3);
  const PictureMeasures m = Measure(picture);
  EXPECT_EQ(m.luminance, overlay.luminance);
  EXPECT_EQ(m.focusTotal, overlay.focusTotal);
  EXPECT_GT(overlay.focusTotal, 0u);
  EXPECT_EQ(0x5C, overlay.view[43]);
}

// The overlays go over the picture on the screen: the marker as lines at the zoom, the
// watermark blended into the picture, the text block with its background in its corner.
TEST_F(DrawTest, OverlaysAreDrawnOverThePictureAtTheZoom) {
  OpenFrozen();
  MarkerGeo g{};
  g.shape = RAVEK_MARKER_CROSS;
  g.colour = 0x00FF00;
  g.size1 = 50;  // ±16 picture pixels, ±32 on the screen at 2x
  g.size2 = 0;
  ASSERT_EQ(S_OK, ravek_put_markergeo(capture_, &g));
  // A 2 × 2 opaque white watermark, made for the live picture.
  std::vector<std::uint8_t> block(40 + 16, 255);
  const std::int32_t header[5] = {40, 2, 2, 0x00200001, 0};
  std::memcpy(block.data(), header, 20);
  const RavekWatermarkSource water{nullptr, block.data()};
  ASSERT_EQ(S_OK, ravek_set_water(capture_, &water, 64, 48, 0));
  // Down, away from the line and from the scene's moving block in rows 0..15: 33..34.
  ravek_water_move(capture_, 0, 10);
  MarkerText t{};
  t.position = 4;  // right bottom
  t.background = 1;
  t.fontSize = 0;
  t.clarityShown = 1;
  t.clarityColour = 0xFFFFFF;
  ASSERT_EQ(S_OK, ravek_put_markertxt(capture_, &t));
  EXPECT_EQ(1, ravek_draw_buffered(capture_));

  const RavekRoiRect whole{0, 0, 128, 96};
  const RavekRoiRect source{0, 0, 64, 48};
  const RavekDrawRecord record{&whole, &whole, &source, 64, 48, 2, 1, 1, 0};
  wxBitmap bitmap(128, 96, 24);
  {
    wxMemoryDC dc(bitmap);
    ASSERT_EQ(0, ravek_draw_gdi(capture_, &dc, &record, nullptr));
  }
  const wxImage image = bitmap.ConvertToImage();
  // The line on screen row 48, from x 32 to 96 (its ends may be smoothed); the scene beyond them.
  for (int x : {33, 40, 64, 94}) {
    EXPECT_EQ(0, image.GetRed(x, 48)) << x;
    EXPECT_EQ(255, image.GetGreen(x, 48)) << x;
    EXPECT_EQ(0, image.GetBlue(x, 48)) << x;
  }
  ExpectScene(image, 20, 48, 10, 24);
  // The watermark: picture pixels 31..32 × 33..34 become 62..65 × 66..69 on the screen.
  for (int y = 66; y < 70; ++y)
    for (int x = 62; x < 66; ++x) EXPECT_EQ(wxColour(255, 255, 255), wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) << x << "," << y;
  ExpectScene(image, 61, 66, 30, 33);
  // The clarity text in the right bottom corner on black: some white, some black there,
  // and the scene in the left bottom corner.
  int white = 0, black = 0;
  for (int y = 70; y < 88; ++y)
    for (int x = 60; x < 120; ++x) {
      const int sum = image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
      white += sum > 300 ? 1 : 0;
      black += sum == 0 ? 1 : 0;
    }
  EXPECT_GT(white, 5);
  EXPECT_GT(black, 50);
  ExpectScene(image, 4, 90, 2, 45);
}

TEST_F(DrawTest, AGraphicsContextGetsTheWholePictureScaled) {
  RavekOverlayRecord overlay{};
  const RavekRoiRect dest{0, 0, 128, 96};
  wxBitmap bitmap(128, 96, 24);
  {
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    ASSERT_TRUE(gc);
    EXPECT_EQ(0, ravek_draw_dx(nullptr, 0, gc.get(), &dest, 64, 48, &overlay));  // no session
    OpenFrozen();
    EXPECT_EQ(0, ravek_draw_dx(capture_, 5, gc.get(), &dest, 64, 48, &overlay));  // no such slot
    EXPECT_EQ(0, ravek_draw_dx(capture_, 0, nullptr, &dest, 64, 48, &overlay));
    ASSERT_EQ(1, ravek_draw_dx(capture_, 0, gc.get(), &dest, 64, 48, &overlay));
  }
  const wxImage image = bitmap.ConvertToImage();
  for (int y = 20; y < 48; y += 3)
    for (int x = 0; x < 64; x += 5) ExpectScene(image, 2 * x + 1, 2 * y + 1, x, y);
  EXPECT_GT(overlay.luminance, 0u);
  EXPECT_EQ(0, ravek_draw_buffered(capture_));
  void* surfaces[5] = {&overlay, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(S_OK, ravek_init_dx(capture_, surfaces));
  EXPECT_EQ(S_OK, ravek_fini_dx(capture_, 5));
  EXPECT_EQ(E_INVALIDARG, ravek_fini_dx(capture_, 6));
}

// The accelerated path draws the same overlays: the marker's line over the scaled picture.
TEST_F(DrawTest, AGraphicsContextGetsTheOverlaysToo) {
  OpenFrozen();
  MarkerGeo g{};
  g.shape = RAVEK_MARKER_CROSS;
  g.colour = 0x00FF00;
  g.size1 = 50;
  ASSERT_EQ(S_OK, ravek_put_markergeo(capture_, &g));
  const RavekRoiRect dest{0, 0, 128, 96};
  wxBitmap bitmap(128, 96, 24);
  {
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    ASSERT_TRUE(gc);
    ASSERT_EQ(1, ravek_draw_dx(capture_, 0, gc.get(), &dest, 64, 48, nullptr));
  }
  const wxImage image = bitmap.ConvertToImage();
  // Row 48 of the screen (a smoothing back end may share the line with row 47).
  for (int x : {40, 64, 90}) {
    const int y = image.GetGreen(x, 48) > image.GetGreen(x, 47) ? 48 : 47;
    EXPECT_GT(image.GetGreen(x, y), 200) << x;
    EXPECT_LT(image.GetRed(x, y), 100) << x;
  }
  ExpectScene(image, 11, 49, 5, 24);
}

}  // namespace
}  // namespace ravek::testing
