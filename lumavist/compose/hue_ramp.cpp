/*
 * Converts between colour bytes and hue, saturation and lightness, and uses both directions to
 * build and search a ramp of 360 hues. MakeHueRamp reads the base colour with FromRgb, then runs
 * FromHsl once per degree with saturation and lightness held fixed. NearestHue goes back from a
 * colour to a degree index. A grey base has no saturation, so its whole ramp is one grey and the
 * search returns 0.
 */
#include "compose/hue_ramp.h"

#include <algorithm>

namespace lumavist::compose {
namespace {

// Rises from p to q over the first 60 degrees, holds q until 180, falls back to p by 240 and stays
// there. With p 0 and q 1, h 30 gives 0.5. Only one turn is added or taken, so h must lie within
// -360..720.
float HslChannel(float p, float q, float h) {
  if (h > 360.0f)
    h -= 360.0f;
  else if (h < 0.0f)
    h += 360.0f;
  float v = p;
  if (h < 60.0f)
    v = p + (q - p) * h / 60.0f;
  else if (h < 180.0f)
    v = q;
  else if (h < 240.0f)
    v = p + (q - p) * (240.0f - h) / 60.0f;
  return v;
}

// Truncates rather than rounds: 0.5 gives 127.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(static_cast<int>(v * 255.0f)); }

}  // namespace

HslColor HslColor::FromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  HslColor c;
  c.red_ = red;
  c.green_ = green;
  c.blue_ = blue;
  const float mx = std::max({red, green, blue});
  const float mn = std::min({red, green, blue});
  c.lightness_ = (mx + mn) / 510.0f;
  // Greys leave with hue and saturation 0; going on would divide by zero.
  if (mx == mn) return c;
  const float d = mx - mn;
  c.saturation_ = c.lightness_ <= 0.5f ? d / (mx + mn) : d / (510.0f - mx - mn);
  // Each channel's distance below the maximum, as a share of the spread. Red 255, green 128, blue
  // 0 give 0, 0.498 and 1, so the red rule yields 390.1, which the last step wraps to 30.1.
  const float rc = (mx - red) / d, gc = (mx - green) / d, bc = (mx - blue) / d;
  // Later tests override earlier ones: pure red gets 360, yellow the green rule's 60.
  if (red == mx) c.hue_ = (6.0f + bc - gc) * 60.0f;
  if (green == mx) c.hue_ = (2.0f + rc - bc) * 60.0f;
  if (blue == mx) c.hue_ = (4.0f + gc - rc) * 60.0f;
  if (c.hue_ > 360.0f) c.hue_ -= 360.0f;
  return c;
}

HslColor HslColor::FromHsl(float hue, float saturation, float lightness) {
  HslColor c;
  c.hue_ = hue;
  c.saturation_ = saturation;
  c.lightness_ = lightness;
  if (saturation == 0.0f) {
    c.red_ = c.green_ = c.blue_ = ToByte(lightness);
    return c;
  }
  const float q = lightness <= 0.5f ? lightness * saturation + lightness : lightness + saturation - lightness * saturation;
  const float p = 2.0f * lightness - q;
  c.red_ = ToByte(HslChannel(p, q, hue + 120.0f));
  c.green_ = ToByte(HslChannel(p, q, hue));
  c.blue_ = ToByte(HslChannel(p, q, hue - 120.0f));
  return c;
}

HueRamp MakeHueRamp(std::uint32_t baseColour) {
  const HslColor base = HslColor::FromRgb(static_cast<std::uint8_t>(baseColour), static_cast<std::uint8_t>(baseColour >> 8),
                                          static_cast<std::uint8_t>(baseColour >> 16));
  const float h = std::max(std::min(base.Hue(), 360.0f), 0.0f);
  const float s = std::max(std::min(base.Saturation(), 1.0f), 0.0f);
  const float l = std::max(std::min(base.Lightness(), 1.0f), 0.0f);
  HueRamp ramp{};
  for (int i = 0; i < 360; ++i) {
    // Pure red has hue 360, so its entry 0 wraps to 0 here.
    float hue = static_cast<float>(i) + h;
    while (hue >= 360.0f) hue -= 360.0f;
    const HslColor c = HslColor::FromHsl(hue, s, l);
    ramp[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(c.Red()) | static_cast<std::uint32_t>(c.Green()) << 8 |
                                        static_cast<std::uint32_t>(c.Blue()) << 16;
  }
  return ramp;
}

std::int32_t NearestHue(const HueRamp& ramp, std::uint32_t colour) {
  const auto r = static_cast<double>(colour & 0xFF), g = static_cast<double>((colour >> 8) & 0xFF),
             b = static_cast<double>((colour >> 16) & 0xFF);
  std::int32_t best = 0;
  double bestDistance = -1;
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    const double dr = static_cast<double>(ramp[i] & 0xFF) - r, dg = static_cast<double>((ramp[i] >> 8) & 0xFF) - g,
                 db = static_cast<double>((ramp[i] >> 16) & 0xFF) - b;
    const double d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

const HueRamp& RedHueRamp() {
  static const HueRamp ramp = MakeHueRamp(0x0000FF);
  return ramp;
}

}  // namespace lumavist::compose
