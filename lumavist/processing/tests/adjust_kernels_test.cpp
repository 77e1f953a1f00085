// The tone and colour kernels of the adjustment dialogs: tables of expected pixels from the
// arithmetic of each kernel on byte colour, palette, 16-bit grey and deep colour images.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kernel_fixtures.h"
#include "processing/adjust_kernels.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

// One kernel on one pixel of each kind of image: the value a sample had and the value it must get.
struct ToneCase {
  std::string name;
  std::function<bool(PackedDib&)> kernel;
  std::uint16_t bits;
  std::vector<std::uint16_t> before, after;  // per sample (deep) or per byte value (others)
};

// Builds the image of `bits` whose pixel k has every sample at before[k] (palette images:
// palette entry k grey at before[k], pixel k index k).
PackedDib ToneImage(std::uint16_t bits, const std::vector<std::uint16_t>& v) {
  const auto w = static_cast<std::int32_t>(v.size());
  if (bits == 4 || bits == 8) {
    std::vector<Rgb> palette;
    std::vector<std::uint32_t> indices;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const auto b = static_cast<std::uint8_t>(v[k]);
      palette.push_back({b, b, b});
      indices.push_back(static_cast<std::uint32_t>(k));
    }
    return PaletteImage(w, 1, bits, palette, indices);
  }
  if (bits == 24 || bits == 32) {
    std::vector<Rgb> px;
    for (auto s : v) px.push_back({static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s)});
    return ColourImage(w, 1, bits, px);
  }
  if (bits <= 16) return DeepGreyImage(w, 1, bits, v);
  std::vector<std::array<std::uint16_t, 3>> px;
  for (auto s : v) px.push_back({s, s, s});
  return DeepColourImage(w, 1, bits, px);
}

std::uint16_t ToneAt(const PackedDib& image, std::uint16_t bits, std::int32_t x) {
  if (bits <= 8 || bits == 24 || bits == 32) return ColourAt(image, x, 0)[0];
  return SampleAt(image, x, 0, 0);
}

TEST(ToneKernels, EveryDepthThroughItsTable) {
  const auto brightness = [](int a) { return [a](PackedDib& i) { return DibBrightness(i, a); }; };
  const auto contrast = [](int a) { return [a](PackedDib& i) { return DibContrast(i, a); }; };
  const auto gamma = [](double g) { return [g](PackedDib& i) { return DibGamma(i, g); }; };
  const ToneCase cases[] = {
      // a = 170: x = 255 / 85 - 1 = 2, so T[i] = 3 i and 85 and up reach the top.
      {"brightness +170", brightness(170), 24, {0, 10, 84, 85}, {0, 30, 252, 255}},
      {"brightness +170", brightness(170), 32, {0, 10, 84, 85}, {0, 30, 252, 255}},
      {"brightness +170", brightness(170), 4, {0, 10, 84, 85}, {0, 30, 252, 255}},
      {"brightness +170", brightness(170), 8, {0, 10, 84, 85}, {0, 30, 252, 255}},
      // The same x on the deep range: 2^16 and 2^12 levels.
      {"brightness +170", brightness(170), 16, {0, 1000, 21845, 21846}, {0, 3000, 65535, 65535}},
      {"brightness +170", brightness(170), 12, {1000, 1365, 1366}, {3000, 4095, 4095}},
      {"brightness +170", brightness(170), 48, {1000, 30000}, {3000, 65535}},
      {"brightness +170", brightness(170), 36, {1000, 2000}, {3000, 4095}},
      // a < 0: i + i a / 255 with integer division toward zero.
      {"brightness -51", brightness(-51), 24, {7, 100, 255}, {6, 80, 204}},
      {"brightness -51", brightness(-51), 16, {100, 65535}, {80, 52428}},
      {"brightness -255", brightness(-255), 24, {1, 128, 255}, {0, 0, 0}},
      // i + a (i - 128) / 255.
      {"contrast +51", contrast(51), 24, {28, 128, 228, 255}, {8, 128, 248, 255}},
      {"contrast +51", contrast(51), 8, {28, 128, 228}, {8, 128, 248}},
      {"contrast -255", contrast(-255), 24, {0, 200}, {128, 128}},
      // Deep: trunc((j - F / 2) a / 255 + j).
      {"contrast +51", contrast(51), 48, {22768, 42768}, {20768, 44768}},
      {"contrast +51", contrast(51), 16, {22768, 42768}, {20768, 44768}},
      // trunc(i^g / (M^g / M) + 0.5).
      {"gamma 2", gamma(2.0), 24, {10, 128, 255}, {0, 64, 255}},
      {"gamma 2", gamma(2.0), 4, {10, 128, 255}, {0, 64, 255}},
      {"gamma 2", gamma(2.0), 16, {32768, 65535}, {16384, 65535}},
      {"gamma 0.5", gamma(0.5), 48, {16384, 0}, {32768, 0}},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name + ", " + std::to_string(c.bits) + " bits");
    PackedDib image = ToneImage(c.bits, c.before);
    const auto indices = c.bits <= 8 ? PixelBytes(image, 1, 0) : std::vector<std::uint8_t>{};
    ASSERT_TRUE(c.kernel(image));
    for (std::size_t k = 0; k < c.after.size(); ++k) EXPECT_EQ(ToneAt(image, c.bits, static_cast<int>(k)), c.after[k]) << "pixel " << k;
    // Palette images change their entries, never their indices.
    if (c.bits <= 8) {
      EXPECT_EQ(PixelBytes(image, 1, 0), indices);
    }
  }
}

TEST(ToneKernels, NothingToDoLeavesTheImage) {
  PackedDib image = ColourImage(2, 1, 24, {{1, 2, 3}, {200, 100, 50}});
  const auto before = BlockBytes(image);
  EXPECT_FALSE(DibBrightness(image, 0));
  EXPECT_FALSE(DibContrast(image, 0));
  EXPECT_FALSE(DibGamma(image, 1.0));
  EXPECT_FALSE(DibGamma(image, 1.0 + 1e-8));
  EXPECT_FALSE(DibAdjustHms(image, 0, 0, 0));
  EXPECT_TRUE(DibAdjustColor(image, ColourModel::Hsi, 0, 0, 0));
  EXPECT_FALSE(DibAdjustColor(image, static_cast<ColourModel>(4), 10, 0, 0));
  EXPECT_EQ(BlockBytes(image), before);
  // The 32-bit fourth byte stays.
  PackedDib four = ColourImage(1, 1, 32, {{10, 10, 10}});
  four.Pixels()[3] = 77;
  ASSERT_TRUE(DibBrightness(four, 170));
  EXPECT_EQ(four.Pixels()[3], 77);
  EXPECT_EQ(ColourAt(four, 0, 0), (Rgb{30, 30, 30}));
}

TEST(ColourModels, ConversionsOfPureAndGreyColours) {
  double h, l, s, i;
  RgbToHls(255, 0, 0, h, l, s);
  EXPECT_DOUBLE_EQ(h, 0);
  EXPECT_DOUBLE_EQ(l, 0.5);
  EXPECT_DOUBLE_EQ(s, 1);
  Bgr out;
  HlsToRgb(h, l, s, out);
  EXPECT_EQ(out, (Bgr{0, 0, 255}));
  RgbToHsi(255, 0, 0, h, s, i);
  EXPECT_NEAR(h, 0, 1e-9);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(i, 1.0 / 3);
  out = {};
  HsiToRgb(h, s, i, out);
  EXPECT_EQ(out, (Bgr{0, 0, 255}));
  // Greys: hue -1, saturation 0 in both models.
  RgbToHls(90, 90, 90, h, l, s);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(s, 0);
  RgbToHsi(90, 90, 90, h, s, i);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(s, 0);
  // Saturation 0 with a real hue writes nothing.
  out = {1, 2, 3};
  HsiToRgb(30, 0, 0.5, out);
  EXPECT_EQ(out, (Bgr{1, 2, 3}));
  // Intensity 1, saturation 1 at hue 60: the brightest channel exactly full.
  HsiToRgb(60, 1, 1, out);
  EXPECT_EQ(std::max({out.r, out.g, out.b}), 255);
}

TEST(ColourModels, BrightAndDarkSteps) {
  struct Step {
    bool bright;
    std::int32_t step;
    Bgr in, out;
  };
  const Step steps[] = {
      {true, 20, {111, 200, 200}, {131, 220, 220}},  // sum 511
      {true, 20, {110, 200, 200}, {110, 200, 200}},  // sum 510
      {false, -10, {54, 100, 100}, {44, 90, 90}},    // sum 254
      {false, -10, {55, 100, 100}, {55, 100, 100}},  // sum 255
      {true, 100, {100, 200, 250}, {200, 255, 255}}, // clamped
  };
  for (const Step& s : steps) {
    Bgr c = s.in;
    s.bright ? AdjustIfBright(s.step, c) : AdjustIfDark(s.step, c);
    EXPECT_EQ(c, s.out);
  }
}

TEST(ColourKernels, AdjustColorAndHmsOnPixelsAndPalettes) {
  struct Case {
    std::string name;
    std::function<bool(PackedDib&)> kernel;
    Rgb before, after;
  };
  const Case cases[] = {
      {"rgb", [](PackedDib& i) { return DibAdjustColor(i, ColourModel::Rgb, 10, -20, 9.9); }, {100, 10, 250}, {110, 0, 255}},
      {"cmyk", [](PackedDib& i) { return DibAdjustColor(i, ColourModel::Cmyk, 20, -20, 5); }, {10, 100, 100}, {0, 120, 95}},
      {"hls darkest", [](PackedDib& i) { return DibAdjustColor(i, ColourModel::Hls, 0, -100, 0); }, {200, 100, 50}, {0, 0, 0}},
      {"hsi hue 120", [](PackedDib& i) { return DibAdjustColor(i, ColourModel::Hsi, 120, 0, 0); }, {255, 0, 0}, {0, 255, 0}},
      {"hsi hue -120", [](PackedDib& i) { return DibAdjustColor(i, ColourModel::Hsi, -120, 0, 0); }, {255, 0, 0}, {0, 0, 255}},
      {"hls hue 240", [](PackedDib& i) { return DibAdjustColor(i, ColourModel::Hls, 240, 0, 0); }, {255, 0, 0}, {0, 0, 255}},
      {"highlight", [](PackedDib& i) { return DibAdjustHms(i, 10, 0, 0); }, {200, 200, 111}, {210, 210, 121}},
      {"highlight skips mid", [](PackedDib& i) { return DibAdjustHms(i, 10, 0, 0); }, {100, 100, 100}, {100, 100, 100}},
      {"midtone", [](PackedDib& i) { return DibAdjustHms(i, 0, -10, 0); }, {100, 100, 100}, {90, 90, 90}},
      {"midtone skips dark", [](PackedDib& i) { return DibAdjustHms(i, 0, -10, 0); }, {10, 10, 10}, {10, 10, 10}},
      {"shadow", [](PackedDib& i) { return DibAdjustHms(i, 0, 0, 10); }, {10, 20, 30}, {20, 30, 40}},
      // A colour is chosen by what it was: the highlight step does not take it into the midtones' step.
      {"one step each", [](PackedDib& i) { return DibAdjustHms(i, -30, 40, 0); }, {200, 200, 200}, {170, 170, 170}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint16_t bits : {24, 32, 8, 1}) {
      SCOPED_TRACE(bits);
      PackedDib image = bits >= 24 ? ColourImage(1, 1, bits, {c.before}) : PaletteImage(1, 1, bits, {c.before}, {0});
      ASSERT_TRUE(c.kernel(image));
      EXPECT_EQ(ColourAt(image, 0, 0), c.after);
      if (bits < 24) {
        EXPECT_EQ(IndexAt(image, 0, 0), 0u);
      }
    }
  }
  // Deep images have no byte colours.
  PackedDib deep = DeepColourImage(1, 1, 48, {{{1, 2, 3}}});
  EXPECT_FALSE(DibAdjustColor(deep, ColourModel::Rgb, 10, 0, 0));
  EXPECT_FALSE(DibAdjustHms(deep, 10, 0, 0));
}

TEST(LevelKernels, RangeAndBestFit) {
  PackedDib image = ColourImage(3, 1, 24, {{99, 100, 101}, {0, 150, 255}, {200, 199, 201}});
  std::int32_t low = 100, high = 100;
  ASSERT_TRUE(DibRange(image, low, high));
  EXPECT_EQ(high, 101);
  EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(ColourAt(image, 1, 0), (Rgb{0, 255, 255}));
  // Low above high: below low black, the rest white.
  image = ColourImage(2, 1, 24, {{199, 200, 50}, {10, 255, 49}});
  low = 200, high = 50;
  ASSERT_TRUE(DibRange(image, low, high));
  EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(ColourAt(image, 1, 0), (Rgb{0, 255, 0}));
  // A third at 50, 100 and 200: levels 50 and 199, samples 0, 85 and 255.
  for (std::uint16_t bits : {24, 32}) {
    image = ColourImage(3, 1, bits, {{50, 50, 50}, {100, 100, 100}, {200, 200, 200}});
    low = high = 0;
    ASSERT_TRUE(DibAutoRange(image, low, high));
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 199);
    EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(ColourAt(image, 1, 0), (Rgb{85, 85, 85}));
    EXPECT_EQ(ColourAt(image, 2, 0), (Rgb{255, 255, 255}));
  }
  // Palette images map their entries.
  image = PaletteImage(1, 1, 1, {{100, 120, 140}, {0, 0, 0}}, {0});
  low = 100, high = 140;
  ASSERT_TRUE(DibRange(image, low, high));
  EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{0, 127, 255}));
  // 16-bit grey has no byte levels.
  image = DeepGreyImage(1, 1, 16, {5});
  EXPECT_FALSE(DibRange(image, low, high));
}

TEST(ThresholdKernels, BinarizeAndBestFit) {
  // Greys 0, 3, 67.1 (200, 10, 10) and 122.1 (10, 200, 10).
  const std::vector<Rgb> pixels = {{0, 0, 0}, {3, 3, 3}, {200, 10, 10}, {10, 200, 10}};
  struct Case {
    std::int32_t level;
    std::vector<std::uint32_t> bits;
  };
  for (const Case& c : {Case{100, {0, 0, 0, 1}}, Case{0, {0, 1, 1, 1}}, Case{66, {0, 0, 1, 1}}}) {
    SCOPED_TRACE(c.level);
    for (std::uint16_t depth : {24, 32, 4, 8}) {
      SCOPED_TRACE(depth);
      PackedDib image = depth >= 24 ? ColourImage(4, 1, depth, pixels) : PaletteImage(4, 1, depth, pixels, {0, 1, 2, 3});
      ASSERT_TRUE(DibBinarize(image, c.level));
      EXPECT_EQ(image.Header().biBitCount, 1);
      EXPECT_EQ(image.Header().biClrUsed, 2u);
      EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{0, 0, 0}));
      for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(image, x, 0), c.bits[static_cast<std::size_t>(x)]) << x;
      const std::uint8_t* pal = image.Palette();
      EXPECT_EQ(std::vector<std::uint8_t>(pal, pal + 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    }
  }
  // Half black, half white: the half is reached first at 255, and the count to 254 equals it.
  PackedDib halves = ColourImage(2, 1, 24, {{0, 0, 0}, {255, 255, 255}});
  EXPECT_EQ(DibBestFitThreshold(halves), 254);
  // Greys 0.3, 0.55, 122.1, 122.1: half the count at 0, the rest at 122; 121 is nearer.
  PackedDib split = ColourImage(4, 1, 24, {{1, 0, 0}, {0, 0, 5}, {10, 200, 10}, {10, 200, 10}});
  EXPECT_EQ(DibBestFitThreshold(split), 121);
  PackedDib deep = DeepGreyImage(1, 1, 16, {4});
  EXPECT_EQ(DibBestFitThreshold(deep), 0);
  EXPECT_FALSE(DibBinarize(deep, 3));
}

}  // namespace
