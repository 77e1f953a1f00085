// Overlays: the marker store in the profile, the marker's geometry, the watermark's
// blending, the overlay texts, and the session's marker and watermark moves.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>

#include "engine_fixture.h"
#include "sim_device.h"
#include "core/image_controls.h"
#include "overlay/marker_store.h"
#include "overlay/overlay.h"
#include "overlay/text_raster.h"
#include "platform/registry.h"
#include "sim/sim_uvc.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace ravek::testing {
namespace {

MarkerGeo Cross(std::int32_t w, std::int32_t h) {
  MarkerGeo g = DefaultMarkerGeo();
  g.shape = RAVEK_MARKER_CROSS;
  g.size1 = w;
  g.size2 = h;
  return g;
}

// ---- the store ------------------------------------------------------------------------

class MarkerStoreTest : public ::testing::Test {
 protected:
  void TearDown() override { marker_fini(); }
  testsupport::TempDir dir_{"ravek-marker"};
  testsupport::ScopedEnv env_{"VONDRA_HKCU_DIR", dir_.path().string()};
};

TEST_F(MarkerStoreTest, NothingAnswersBeforeItIsOpened) {
  MarkerGeo g = DefaultMarkerGeo();
  MarkerText t;
  EXPECT_EQ(E_UNEXPECTED, marker_get_geo(&g));
  EXPECT_EQ(E_UNEXPECTED, marker_get_txt(&t));
  EXPECT_EQ(E_UNEXPECTED, marker_set_geo(&g));
  EXPECT_FALSE(marker_get_captureafter());
  EXPECT_EQ(E_UNEXPECTED, marker_set_captureafter(TRUE));
}

TEST_F(MarkerStoreTest, OnlyTheUsersRootAndPlainNamesAreTaken) {
  EXPECT_EQ(E_INVALIDARG, marker_init(0x80000002ull, u"Varnoth", u"Lumavist"));  // HKLM
  EXPECT_EQ(E_INVALIDARG, marker_init(RAVEK_HKEY_CURRENT_USER, u"", u"Lumavist"));
  EXPECT_EQ(E_INVALIDARG, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth\\..\\Other", u"Lumavist"));
  EXPECT_EQ(E_POINTER, marker_init(RAVEK_HKEY_CURRENT_USER, nullptr, u"Lumavist"));
  EXPECT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
}

TEST_F(MarkerStoreTest, AFreshProfileGivesTheDefaults) {
  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  MarkerGeo g;
  MarkerText t;
  ASSERT_EQ(S_OK, marker_get_geo(&g));
  ASSERT_EQ(S_OK, marker_get_txt(&t));
  EXPECT_EQ(RAVEK_MARKER_NONE, g.shape);
  EXPECT_EQ(0x0000FFu, g.colour);  // the marker page's automatic red
  EXPECT_EQ(1, t.position);
  EXPECT_EQ(0x00FFFFu, t.scaleColour);
  EXPECT_EQ(0x00FF00u, t.dateColour);
  EXPECT_EQ(0xFF0000u, t.clarityColour);
  EXPECT_FALSE(marker_get_captureafter());
}

TEST_F(MarkerStoreTest, RecordsSurviveAReopenByteForByte) {
  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  MarkerGeo g{RAVEK_MARKER_CROSS_CIRCLE, 0x123456, RAVEK_MARKER_GRADUATED, 11, 12, 13, 14, -50, 50, 45000};
  MarkerText t{4, 6, 2, 1, 5, 1, 1, 0xABCDEF, 3, 0x010203, 1, 0x040506};
  ASSERT_EQ(S_OK, marker_set_geo(&g));
  ASSERT_EQ(S_OK, marker_set_txt(&t));
  ASSERT_EQ(S_OK, marker_set_captureafter(TRUE));
  marker_fini();
  EXPECT_EQ(E_UNEXPECTED, marker_get_geo(&g));

  // The profile holds the records as their bytes.
  const std::string key = "Software\\Varnoth\\Lumavist\\Marker";
  const auto bytes = platform::RegistryStore::GetBinary(platform::RegRoot::CurrentUser, key, "Geo");
  ASSERT_TRUE(bytes);
  ASSERT_EQ(40u, bytes->size());
  const std::uint8_t rotation[4] = {0xC8, 0xAF, 0x00, 0x00};  // 45000 at +36
  EXPECT_EQ(0, std::memcmp(bytes->data() + 36, rotation, 4));
  const std::uint8_t offsetX[4] = {0xCE, 0xFF, 0xFF, 0xFF};  // -50 at +28
  EXPECT_EQ(0, std::memcmp(bytes->data() + 28, offsetX, 4));
  ASSERT_EQ(48u, platform::RegistryStore::GetBinary(platform::RegRoot::CurrentUser, key, "Text")->size());

  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  MarkerGeo g2{};
  MarkerText t2{};
  ASSERT_EQ(S_OK, marker_get_geo(&g2));
  ASSERT_EQ(S_OK, marker_get_txt(&t2));
  EXPECT_EQ(0, std::memcmp(&g, &g2, sizeof g));
  EXPECT_EQ(0, std::memcmp(&t, &t2, sizeof t));
  EXPECT_TRUE(marker_get_captureafter());
}

TEST_F(MarkerStoreTest, RecordsOutOfRangeAreRefusedAndChangeNothing) {
  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  const MarkerGeo good = Cross(20, 30);
  ASSERT_EQ(S_OK, marker_set_geo(&good));
  struct Case {
    const char* what;
    void (*spoil)(MarkerGeo&);
  } cases[] = {
      {"shape 6", [](MarkerGeo& g) { g.shape = 6; }},
      {"size 101", [](MarkerGeo& g) { g.size3 = 101; }},
      {"negative size", [](MarkerGeo& g) { g.size1 = -1; }},
      {"offset 51", [](MarkerGeo& g) { g.offsetY = 51; }},
      {"rotation 361 degrees", [](MarkerGeo& g) { g.rotation = 361000; }},
      {"unknown flag", [](MarkerGeo& g) { g.flags = 2; }},
  };
  for (const auto& c : cases) {
    MarkerGeo bad = good;
    c.spoil(bad);
    EXPECT_EQ(E_INVALIDARG, marker_set_geo(&bad)) << c.what;
  }
  MarkerGeo now{};
  ASSERT_EQ(S_OK, marker_get_geo(&now));
  EXPECT_EQ(0, std::memcmp(&good, &now, sizeof now));

  MarkerText t = DefaultMarkerText();
  t.dateType = 6;
  EXPECT_EQ(E_INVALIDARG, marker_set_txt(&t));
  t = DefaultMarkerText();
  t.fontSize = 7;
  EXPECT_EQ(E_INVALIDARG, marker_set_txt(&t));
  EXPECT_EQ(E_POINTER, marker_set_txt(nullptr));
}

TEST_F(MarkerStoreTest, ADamagedProfileValueGivesTheDefault) {
  const std::string key = "Software\\Varnoth\\Lumavist\\Marker";
  using platform::RegValue;
  // Too short, and of the right size with a shape out of range.
  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key, "Geo", RegValue::Binary({1, 0, 0}));
  std::vector<std::uint8_t> text(48, 0xFF);
  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key, "Text", RegValue::Binary(text));
  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  MarkerGeo g;
  MarkerText t;
  ASSERT_EQ(S_OK, marker_get_geo(&g));
  ASSERT_EQ(S_OK, marker_get_txt(&t));
  const MarkerGeo dg = DefaultMarkerGeo();
  const MarkerText dt = DefaultMarkerText();
  EXPECT_EQ(0, std::memcmp(&dg, &g, sizeof g));
  EXPECT_EQ(0, std::memcmp(&dt, &t, sizeof t));
}

// ---- geometry -------------------------------------------------------------------------

TEST(MarkerGeometry, ShapesBecomeTheirSegments) {
  struct Case {
    std::int32_t shape;
    std::size_t segments;
  } cases[] = {{RAVEK_MARKER_NONE, 0},  {RAVEK_MARKER_CROSS, 2},           {RAVEK_MARKER_RECTANGLE, 4},
               {RAVEK_MARKER_CIRCLE, 72}, {RAVEK_MARKER_CROSS_RECTANGLE, 6}, {RAVEK_MARKER_CROSS_CIRCLE, 74}};
  for (const auto& c : cases) {
    MarkerGeo g = Cross(20, 40);
    g.shape = c.shape;
    EXPECT_EQ(c.segments, MarkerSegments(g, 0, 0, 200, 100, 0).size()) << c.shape;
  }
}

TEST(MarkerGeometry, SizesAreShareOfThePictureAndOffsetsMoveTheCentre) {
  // A 200 x 100 picture: a cross 20 % wide and 40 % high, moved by 10 % and -20 %, then
  // by the keyboard offset (3, 4) pixels.
  MarkerGeo g = Cross(20, 40);
  g.offsetX = 10;
  g.offsetY = -20;
  const auto s = MarkerSegments(g, 3, 4, 200, 100, 0);
  ASSERT_EQ(2u, s.size());
  const double cx = 100 + 20 + 3, cy = 50 - 20 + 4;
  EXPECT_DOUBLE_EQ(cx - 20, s[0].x0);
  EXPECT_DOUBLE_EQ(cx + 20, s[0].x1);
  EXPECT_DOUBLE_EQ(cy, s[0].y0);
  EXPECT_DOUBLE_EQ(cy - 20, s[1].y0);
  EXPECT_DOUBLE_EQ(cy + 20, s[1].y1);

  // A circle's radius is a share of half the smaller side.
  g.shape = RAVEK_MARKER_CIRCLE;
  g.size1 = 50;
  g.offsetX = g.offsetY = 0;
  const auto circle = MarkerSegments(g, 0, 0, 200, 100, 0);
  EXPECT_NEAR(100 + 25, circle[0].x0, 1e-9);
  EXPECT_NEAR(50, circle[0].y0, 1e-9);
}

TEST(MarkerGeometry, RotationTurnsClockwiseOnTheScreen) {
  MarkerGeo g = Cross(20, 20);
  g.rotation = 90000;
  const auto s = MarkerSegments(g, 0, 0, 100, 100, 0);
  // The horizontal arm, from left to right, now runs from top to bottom.
  EXPECT_NEAR(50, s[0].x0, 1e-9);
  EXPECT_NEAR(40, s[0].y0, 1e-9);
  EXPECT_NEAR(60, s[0].y1, 1e-9);
}

TEST(MarkerGeometry, TheGraduationPutsTicksATickApartOnlyWhenAsked) {
  MarkerGeo g = Cross(40, 40);  // arms of ±20 pixels on 100 × 100
  EXPECT_EQ(2u, MarkerSegments(g, 0, 0, 100, 100, 5).size());
  g.flags = RAVEK_MARKER_GRADUATED;
  // Ticks at 5, 10, 15 and 20 pixels on both sides of both arms.
  const auto s = MarkerSegments(g, 0, 0, 100, 100, 5);
  ASSERT_EQ(2u + 16u, s.size());
  EXPECT_DOUBLE_EQ(55, s[2].x0);
  EXPECT_DOUBLE_EQ(47, s[2].y0);  // short ticks are 3 pixels to each side
  EXPECT_EQ(2u, MarkerSegments(g, 0, 0, 100, 100, 1).size());  // too dense: none
}

TEST(MarkerGeometry, BurntLinesTakeTheColourAndStayInThePicture) {
  Plane p(PixelKind::Bgr24, 20, 10);
  const MarkerGeo g = Cross(100, 100);  // arms as long as the picture
  BurnSegments(p, MarkerSegments(g, 0, 0, 20, 10, 0), FromColorref(0x3366CC));
  // The horizontal arm on row 5, every pixel of it; blue, green, red from 0x00BBGGRR.
  for (int x = 0; x < 20; ++x) {
    const std::uint8_t* px = p.Row(5) + x * 3;
    EXPECT_EQ(0x33, px[0]) << x;
    EXPECT_EQ(0x66, px[1]);
    EXPECT_EQ(0xCC, px[2]);
  }
  EXPECT_EQ(0, p.Row(0)[0]);
  Plane grey(PixelKind::Grey8, 20, 10);
  BurnSegments(grey, MarkerSegments(g, 0, 0, 20, 10, 0), FromColorref(0x0000FF));
  EXPECT_EQ(Luma(0, 0, 255), grey.Row(5)[0]);
}

// ---- watermark ------------------------------------------------------------------------

std::vector<std::uint8_t> WatermarkBlock(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& topDown) {
  std::vector<std::uint8_t> block(40 + topDown.size());
  const std::int32_t header[5] = {40, w, h, 0, 0};
  std::memcpy(block.data(), header, 20);
  const std::uint16_t planes = 1, bits = 32;
  std::memcpy(block.data() + 12, &planes, 2);
  std::memcpy(block.data() + 14, &bits, 2);
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (std::int32_t y = 0; y < h; ++y)
    std::memcpy(block.data() + 40 + row * static_cast<std::size_t>(h - 1 - y), topDown.data() + row * static_cast<std::size_t>(y), row);
  return block;
}

TEST(Watermark, PicturesTheEngineCannotUseAreRefused) {
  WatermarkPicture w;
  const auto good = WatermarkBlock(2, 1, std::vector<std::uint8_t>(8, 0));
  ASSERT_EQ(S_OK, ReadWatermarkPicture(good.data(), &w));
  struct Case {
    const char* what;
    std::size_t offset;
    std::int32_t value;
    int bytes;
  } cases[] = {{"header size", 0, 108, 4}, {"24 bits", 14, 24, 2}, {"compressed", 16, 3, 4},
               {"top-down", 8, -1, 4},     {"no width", 4, 0, 4},   {"two planes", 12, 2, 2},
               {"huge", 4, 100000, 4}};
  for (const auto& c : cases) {
    auto bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, static_cast<std::size_t>(c.bytes));
    EXPECT_EQ(E_INVALIDARG, ReadWatermarkPicture(bad.data(), &w)) << c.what;
  }
}

TEST(Watermark, BlendsPremultipliedPixelsAtTheCentreTurnedAndMoved) {
  // A 2 × 2 watermark, top-down: opaque red, half-transparent green (premultiplied),
  // transparent, opaque white.
  const std::vector<std::uint8_t> px = {0, 0, 255, 255, 0, 128, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255};
  WatermarkPicture w;
  const auto block = WatermarkBlock(2, 2, px);
  ASSERT_EQ(S_OK, ReadWatermarkPicture(block.data(), &w));
  auto picture = [] {
    Plane p(PixelKind::Bgr24, 8, 6);
    std::fill(p.pixels.begin(), p.pixels.end(), std::uint8_t{100});
    return p;
  };
  auto at = [](const Plane& p, int x, int y) { return std::vector<int>(p.Row(y) + x * 3, p.Row(y) + x * 3 + 3); };
  Plane p = picture();
  BlendWatermark(p, w, {});
  EXPECT_EQ((std::vector<int>{0, 0, 255}), at(p, 3, 2));
  const int under = (100 * 127 + 127) / 255;  // 100 × (255 − 128) / 255, rounded
  EXPECT_EQ((std::vector<int>{under, 128 + under, under}), at(p, 4, 2));
  EXPECT_EQ((std::vector<int>{100, 100, 100}), at(p, 3, 3));
  EXPECT_EQ((std::vector<int>{255, 255, 255}), at(p, 4, 3));
  EXPECT_EQ((std::vector<int>{100, 100, 100}), at(p, 2, 2));

  // Moved by (-2, 1) and turned a quarter clockwise: the red top-left corner goes to the
  // top right.
  p = picture();
  WatermarkPlacement moved;
  moved.dx = -2;
  moved.dy = 1;
  moved.angle = 90000;
  BlendWatermark(p, w, moved);
  EXPECT_EQ((std::vector<int>{0, 0, 255}), at(p, 2, 3));
  EXPECT_EQ((std::vector<int>{255, 255, 255}), at(p, 1, 4));

  // Made for a live picture half as big: twice the size here.
  p = picture();
  WatermarkPlacement scaled;
  scaled.liveWidth = 4;
  scaled.liveHeight = 3;
  BlendWatermark(p, w, scaled);
  for (const auto& [x, y] : {std::pair{2, 1}, {3, 1}, {2, 2}, {3, 2}}) EXPECT_EQ((std::vector<int>{0, 0, 255}), at(p, x, y));
  EXPECT_EQ((std::vector<int>{255, 255, 255}), at(p, 5, 4));
}

// ---- texts and moves -------------------------------------------------------------------

TEST(OverlayTexts, EachShownItemInOrderWithItsColour) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 3;
  when.tm_hour = 7;
  when.tm_min = 5;
  when.tm_sec = 9;
  EXPECT_EQ("2026-12-03 07:05:09", DateText(3, when));
  EXPECT_EQ("", DateText(0, when));
  EXPECT_EQ("", DateText(6, when));

  MarkerText t = DefaultMarkerText();
  ScaleSettings scale;
  scale.text = "100 um";
  scale.magnification = "10x";
  EXPECT_TRUE(OverlayTexts(t, scale, when, 3.25).empty());
  t.scaleShown = t.magnificationShown = t.clarityShown = 1;
  t.dateType = 3;
  const auto items = OverlayTexts(t, scale, when, 3.25);
  ASSERT_EQ(4u, items.size());
  EXPECT_EQ(TextRole::Scale, items[0].role);
  EXPECT_EQ("100 um", items[0].text);
  EXPECT_EQ((Rgb{255, 255, 0}), items[0].colour);
  EXPECT_EQ("10x", items[1].text);
  EXPECT_EQ("2026-12-03 07:05:09", items[2].text);
  EXPECT_EQ((Rgb{0, 255, 0}), items[2].colour);
  EXPECT_EQ("Clarity 3.3", items[3].text);
  EXPECT_EQ((Rgb{0, 0, 255}), items[3].colour);
}

TEST(OverlayMoves, OffsetsPackAndStayInRangeAnglesWrap) {
  EXPECT_EQ(static_cast<std::int64_t>(0x0000000500000003ull), PackOffset(3, 5));
  EXPECT_EQ(static_cast<std::int64_t>(0xFFFFFFFEFFFFFFFFull), PackOffset(-1, -2));
  EXPECT_EQ(32767, MoveOffset(32760, 100));
  EXPECT_EQ(-32767, MoveOffset(-5, INT32_MIN));
  EXPECT_EQ(180000, TurnAngle(179000, 1000));
  EXPECT_EQ(-179000, TurnAngle(180000, 1000));
  EXPECT_EQ(0, TurnAngle(359000, 1000));
  EXPECT_EQ(-1000, TurnAngle(0, -1000));
}

// ---- on a session ----------------------------------------------------------------------

// The text block's rows in each corner: the first row nearest the corner, a margin in,
// rows two pixels apart, right-hand corners aligned on the rows' right edges.
TEST(OverlayTexts, RowsArePlacedFromTheirCorner) {
  struct Case {
    std::int32_t position;
    double x0, top0, x1, top1;
  };
  // Area 200 × 100 at (10, 20); rows 50 × 16 and 30 × 10.
  const Case cases[] = {
      {1, 18, 28, 18, 46},      // left top: down from the top
      {2, 152, 28, 172, 46},    // right top
      {3, 18, 96, 18, 84},      // left bottom: up from the bottom
      {4, 152, 96, 172, 84},    // right bottom
  };
  for (const Case& c : cases) {
    std::vector<TextRowBox> rows{{50, 16}, {30, 10}};
    PlaceTextRows(rows, c.position, 10, 20, 210, 120);
    EXPECT_DOUBLE_EQ(c.x0, rows[0].x) << c.position;
    EXPECT_DOUBLE_EQ(c.top0, rows[0].top) << c.position;
    EXPECT_DOUBLE_EQ(c.x1, rows[1].x) << c.position;
    EXPECT_DOUBLE_EQ(c.top1, rows[1].top) << c.position;
  }
}

// Texts are rendered with the system's font: the mask is the line height asked, grows with
// the text, and bold covers more than normal.
TEST(OverlayTexts, RenderedTextHasTheLineHeightAndWeight) {
  const TextMask one = RenderText("Clarity 1.0", 16, 0);
  ASSERT_FALSE(one.Empty()) << "no sans-serif font on this system";
  EXPECT_EQ(16, one.height);
  EXPECT_EQ(static_cast<std::size_t>(one.width) * 16u, one.coverage.size());
  const TextMask longer = RenderText("Clarity 1.0 and more", 16, 0);
  EXPECT_GT(longer.width, one.width);
  const TextMask big = RenderText("Clarity 1.0", 34, 0);
  EXPECT_EQ(34, big.height);
  EXPECT_GT(big.width, one.width);
  auto ink = [](const TextMask& m) {
    long sum = 0;
    for (std::uint8_t c : m.coverage) sum += c;
    return sum;
  };
  EXPECT_GT(ink(RenderText("Clarity 1.0", 16, 1)), ink(one));
  EXPECT_TRUE(RenderText("", 16, 0).Empty());
  EXPECT_TRUE(RenderText("x", 0, 0).Empty());
  // A damaged UTF-8 sequence still renders (as a replacement), never reads past the end.
  EXPECT_FALSE(RenderText(std::string("a\xE2\x82"), 16, 0).Empty());

  // Burnt into a picture: only the colour, blended by coverage, clipped at the edges.
  Plane grey(PixelKind::Grey8, 20, 10);
  BurnMask(grey, one, -5, -3, Rgb{255, 255, 255});
  int lit = 0;
  for (std::uint8_t v : grey.pixels) lit += v > 0;
  EXPECT_GT(lit, 0);
  Plane bgr(PixelKind::Bgr24, 8, 8);
  FillRect(bgr, 6, 6, 10, 10, Rgb{1, 2, 3});
  EXPECT_EQ((std::vector<std::uint8_t>{3, 2, 1}), std::vector<std::uint8_t>(bgr.Row(7) + 18, bgr.Row(7) + 21));
  EXPECT_EQ(0, bgr.Row(5)[18]);
}

class SessionOverlayTest : public EngineTest {
 protected:
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    marker_fini();
    EngineTest::TearDown();
  }
  void Open() {
    sim::SimUvcConfig c;
    c.sizes = {{64, 48}};
    c.fps = 200;
    capture_ = OpenSimCamera(frame_, view_, c);
    ASSERT_NE(nullptr, capture_);
  }
  testsupport::TempDir dir_{"ravek-overlay"};
  testsupport::ScopedEnv env_{"VONDRA_HKCU_DIR", dir_.path().string()};
  RavekCapture* capture_ = nullptr;
};

TEST_F(SessionOverlayTest, MarkerAndWatermarkMoveAndTurn) {
  Open();
  EXPECT_FALSE(ravek_markergeo_can(capture_));
  EXPECT_FALSE(ravek_draw_buffered(capture_));
  MarkerGeo g = Cross(10, 10);
  ASSERT_EQ(S_OK, ravek_put_markergeo(capture_, &g));
  EXPECT_TRUE(ravek_markergeo_can(capture_));
  EXPECT_TRUE(ravek_draw_buffered(capture_));
  EXPECT_EQ(PackOffset(1, 0), ravek_markergeo_move(capture_, 1, 0));
  EXPECT_EQ(PackOffset(1, -1), ravek_markergeo_move(capture_, 0, -1));
  EXPECT_EQ(PackOffset(1, -1), ravek_markergeo_move(capture_, 0, 0));
  g.shape = 9;
  EXPECT_EQ(E_INVALIDARG, ravek_put_markergeo(capture_, &g));
  EXPECT_TRUE(ravek_markergeo_can(capture_));
  g.shape = RAVEK_MARKER_NONE;
  ASSERT_EQ(S_OK, ravek_put_markergeo(capture_, &g));
  EXPECT_FALSE(ravek_markergeo_can(capture_));

  // Without a watermark the moves read nothing.
  EXPECT_FALSE(ravek_water_can(capture_));
  EXPECT_EQ(0, ravek_water_move(capture_, 5, 5));
  EXPECT_EQ(0, ravek_water_rotate(capture_, 1000));
  const auto block = WatermarkBlock(2, 2, std::vector<std::uint8_t>(16, 255));
  const RavekWatermarkSource source{nullptr, block.data()};
  ASSERT_EQ(S_OK, ravek_set_water(capture_, &source, 64, 48, 0));
  EXPECT_TRUE(ravek_water_can(capture_));
  EXPECT_EQ(PackOffset(-3, 7), ravek_water_move(capture_, -3, 7));
  EXPECT_EQ(-1000, ravek_water_rotate(capture_, -1000));
  EXPECT_EQ(-1000, ravek_water_rotate(capture_, 0));
  // Drawings are not rendered; both at once is a mistake; neither removes it.
  const RavekWatermarkSource drawing{u"/tmp/plan.dxf", nullptr};
  EXPECT_EQ(E_NOTIMPL, ravek_set_water(capture_, &drawing, 64, 48, 0));
  const RavekWatermarkSource both{u"/tmp/plan.dxf", block.data()};
  EXPECT_EQ(E_INVALIDARG, ravek_set_water(capture_, &both, 64, 48, 0));
  EXPECT_TRUE(ravek_water_can(capture_));
  const RavekWatermarkSource none{nullptr, nullptr};
  ASSERT_EQ(S_OK, ravek_set_water(capture_, &none, 64, 48, 0));
  EXPECT_FALSE(ravek_water_can(capture_));

  EXPECT_EQ(E_INVALIDARG, ravek_set_tick(capture_, -1));
  EXPECT_EQ(S_OK, ravek_set_tick(capture_, 50));
  EXPECT_EQ(E_INVALIDARG, ravek_set_tick(nullptr, 50));
}

TEST_F(SessionOverlayTest, GrabsCarryMarkerAndWatermarkOnlyWhenTheStoreSaysSo) {
  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  Open();
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 2; }));
  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  MarkerGeo g = Cross(100, 0);  // a full-width line through the middle row
  g.colour = 0x00FF00;
  ASSERT_EQ(S_OK, ravek_put_markergeo(capture_, &g));
  const auto block = WatermarkBlock(1, 1, {10, 20, 30, 255});
  const RavekWatermarkSource source{nullptr, block.data()};
  ASSERT_EQ(S_OK, ravek_set_water(capture_, &source, 64, 48, 0));
  ravek_water_move(capture_, -30, -20);  // centred on the corner (2, 4): pixel (1, 3)

  std::vector<std::uint8_t> dib(40 + 64 * 3 * 48);
  RavekGrabInfo info{};
  auto pixel = [&](int x, int y) {  // top-down coordinates in the bottom-up DIB
    const std::uint8_t* p = dib.data() + 40 + static_cast<std::size_t>(47 - y) * 64 * 3 + x * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 64 * 3 * 48, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  // Not asked for: the picture as it came.
  const std::vector<int> plain = pixel(5, 24), beside = pixel(5, 23), under = pixel(1, 3);
  EXPECT_NE((std::vector<int>{0, 255, 0}), plain);
  EXPECT_NE((std::vector<int>{10, 20, 30}), under);

  ASSERT_EQ(S_OK, marker_set_captureafter(TRUE));
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 64 * 3 * 48, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  for (int x : {0, 5, 63}) EXPECT_EQ((std::vector<int>{0, 255, 0}), pixel(x, 24)) << x;
  EXPECT_EQ((std::vector<int>{10, 20, 30}), pixel(1, 3));
  EXPECT_EQ(beside, pixel(5, 23));  // the frozen picture beside the line is untouched
}

// With capture-after on, a grab carries the text overlay as the live view shows it: here
// the date in green on a black box in the bottom-left corner of a 160 × 120 picture.
TEST_F(SessionOverlayTest, GrabsCarryTheTextOverlay) {
  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  sim::SimUvcConfig c;
  c.sizes = {{160, 120}};
  c.fps = 200;
  capture_ = OpenSimCamera(frame_, view_, c);
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 2; }));
  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  MarkerText t = DefaultMarkerText();
  t.position = 3;    // left bottom
  t.fontSize = 3;    // 16 pixels
  t.background = 1;  // black
  t.dateType = 3;    // numeric date and time
  t.dateColour = 0x00FF00;
  t.scaleShown = 0;
  t.magnificationShown = 0;
  t.clarityShown = 0;
  ASSERT_EQ(S_OK, ravek_put_markertxt(capture_, &t));

  std::vector<std::uint8_t> plain(40 + 160 * 3 * 120), dib(plain.size());
  RavekGrabInfo info{};
  auto pixel = [](const std::vector<std::uint8_t>& d, int x, int y) {  // top-down coordinates
    const std::uint8_t* p = d.data() + 40 + static_cast<std::size_t>(119 - y) * 160 * 3 + x * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  ASSERT_NE(0, ravek_grab(capture_, plain.data(), &info, 160 * 3 * 120, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  ASSERT_EQ(S_OK, marker_set_captureafter(TRUE));
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 160 * 3 * 120, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));

  // The row of 16 pixels sits 8 up from the bottom (rows 96..111); its box reaches one
  // pixel above and below and two to the left (x 6).
  int green = 0, changed = 0;
  for (int y = 95; y <= 112; ++y) {
    for (int x = 6; x < 100; ++x) {
      const auto p = pixel(dib, x, y);
      EXPECT_EQ(0, p[0]) << x << "," << y;  // blue: none on black or in green
      EXPECT_EQ(0, p[2]) << x << "," << y;  // red
      green += p[1] >= 200;
      changed += p != pixel(plain, x, y);
    }
  }
  EXPECT_GT(green, 40);  // the date's strokes
  EXPECT_GT(changed, 500);
  // Outside the box the picture is as it came.
  for (const auto& [x, y] : {std::pair{5, 100}, {50, 94}, {50, 113}, {150, 10}, {80, 60}})
    EXPECT_EQ(pixel(plain, x, y), pixel(dib, x, y)) << x << "," << y;

  // Without capture-after the grab is the picture alone.
  ASSERT_EQ(S_OK, marker_set_captureafter(FALSE));
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 160 * 3 * 120, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  EXPECT_EQ(plain, dib);
}

}  // namespace
}  // namespace ravek::testing
