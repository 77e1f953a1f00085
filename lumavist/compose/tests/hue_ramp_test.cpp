// Hue, saturation and lightness of colours, the red hue ramp and the nearest ramp entry.
#include <gtest/gtest.h>

#include "compose/colour_controls.h"
#include "compose/hue_ramp.h"

namespace lumavist::compose {
namespace {

TEST(HueRamp, RgbToHslFollowsTheOrderedTests) {
  const struct {
    std::uint32_t rgb;
    float hue, saturation, lightness;
  } cases[] = {{0x0000FF, 360.0f, 1.0f, 0.5f},  // pure red: 360, not 0
               {0x00FFFF, 60.0f, 1.0f, 0.5f},   // yellow: the green test overrides
               {0xFF00FF, 300.0f, 1.0f, 0.5f},  // magenta: blue's rule
               {0xFFFFFF, 0.0f, 0.0f, 1.0f},    {0x000000, 0.0f, 0.0f, 0.0f},
               {0x808080, 0.0f, 0.0f, 256.0f / 510.0f},
               // (128, 192, 64): lightness above 0.5 divides by 510 - 256; hue (2 + 0.5 - 1) x 60.
               {0x40C080, 90.0f, 128.0f / 254.0f, 256.0f / 510.0f}};
  for (const auto& c : cases) {
    const HslColor hsl = HslColor::FromRgb(c.rgb & 0xFF, (c.rgb >> 8) & 0xFF, (c.rgb >> 16) & 0xFF);
    EXPECT_FLOAT_EQ(hsl.Hue(), c.hue) << std::hex << c.rgb;
    EXPECT_FLOAT_EQ(hsl.Saturation(), c.saturation) << std::hex << c.rgb;
    EXPECT_FLOAT_EQ(hsl.Lightness(), c.lightness) << std::hex << c.rgb;
  }
  // Back: saturation 0 is grey of trunc(l x 255).
  const HslColor grey = HslColor::FromHsl(123.0f, 0.0f, 0.5f);
  EXPECT_EQ(grey.Red(), 127);
  EXPECT_EQ(grey.Blue(), 127);
}

TEST(HueRamp, RedRampEntriesAndNearestHue) {
  const HueRamp& ramp = RedHueRamp();
  const std::pair<int, std::uint32_t> entries[] = {{0, 0x0000FF},   {60, 0x00FFFF},  {120, 0x00FF00},
                                                   {180, 0xFFFF00}, {240, 0xFF0000}, {300, 0xFF00FF}};
  for (auto [i, rgb] : entries) EXPECT_EQ(ramp[static_cast<std::size_t>(i)], rgb) << i;
  const std::pair<std::uint32_t, int> nearest[] = {
      {0xFFFFFF, 60},   // entries 60, 180 and 300 tie; the lowest wins
      {0x000000, 0},    {0x0300FF, 359},  // the red button's value: red 255, blue 3
      {0x0003FF, 1},
      {0x00FF00, 120},  {0xFF0000, 240}, {0x0000FF, 0}};
  for (auto [rgb, i] : nearest) EXPECT_EQ(NearestHue(ramp, rgb), i) << std::hex << rgb;
  // Another base colour turns the ramp: green's entry 0 is green.
  EXPECT_EQ(MakeHueRamp(0x00FF00)[0], 0x00FF00u);
}

// The strip's columns: narrower than 360 pixels skips hues, wider repeats them, and the last
// column never passes entry 359.
TEST(HueRamp, StripColumnsMapOntoTheRamp) {
  const struct {
    int column, width, hue;
  } cases[] = {{0, 180, 0}, {1, 180, 2}, {179, 180, 358}, {1, 720, 0}, {2, 720, 1},
               {719, 720, 359}, {359, 360, 359}, {99, 100, 356}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(CGradient::ColumnHue(c.column, c.width), c.hue) << c.column << "/" << c.width;
}

}  // namespace
}  // namespace lumavist::compose
