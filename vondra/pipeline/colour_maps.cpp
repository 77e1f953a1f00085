/*
 * Supplies the control points of numbered false-colour maps as three parallel lists of red, green
 * and blue. ColourMap picks the source by number: a packed colour table, a formula evaluated point
 * by point, or data fetched through PublishedColourMap. The number of points differs between maps,
 * from 2 to 256 among those built here, so callers must go by the list length.
 */
#include "pipeline/colour_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace vondra {
namespace {

// Spot: point 0, one colour for each pair of points (1, 2) .. (253, 254), point 255;
// 0xRRGGBB.
constexpr std::uint32_t kSpot[129] = {
    0x3f434d, 0x404040, 0x28003c, 0x320046, 0x3c0050, 0x460055, 0x50005a, 0x5f0064, 0x69006e, 0x730073,
    0x7d0073, 0x8c0073, 0x9b0073, 0xaa0073, 0xb90073, 0xc8007d, 0xd20087, 0xdc0096, 0xdc00b4, 0xcd00c8,
    0xcd00e6, 0xbe00ff, 0xaa00ff, 0x9600ff, 0x8200ff, 0x6e00ff, 0x5000ff, 0x0000e1, 0x0000f5, 0x0000eb,
    0x0000e1, 0x0000d7, 0x0000cd, 0x0023cd, 0x0032cd, 0x0041cd, 0x0050cd, 0x005fcd, 0x0069d2, 0x0073dc,
    0x007de1, 0x007deb, 0x0087f0, 0x0091fa, 0x009bff, 0x00aaff, 0x00b9ff, 0x00c3ff, 0x00d2ff, 0x00e6ff,
    0x00f5ff, 0x00ffff, 0x00ffdc, 0x00ffb4, 0x00ff8c, 0x00ff50, 0x00ff00, 0x00f000, 0x00eb00, 0x00e600,
    0x00e100, 0x00dc00, 0x00d700, 0x00d200, 0x00cd00, 0x00c800, 0x00c300, 0x00be00, 0x1ec300, 0x1ec800,
    0x28cd00, 0x32d200, 0x46d700, 0x5adc00, 0x76e100, 0x89e600, 0x9cea00, 0xaeee00, 0xbff100, 0xcff500,
    0xd3f800, 0xe9fa00, 0xf2fa00, 0xf9fe00, 0xfeff00, 0xffff00, 0xfffe00, 0xfffc00, 0xfff900, 0xfff400,
    0xffee00, 0xffe700, 0xffdf00, 0xffd700, 0xffce00, 0xffc400, 0xffbb00, 0xffb100, 0xffa800, 0xffa000,
    0xff9800, 0xff9100, 0xff8b00, 0xff8600, 0xff8300, 0xff8100, 0xff8000, 0xff7f00, 0xff7d00, 0xff7a00,
    0xff7500, 0xff6f00, 0xff6800, 0xff6000, 0xff5700, 0xff4e00, 0xff4500, 0xff3b00, 0xff3200, 0xff2900,
    0xff2000, 0xff1800, 0xff1100, 0xff0b00, 0xff0600, 0xff0300, 0xff0100, 0xff0000, 0xffffff,
};

// Nine red, green, blue points in 0..1; the count passed for map 15 must match the number of rows.
constexpr double kParula[9][3] = {
    {0.2078, 0.1647, 0.5294}, {0.0118, 0.3882, 0.8824}, {0.0784, 0.5216, 0.8314},
    {0.0235, 0.6549, 0.7765}, {0.2196, 0.7255, 0.6196}, {0.5725, 0.749, 0.451},
    {0.851, 0.7294, 0.3373},  {0.9882, 0.8078, 0.1804}, {0.9765, 0.9843, 0.0549},
};

// Turns a straight line into a ramp that stays at 0 before its start and at 1 after its end; most
// formulas below are built from such ramps.
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

struct Rgb {
  double r, g, b;
};

// A map given by a formula of the point number k = 0..count-1. The formula is worked in
// double precision and each value rounded once to single precision.
ColourMapPoints FromFormula(int count, const std::function<Rgb(double)>& point) {
  ColourMapPoints m;
  m.red.reserve(count);
  m.green.reserve(count);
  m.blue.reserve(count);
  // The point number is passed as a double, so divisions such as k / 63 in the formulas keep their
  // fraction.
  for (int k = 0; k < count; ++k) {
    const Rgb c = point(static_cast<double>(k));
    m.red.push_back(static_cast<float>(c.r));
    m.green.push_back(static_cast<float>(c.g));
    m.blue.push_back(static_cast<float>(c.b));
  }
  return m;
}

// Expands the 129 packed colours to 256 points: one for the first, two for each of the 127 pairs,
// one for the last. Each byte is divided by 255, so 0xff becomes 1.
ColourMapPoints Spot() {
  ColourMapPoints m;
  auto add = [&m](std::uint32_t rgb) {
    m.red.push_back(static_cast<float>(((rgb >> 16) & 0xFF) / 255.0));
    m.green.push_back(static_cast<float>(((rgb >> 8) & 0xFF) / 255.0));
    m.blue.push_back(static_cast<float>((rgb & 0xFF) / 255.0));
  };
  add(kSpot[0]);
  for (int pair = 1; pair <= 127; ++pair) {
    add(kSpot[pair]);
    add(kSpot[pair]);
  }
  add(kSpot[128]);
  return m;
}

// Copies the rows unchanged and takes the length from the data, so a count of 0 gives empty lists.
ColourMapPoints Published(int number) {
  const PublishedMap data = PublishedColourMap(number);
  ColourMapPoints m;
  for (std::size_t i = 0; i < data.count; ++i) {
    m.red.push_back(data.rgb[i][0]);
    m.green.push_back(data.rgb[i][1]);
    m.blue.push_back(data.rgb[i][2]);
  }
  return m;
}

}  // namespace

ColourMapPoints ColourMap(int number) {
  const auto c = Clamp01;
  switch (number) {
    case 1:
      return Spot();
    case 2:  // Spring
      return FromFormula(64, [](double k) { return Rgb{1, k / 63, 1 - k / 63}; });
    case 3:  // Summer
      // Dividing by 126 makes green climb over half the range, from 0.5 to 1.
      return FromFormula(64, [](double k) { return Rgb{k / 63, 0.5 + k / 126, 0.4}; });
    case 4:  // Autumn
      return FromFormula(64, [](double k) { return Rgb{1, k / 63, 0}; });
    case 5:  // Winter
      return FromFormula(11, [](double k) { return Rgb{0, k / 10, 1 - k / 20}; });
    case 6:  // Bone
      // Seven parts grey and one part ramp, divided by 8 so the last point is exactly white. The
      // ramps start at 0, 3/8 and 3/4 of the range for blue, green and red, which tints the dark
      // end blue.
      return FromFormula(64, [c](double k) {
        const double g = k / 63;
        return Rgb{(7 * g + c((k - 47.25) / 15.75)) / 8, (7 * g + c((k - 23.625) / 23.625)) / 8,
                   (7 * g + c(k / 23.625)) / 8};
      });
    case 7:  // Jet
      // Each channel is the lower of a rising and a falling line, clamped to a flat-topped hump.
      // Point 0 is blue at 0.5, point 128 has full green with red and blue near 0.5, and point 255
      // is red at 0.5.
      return FromFormula(256, [c](double k) {
        const double x = 4 * k;
        return Rgb{c(std::min(x - 382.5, 1147.5 - x) / 255), c(std::min(x - 127.5, 892.5 - x) / 255),
                   c(std::min(x + 127.5, 637.5 - x) / 255)};
      });
    case 8:  // Rainbow
      // u runs from 0 to 5. Red holds 1 up to u = 2, reaches 0 at 3, and climbs again after 4 to
      // end at 2/3, so the last point is violet instead of pure blue.
      return FromFormula(64, [c](double k) {
        const double u = 5 * k / 63;
        const double red = u <= 4 ? c(3 - u) : (u - 4) * 2 / 3;
        return Rgb{red, c(std::min(u / 2, 4 - u)), c(u - 3)};
      });
    case 9:  // Deepgreen
      // Green rises over the whole range, blue joins after point 21 and red after 42. Point 42 is
      // (0, 0.667, 0.5).
      return FromFormula(64, [c](double k) { return Rgb{c((k - 42) / 21), k / 63, c((k - 21) / 42)}; });
    case 10:  // Ocean
      // The same ramps as map 9 with green and blue exchanged.
      return FromFormula(64, [c](double k) { return Rgb{c((k - 42) / 21), c((k - 21) / 42), k / 63}; });
    case 11:  // Cool
      return FromFormula(64, [](double k) { return Rgb{k / 63, 1 - k / 63, 1}; });
    case 12:  // Hsv
      // h goes once round the six sectors of the hue circle: 0 is red, 2 green, 4 blue and 6 red
      // again, so the first and last points match.
      return FromFormula(64, [c](double k) {
        const double h = 6 * k / 63;
        return Rgb{c(std::abs(h - 3) - 1), c(2 - std::abs(h - 2)), c(2 - std::abs(h - 4))};
      });
    case 13:  // Pink
      // The square root brightens the dark end. Two parts grey and one part ramp over 3 keep the
      // root's argument within 0..1.
      return FromFormula(64, [c](double k) {
        const double g = k / 63;
        return Rgb{std::sqrt((2 * g + c(k / 23.625)) / 3), std::sqrt((2 * g + c((k - 23.625) / 23.625)) / 3),
                   std::sqrt((2 * g + c((k - 47.25) / 15.75)) / 3)};
      });
    case 14:  // Hot
      // The ramps follow one another: red is full at k = 25.2, green at 50.4, and blue then rises
      // to 1 at 63, going from black through red and yellow to white.
      return FromFormula(64, [c](double k) { return Rgb{c(2.5 * k / 63), c(2.5 * k / 63 - 1), c(5 * k / 63 - 4)}; });
    case 15:  // Parula
      return FromFormula(9, [](double k) {
        // k is a whole number from 0 to 8 here, so the cast gives the exact row.
        const auto* p = kParula[static_cast<int>(k)];
        return Rgb{p[0], p[1], p[2]};
      });
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
      return Published(number);
    case 24:  // Red
      // Two points are enough for a straight ramp from black to the full colour.
      return FromFormula(2, [](double k) { return Rgb{k, 0, 0}; });
    case 25:  // Green
      return FromFormula(2, [](double k) { return Rgb{0, k, 0}; });
    case 26:  // Blue
      return FromFormula(2, [](double k) { return Rgb{0, 0, k}; });
    default:
      // Any other number, such as 0 or 27, gives three empty lists instead of an error.
      return {};
  }
}

}  // namespace vondra
