// Grey values of every pixel layout, the region scanners against hand-counted regions, and
// an object's intensity reaching the list cell through its cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "image/packed_dib.h"
#include "measure/intensity.h"
#include "measure/list_row_texts.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace intensity_test {
namespace {

using lumavist::image::BitmapInfoHeader;
using lumavist::image::PackedDib;

PackedDib Blank(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  return lumavist::image::NewPackedDib(h);
}

// The bytes of pixel x in image row y (top-down), found from the layout rule.
std::uint8_t* Row(PackedDib& d, std::int32_t y) {
  return d.Pixels() + d.Stride() * static_cast<std::size_t>(d.Header().biHeight - 1 - y);
}

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// A 16-bit grey image whose sample at (x, y) is `value(x, y)`.
PackedDib Grey16(std::int32_t width, std::int32_t height, const std::function<std::uint16_t(int, int)>& value) {
  PackedDib d = Blank(width, height, 16);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) Put16(Row(d, y) + 2 * x, value(x, y));
  return d;
}

// An 8-bit image (identity grey palette) of one index everywhere.
PackedDib Flat8(std::int32_t width, std::int32_t height, std::uint8_t index) {
  PackedDib d = Blank(width, height, 8);
  for (int y = 0; y < height; ++y) std::memset(Row(d, y), index, static_cast<std::size_t>(width));
  return d;
}

TEST(GreyTables, TruncateEachTermOnItsOwn) {
  const GreyTables& t = BuildGreyTables();
  EXPECT_EQ(&t, &BuildGreyTables());  // built once
  EXPECT_EQ(t.red[255], 76);
  EXPECT_EQ(t.green[255], 149);
  EXPECT_EQ(t.blue[255], 29);
  EXPECT_EQ(t.red[255] + t.green[255] + t.blue[255], 254);
  EXPECT_EQ(t.red[65535] + t.green[65535] + t.blue[65535], 65533);
  EXPECT_EQ(t.red[200] + t.green[200] + t.blue[200], 198);  // 59 + 117 + 22
}

// Each layout gets a 3 x 2 picture; the expected grey values follow the rule by hand.
TEST(GreyReader, EveryPixelLayout) {
  struct Case {
    const char* what;
    std::uint16_t bits;
    std::function<void(PackedDib&)> fill;
    std::uint32_t expected[2][3];  // [row from the top][column]
  };
  const std::vector<Case> cases = {
      {"24 bits: blue, green, red bytes; channels differ",
       24,
       [](PackedDib& d) {
         const std::uint8_t px[2][3][3] = {{{50, 100, 200}, {0, 0, 255}, {255, 0, 0}},
                                           {{0, 255, 0}, {255, 255, 255}, {1, 2, 3}}};
         for (int y = 0; y < 2; ++y)
           for (int x = 0; x < 3; ++x) std::memcpy(Row(d, y) + 3 * x, px[y][x], 3);
       },
       // (b50, g100, r200): 5 + 58 + 59; pure red 76; pure blue 29; pure green 149; white 254; (1,2,3): 0+1+0
       {{122, 76, 29}, {149, 254, 1}}},
      {"32 bits: the fourth byte plays no part",
       32,
       [](PackedDib& d) {
         const std::uint8_t px[2][3][4] = {{{50, 100, 200, 9}, {0, 0, 255, 255}, {255, 0, 0, 7}},
                                           {{0, 255, 0, 0}, {255, 255, 255, 255}, {1, 2, 3, 4}}};
         for (int y = 0; y < 2; ++y)
           for (int x = 0; x < 3; ++x) std::memcpy(Row(d, y) + 4 * x, px[y][x], 4);
       },
       {{122, 76, 29}, {149, 254, 1}}},
      {"48 bits: three 16-bit samples blue, green, red",
       48,
       [](PackedDib& d) {
         const std::uint16_t px[2][3][3] = {{{1000, 2000, 3000}, {0, 0, 65535}, {65535, 65535, 65535}},
                                            {{0, 1, 0}, {10, 0, 0}, {0, 0, 4}}};
         for (int y = 0; y < 2; ++y)
           for (int x = 0; x < 3; ++x)
             for (int c = 0; c < 3; ++c) Put16(Row(d, y) + 6 * x + 2 * c, px[y][x][c]);
       },
       // 114 + 1174 + 897; 19594; 65533; 0; trunc(1.14) = 1; trunc(1.196) = 1
       {{2185, 19594, 65533}, {0, 1, 1}}},
      {"36 bits are laid out as 48",
       36,
       [](PackedDib& d) {
         for (int x = 0; x < 3; ++x) Put16(Row(d, 0) + 6 * x + 4, static_cast<std::uint16_t>(1000 * (x + 1)));
         for (int x = 0; x < 3; ++x) Put16(Row(d, 1) + 6 * x + 2, static_cast<std::uint16_t>(1000 * (x + 1)));
       },
       {{299, 598, 897}, {587, 1174, 1761}}},
      {"16-bit grey: the sample itself",
       16,
       [](PackedDib& d) {
         for (int y = 0; y < 2; ++y)
           for (int x = 0; x < 3; ++x) Put16(Row(d, y) + 2 * x, static_cast<std::uint16_t>(40000 + 10 * y + x));
       },
       {{40000, 40001, 40002}, {40010, 40011, 40012}}},
      {"8 bits: the palette entry of the byte",
       8,
       [](PackedDib& d) {
         const std::uint8_t bgr[4] = {0, 0, 255, 0};  // entry 7 is pure red
         std::memcpy(d.Palette() + 4 * 7, bgr, 4);
         const std::uint8_t idx[2][3] = {{128, 255, 1}, {7, 0, 200}};
         for (int y = 0; y < 2; ++y) std::memcpy(Row(d, y), idx[y], 3);
       },
       {{127, 254, 0}, {76, 0, 198}}},
      {"4 bits: high nibble for even x, low for odd x",
       4,
       [](PackedDib& d) {
         for (int i = 0; i < 16; ++i) {
           const std::uint8_t v = static_cast<std::uint8_t>(i * 17);
           const std::uint8_t e[4] = {v, v, v, 0};
           std::memcpy(d.Palette() + 4 * i, e, 4);
         }
         Row(d, 0)[0] = 0x3C;  // x0 = 3, x1 = 12
         Row(d, 0)[1] = 0xF0;  // x2 = 15
         Row(d, 1)[0] = 0x01;  // x0 = 0, x1 = 1
         Row(d, 1)[1] = 0x80;  // x2 = 8
       },
       // index i is grey 17i through the tables: 51 -> 15+29+5=49 (trunc each), 204 -> 60+119+23
       {{49, 202, 254}, {0, 15, 134}}},
      {"1 bit: bit 7 - (x mod 8) of byte x / 8",
       1,
       [](PackedDib& d) {
         const std::uint8_t black[4] = {0, 0, 0, 0}, green[4] = {0, 255, 0, 0};
         std::memcpy(d.Palette(), black, 4);
         std::memcpy(d.Palette() + 4, green, 4);
         Row(d, 0)[0] = 0b1010'0000;
         Row(d, 1)[0] = 0b0110'0000;
       },
       {{149, 0, 149}, {0, 149, 149}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackedDib d = Blank(3, 2, c.bits);
    ASSERT_TRUE(d);
    c.fill(d);
    const GreyReader reader(&d);
    ASSERT_TRUE(reader.ok());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(reader.Grey(x, y), c.expected[y][x]) << x << "," << y;
  }
}

TEST(GreyReader, RefusesWhatItCannotRead) {
  EXPECT_FALSE(GreyReader(nullptr).ok());
  const PackedDib empty;
  EXPECT_FALSE(GreyReader(&empty).ok());
  PackedDib d = Blank(4, 4, 24);
  PackedDib truncated = PackedDib::CopyOf(d.data(), d.size() - 5);  // rows cut short
  EXPECT_FALSE(GreyReader(&truncated).ok());
  IntensityStats s;
  EXPECT_FALSE(ScanRect(&truncated, {0, 0, 4, 4}, false, s));
  EXPECT_EQ(s.count, 0);
}

// Sums worked out by hand on a 16-bit image whose sample is the column x, so the mean is
// the mean column and S the spread of columns (see each case's note).
TEST(IntensityScan, RegionsCountedByHand) {
  const PackedDib columns = Grey16(40, 40, [](int x, int) { return static_cast<std::uint16_t>(x); });
  struct Case {
    const char* what;
    std::function<bool(IntensityStats&)> scan;
    bool ok;
    std::int32_t count;
    std::uint32_t minimum, maximum;
    double mean, s;  // s: the sum of squared deviations
  };
  const std::vector<IPoint> square{{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  const std::vector<IPoint> triangle{{0, 0}, {8, 0}, {0, 8}};
  const std::vector<IPoint> squareOutside{{-2, -2}, {3, -2}, {3, 3}, {-2, 3}};
  const std::vector<Case> cases = {
      // The 81 lattice points of d^2 <= 25 less (15, 10) and (10, 15), which the box leaves
      // out: sum of dx -5, sum of dx^2 2 * 263 - 25 = 501.
      {"disc r 5", [&](IntensityStats& s) { return ScanDisc(&columns, {10, 10}, 5, s); }, true, 79, 5, 14,
       10 - 5.0 / 79, 501 - 25.0 / 79},
      // 49 points of d^2 <= 16, 9 of d^2 < 4, less (14, 10) and (10, 14): sum of dx -4,
      // sum of dx^2 2 * (7 + 28 + 45 + 16) - 2 * 3 - 16 = 170.
      {"annulus 4, 2", [&](IntensityStats& s) { return ScanRing(&columns, {10, 10}, 4, 2, s); }, true, 38, 6, 13,
       10 - 4.0 / 38, 170 - 16.0 / 38},
      {"annulus 2, 4", [&](IntensityStats& s) { return ScanRing(&columns, {10, 10}, 2, 4, s); }, true, 38, 6, 13,
       10 - 4.0 / 38, 170 - 16.0 / 38},
      // No lattice point has 2.25 <= d^2 <= 2.56.
      {"empty annulus", [&](IntensityStats& s) { return ScanRing(&columns, {10, 10}, 1.5, 1.6, s); }, false, 0,
       0x7FFFFFFF, 0, 0, 0},
      {"one-pixel disc", [&](IntensityStats& s) { return ScanDisc(&columns, {10, 10}, 0.5, s); }, false, 1, 10, 10,
       0, 0},
      // Box -2..1: only (0, 0), (1, 0), (0, 1), (1, 1) are inside the image.
      {"disc at the corner", [&](IntensityStats& s) { return ScanDisc(&columns, {0, 0}, 2, s); }, true, 4, 0, 1, 0.5,
       1},
      {"disc wholly outside", [&](IntensityStats& s) { return ScanDisc(&columns, {-10, -10}, 3, s); }, false, 0,
       0x7FFFFFFF, 0, 0, 0},
      // Columns 2..5 of rows 2..5: column 6, the right-most vertex, is not counted.
      {"square polygon", [&](IntensityStats& s) { return ScanPolygon(&columns, square, s); }, true, 16, 2, 5, 3.5, 20},
      // x + y < 8: 36 pixels, sum of x 84, sum of x^2 = sum over k of (k-1)k(2k-1)/6 = 336.
      {"triangle", [&](IntensityStats& s) { return ScanPolygon(&columns, triangle, s); }, true, 36, 0, 7, 84.0 / 36,
       336 - 84.0 * 84 / 36},
      {"polygon partly outside", [&](IntensityStats& s) { return ScanPolygon(&columns, squareOutside, s); }, true, 9,
       0, 2, 1, 6},
      {"two vertices", [&](IntensityStats& s) { return ScanPolygon(&columns, std::span(square).first(2), s); }, false,
       0, 0x7FFFFFFF, 0, 0, 0},
      // Strictly inside (1, 1)-(5, 4): columns 2..4 of rows 2 and 3.
      {"turned rect at 0", [&](IntensityStats& s) { return ScanTurnedRect(&columns, {1, 1}, {5, 1}, {5, 4}, 0, s); },
       true, 6, 2, 4, 3, 4},
      {"turned rect, corners the other way round",
       [&](IntensityStats& s) { return ScanTurnedRect(&columns, {5, 4}, {5, 1}, {1, 1}, 0, s); }, true, 6, 2, 4, 3,
       4},
      // Foci (3, 5), (7, 5), 2a = 6: rows 3..7 hold 3, 5, 5, 5, 3 pixels round column 5.
      {"focal ellipse", [&](IntensityStats& s) { return ScanFocalEllipse(&columns, {5, 5}, 3, {3, 5}, {7, 5}, s); },
       true, 21, 3, 7, 5, 3 * 10 + 2 * 2},
      // Equal foci: d < 3 strictly, 25 pixels; sum of dx^2 2 * (5 + 20) = 50.
      {"focal circle", [&](IntensityStats& s) { return ScanFocalEllipse(&columns, {5, 5}, 3, {5, 5}, {5, 5}, s); },
       true, 25, 3, 7, 5, 50},
      {"rect", [&](IntensityStats& s) { return ScanRect(&columns, {2, 1, 6, 4}, false, s); }, true, 12, 2, 5, 3.5, 15},
      {"rect drawn backwards", [&](IntensityStats& s) { return ScanRect(&columns, {6, 4, 2, 1}, false, s); }, true, 12,
       2, 5, 3.5, 15},
      // Rows 0..5 hold 1, 5, 7, 8, 7, 5 pixels round column 4 (the row of y = 6 is outside the box).
      {"ellipse in (0, 0)-(8, 6)", [&](IntensityStats& s) { return ScanRect(&columns, {0, 0, 8, 6}, true, s); }, true,
       33, 0, 7, 128.0 / 33, 616 - 128.0 * 128 / 33},
      {"empty rect", [&](IntensityStats& s) { return ScanRect(&columns, {3, 3, 3, 9}, false, s); }, false, 0,
       0x7FFFFFFF, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IntensityStats s;
    EXPECT_EQ(c.scan(s), c.ok);
    EXPECT_EQ(s.count, c.count);
    EXPECT_EQ(s.minimum, c.minimum);
    EXPECT_EQ(s.maximum, c.maximum);
    if (!c.ok) continue;
    EXPECT_NEAR(s.mean, c.mean, 1e-12);
    if (c.s > 0) {
      EXPECT_NEAR(s.deviation, std::sqrt(c.s / c.count), 1e-12);
      EXPECT_NEAR(s.sampleDeviation, std::sqrt(c.s / (c.count - 1)), 1e-12);
    }
  }
}

TEST(IntensityScan, ConstantRegionOfEveryLayoutHasNoSpread) {
  // 8-bit 200 reads 198 (59 + 117 + 22); the same colour in the other layouts likewise.
  struct Case {
    std::uint16_t bits;
    std::uint32_t grey;
  } const cases[] = {{8, 198}, {24, 198}, {32, 198}, {48, 198}, {16, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    PackedDib d = Blank(12, 12, c.bits);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        std::uint8_t* p = Row(d, y);
        switch (c.bits) {
          case 8: p[x] = 200; break;
          case 16: Put16(p + 2 * x, 200); break;
          case 48: for (int k = 0; k < 3; ++k) Put16(p + 6 * x + 2 * k, 200); break;
          default: std::memset(p + x * c.bits / 8, 200, 3); break;
        }
      }
    IntensityStats s;
    ASSERT_TRUE(ScanPolygon(&d, std::vector<IPoint>{{1, 1}, {9, 2}, {5, 10}}, s));
    EXPECT_EQ(s.minimum, c.grey);
    EXPECT_EQ(s.maximum, c.grey);
    EXPECT_DOUBLE_EQ(s.mean, c.grey);
    EXPECT_EQ(s.deviation, 0);
    EXPECT_EQ(s.sampleDeviation, 0);
  }
}

TEST(IntensityCell, ListCellFollowsTheImageAndTheFinishedFlag) {
  SetFixture f;
  auto owned = std::make_unique<DiscKind>();
  DiscKind* disc = owned.get();
  f.set->Layers()[0]->AddObject(std::move(owned));
  f.set->SetImageBounds({0, 0, 40, 40});
  std::array<std::int32_t, kColumnSlots> enabled{};
  std::array<ColumnId, kColumnSlots> ids{};
  enabled[1] = 1;
  ids[1].builtin = 24;
  auto cell = [&] {
    ListRowTexts row;
    BuildListRowTexts(*disc, 0, enabled, ids, row);
    return std::string(row.cells[1].begin(), row.cells[1].end());
  };

  const PackedDib columns = Grey16(40, 40, [](int x, int) { return static_cast<std::uint16_t>(x); });
  f.set->SetImage(&columns);
  EXPECT_EQ(cell(), "");  // still being drawn
  disc->finished = true;
  EXPECT_EQ(cell(), "9.94");  // 785 / 79
  EXPECT_EQ(disc->intensityCache.count, 79);
  EXPECT_EQ(disc->intensityCache.maximum, 14u);

  const PackedDib flat = Flat8(40, 40, 200);
  f.set->SetImage(&flat);
  EXPECT_EQ(disc->intensityCache.count, -1);
  EXPECT_EQ(cell(), "198.00");

  f.set->SetImage(nullptr);
  EXPECT_EQ(cell(), "");
}

}  // namespace
}  // namespace intensity_test
}  // namespace measuretest
