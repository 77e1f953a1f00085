// The 3D surface without OpenGL: vertex sampling and the three meshes, the false colours,
// the normals of a tilted plane, the light's terms, and the mouse and wheel rules.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel_fixtures.h"
#include "processing/surface_mesh.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

// Grey pixels whose level is `level(x, y)`.
template <class F>
PackedDib GreyPicture(std::int32_t w, std::int32_t h, F level) {
  std::vector<Rgb> pixels;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>(level(x, y));
      pixels.push_back({v, v, v});
    }
  return ColourImage(w, h, 24, pixels);
}

TEST(SurfaceMesh, SamplingAndMeshSizes) {
  struct Case {
    std::int32_t w, h, step;
    int mode;
    std::int32_t columns, rows;
    std::size_t polylines, quads, triangles;
  };
  const Case cases[] = {
      {100, 100, 10, 0, 10, 10, 10, 0, 0}, {100, 100, 10, 1, 10, 10, 0, 81, 0}, {100, 100, 10, 2, 10, 10, 0, 0, 162},
      // A step that does not divide the size: vertices at 0, 10, ... 100 below 105.
      {105, 95, 10, 1, 11, 10, 0, 90, 0},  {7, 3, 1, 2, 7, 3, 0, 0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
    const SurfaceSource source = ReadSurfaceSource(GreyPicture(c.w, c.h, [](int x, int) { return x; }));
    SurfaceView view = DefaultSurfaceView(source);
    view.rowStep = view.columnStep = c.step;
    view.mode = c.mode;
    const SurfaceMesh mesh = BuildSurfaceMesh(source, view);
    EXPECT_EQ(mesh.columns, c.columns);
    EXPECT_EQ(mesh.rows, c.rows);
    EXPECT_EQ(mesh.positions.size(), static_cast<std::size_t>(c.columns * c.rows));
    EXPECT_EQ(mesh.polylines.size(), c.polylines);
    EXPECT_EQ(mesh.quads.size(), c.quads);
    EXPECT_EQ(mesh.triangles.size(), c.triangles);
  }
  // Model points (x, height, -row); the last vertex of the 105 x 95 picture.
  const SurfaceSource source = ReadSurfaceSource(GreyPicture(105, 95, [](int x, int) { return x; }));
  const SurfaceMesh mesh = BuildSurfaceMesh(source, DefaultSurfaceView(source));
  EXPECT_EQ(mesh.positions.back(), (Vec3{100, 100, -90}));
  EXPECT_EQ(mesh.quads[1], (std::array<std::uint32_t, 4>{1, 2, 13, 12}));
  EXPECT_TRUE(ReadSurfaceSource(GreyImage(2, 2, {1, 2, 3, 4})).heights.empty());
}

TEST(SurfaceMesh, SourceRangesAndView) {
  // Bytes 5..252; luminance maximum only over every 10th pixel of every 10th row.
  std::vector<Rgb> pixels(12 * 12, Rgb{5, 5, 5});
  pixels[0] = {252, 252, 252};
  pixels[11 * 12] = {250, 250, 250};
  const SurfaceSource source = ReadSurfaceSource(ColourImage(12, 12, 24, pixels));
  EXPECT_EQ(source.byteMin, 5);
  EXPECT_EQ(source.byteMax, 252);
  // Rows in stored (bottom-up) order: the bottom-left pixel is row 0, sampled; the top-left
  // one is row 11, not sampled.
  EXPECT_EQ(source.luminanceMax, 250);
  const SurfaceView view = DefaultSurfaceView(source);
  EXPECT_EQ(view.turn, 10.0f);
  EXPECT_EQ(view.tilt, -44.0f);
  EXPECT_EQ(view.rowStep, 10);
  EXPECT_EQ(view.mode, 1);
  EXPECT_EQ(view.light, (Vec3{6, 250, 6}));

  SurfaceView v = view;
  v.Rotate(30, 10);
  EXPECT_EQ(v.turn, -20.0f);
  EXPECT_EQ(v.tilt, -54.0f);
  v.Rotate(-500, 500);
  EXPECT_EQ(v.turn, 90.0f);
  EXPECT_EQ(v.tilt, -90.0f);
  v.Rotate(0, -500);
  EXPECT_EQ(v.tilt, -10.0f);
  // One notch: a tenth of a view unit; smaller surfaces step by halves, never below a
  // quarter of an 800-pixel control (800 / 16384).
  v = view;
  v.Wheel(120, 800);
  EXPECT_FLOAT_EQ(v.scale, 0.2f);
  v = view;
  v.Wheel(-120, 800);
  EXPECT_FLOAT_EQ(v.scale, 0.05f);
  EXPECT_EQ(v.zoomLevel, 1);
  v.Wheel(-120, 800);
  EXPECT_FLOAT_EQ(v.scale, 800.0f / 16384.0f);
}

TEST(SurfaceMesh, FalseColoursIgnoreTheLight) {
  struct Case {
    std::uint8_t brightest;
    Vec3 colour;
  };
  const Case cases[] = {{0, {0.2f, 0.2f, 0.2f}},  {63, {0.2f, 0.2f, 0.2f}}, {64, {0, 0.2f, 0.7f}}, {84, {0, 0.2f, 0.7f}},
                        {85, {0, 0.6f, 0.5f}},     {100, {0, 0.6f, 0.5f}},    {127, {0, 0.6f, 0.5f}}, {128, {1, 0, 0}},
                        {191, {1, 0, 0}},          {192, {1, 1, 0}},          {255, {1, 1, 0}}};
  for (const Case& c : cases) EXPECT_EQ(SurfaceFalseColour(0, c.brightest, 3), c.colour) << int{c.brightest};
  const SurfaceSource source = ReadSurfaceSource(GreyPicture(3, 1, [](int x, int) { return x == 0 ? 255 : 100; }));
  SurfaceView view = DefaultSurfaceView(source);
  view.trueColour = false;
  view.lighting = true;
  view.rowStep = view.columnStep = 1;
  const SurfaceMesh mesh = BuildSurfaceMesh(source, view);
  EXPECT_EQ(mesh.colours[0], (Vec3{1, 1, 0}));
  EXPECT_EQ(mesh.colours[1], (Vec3{0, 0.6f, 0.5f}));
}

TEST(SurfaceMesh, NormalsAndLight) {
  // Height = x: inside, n = (2t(-2c), 4ct, 0), the plane's normal (-1, 1, 0) / sqrt 2; at
  // the left edge the neighbour is the vertex itself: (2t(-c), 4ct, 0).
  const SurfaceSource ramp = ReadSurfaceSource(GreyPicture(30, 30, [](int x, int) { return x; }));
  SurfaceView view = DefaultSurfaceView(ramp);
  view.lighting = true;
  const SurfaceMesh quads = BuildSurfaceMesh(ramp, view);
  ASSERT_EQ(quads.normals.size(), 9u);
  const float r = 1 / std::sqrt(2.0f);
  EXPECT_NEAR(quads.normals[4][0], -r, 1e-6);
  EXPECT_NEAR(quads.normals[4][1], r, 1e-6);
  EXPECT_NEAR(quads.normals[4][2], 0, 1e-6);
  EXPECT_NEAR(quads.normals[3][0], -1 / std::sqrt(5.0f), 1e-6);
  EXPECT_NEAR(quads.normals[3][1], 2 / std::sqrt(5.0f), 1e-6);
  // A flat picture: every mode's normal points straight up.
  const SurfaceSource flat = ReadSurfaceSource(GreyPicture(30, 30, [](int, int) { return 80; }));
  for (int mode : {0, 1, 2}) {
    SurfaceView v = DefaultSurfaceView(flat);
    v.lighting = true;
    v.mode = mode;
    const SurfaceMesh m = BuildSurfaceMesh(flat, v);
    EXPECT_EQ(m.normals[4], (Vec3{0, 1, 0})) << mode;
  }
  // Ambient 0 and a normal facing away from the light: only the specular term is left,
  // here luminance x specular with the viewer at the light.
  SurfaceView lit;
  lit.ambient = 0;
  lit.light = lit.viewer = {0, 100, 0};
  const Vec3 f = ShadeSurfaceVertex(lit, {0, 0, 0}, {0, -1, 0}, {0.5f, 0.5f, 0.5f});
  EXPECT_NEAR(f[0], 0.5f, 1e-6);
  EXPECT_NEAR(f[2], 0.5f, 1e-6);
  // Facing the light: diffuse 0.8 k + ambient k + specular luminance.
  lit.ambient = 1;
  const Vec3 g = ShadeSurfaceVertex(lit, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  EXPECT_NEAR(g[0], 0.8f + 1 + 0.299f, 1e-5);
  EXPECT_NEAR(g[1], 0.299f, 1e-5);
}

}  // namespace

namespace {

// The light sliders by hand on a 40 x 30 picture whose sampled luminance peaks at 200 (column
// 10 is one of the every-tenth samples): ambient
// 25 / 100, specular 10 / 50, shininess 7 / 100; x, y and z as they stand and clamped to
// 40, 400 and 30; shown back truncated.
TEST(SurfaceMesh, LightSlidersMapToTheView) {
  const SurfaceSource source = ReadSurfaceSource(GreyPicture(40, 30, [](int x, int) { return x == 10 ? 200 : 10; }));
  ASSERT_EQ(source.luminanceMax, 200);
  const int maxima[kSurfaceLightSliders] = {100, 50, 100, 40, 400, 30};
  for (int i = 0; i < kSurfaceLightSliders; ++i) EXPECT_EQ(SurfaceLightSliderMax(source, i), maxima[i]) << i;
  SurfaceView view = DefaultSurfaceView(source);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SurfaceLightPosition(view, source, i), maxima[i]) << i;  // coefficients 1
  EXPECT_EQ(SurfaceLightPosition(view, source, 3), 20);
  EXPECT_EQ(SurfaceLightPosition(view, source, 4), 200);
  EXPECT_EQ(SurfaceLightPosition(view, source, 5), 15);
  SetSurfaceLight(view, source, 0, 25);
  SetSurfaceLight(view, source, 1, 10);
  SetSurfaceLight(view, source, 2, 7);
  SetSurfaceLight(view, source, 3, 33);
  SetSurfaceLight(view, source, 4, 999);
  SetSurfaceLight(view, source, 5, -4);
  EXPECT_FLOAT_EQ(view.ambient, 0.25f);
  EXPECT_FLOAT_EQ(view.specular, 0.2f);
  EXPECT_FLOAT_EQ(view.shininess, 0.07f);
  EXPECT_EQ(view.light, (Vec3{33.f, 400.f, 0.f}));
  EXPECT_EQ(SurfaceLightPosition(view, source, 0), 25);
  EXPECT_EQ(SurfaceLightPosition(view, source, 1), 10);
  EXPECT_EQ(SurfaceLightPosition(view, source, 2), 7);
}

}  // namespace

#include "processing/surface_axes.h"

namespace {

TEST(SurfaceAxes, SpacingIsATenthCutToItsLeadingDigit) {
  const struct {
    int w, h, u;
  } cases[] = {{3450, 10, 300}, {10, 3450, 300}, {200, 150, 20}, {1000, 1000, 100}, {95, 20, 9}, {199, 0, 10}, {5, 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(SurfaceAxisSpacing(c.w, c.h), c.u) << c.w << " x " << c.h;
}

// A 200-pixel edge with u = 20 and an 'X' 30 pixels wide at label scale 0.1: lines across
// at 0, 20, ..., 180, half ticks at 10, 30, ..., 190, short ticks every 2 except the
// multiples of 10; "X" at 3 x 30 x 0.1 = 9 and the numbers of 40, 80, 120 and 160 shifted
// left by whole 'X' widths of half their digits (trunc(30 x 1 x 0.1) = 3).
TEST(SurfaceAxes, EdgeAndHeightRulersByHand) {
  AxisGlyphTable glyphs{};
  glyphs[10].width = 30;  // 'X'
  ASSERT_EQ(FindAxisGlyph(glyphs, 'X'), &glyphs[10]);
  EXPECT_EQ(FindAxisGlyph(glyphs, 'Q'), nullptr);
  const AxisRuler edge = SurfaceEdgeRuler(200, 20, 'X', glyphs, 0.1f);
  EXPECT_EQ(edge.bandLength, 200);
  EXPECT_EQ(edge.bandHeight, -14);
  ASSERT_EQ(edge.lines.size(), 10u + 10u + 80u);
  EXPECT_EQ(edge.lines[0], (AxisLine{0, 0, 0, -14}));
  EXPECT_EQ(edge.lines[9], (AxisLine{180, 0, 180, -14}));
  EXPECT_EQ(edge.lines[10], (AxisLine{10, 0, 10, -7}));
  EXPECT_EQ(edge.lines[20], (AxisLine{2, 0, 2, -3}));
  EXPECT_EQ(edge.lines[24], (AxisLine{12, 0, 12, -3}));  // 10 is a half tick already
  const std::vector<AxisText> labels{{"X", 9, -30}, {"40", 37, -30}, {"80", 77, -30}, {"120", 117, -30}, {"160", 157, -30}};
  EXPECT_EQ(edge.labels, labels);
  // u = 9: no short ticks (u / 10 = 0); half ticks at 4, 13, ...
  const AxisRuler small = SurfaceEdgeRuler(40, 9, 'Z', glyphs, 0.1f);
  EXPECT_EQ(small.lines.size(), 5u + 4u);
  EXPECT_EQ(small.lines[5], (AxisLine{4, 0, 4, -7}));
  EXPECT_EQ(small.labels.front().text, "Z");

  // Height ruler of u = 20: band 5 wide; lines at 0..250 every 50, ticks of 2 at 25..225,
  // ticks of 1 at the 40 other multiples of 5; labels 2 x 5 + 2 = 12 out.
  const AxisRuler height = SurfaceHeightRuler(20);
  EXPECT_EQ(height.bandLength, 255);
  EXPECT_EQ(height.bandHeight, 5);
  ASSERT_EQ(height.lines.size(), 6u + 5u + 40u);
  EXPECT_EQ(height.lines[5], (AxisLine{250, 0, 250, 5}));
  EXPECT_EQ(height.lines[6], (AxisLine{25, 0, 25, 2}));
  EXPECT_EQ(height.lines[11], (AxisLine{5, 0, 5, 1}));
  EXPECT_EQ(height.labels, (std::vector<AxisText>{{"Y", 0, 12}, {"100", 100, 12}, {"200", 200, 12}}));
}

}  // namespace
