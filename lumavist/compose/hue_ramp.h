// Colours as hue, saturation and lightness, and the hue ramp under the hue sliders of the
// dye editor and the colour selection: 360 colours around the hue circle from a base colour.
#pragma once

#include <array>
#include <cstdint>

namespace lumavist::compose {

// One colour on both sides; a conversion runs when the other side was last set.
class HslColor {
 public:
  static HslColor FromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  static HslColor FromHsl(float hue, float saturation, float lightness);
  std::uint8_t Red() const { return red_; }
  std::uint8_t Green() const { return green_; }
  std::uint8_t Blue() const { return blue_; }
  float Hue() const { return hue_; }
  float Saturation() const { return saturation_; }
  float Lightness() const { return lightness_; }

 private:
  std::uint8_t red_ = 0, green_ = 0, blue_ = 0;
  float hue_ = 0, saturation_ = 0, lightness_ = 0;
};

using HueRamp = std::array<std::uint32_t, 360>;

// Entry i is the colour i degrees around the hue circle from the base colour's hue, at its
// saturation and lightness (red | green << 8 | blue << 16).
HueRamp MakeHueRamp(std::uint32_t baseColour);
// The ramp entry nearest to `colour` (squared RGB distance, lowest index on ties).
std::int32_t NearestHue(const HueRamp& ramp, std::uint32_t colour);
// The ramp of red, the base colour of every hue strip of the program.
const HueRamp& RedHueRamp();

}  // namespace lumavist::compose
