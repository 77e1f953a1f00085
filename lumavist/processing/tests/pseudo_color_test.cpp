// Pseudo colour: the palette table, the two ramp builders, the mapping of every depth and
// the command (previews never accumulate, Cancel gives the bytes back, OK one entry).
#include <gtest/gtest.h>

#include <cmath>

#include "kernel_fixtures.h"
#include "processing/pseudo_color.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

TEST(PseudoPalettes, CountsAndCheckPointsOfEveryPalette) {
  struct Row {
    const char* name;
    std::uint32_t count;
    std::array<float, 9> points;  // first, middle (count / 2), last
  };
  const Row rows[] = {
      {"Spot", 256, {0.2471f, 0.2627f, 0.302f, 0, 0.8039f, 0, 1, 1, 1}},
      {"Spring", 64, {1, 0, 1, 1, 0.5079f, 0.4921f, 1, 1, 0}},
      {"Summer", 64, {0, 0.5f, 0.4f, 0.5079f, 0.754f, 0.4f, 1, 1, 0.4f}},
      {"Autumn", 64, {1, 0, 0, 1, 0.5079f, 0, 1, 1, 0}},
      {"Winter", 11, {0, 0, 1, 0, 0.5f, 0.75f, 0, 1, 0.5f}},
      {"Bone", 64, {0, 0, 0, 0.4444f, 0.4888f, 0.5694f, 1, 1, 1}},
      {"Jet", 256, {0, 0, 0.5f, 0.5078f, 1, 0.4922f, 0.5f, 0, 0}},
      {"Rainbow", 64, {1, 0, 0, 0.4603f, 1, 0, 0.6667f, 0, 1}},
      {"Deepgreen", 64, {0, 0, 0, 0, 0.5079f, 0.2619f, 1, 1, 1}},
      {"Ocean", 64, {0, 0, 0, 0, 0.2619f, 0.5079f, 1, 1, 1}},
      {"Cool", 64, {0, 1, 1, 0.5079f, 0.4921f, 1, 1, 0, 1}},
      {"Hsv", 64, {1, 0, 0, 0, 0.9524f, 1, 1, 0, 0}},
      {"Pink", 64, {0, 0, 0, 0.8197f, 0.6759f, 0.5819f, 1, 1, 1}},
      {"Hot", 64, {0, 0, 0, 1, 0.2698f, 0, 1, 1, 1}},
      {"Parula", 9, {0.2078f, 0.1647f, 0.5294f, 0.2196f, 0.7255f, 0.6196f, 0.9765f, 0.9843f, 0.0549f}},
      {"Magma", 256, {0.0015f, 0.0005f, 0.0139f, 0.7164f, 0.215f, 0.4753f, 0.9871f, 0.9914f, 0.7495f}},
      {"Inferno", 256, {0.0015f, 0.0005f, 0.0139f, 0.7357f, 0.2159f, 0.3302f, 0.9884f, 0.9984f, 0.6449f}},
      {"Plasma", 256, {0.0504f, 0.0298f, 0.528f, 0.7982f, 0.2802f, 0.4695f, 0.94f, 0.9752f, 0.1313f}},
      {"Viridis", 256, {0.267f, 0.0049f, 0.3294f, 0.1276f, 0.5669f, 0.5506f, 0.9932f, 0.9062f, 0.1439f}},
      {"Cividis", 256, {0, 0.1351f, 0.3048f, 0.4887f, 0.4853f, 0.471f, 0.9957f, 0.9093f, 0.2178f}},
      {"Twilight", 510, {0.8858f, 0.85f, 0.888f, 0.1849f, 0.0794f, 0.2131f, 0.8857f, 0.85f, 0.8857f}},
      {"Twshifted", 510, {0.1874f, 0.0771f, 0.2162f, 0.8857f, 0.85f, 0.8857f, 0.1849f, 0.0794f, 0.2131f}},
      {"Turbo", 256, {0.19f, 0.0718f, 0.2322f, 0.6436f, 0.99f, 0.2336f, 0.4796f, 0.0158f, 0.0105f}},
      {"Red", 2, {0, 0, 0, 1, 0, 0, 1, 0, 0}},
      {"Green", 2, {0, 0, 0, 0, 1, 0, 0, 1, 0}},
      {"Blue", 2, {0, 0, 0, 0, 0, 1, 0, 0, 1}},
  };
  const auto& palettes = PseudoColorPalettes();
  const auto names = PseudoColorPaletteNames();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    const PseudoPalette& p = palettes[i];
    EXPECT_EQ(p.name, r.name);
    EXPECT_EQ(names[i], r.name);
    ASSERT_EQ(p.Count(), r.count);
    const float tolerance = 0.00006f;  // the table's four places
    const std::size_t at[3] = {0, r.count / 2, r.count - 1};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(p.red[at[k]], r.points[3 * k], tolerance) << "point " << at[k];
      EXPECT_NEAR(p.green[at[k]], r.points[3 * k + 1], tolerance) << "point " << at[k];
      EXPECT_NEAR(p.blue[at[k]], r.points[3 * k + 2], tolerance) << "point " << at[k];
    }
  }
}

TEST(PseudoRamps, HslAndPaletteRampsByTheRule) {
  // Two greys: saturation 0, the lightness runs straight from 0.2 to 0.6 (x 255, truncated).
  const auto grey = BuildHslRamp({0.2, 0.2, 0.2}, {0.6, 0.6, 0.6}, 5);
  const int expectGrey[5] = {51, 76, 102, 127, 153};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[static_cast<std::size_t>(5 * c + i)], expectGrey[i], 1) << i;
  // The hue is not wrapped the short way. Pure red comes out of the conversion as 360
  // degrees (the red test matches first, the result is not above 360), so red to blue
  // (240) walks down through magenta; green (120) to blue walks up through cyan.
  const auto hue = BuildHslRamp({1, 0, 0}, {0, 0, 1}, 5);
  const std::array<std::array<int, 3>, 5> expectHue{{{255, 0, 0}, {255, 0, 127}, {255, 0, 255}, {127, 0, 255}, {0, 0, 255}}};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ((std::array<int, 3>{hue[i], hue[5 + i], hue[10 + i]}), expectHue[i]) << i;
  const auto up = BuildHslRamp({0, 1, 0}, {0, 0, 1}, 3);
  EXPECT_EQ((std::array<int, 3>{up[1], up[4], up[7]}), (std::array<int, 3>{0, 255, 255}));
  // A 16-bit ramp stores maximum * x truncated.
  const auto hue16 = BuildHslRamp16({1, 0, 0}, {0, 0, 1}, 5, 4095);
  EXPECT_EQ(hue16[1], 4095);
  EXPECT_EQ(hue16[5 + 1], 0);
  EXPECT_EQ(hue16[10 + 1], 2047);

  // "Red": entry j has red j, green and blue 0; 16-bit "Blue" ends at the maximum.
  const auto red = BuildPaletteRamp(PseudoColorPalettes()[23], 256);
  for (std::size_t j = 0; j < 256; ++j) {
    EXPECT_EQ(red[j], j);
    EXPECT_EQ(red[256 + j], 0);
    EXPECT_EQ(red[512 + j], 0);
  }
  const auto blue16 = BuildPaletteRamp16(PseudoColorPalettes()[25], 65536, 65535);
  EXPECT_EQ(blue16[2 * 65536 + 65535], 65535);
  EXPECT_EQ(blue16[65535], 0);
  // "Winter" over 256 entries: 11 points 25.5 entries apart; entry 51 is point 2 exactly.
  const auto winter = BuildPaletteRamp(PseudoColorPalettes()[4], 256);
  EXPECT_EQ(winter[256 + 51], 51);        // green 0.2
  EXPECT_EQ(winter[512 + 51], 229);       // blue 0.9 -> 229.5 truncated

  // No ramp for index 0 or 27.
  EXPECT_TRUE(RampOf({0}, 256).empty());
  EXPECT_TRUE(RampOf({27}, 256).empty());
  EXPECT_EQ(RampOf({-1}, 256).size(), 768u);
}

TEST(PseudoColorKernel, EveryDepthThroughTheRamp) {
  // 8-bit grey with "Red": entry v becomes (v, 0, 0) with the reserved byte 0, indices kept.
  PackedDib grey = GreyImage(4, 1, {0, 7, 128, 255});
  for (int i = 0; i < 256; ++i) grey.Palette()[4 * i + 3] = 0x77;
  ASSERT_TRUE(DibPseudoColor(grey, {24}));
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint8_t* e = grey.Palette() + 4 * v;
    ASSERT_EQ((std::array<int, 4>{e[2], e[1], e[0], e[3]}), (std::array<int, 4>{static_cast<int>(v), 0, 0, 0}));
  }
  EXPECT_EQ(IndexAt(grey, 2, 0), 128u);

  // 24 and 32 bits with the default custom ramp: each pixel takes the ramp colour of its
  // level (30 R + 59 G + 11 B) / 100; the fourth byte of 32-bit pixels stays.
  const std::vector<Rgb> scene = {{200, 100, 50}, {0, 0, 255}, {10, 240, 30}, {255, 255, 255}, {0, 0, 0}};
  const PseudoChoice custom;
  const auto ramp = RampOf(custom, 256);
  for (std::uint16_t bits : {24, 32}) {
    SCOPED_TRACE(bits);
    PackedDib image = ColourImage(5, 1, bits, scene);
    if (bits == 32) {
      for (int x = 0; x < 5; ++x) image.Pixels()[4 * x + 3] = 0x42;
    }
    ASSERT_TRUE(DibPseudoColor(image, custom));
    for (int x = 0; x < 5; ++x) {
      const Rgb& p = scene[static_cast<std::size_t>(x)];
      const std::size_t level = (30u * p[0] + 59u * p[1] + 11u * p[2]) / 100;
      EXPECT_EQ(ColourAt(image, x, 0), (Rgb{ramp[level], ramp[256 + level], ramp[512 + level]})) << x;
      if (bits == 32) {
        EXPECT_EQ(image.Pixels()[4 * x + 3], 0x42);
      }
    }
    // Dark is red, bright is the end colour RGB(255, 128, 64) (blue 63.99 truncated).
    EXPECT_EQ(ColourAt(image, 4, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(ColourAt(image, 3, 0), (Rgb{255, 128, 63}));
  }

  // 48 bits with "Blue": white becomes (0, 0, 65535); a mid grey its level on blue.
  PackedDib deep = DeepColourImage(2, 1, 48, {{{65535, 65535, 65535}}, {{30000, 20000, 10000}}});
  ASSERT_TRUE(DibPseudoColor(deep, {26}));
  EXPECT_EQ(SampleAt(deep, 0, 0, 2), 0);
  EXPECT_EQ(SampleAt(deep, 0, 0, 1), 0);
  EXPECT_EQ(SampleAt(deep, 0, 0, 0), 65535);
  EXPECT_EQ(SampleAt(deep, 1, 0, 0), (30000u * 30 + 20000u * 59 + 10000u * 11) / 100);
  // 36 bits: 4096 levels, maximum 4095.
  PackedDib deep36 = DeepColourImage(1, 1, 36, {{{4095, 4095, 4095}}});
  ASSERT_TRUE(DibPseudoColor(deep36, {24}));
  EXPECT_EQ(SampleAt(deep36, 0, 0, 2), 4095);

  // 16-bit grey and no ramp leave the image as it was.
  PackedDib deepGrey = DeepGreyImage(2, 1, 16, {1, 2});
  const auto before = BlockBytes(deepGrey);
  EXPECT_FALSE(DibPseudoColor(deepGrey, {24}));
  EXPECT_EQ(BlockBytes(deepGrey), before);
  PackedDib colour = ColourImage(1, 1, 24, {{1, 2, 3}});
  EXPECT_FALSE(DibPseudoColor(colour, {0}));
}

TEST(PseudoColorSettingsTest, StoredValuesOutOfRange) {
  const PseudoColorSettings s = SanitisePseudoSettings(0x1000000, 0x2000000, 40);
  EXPECT_EQ(s.start, 255u);
  EXPECT_EQ(s.end, 4227327u);
  EXPECT_EQ(s.item, 26);
  EXPECT_EQ(SanitisePseudoSettings(0x123456, 0x10, -3).item, 0);
  EXPECT_EQ(SanitisePseudoSettings(0x123456, 0x10, 0).start, 0x123456u);
  EXPECT_EQ(ChoiceOf({1, 2, 0}).palette, -1);
  EXPECT_EQ(ChoiceOf({1, 2, 7}).palette, 7);
}

class PseudoCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    undotest::OpenIntoHistory(histories_, owner_, image_, "test.bmp");
  }
  bool Run(const std::function<bool(PseudoColorSession&)>& dialog) {
    return RunPseudoColorCommand(target_, [this] { ++redraws_; }, dialog);
  }
  const undo::UndoHistory& History() { return *histories_.FindUndoList(owner_); }

  int key_ = 0;
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key_);
  undo::UndoHistories histories_;
  PackedDib image_ = ColourImage(3, 2, 24, {{200, 100, 50}, {10, 20, 30}, {90, 90, 90}, {250, 240, 230}, {0, 0, 255},
                                            {5, 250, 5}});
  int layouts_ = 0, edits_ = 0, redraws_ = 0;
  CommandTarget target_{histories_, owner_, image_, [this] { ++layouts_; }, [this] { ++edits_; }, {}};
};

TEST_F(PseudoCommand, PreviewsStartFromTheOpenedPixelsAndOkRecordsOneEntry) {
  const auto original = BlockBytes(image_);
  PackedDib expected = PackedDib::CopyOf(image_.data(), image_.size());
  ASSERT_TRUE(DibPseudoColor(expected, {7}));
  ASSERT_TRUE(Run([&](PseudoColorSession& s) {
    // The opened image is in the history before the dialog shows.
    EXPECT_EQ(BlockBytes(History().entries()[0].snapshot), original);
    s.Preview({-1});
    s.Preview({24});
    s.Preview({7});
    return true;
  }));
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
  EXPECT_EQ(redraws_, 3);
  ASSERT_EQ(History().entries().size(), 2u);
  EXPECT_EQ(History().entries()[1].name, ui::UiText("ids_pdpseudocolor"));
  EXPECT_EQ(BlockBytes(History().entries()[1].snapshot), BlockBytes(expected));
  EXPECT_EQ(layouts_, 1);
  EXPECT_EQ(edits_, 1);
  histories_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), original);
}

TEST_F(PseudoCommand, CancelGivesTheBytesBackAndRecordsNothing) {
  const auto original = BlockBytes(image_);
  EXPECT_FALSE(Run([](PseudoColorSession& s) {
    s.Preview({3});
    s.Preview({-1, 0x00FF00, 0xFF0000});
    return false;
  }));
  EXPECT_EQ(BlockBytes(image_), original);
  EXPECT_EQ(History().entries().size(), 1u);
  EXPECT_EQ(edits_, 0);
  EXPECT_EQ(layouts_, 0);
  EXPECT_EQ(redraws_, 3);  // two previews and the cancel

  // A 16-bit grey image is refused before anything happens.
  image_ = DeepGreyImage(2, 1, 16, {1, 2});
  bool shown = false;
  EXPECT_FALSE(Run([&](PseudoColorSession&) { return shown = true; }));
  EXPECT_FALSE(shown);
}

}  // namespace
