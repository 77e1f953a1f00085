// Pseudo colour: the HSL gradient, the built-in colour maps, the palettes a pipeline
// publishes, the two kernels, and level range plus pseudo colour through the frame
// drivers at 8 and 16 bits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "pipeline/colour_maps.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/level_range.h"
#include "pipeline/post_stage.h"
#include "pipeline/pseudo_color.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace pseudo_color_test {
namespace {

using test::FakeServices;

// The size comes last here because few tests care about it, so bgr stands before w and h, while
// the list passed on to test::MakePipeline has bgr at its end. Both neighbouring parameters
// convert to each other silently, so keep the two orders in mind when adding an argument.
template <class T>
PipelinePtr<T> MakePipeline(FakeServices& services, const PipelineModel& model, std::uint8_t format,
                            std::uint32_t outputKind, bool bgr = false, std::int32_t w = 8, std::int32_t h = 4) {
  return test::MakePipeline<T>(services, model, {format, outputKind, w, h, bgr});
}

// The top bit marks a colour as chosen. Without it a gradient end counts as never set, which is
// how a chosen black (0x80000000) differs from a plain 0.
constexpr std::uint32_t kSet = 0x80000000u;
constexpr std::uint32_t kRed = kSet | 0x0000FF;   // 0x00BBGGRR
constexpr std::uint32_t kBlue = kSet | 0xFF0000;

// Puts the pipeline in the state the tests read: write the settings, let PL_UpdatePseudo rebuild
// the tables from them, then retake p.frame, since the tests look at p.frame.pseudo. The selector
// is -1 for the gradient, 0 for off and 1 to 26 for a built-in map. Leaving out start and end
// stores 0, so a call that picks a map also unsets an earlier gradient.
template <class T>
void SetPseudo(Pipeline<T>& p, std::int8_t enable, std::uint32_t start = 0, std::uint32_t end = 0) {
  // Each LockedSettings is a temporary that ends with its own statement, so none is still alive
  // when PL_UpdatePseudo runs.
  LockedSettings{p}->pseudoEnable = enable;
  LockedSettings{p}->pseudoStart = start;
  LockedSettings{p}->pseudoEnd = end;
  PL_UpdatePseudo(p);
  p.frame = TakeFrameTables(p);
}

using Rgb = std::array<int, 3>;

// The three tables are in red, green, blue order whatever the byte order of the output; the
// kernels do the swapping. Widening to int lets a failed comparison print numbers instead of
// characters.
Rgb Entry8(const PseudoTables& t, std::size_t i) {
  return {t.pseudoLut8[0][i], t.pseudoLut8[1][i], t.pseudoLut8[2][i]};
}
Rgb Entry16(const PseudoTables& t, std::size_t i) {
  return {t.pseudoLut16[0][i], t.pseudoLut16[1][i], t.pseudoLut16[2][i]};
}

// ------------------------------------------------------------------ HSL

TEST(PseudoHsl, RgbToHslPutsPureRedAt360) {
  struct Case {
    double r, g, b;
    double h, s, l;
  };
  // Red has to come out as 360 and not 0, because a gradient from red to blue then falls from 360
  // to 240 through magenta instead of climbing through green. Greys have no hue and give 0 with
  // saturation 0. For (0.8, 0.9, 1.0) lightness is 0.9, saturation 0.2 / (2 - 1.8) = 1, and hue
  // 240 + 60 x (0.8 - 0.9) / 0.2 = 210.
  for (const Case c : {Case{1, 0, 0, 360, 1, 0.5}, Case{0, 1, 0, 120, 1, 0.5}, Case{0, 0, 1, 240, 1, 0.5},
                       Case{1, 0, 1, 300, 1, 0.5}, Case{0.5, 0.5, 0.5, 0, 0, 0.5}, Case{1, 1, 1, 0, 0, 1},
                       Case{0.75, 0.25, 0.25, 360, 0.5, 0.5}, Case{0.8, 0.9, 1.0, 210, 1, 0.9}}) {
    const Hsl hsl = RgbToHsl(c.r, c.g, c.b);
    EXPECT_NEAR(hsl.h, c.h, 1e-9) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(hsl.s, c.s, 1e-9) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(hsl.l, c.l, 1e-9) << c.r << "," << c.g << "," << c.b;
  }
}

// The curve rises from p to q over 0 to 60, stays at q up to 180, falls back to p at 240 and stays
// there. At 30 it is 0.2 + 0.6 x 30 / 60 = 0.5. Hues outside the circle are brought back by a full
// turn: 390 acts as 30, -150 as 210 and -330 as 30.
TEST(PseudoHsl, HueToRgbPiecesAndWrap) {
  struct Case {
    double h, v;
  };
  // p = 0.2, q = 0.8.
  for (const Case c : {Case{0, 0.2}, Case{30, 0.5}, Case{60, 0.8}, Case{179, 0.8}, Case{210, 0.5}, Case{240, 0.2},
                       Case{359, 0.2}, Case{390, 0.5}, Case{-150, 0.5}, Case{-330, 0.5}}) {
    EXPECT_NEAR(HueToRgb(0.2, 0.8, c.h), c.v, 1e-12) << c.h;
  }
  // With p and q outside 0 to 1 the flat parts show the limits directly: hue 100 would give q =
  // 1.5 and hue 300 would give p = -0.5.
  EXPECT_EQ(HueToRgb(-0.5, 1.5, 100), 1.0) << "clamped";
  EXPECT_EQ(HueToRgb(-0.5, 1.5, 300), 0.0) << "clamped";
}

// ------------------------------------------------------------------ palettes

TEST(PseudoGradient, RedToBlueRunsThroughMagenta) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  SetPseudo(*p, -1, kRed, kBlue);
  // Take this reference only after SetPseudo, which assigns p.frame anew.
  const PseudoTables& t = *p->frame.pseudo;
  ASSERT_TRUE(t.pseudoOn);
  EXPECT_EQ(Entry8(t, 0), (Rgb{255, 0, 0}));
  // Hue is 360 - 64 x 120 / 255 = 329.88. Blue reads the curve 120 degrees lower, at 209.88, which
  // gives 30.12 / 60 x 255 = 128.
  EXPECT_EQ(Entry8(t, 64), (Rgb{255, 0, 128}));
  // Just past magenta: hue 299.76, so red reads the curve at 59.76 after the wrap. Exact
  // arithmetic gives 254; the double result falls a hair short and truncation makes it 253, so
  // reordering the hue arithmetic can move this value.
  EXPECT_EQ(Entry8(t, 128), (Rgb{253, 0, 255}));
  EXPECT_EQ(Entry8(t, 255), (Rgb{0, 0, 255}));
  EXPECT_TRUE(t.pseudoLut16[0].empty()) << "the 8-bit pipeline keeps no 16-bit palette";
}

// The grey gradient: start and end 128/255. The rule gives trunc(255 x 128/255) = 128 in
// double precision (a worked example elsewhere said 127; the rule holds).
TEST(PseudoGradient, SameGreyAtBothEndsIsOneGrey) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  SetPseudo(*p, -1, kSet | 0x808080, kSet | 0x808080);
  ASSERT_TRUE(p->frame.pseudo->pseudoOn);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(Entry8(*p->frame.pseudo, i), (Rgb{128, 128, 128})) << i;
}

// Format 2 makes a 12-bit pipeline, so samples run from 0 to 4095 and the palette needs 4096
// entries to be indexed by the sample itself. Positions are divided by the last index, 4095, which
// is why the last entry is exactly the end colour.
TEST(PseudoGradient, SixteenBitPaletteHasOneEntryPerSampleValue) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb48);
  ASSERT_EQ(p->bitDepth, 12);
  SetPseudo(*p, -1, kRed, kBlue);
  const PseudoTables& t = *p->frame.pseudo;
  ASSERT_TRUE(t.pseudoOn);
  for (const auto& table : t.pseudoLut16) ASSERT_EQ(table.size(), 4096u);
  EXPECT_EQ(Entry16(t, 0), (Rgb{4095, 0, 0}));
  EXPECT_EQ(Entry16(t, 4095), (Rgb{0, 0, 4095}));
  // Hue 360 - 1024 x 120 / 4095: red full, blue (q - p) x (240 - (h - 120)) / 60.
  const Rgb mid = Entry16(t, 1024);
  EXPECT_EQ(mid[0], 4095);
  EXPECT_EQ(mid[1], 0);
  // The expression comes to 2048; the tolerance of 1 absorbs truncation.
  EXPECT_NEAR(mid[2], 4095.0 * (240 - (360 - 1024 * 120.0 / 4095 - 120)) / 60, 1.0);
  EXPECT_EQ(Entry8(t, 64), (Rgb{255, 0, 128})) << "the 8-bit palette is filled too";
}

// Three conditions must hold together: the selector is -1 or a map from 1 to 26, the output has
// several samples per pixel, and for the gradient both ends carry the kSet bit. Maps ignore the
// ends, so map 1 is on with both at 0.
TEST(PseudoSettings, WhatSwitchesPseudoColourOff) {
  struct Case {
    const char* what;
    std::uint32_t kind;
    std::int8_t enable;
    std::uint32_t start, end;
    bool on;
  };
  for (const Case c : {
           Case{"gradient", kOutputRgb24, -1, kRed, kBlue, true},
           Case{"start never set", kOutputRgb24, -1, 0x0000FF, kBlue, false},
           Case{"end never set", kOutputRgb24, -1, kRed, 0, false},
           Case{"off", kOutputRgb24, 0, kRed, kBlue, false},
           Case{"map 1", kOutputRgb24, 1, 0, 0, true},
           Case{"map 26", kOutputRgb32, 26, 0, 0, true},
           Case{"map 27", kOutputRgb24, 27, 0, 0, false},
           Case{"selector -2", kOutputRgb24, -2, kRed, kBlue, false},
           Case{"one sample per pixel", kOutputGrey8, 3, 0, 0, false},
       }) {
    FakeServices services;
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, c.kind);
    SetPseudo(*p, c.enable, c.start, c.end);
    EXPECT_EQ(p->frame.pseudo->pseudoOn, c.on) << c.what;
  }
  // The deep pipeline is another template instance with its own format, so this case cannot join
  // the table above.
  FakeServices services;
  auto deep = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputGrey16);
  SetPseudo(*deep, 5);
  EXPECT_FALSE(deep->frame.pseudo->pseudoOn) << "one-sample 16-bit output";
}

// Switching off changes pseudoOn but leaves the entries of map 24 in place. Code that reads the
// palette must therefore test pseudoOn and cannot tell the state from the contents.
TEST(PseudoSettings, OffKeepsTheLastPalette) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  SetPseudo(*p, 24);
  SetPseudo(*p, 0);
  EXPECT_FALSE(p->frame.pseudo->pseudoOn);
  EXPECT_EQ(Entry8(*p->frame.pseudo, 200), (Rgb{200, 0, 0}));
}

TEST(PseudoMaps, PlainColourMapsGiveTheirChannelRamp) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  auto deep = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb48);
  // These maps have two points, 0 and 1, in one channel, so scaling to the sample range makes
  // entry i equal to i. Checking every entry catches an interpolation that lands just below a
  // whole number and loses one to truncation. Other tests rely on this: with map 24 the red sample
  // shows the palette index directly.
  for (int map : {24, 25, 26}) {
    SetPseudo(*p, static_cast<std::int8_t>(map));
    SetPseudo(*deep, static_cast<std::int8_t>(map));
    const int c = map - 24;
    for (int i = 0; i < 256; ++i) {
      Rgb expect{0, 0, 0};
      expect[c] = i;
      ASSERT_EQ(Entry8(*p->frame.pseudo, i), expect) << "map " << map << " entry " << i;
    }
    for (int i = 0; i < 4096; ++i) {
      Rgb expect{0, 0, 0};
      expect[c] = i;
      ASSERT_EQ(Entry16(*deep->frame.pseudo, i), expect) << "map " << map << " 12-bit entry " << i;
    }
  }
}

TEST(PseudoMaps, PointCountsOfEveryMap) {
  // Indexed by map number, so slot 0 is only a filler; a new map needs its count appended here.
  // Maps 21 and 22 have more points than an 8-bit palette has entries.
  const std::size_t counts[27] = {0,  256, 64, 64,  64,  11,  64,  256, 64,  64,  64,  64,  64, 64,
                                  64, 9,   256, 256, 256, 256, 256, 510, 510, 256, 2,   2,   2};
  for (int m = 1; m <= kColourMapCount; ++m) {
    const ColourMapPoints points = ColourMap(m);
    EXPECT_EQ(points.red.size(), counts[m]) << "map " << m;
    EXPECT_EQ(points.green.size(), counts[m]) << "map " << m;
    EXPECT_EQ(points.blue.size(), counts[m]) << "map " << m;
    // The palette scales points by the largest sample value, so a point above 1 would go past the
    // top of the range.
    for (std::size_t k = 0; k < points.red.size(); ++k) {
      for (float v : {points.red[k], points.green[k], points.blue[k]}) {
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "map " << m << " point " << k;
      }
    }
  }
  // Numbers on either side of the valid range yield empty channels, not a neighbouring map.
  EXPECT_TRUE(ColourMap(0).red.empty());
  EXPECT_TRUE(ColourMap(27).red.empty());
}

TEST(PseudoMaps, ControlPointsAsDefined) {
  struct Case {
    int map;
    std::size_t point;
    float r, g, b;
  };
  // In map 1 points 1 and 2 carry the same colour and point 3 the next one, which shows that each
  // pair colour takes up two points, with single points at both ends.
  for (const Case c : {
           // Spot: point 0, then the colours of the pairs, then point 255.
           Case{1, 0, 0x3f / 255.0f, 0x43 / 255.0f, 0x4d / 255.0f}, Case{1, 1, 0x40 / 255.0f, 0x40 / 255.0f, 0x40 / 255.0f},
           Case{1, 2, 0x40 / 255.0f, 0x40 / 255.0f, 0x40 / 255.0f}, Case{1, 3, 0x28 / 255.0f, 0, 0x3c / 255.0f},
           Case{1, 254, 1, 0, 0}, Case{1, 255, 1, 1, 1},
           Case{2, 63, 1, 1, 0}, Case{3, 0, 0, 0.5f, 0.4f}, Case{5, 10, 0, 1, 0.5f}, Case{7, 0, 0, 0, 0.5f},
           Case{7, 255, 0.5f, 0, 0}, Case{11, 0, 0, 1, 1}, Case{12, 0, 1, 0, 0}, Case{14, 63, 1, 1, 1},
           Case{15, 8, 0.9765f, 0.9843f, 0.0549f},
           // Published maps, first and last colours.
           Case{19, 0, 0.267004f, 0.004874f, 0.329415f}, Case{19, 255, 0.993248f, 0.906157f, 0.143936f},
           Case{23, 0, 0.18995f, 0.07176f, 0.23217f}, Case{23, 255, 0.4796f, 0.01583f, 0.01055f},
           Case{16, 0, 0.001462f, 0.000466f, 0.013866f}, Case{20, 0, 0.0f, 0.135112f, 0.304751f},
       }) {
    const ColourMapPoints m = ColourMap(c.map);
    // Fatal on purpose: indexing a map that is too short would read past its end.
    ASSERT_GT(m.red.size(), c.point);
    EXPECT_FLOAT_EQ(m.red[c.point], c.r) << "map " << c.map << " point " << c.point;
    EXPECT_FLOAT_EQ(m.green[c.point], c.g) << "map " << c.map << " point " << c.point;
    EXPECT_FLOAT_EQ(m.blue[c.point], c.b) << "map " << c.map << " point " << c.point;
  }
  // Bone at k = 63: (7 + 1) / 8 in every channel; Pink at 0: sqrt(0) = 0.
  const ColourMapPoints bone = ColourMap(6);
  EXPECT_FLOAT_EQ(bone.red[63], 1.0f);
  // At k = 21 this is (2.3333 + 0.8889) / 8 = 0.4028, a point where the blue ramp has not yet
  // reached its limit.
  EXPECT_FLOAT_EQ(bone.blue[21], static_cast<float>((7.0 * 21 / 63 + 21 / 23.625) / 8));
  EXPECT_FLOAT_EQ(ColourMap(13).green[0], 0.0f);
}

// The shifted twilight map is the second half of twilight, then the first, reversed.
TEST(PseudoMaps, ShiftedTwilightIsTwilightRearranged) {
  const ColourMapPoints tw = ColourMap(21);
  const ColourMapPoints shifted = ColourMap(22);
  ASSERT_EQ(tw.red.size(), 510u);
  ASSERT_EQ(shifted.red.size(), 510u);
  for (std::size_t i = 0; i < 510; ++i) {
    // Each half runs backwards: i = 0 takes point 254 and i = 254 takes point 0, then i = 255
    // takes point 509 and i = 509 takes point 255. Points are only moved, never computed, so exact
    // equality is right.
    const std::size_t from = i < 255 ? 254 - i : 509 - (i - 255);
    ASSERT_EQ(shifted.red[i], tw.red[from]) << i;
    ASSERT_EQ(shifted.green[i], tw.green[from]) << i;
    ASSERT_EQ(shifted.blue[i], tw.blue[from]) << i;
  }
}

TEST(PseudoMaps, PublishedMapsEndsInThePalette) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  SetPseudo(*p, 19);
  EXPECT_EQ(Entry8(*p->frame.pseudo, 0), (Rgb{68, 1, 84}));      // 0.267004 x 255 = 68.09 ...
  // Values are truncated, not rounded: blue is 0.143936 x 255 = 36.70 and gives 36.
  EXPECT_EQ(Entry8(*p->frame.pseudo, 255), (Rgb{253, 231, 36}));  // 0.993248 x 255 = 253.28 ...
  SetPseudo(*p, 23);
  EXPECT_EQ(Entry8(*p->frame.pseudo, 0), (Rgb{48, 18, 59}));
  EXPECT_EQ(Entry8(*p->frame.pseudo, 255), (Rgb{122, 4, 2}));
  // Twilight has 510 points over 256 entries: entry 0 is its first point.
  SetPseudo(*p, 21);
  const ColourMapPoints tw = ColourMap(21);
  EXPECT_EQ(Entry8(*p->frame.pseudo, 0)[0], static_cast<int>(tw.red[0] * 255.0f));
}

TEST(PseudoMaps, InterpolationBetweenPoints) {
  const float up[3] = {0.0f, 1.0f, 0.0f};
  const float flat[3] = {0.5f, 0.5f, 0.5f};
  std::uint8_t r[5], g[5], b[5];
  // Three points, five entries, top value 100: the points sit on entries 0, 2 and 4, so entries 1
  // and 3 lie halfway between them and give 50.
  PseudoColorMap(up, flat, up, 3, 5, 100, r, g, b);
  EXPECT_EQ((std::vector<int>(r, r + 5)), (std::vector<int>{0, 50, 100, 50, 0}));
  EXPECT_EQ((std::vector<int>(g, g + 5)), (std::vector<int>{50, 50, 50, 50, 50}));
  // Points between entries: 3 points over 4 entries sit at 0, 1.5 and 3.
  std::uint8_t r4[4], g4[4], b4[4];
  // Entry 1 is 1 / 1.5 of the way up and entry 2 is 0.5 / 1.5 of the way down, so both are 0.6667
  // x 200 = 133.3, truncated to 133.
  PseudoColorMap(up, flat, up, 3, 4, 200, r4, g4, b4);
  EXPECT_EQ((std::vector<int>(r4, r4 + 4)), (std::vector<int>{0, 133, 133, 0}));
}

// ------------------------------------------------------------------ kernels

TEST(PseudoKernels, ColourPixelsTakeTheEntryOfTheirLuma) {
  FakeServices services;
  for (bool bgr : {false, true}) {
    for (std::uint32_t kind : {kOutputRgb24, kOutputRgb32}) {
      auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kind, bgr);
      const std::uint32_t channels = p->channels;
      SetPseudo(*p, 24);
      const auto& t = p->frame.pseudo->pseudoLut8;
      // The filler 0xAB makes any write to the fourth sample visible.
      std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(1, channels), 0xAB);
      // Red 200, green 100, blue 50: luma trunc(59.8 + 58.7 + 5.7) = 124.
      image[bgr ? 2 : 0] = 200;
      image[1] = 100;
      image[bgr ? 0 : 2] = 50;
      PseudoColorRgb<std::uint8_t>(1, 1, image.data(), channels, bgr, {t[0], t[1], t[2]}, p->lumaR, p->lumaG,
                                   p->lumaB, 255);
      // Map 24 returns its index, so this reads the luma itself. Weights applied in the wrong byte
      // order would give trunc(14.95 + 58.7 + 22.8) = 96 in the BGR case.
      EXPECT_EQ(image[bgr ? 2 : 0], 124) << "bgr " << bgr;
      EXPECT_EQ(image[1], 0);
      EXPECT_EQ(image[bgr ? 0 : 2], 0);
      if (channels == 4) {
        EXPECT_EQ(image[3], 0xAB) << "fourth sample";
      }
    }
  }
}

// Grey output: RGB and BGR byte order show the same colour, each in its own order.
TEST(PseudoKernels, GreyOutputSameColourInEitherByteOrder) {
  FakeServices services;
  for (bool bgr : {false, true}) {
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb32, bgr);
    SetPseudo(*p, -1, kRed, kBlue);
    const auto& t = p->frame.pseudo->pseudoLut8;
    // Two grey pixels, 64 and 255, with different fourth samples that must survive. The grey
    // sample is the palette index as it stands, so this kernel needs no luma weights and byte
    // order matters only when writing.
    std::uint8_t px[8] = {64, 64, 64, 7, 255, 255, 255, 9};
    PseudoColorMono<std::uint8_t>(2, 1, px, 4, bgr, {t[0], t[1], t[2]});
    const int red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    EXPECT_EQ(px[red], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[blue], 128);
    EXPECT_EQ(px[3], 7);
    EXPECT_EQ(px[4 + red], 0);
    EXPECT_EQ(px[4 + blue], 255);
    EXPECT_EQ(px[7], 9);
  }
}

TEST(PseudoKernels, SixteenBitLumaIsLimitedToThePalette) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb48);
  SetPseudo(*p, 24);
  const auto& t = p->frame.pseudo->pseudoLut16;
  // A 16-bit sample can hold far more than the 12-bit palette has entries. White at 65535 has a
  // luma near 65535 and must be held to 4095, or the lookup would run off the table.
  std::vector<std::uint16_t> image = {2000, 1000, 500, 65535, 65535, 65535};
  PseudoColorRgb<std::uint16_t>(2, 1, image.data(), 3, false, {t[0], t[1], t[2]}, p->lumaR, p->lumaG, p->lumaB,
                                4095);
  // trunc(598 + 587 + 57) = 1242.
  EXPECT_EQ(image, (std::vector<std::uint16_t>{1242, 0, 0, 4095, 0, 0}));
  std::vector<std::uint16_t> grey = {5000, 5000, 5000};
  // No top value is passed here, unlike in the colour kernel, so the limit has to come from the
  // palette itself.
  PseudoColorMono<std::uint16_t>(1, 1, grey.data(), 3, false, {t[0], t[1], t[2]});
  EXPECT_EQ(grey, (std::vector<std::uint16_t>{4095, 0, 0})) << "a sample beyond the palette takes its end";
}

// The post stage applies the palette after the mirror and before the negative.
TEST(PseudoPostStage, BeforeTheNegativeAndOnlyWithSeveralSamples) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  SetPseudo(*p, 24);
  LockedSettings{*p}->flags |= settings_flags::kNegative;
  p->frame = TakeFrameTables(*p);  // the stage reads the frame's copy of the settings
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(1, 3), 0);
  image[0] = image[1] = image[2] = 100;  // grey output: entry 100 of the Red map, then negated
  PL_PostStage(*p, image.data(), nullptr, 1, 1, true);
  // Entry 100 is (100, 0, 0), negated to (155, 255, 255). In the opposite order 100 would become
  // 155 first and the result would be (155, 0, 0), so samples 1 and 2 reveal the order.
  EXPECT_EQ(image[0], 155);
  EXPECT_EQ(image[1], 255);
  EXPECT_EQ(image[2], 255);

  auto grey = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputGrey8);
  SetPseudo(*grey, 24);
  // With one sample per pixel there is nowhere to put three colours, so the stage must leave the
  // row as it was even though a map is selected.
  std::vector<std::uint8_t> one(OutputRowPitch<std::uint8_t>(2, 1), 100);
  const auto before = one;
  PL_PostStage(*grey, one.data(), nullptr, 2, 1, true);
  EXPECT_EQ(one, before);
}

// ------------------------------------------------------------------ through the frame drivers

template <class T>
void SetLimits(Pipeline<T>& p, std::array<std::uint8_t, 4> low, std::array<std::uint8_t, 4> high) {
  // Limits are bytes on a 0 to 255 scale at every bit depth. Slots 0 to 2 belong to the colour
  // samples and slot 3 to grey output; 0 and 255 leave a channel unchanged. Unlike SetPseudo, this
  // rebuilds the table without retaking p.frame, and its callers go on to run a frame driver.
  std::memcpy(LockedSettings{p}->levelLow, low.data(), 4);
  std::memcpy(LockedSettings{p}->levelHigh, high.data(), 4);
  PL_LevelRangeLut(p);
}

// An RGB frame (8 bits): the level range stretches samples 0 and 1, then the Red map
// turns each pixel's luma into red.
TEST(LevelAndPseudoFrames, EightBitColourFrame) {
  for (bool bgr : {false, true}) {
    FakeServices services;
    const std::int32_t w = 4, h = 2;
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 8, kOutputRgb24, bgr, w, h);
    ASSERT_TRUE(p);
    const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, 3);
    // The driver is given the same buffer as input and output, so every run needs a fresh image.
    // Rows are addressed by pitch, which need not equal w x 3.
    auto frame = [&] {
      std::vector<std::uint8_t> image(pitch * h, 0);
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
          image[pitch * y + x * 3 + 0] = 128;
          image[pitch * y + x * 3 + 1] = 100;
          image[pitch * y + x * 3 + 2] = 50;
        }
      return image;
    };
    // ASSERT_EQ needs a function returning void and leaves only this lambda, so after a mismatch
    // the test still goes on to its next step.
    auto check = [&](const std::vector<std::uint8_t>& image, std::array<int, 3> expect, const char* what) {
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(image[pitch * y + x * 3 + k], expect[k]) << what << " bgr " << bgr << " sample " << k;
    };
    auto image = frame();
    PL_ProcessRgb(*p, image.data(), nullptr, 1, image.data(), nullptr);
    check(image, {128, 100, 50}, "neutral");

    // (64, 192) on sample 0: 128 -> 127; (0, 127) on sample 1: 100 -> 200.
    SetLimits(*p, {64, 0, 0, 0}, {192, 127, 255, 255});
    image = frame();
    PL_ProcessRgb(*p, image.data(), nullptr, 1, image.data(), nullptr);
    check(image, {127, 200, 50}, "levels");

    SetPseudo(*p, 24);
    image = frame();
    PL_ProcessRgb(*p, image.data(), nullptr, 1, image.data(), nullptr);
    // RGB: red 127, green 200, blue 50: trunc(37.973 + 117.4 + 5.7) = 161.
    // BGR: blue 127, green 200, red 50: trunc(14.95 + 117.4 + 14.478) = 146, in sample 2.
    check(image, bgr ? std::array<int, 3>{0, 0, 146} : std::array<int, 3>{161, 0, 0}, "levels and Red map");
  }
}

// A 12-bit grey frame into 48-bit RGB output: channel 3 stretches the grey level, the
// Red map puts it in the red sample of either byte order.
TEST(LevelAndPseudoFrames, SixteenBitGreyFrame) {
  for (bool bgr : {false, true}) {
    FakeServices services;
    const std::int32_t w = 4, h = 2;
    auto p = MakePipeline<std::uint16_t>(services, test::MonoModel(), 2, kOutputRgb48, bgr, w, h);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->bitDepth, 12);
    const std::size_t pitch = OutputRowPitch<std::uint16_t>(w, 3);
    const std::uint16_t values[4] = {0, 1000, 2048, 4095};
    std::vector<std::uint16_t> raw(std::size_t(w) * h);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) raw[std::size_t(y) * w + x] = values[x];
    auto run = [&] {
      std::vector<std::uint16_t> out(pitch * h, 0);
      // The driver takes a writable input pointer; the copy keeps raw identical for every run.
      auto input = raw;
      PL_ProcessMono(*p, input.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
      return out;
    };
    auto check = [&](const std::vector<std::uint16_t>& out, const std::array<std::array<int, 3>, 4>& expect,
                     const char* what) {
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(out[pitch * y + x * 3 + k], expect[x][k]) << what << " bgr " << bgr << " x " << x << " k " << k;
    };
    check(run(), {{{0, 0, 0}, {1000, 1000, 1000}, {2048, 2048, 2048}, {4095, 4095, 4095}}}, "neutral");

    // Colour channels change nothing on grey output; channel 3 (0, 127) doubles and clips.
    SetLimits(*p, {64, 64, 64, 0}, {192, 192, 192, 255});
    check(run(), {{{0, 0, 0}, {1000, 1000, 1000}, {2048, 2048, 2048}, {4095, 4095, 4095}}}, "colour channels");
    SetLimits(*p, {0, 0, 0, 0}, {255, 255, 255, 127});
    // 1000 x 255 / 127 = 2007.9 truncates to 2007, while 2048 would become 4112 and stops at 4095.
    check(run(), {{{0, 0, 0}, {2007, 2007, 2007}, {4095, 4095, 4095}, {4095, 4095, 4095}}}, "grey channel");

    SetPseudo(*p, 24);
    const int r = bgr ? 2 : 0;
    std::array<std::array<int, 3>, 4> red{};
    // The palette index is the level after stretching, not the raw value, so these are the results
    // of the previous check moved into the red sample alone.
    const int levelled[4] = {0, 2007, 4095, 4095};
    for (int x = 0; x < 4; ++x) red[x][r] = levelled[x];
    check(run(), red, "grey channel and Red map");
  }
}

// A 12-bit mosaic whose colours differ into 48-bit RGB: level range on sample 0 and the
// luma palette of the 16-bit pipeline.
TEST(LevelAndPseudoFrames, SixteenBitColourFrame) {
  FakeServices services;
  const std::int32_t w = 8, h = 6;
  auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb48, false, w, h);
  ASSERT_TRUE(p);
  // Red 2048, green 1000, blue 400 at every site of their colour.
  std::vector<std::uint16_t> raw(std::size_t(w) * h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      // The channel map turns a mosaic position into 0, 1 or 2 for red, green or blue. Because
      // each colour has one constant value, interpolating from any neighbours returns that value,
      // so the test can demand exact results at the borders too.
      const std::uint8_t at = p->channelMap[BayerMapIndex(p->bayerPhase, x, y)];
      raw[std::size_t(y) * w + x] = at == 0 ? 2048 : at == 1 ? 1000 : 400;
    }
  const std::size_t pitch = OutputRowPitch<std::uint16_t>(w, 3);
  auto run = [&] {
    std::vector<std::uint16_t> out(pitch * h, 0);
    auto input = raw;
    PL_ProcessBayer(*p, input.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
    return out;
  };
  // This first run proves the demosaiced input before levels and palette are switched on, so a
  // later mismatch points to those two steps.
  auto out = run();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      ASSERT_EQ((std::array<int, 3>{out[pitch * y + x * 3], out[pitch * y + x * 3 + 1], out[pitch * y + x * 3 + 2]}),
                (std::array<int, 3>{2048, 1000, 400}))
          << "demosaiced " << x << "," << y;

  // (64, 192) on red: (2048 - 1024) x 255 / 128 = 2040.
  SetLimits(*p, {64, 0, 0, 0}, {192, 255, 255, 255});
  // Green limits are neutral, so the green result tells the order of the steps: a palette applied
  // before the levels would use the luma of the unstretched 2048, trunc(612.35 + 587 + 45.6) =
  // 1244, instead of 1242.
  SetPseudo(*p, 25);
  out = run();
  // Green map: luma trunc(2040 x 0.299 + 1000 x 0.587 + 400 x 0.114) = trunc(609.96 + 587 + 45.6) = 1242.
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      ASSERT_EQ((std::array<int, 3>{out[pitch * y + x * 3], out[pitch * y + x * 3 + 1], out[pitch * y + x * 3 + 2]}),
                (std::array<int, 3>{0, 1242, 0}))
          << x << "," << y;
}

}  // namespace
}  // namespace pseudo_color_test
}  // namespace vondra
