// The segmentation engine on small pictures whose objects were counted by hand.
#include "count/segmentation_engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace lumavist::count {
namespace {

using image::PackedDib;

struct Rgb {
  int r, g, b;
};

// A picture from a function of (x, y), rows from the top; stored bottom-up as the program
// keeps it. `bits` 24 or 48 (16-bit samples: the 8-bit value times 256).
PackedDib Picture(int w, int h, const std::function<Rgb(int, int)>& at, int bits = 24) {
  image::BitmapInfoHeader hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biBitCount = static_cast<std::uint16_t>(bits);
  PackedDib dib = image::NewPackedDib(hdr);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = dib.Pixels() + static_cast<std::size_t>(h - 1 - y) * dib.Stride();
    for (int x = 0; x < w; ++x) {
      const Rgb c = at(x, y);
      if (bits == 24) {
        row[x * 3] = static_cast<std::uint8_t>(c.b);
        row[x * 3 + 1] = static_cast<std::uint8_t>(c.g);
        row[x * 3 + 2] = static_cast<std::uint8_t>(c.r);
      } else {
        auto* p = reinterpret_cast<std::uint16_t*>(row) + x * 3;
        p[0] = static_cast<std::uint16_t>(c.b * 256);
        p[1] = static_cast<std::uint16_t>(c.g * 256);
        p[2] = static_cast<std::uint16_t>(c.r * 256);
      }
    }
  }
  return dib;
}

bool In(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }

// 16 x 10, white; dark (20) objects: a 3 x 3 square at (1..3, 1..3), a 4 x 2 bar at
// (8..11, 2..3) and one pixel at (15, 5) on the right edge.
Rgb ThreeDark(int x, int y) {
  if (In(x, y, 1, 1, 3, 3) || In(x, y, 8, 2, 11, 3) || (x == 15 && y == 5)) return {20, 20, 20};
  return {255, 255, 255};
}

// 40 x 24, white; two dark discs of radius 6.5 whose centres lie 12 apart, so they touch.
Rgb TwoDiscs(int x, int y) {
  const auto d2 = [](int dx, int dy) { return dx * dx + dy * dy; };
  if (d2(x - 12, y - 12) <= 42 || d2(x - 24, y - 12) <= 42) return {30, 30, 30};
  return {250, 250, 250};
}

CountOptions NoLimits() {
  CountOptions o;
  o.areaOn = 0;
  o.minArea = 0;
  o.maxArea = kNoLimit;
  return o;
}

CountAutoClass Class(std::int32_t method, CountOptions options = NoLimits(), CountRange range = {}) {
  CountAutoClass c;
  c.param.method = method;
  c.param.range = range;
  c.options = std::move(options);
  return c;
}

void Count(SegmentationEngine& e, const std::vector<CountAutoClass>& classes, std::int32_t bits = 24) {
  std::vector<SegmMethodParam> m;
  std::vector<SegmClassProps> p;
  for (const CountAutoClass& c : classes) {
    m.push_back(MakeSegmMethodParam(c.param));
    p.push_back(MakeSegmClassProps(c.colour, c.options, LevelScale(bits)));
  }
  e.Process(static_cast<std::int32_t>(classes.size()), m.empty() ? nullptr : m.data(), p.empty() ? nullptr : p.data());
}

std::vector<double> Areas(const SegmentationEngine& e) {
  std::vector<double> a;
  for (const auto& o : e.Objects()) a.push_back(o.area);
  return a;
}

// Pixels of a disc of radius r: the points with dx^2 + dy^2 <= r^2.
int DiscArea(int r) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) n += dx * dx + dy * dy <= r * r;
  return n;
}

// Objects of known number and size: 6 x 4 discs of radius 5 apart, then three pairs of
// discs of radius 9 whose centres lie 16 apart (so each pair overlaps), on grey 200.
struct Disc {
  int x, y, r;
};
std::vector<Disc> KnownDiscs() {
  std::vector<Disc> d;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) d.push_back({12 + col * 22, 12 + row * 22, 5});
  for (int pair = 0; pair < 3; ++pair) {
    d.push_back({20 + pair * 45, 112, 9});
    d.push_back({36 + pair * 45, 112, 9});
  }
  return d;
}
Rgb OnDiscs(int x, int y) {
  for (const Disc& d : KnownDiscs())
    if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r) return {40, 40, 40};
  return {200, 200, 200};
}

TEST(SegmentationEngine, KnownDiscsCountedWithTheirAreasAndTouchingPairsParted) {
  const PackedDib picture = Picture(150, 126, OnDiscs);
  auto e = SegmentationEngine::Create(picture, {});
  ASSERT_TRUE(e);
  const int small = DiscArea(5), large = DiscArea(9);
  int pairUnion = 0;
  for (int y = 0; y < 126; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool a = (x - 20) * (x - 20) + (y - 112) * (y - 112) <= 81, b = (x - 36) * (x - 36) + (y - 112) * (y - 112) <= 81;
      pairUnion += a || b;
    }
  ASSERT_LT(pairUnion, 2 * large) << "the pair's discs overlap";

  // A threshold sees each pair as one object.
  Count(*e, {Class(kMethodOtsuDark)});
  ASSERT_EQ(e->Objects().size(), 24u + 3u);
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(e->Objects()[i].area, small) << i;
  for (std::size_t i = 24; i < 27; ++i) EXPECT_EQ(e->Objects()[i].area, pairUnion) << i;

  // The watershed parts them: 24 + 6 objects, each pair shared out between its two halves.
  Count(*e, {Class(kMethodWatershed)});
  ASSERT_EQ(e->Objects().size(), 24u + 6u);
  std::vector<double> halves;
  for (const CountObjectRecord& o : e->Objects()) {
    if (o.area == small) continue;
    halves.push_back(o.area);
    EXPECT_NEAR(o.y, 112, 1.0);
  }
  ASSERT_EQ(halves.size(), 6u) << "the small discs keep their areas exactly";
  for (std::size_t p = 0; p < 3; ++p) {
    const double a = halves[2 * p], b = halves[2 * p + 1];
    EXPECT_NEAR(a, b, large * 0.05) << "the same disc twice, cut in the middle";
    EXPECT_LE(a + b, pairUnion);
    EXPECT_GE(a + b, pairUnion - 2 * 9) << "no more than the cut line is lost";
    EXPECT_LT(a, large);
    EXPECT_GT(a, large * 0.8);
  }

  // An area window keeps only the large halves; Otsu bright takes the grey around them.
  CountOptions largeOnly = NoLimits();
  largeOnly.areaOn = 1;
  largeOnly.minArea = small + 1;
  largeOnly.maxArea = kNoLimit;
  Count(*e, {Class(kMethodWatershed, largeOnly)});
  EXPECT_EQ(e->Objects().size(), 6u);
  Count(*e, {Class(kMethodOtsuBright)});
  ASSERT_EQ(e->Objects().size(), 1u);
  EXPECT_EQ(e->Objects()[0].area, 150 * 126 - 24 * small - 3 * pairUnion);
}

TEST(SegmentationEngine, CountsHandCountedObjectsByMethodAndSettings) {
  CountOptions minArea2 = NoLimits();
  minArea2.areaOn = 1;
  minArea2.minArea = 2;
  CountOptions perimeterCap = NoLimits();
  perimeterCap.perimeterOn = 1;
  perimeterCap.minPerimeter = 1;
  perimeterCap.maxPerimeter = 8;
  struct Case {
    const char* what;
    CountAutoClass cls;
    settings::CountDefaults settings;
    std::vector<double> areas;
  };
  settings::CountDefaults plain;
  settings::CountDefaults border = plain;
  border.border = 1;
  const std::vector<Case> cases = {
      {"otsu dark finds the three dark objects in raster order", Class(kMethodOtsuDark), plain, {9, 8, 1}},
      {"an area minimum of 2 drops the single pixel", Class(kMethodOtsuDark, minArea2), plain, {9, 8}},
      {"clean borders drop the pixel on the edge", Class(kMethodOtsuDark), border, {9, 8}},
      {"otsu bright takes the white background as one object", Class(kMethodOtsuBright), plain, {160 - 18}},
      {"a perimeter range of 1..8 keeps the square and the bar (8 each), not the pixel (0)",
       Class(kMethodOtsuDark, perimeterCap), plain, {9, 8}},
      {"an rgb range around the dark level", Class(kMethodRgbHistogram, NoLimits(), {0, 50, 0, 50, 0, 50}), plain,
       {9, 8, 1}},
      {"a red range above the dark level finds nothing", Class(kMethodRgbHistogram, NoLimits(), {21, 50, 0, 50, 0, 50}),
       plain, {}},
  };
  for (const Case& c : cases) {
    auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark), c.settings);
    ASSERT_TRUE(e);
    Count(*e, {c.cls});
    EXPECT_EQ(Areas(*e), c.areas) << c.what;
    EXPECT_EQ(e->TotalArea(), 160) << c.what;
    for (std::size_t i = 0; i < e->Objects().size(); ++i) EXPECT_EQ(e->Objects()[i].id, std::int32_t(i + 1)) << c.what;
  }
}

// 12 x 10, white; dark (20): a ring (the 7 x 6 square at (2..8, 2..7) around a 5 x 4
// hole) and two pixels that meet only at a corner, (10, 1) and (11, 2).
Rgb RingAndCornerPair(int x, int y) {
  const bool ring = In(x, y, 2, 2, 8, 7) && !In(x, y, 3, 3, 7, 6);
  if (ring || (x == 10 && y == 1) || (x == 11 && y == 2)) return {20, 20, 20};
  return {255, 255, 255};
}

// Objects are 8-connected (pixels meeting at a corner are one object), and Fill holes
// counts what an object encloses as its own.
TEST(SegmentationEngine, CornerNeighboursAreOneObjectAndFillHolesTakesTheHole) {
  settings::CountDefaults plain;
  settings::CountDefaults filled = plain;
  filled.withholes = 1;
  const struct {
    const char* what;
    settings::CountDefaults settings;
    std::vector<double> areas;
  } cases[] = {
      {"the corner pair is one object, the ring keeps its hole", plain, {2, 42 - 20}},
      {"fill holes: the ring with its hole", filled, {2, 42}},
  };
  for (const auto& c : cases) {
    auto e = SegmentationEngine::Create(Picture(12, 10, RingAndCornerPair), c.settings);
    ASSERT_TRUE(e);
    Count(*e, {Class(kMethodOtsuDark)});
    EXPECT_EQ(Areas(*e), c.areas) << c.what;
  }
}

TEST(SegmentationEngine, ObjectValuesAtEightAndSixteenBits) {
  for (const int bits : {24, 48}) {
    auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark, bits), {});
    ASSERT_TRUE(e);
    Count(*e, {Class(kMethodOtsuDark)}, bits);
    ASSERT_EQ(e->Objects().size(), 3u) << bits;
    const double level = bits == 24 ? 20 : 20 * 256;
    const CountObjectRecord& square = e->Objects()[0];
    EXPECT_EQ(square.classIndex, 0);
    EXPECT_FLOAT_EQ(square.x, 2);
    EXPECT_FLOAT_EQ(square.y, 2);
    EXPECT_NEAR(square.intensity, level, level * 1e-4);
    EXPECT_DOUBLE_EQ(square.perimeter, 8);  // through the outer pixel centres: 4 x 2
    const CountObjectRecord& bar = e->Objects()[1];
    EXPECT_FLOAT_EQ(bar.x, 9.5f);
    EXPECT_FLOAT_EQ(bar.y, 2.5f);
    EXPECT_DOUBLE_EQ(bar.perimeter, 8);  // 2 x 3 + 2 x 1
    const std::array<std::int32_t, 3> white = e->ValuesAt(0, 0, false, 0);
    EXPECT_EQ(white[0], bits == 24 ? 255 : 255 * 256);
    EXPECT_EQ(e->ValuesAt(16, 0, false, 0)[0], -1);
  }
}

// The colour under a pick, averaged over a square cut to the picture, and as hue,
// saturation and value; worked out by hand on a 4 x 3 picture whose red is 255 only at
// (0, 0) and whose blue is 10 x y.
TEST(SegmentationEngine, PickedValuesAveragedAndAsHsv) {
  const auto ramp = [](int x, int y) { return Rgb{x == 0 && y == 0 ? 255 : 0, 100, 10 * x * y}; };
  struct Case {
    int bits, x, y;
    bool hsv;
    int averaging;
    std::array<std::int32_t, 3> values;
  };
  const std::vector<Case> cases = {
      {24, 0, 0, false, 0, {255, 100, 0}},
      {24, 0, 0, false, 1, {64, 100, 3}},    // 2 x 2 left at the corner: 255 / 4, 10 / 4
      {24, 1, 1, false, 1, {28, 100, 10}},   // 3 x 3: 255 / 9, 90 / 9
      {24, 3, 2, false, 2, {0, 100, 20}},    // 5 x 5 cut to x 1..3, y 0..2: 180 / 9
      {48, 0, 0, false, 1, {16320, 25600, 640}},
      {24, 1, 1, false, 7, {21, 100, 15}},   // above 2 is 5 x 5, here x 0..3, y 0..2: 255 / 12, 180 / 12
      {24, 4, 0, false, 0, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    auto e = SegmentationEngine::Create(Picture(4, 3, ramp, c.bits), {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ValuesAt(c.x, c.y, c.hsv, c.averaging), c.values) << c.bits << " " << c.x << "," << c.y << " " << c.averaging;
  }
  // Pure blue: hue 240 of 360 degrees in levels, full saturation and value.
  for (const int bits : {24, 48}) {
    auto e = SegmentationEngine::Create(Picture(2, 2, [](int, int) { return Rgb{0, 0, 255}; }, bits), {});
    ASSERT_TRUE(e);
    const std::int32_t top = bits == 24 ? 255 : 65535;
    EXPECT_EQ(e->ValuesAt(1, 1, true, 1), (std::array<std::int32_t, 3>{top * 2 / 3, top, bits == 24 ? 255 : 65280}))
        << bits;
  }
  // The level counts of the whole picture: 18 dark pixels of 160, grey has no hue or saturation.
  auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark), {});
  ASSERT_TRUE(e);
  const auto rgb = e->LevelCounts(false);
  ASSERT_EQ(rgb[0].size(), 256u);
  EXPECT_EQ(rgb[0][20], 18u);
  EXPECT_EQ(rgb[2][255], 142u);
  const auto hsv = e->LevelCounts(true);
  EXPECT_EQ(hsv[0][20], 18u) << "value";
  EXPECT_EQ(hsv[1][0], 160u) << "saturation";
  EXPECT_EQ(hsv[2][0], 160u) << "hue";
}

TEST(SegmentationEngine, TouchingObjectsJoinUnlessWatershedOrASplitParts) {
  auto e = SegmentationEngine::Create(Picture(40, 24, TwoDiscs), {});
  ASSERT_TRUE(e);
  Count(*e, {Class(kMethodOtsuDark)});
  ASSERT_EQ(e->Objects().size(), 1u) << "the touching discs are one object to a threshold";
  const double joined = e->Objects()[0].area;

  Count(*e, {Class(kMethodWatershed)});
  ASSERT_EQ(e->Objects().size(), 2u) << "the watershed parts them";
  EXPECT_NEAR(e->Objects()[0].x, 12, 1.0);
  EXPECT_NEAR(e->Objects()[1].x, 24, 1.0);

  // A split line at x = 18 (rows from the bottom as the view hands them) parts them too;
  // undo and redo of the split step back and forth.
  Count(*e, {Class(kMethodOtsuDark)});
  e->AddSplit({}, 1);
  e->AddSplit({{18, 0}, {18, 23}}, 2);
  e->Recount(std::nullopt);
  ASSERT_EQ(e->Objects().size(), 2u);
  const double parted = e->Objects()[0].area + e->Objects()[1].area;
  EXPECT_LT(parted, joined);
  EXPECT_GE(parted, joined - 24) << "only the cut's own pixels are lost";
  e->SelectSplit(1);
  EXPECT_EQ(e->Objects().size(), 1u) << "undo of the split";
  e->SelectSplit(2);
  EXPECT_EQ(e->Objects().size(), 2u) << "redo of the split";
  e->SelectSplit(1);
  e->AddSplit({{28, 0}, {28, 23}}, 3);  // a new split after an undo replaces the undone one
  e->Recount(std::nullopt);
  EXPECT_EQ(e->Objects().size(), 2u);
  EXPECT_GT(e->Objects()[0].area, e->Objects()[1].area) << "cut at x = 28, not 18";
  e->DeleteSplit(3);
  EXPECT_EQ(e->Objects().size(), 1u);
}

TEST(SegmentationEngine, RoiRecountCountsOnlyInsideWithBottomUpRows) {
  auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark), {});
  ASSERT_TRUE(e);
  Count(*e, {Class(kMethodOtsuDark)});
  // Left half, all rows: only the square.
  e->Recount(SegmentationCount::Rect{0, 0, 6, 10});
  EXPECT_EQ(Areas(*e), std::vector<double>{9});
  EXPECT_EQ(e->TotalArea(), 60);
  // Rows 1..4 from the top are rows 6..9 from the bottom: x0 = 7, y0 = 10 - 5, x1 = 16, y1 = 10 - 1.
  e->Roi(7, 5, 16, 9);
  EXPECT_EQ(Areas(*e), std::vector<double>{8});
  EXPECT_EQ(e->TotalArea(), 36);
  // As large as the image: the whole image again.
  e->Roi(0, 0, 16, 10);
  EXPECT_EQ(Areas(*e), (std::vector<double>{9, 8, 1}));
  EXPECT_EQ(e->TotalArea(), 160);
}

TEST(SegmentationEngine, ClassesClaimPixelsInOrderAndDeleteRenumbers) {
  // Dark objects twice: the second class finds nothing the first took.
  auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark), {});
  ASSERT_TRUE(e);
  Count(*e, {Class(kMethodOtsuBright), Class(kMethodOtsuDark), Class(kMethodOtsuDark)});
  ASSERT_EQ(e->Objects().size(), 4u);
  EXPECT_EQ(e->Objects()[0].classIndex, 0);
  EXPECT_EQ(e->Objects()[3].classIndex, 1);
  e->DeleteClass(0);
  ASSERT_EQ(e->Objects().size(), 3u) << "no new count: the dark objects stay as they were";
  for (const auto& o : e->Objects()) EXPECT_EQ(o.classIndex, 0);
  EXPECT_EQ(e->ClassCount(), 2);

  // A disabled class claims nothing.
  CountAutoClass off = Class(kMethodOtsuDark);
  off.param.enable = 0;
  Count(*e, {off, Class(kMethodOtsuDark)});
  ASSERT_EQ(e->Objects().size(), 3u);
  EXPECT_EQ(e->Objects()[0].classIndex, 1);
}

// The labels hold each object's id on its pixels and nothing else, also after a count that
// keeps fewer objects than the one before: by the objects' boxes, and by whole passes
// where the boxes overlap more than the picture holds (frames nested in frames).
TEST(SegmentationEngine, LabelsHoldTheKeptObjectsOnlyFromCountToCount) {
  const auto labelled = [](const SegmentationEngine& e) { return cv::countNonZero(e.Labels()); };
  const auto at = [](const SegmentationEngine& e, int x, int y) { return e.Labels().at<std::int32_t>(y, x); };
  auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark), {});
  ASSERT_TRUE(e);
  Count(*e, {Class(kMethodOtsuDark)});
  EXPECT_EQ(labelled(*e), 9 + 8 + 1);
  EXPECT_EQ(at(*e, 2, 2), 1);
  EXPECT_EQ(at(*e, 9, 3), 2);
  EXPECT_EQ(at(*e, 15, 5), 3);
  CountOptions five = NoLimits();
  five.areaOn = 1;
  five.minArea = 5;
  Count(*e, {Class(kMethodOtsuDark, five)});
  EXPECT_EQ(labelled(*e), 9 + 8) << "the dropped pixel keeps no id";
  EXPECT_EQ(at(*e, 15, 5), 0);
  Count(*e, {Class(kMethodRgbHistogram, NoLimits(), CountRange{0, 10, 0, 10, 0, 10})});
  EXPECT_TRUE(e->Objects().empty());
  EXPECT_EQ(labelled(*e), 0);

  // 20 x 20: dark frames around (1..18), (4..15) and (7..12), and a 2 x 2 dot (9..10) inside.
  const auto frames = [](int x, int y) -> Rgb {
    const auto frame = [&](int lo, int hi) {
      return In(x, y, lo, lo, hi, hi) && !In(x, y, lo + 1, lo + 1, hi - 1, hi - 1);
    };
    return frame(1, 18) || frame(4, 15) || frame(7, 12) || In(x, y, 9, 9, 10, 10) ? Rgb{20, 20, 20} : Rgb{255, 255, 255};
  };
  auto nested = SegmentationEngine::Create(Picture(20, 20, frames), {});
  ASSERT_TRUE(nested);
  Count(*nested, {Class(kMethodOtsuDark)});
  EXPECT_EQ(Areas(*nested), (std::vector<double>{68, 44, 20, 4}));
  EXPECT_EQ(labelled(*nested), 136);
  EXPECT_EQ(at(*nested, 1, 10), 1);
  EXPECT_EQ(at(*nested, 15, 10), 2);
  EXPECT_EQ(at(*nested, 7, 7), 3);
  EXPECT_EQ(at(*nested, 10, 10), 4);
  for (const auto& o : nested->Objects()) EXPECT_NEAR(o.intensity, 20, 1e-3);
  CountOptions small = NoLimits();
  small.areaOn = 1;
  small.maxArea = 50;
  Count(*nested, {Class(kMethodOtsuDark, small)});
  EXPECT_EQ(Areas(*nested), (std::vector<double>{44, 20, 4}));
  EXPECT_EQ(labelled(*nested), 68) << "the outer frame's ids are gone";
  EXPECT_EQ(at(*nested, 1, 10), 0);
  EXPECT_EQ(at(*nested, 15, 10), 1);
}

// A shape's perimeter: its outer border's length as findContours and arcLength give it.
TEST(SegmentationEngine, OuterBorderLengthOfShapes) {
  const double root2 = static_cast<double>(std::sqrt(2.0f));
  struct Case {
    const char* name;
    std::vector<const char*> rows;  // '#' set; a frame of clear pixels is added around
    double length;
  };
  const Case cases[] = {
      {"one pixel", {"#"}, 0},
      {"two side by side", {"##"}, 2},
      {"3 x 3 square", {"###", "###", "###"}, 8},
      {"diagonal of three, there and back", {"#..", ".#.", "..#"}, 4 * root2},
      {"ring: the hole is no border of its own", {"###", "#.#", "###"}, 8},
      {"plus", {".#.", "###", ".#."}, 4 * root2},
      {"L with a spur: the spur there and back", {"#..", "#..", "###", "#.."}, 6 + 2 * root2},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(std::strlen(c.rows[0])) + 2, h = static_cast<int>(c.rows.size()) + 2;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h), 0);
    for (int y = 0; y < h - 2; ++y)
      for (int x = 0; x < w - 2; ++x) pixels[static_cast<std::size_t>((y + 1) * w + x + 1)] = c.rows[y][x] == '#' ? 255 : 0;
    EXPECT_DOUBLE_EQ(OuterBorderLength(pixels.data(), w, h), c.length) << c.name;
  }
  // Without the frame of zeros nothing is read outside the picture: a full 2 x 2 block has
  // no inner pixel to start from.
  const std::vector<std::uint8_t> full(4, 255);
  EXPECT_EQ(OuterBorderLength(full.data(), 2, 2), 0);
  const std::vector<std::uint8_t> edge = {0, 0, 0, 0, 255, 255, 0, 255, 255};
  EXPECT_DOUBLE_EQ(OuterBorderLength(edge.data(), 3, 3), 4) << "a 2 x 2 block on the edge, followed within the picture";

  // Random shapes with holes, bridges one pixel wide and spurs: the same length, to the
  // last bit, as OpenCV's own following measures.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    const int w = 1 + static_cast<int>(rng() % 16), h = 1 + static_cast<int>(rng() % 16);
    const double density = 0.25 + (rng() % 60) / 100.0;
    cv::Mat random(h, w, CV_8U);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) random.at<std::uint8_t>(y, x) = (rng() % 1000) < density * 1000 ? 255 : 0;
    if (cv::countNonZero(random) == 0) continue;
    cv::Mat labels;
    cv::connectedComponents(random, labels, 8, CV_32S);
    std::vector<cv::Point> set;
    cv::findNonZero(random, set);
    const cv::Point seed = set[rng() % set.size()];
    cv::Mat shape = labels == labels.at<int>(seed);
    cv::Mat framed;
    cv::copyMakeBorder(shape, framed, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(framed.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(contours.size(), 1u);
    ASSERT_TRUE(framed.isContinuous());
    EXPECT_EQ(OuterBorderLength(framed.data, framed.cols, framed.rows), cv::arcLength(contours[0], true))
        << "trial " << trial;
  }
}

TEST(SegmentationEngine, ScenarioTwoDeliversOneRecordPerClass) {
  settings::CountDefaults areas;
  areas.scene = 2;
  auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark), areas);
  ASSERT_TRUE(e);
  Count(*e, {Class(kMethodOtsuDark), Class(kMethodOtsuBright)});
  ASSERT_EQ(e->Objects().size(), 2u);
  EXPECT_EQ(e->Objects()[0].area, 18);
  EXPECT_EQ(e->Objects()[1].area, 142);
  EXPECT_EQ(e->Objects()[1].classIndex, 1);
}

TEST(SegmentationEngine, ResultBlockIsTheCallersAlsoForNoObjects) {
  auto e = SegmentationEngine::Create(Picture(16, 10, ThreeDark), {});
  ASSERT_TRUE(e);
  e->Process(0, nullptr, nullptr);
  double total = -1;
  CountObjectRecord* block = nullptr;
  EXPECT_EQ(e->Result(&total, &block), 0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(total, 160);
  std::free(block);
  Count(*e, {Class(kMethodOtsuDark)});
  block = nullptr;
  ASSERT_EQ(e->Result(&total, &block), 3);
  EXPECT_EQ(block[1].area, 8);
  std::free(block);
}

TEST(SegmentationEngine, RendersFilledObjectsInTheClassColourBottomUp) {
  for (const int bits : {24, 48}) {
    settings::CountDefaults filled;
    filled.os = 1;
    const PackedDib source = Picture(16, 10, ThreeDark, bits);
    auto e = SegmentationEngine::Create(source, filled);
    ASSERT_TRUE(e);
    CountAutoClass red = Class(kMethodOtsuDark);
    red.colour = 0x0000FF;
    Count(*e, {red}, bits);
    PackedDib shown = image::PackedDib::CopyOf(source.data(), source.size());
    RenderStyle none;
    none.labelMethod = 2;  // no selection: no labels
    ASSERT_TRUE(e->Render(shown, none));
    // (2, 2) from the top is row 7 from the bottom.
    const std::uint8_t* row = shown.Pixels() + 7 * shown.Stride();
    if (bits == 24) {
      EXPECT_EQ(row[2 * 3 + 2], 255);
      EXPECT_EQ(row[2 * 3 + 1], 0);
      EXPECT_EQ(row[2 * 3], 0);
      EXPECT_EQ(row[6 * 3], 255) << "the background keeps its pixels";
    } else {
      const auto* p = reinterpret_cast<const std::uint16_t*>(row);
      EXPECT_EQ(p[2 * 3 + 2], 65280) << "255 x 256";
      EXPECT_EQ(p[2 * 3 + 1], 0);
      EXPECT_EQ(p[6 * 3], 255 * 256);
    }
    // A picture of another size is refused.
    PackedDib other = Picture(8, 8, ThreeDark, bits);
    EXPECT_FALSE(e->Render(other, none));
  }
}

TEST(SegmentationEngine, RefusesPicturesItCannotCount) {
  image::BitmapInfoHeader grey;
  grey.biWidth = 4;
  grey.biHeight = 4;
  grey.biBitCount = 8;
  EXPECT_FALSE(SegmentationEngine::Create(image::NewPackedDib(grey), {}));
  EXPECT_FALSE(SegmentationEngine::Create(PackedDib(), {}));
}


// Labels: in the class's label colour, inverted, or only the selected objects' ids.
TEST(SegmentationEngine, LabelsFollowMethodAndSelection) {
  const auto squares = [](int x, int y) {
    return (In(x, y, 5, 5, 24, 24) || In(x, y, 35, 5, 54, 24)) ? Rgb{20, 20, 20} : Rgb{255, 255, 255};
  };
  settings::CountDefaults noOutline;
  noOutline.os = 2;
  const PackedDib source = Picture(60, 30, squares);
  auto e = SegmentationEngine::Create(source, noOutline);
  ASSERT_TRUE(e);
  CountAutoClass c = Class(kMethodOtsuDark);
  c.options.labelColour = 0x00FF00;
  Count(*e, {c});
  ASSERT_EQ(e->Objects().size(), 2u);
  // Pixels of a colour inside each square (rows from the top).
  const auto inSquares = [&](const RenderStyle& style, std::array<int, 3> rgb) {
    PackedDib shown = image::PackedDib::CopyOf(source.data(), source.size());
    EXPECT_TRUE(e->Render(shown, style));
    std::array<int, 2> n{};
    for (int y = 5; y <= 24; ++y) {
      const std::uint8_t* row = shown.Pixels() + static_cast<std::size_t>(29 - y) * shown.Stride();
      for (int x = 0; x < 60; ++x)
        if ((In(x, y, 5, 5, 24, 24) || In(x, y, 35, 5, 54, 24)) && row[3 * x + 2] == rgb[0] && row[3 * x + 1] == rgb[1] && row[3 * x] == rgb[2]) ++n[x < 30 ? 0 : 1];
    }
    return n;
  };
  RenderStyle classColour;
  classColour.labelMethod = 1;
  auto n = inSquares(classColour, {0, 255, 0});
  EXPECT_GT(n[0], 0);
  EXPECT_GT(n[1], 0);
  RenderStyle inverted;
  n = inSquares(inverted, {235, 235, 235});
  EXPECT_GT(n[0], 0) << "dark 20 inverted to 235";
  RenderStyle none;
  none.labelMethod = 2;
  n = inSquares(none, {255, 255, 255});
  EXPECT_EQ(n, (std::array<int, 2>{0, 0})) << "no selection, no labels";
  RenderStyle selected = none;
  selected.selected = {2};
  n = inSquares(selected, {255, 255, 255});
  EXPECT_EQ(n[0], 0);
  EXPECT_GT(n[1], 0) << "only the selected object's id";
}

}  // namespace
}  // namespace lumavist::count
