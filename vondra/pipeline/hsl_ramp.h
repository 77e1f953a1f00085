// The two-colour ramp of pseudo colour: a gradient between two colours through the HSL
// colour space, in double precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vondra {

struct Hsl {
  double h;  // degrees
  double s;
  double l;
};

// Colour conversions of the gradient, in double precision; components in 0..1.
Hsl RgbToHsl(double r, double g, double b);
double HueToRgb(double p, double q, double h);

// Fills n entries of each of red, green and blue (values 0..max) with a gradient from
// `start` to `end` (red, green, blue in 0..1) through the HSL colour space. The hue runs
// linearly from the start hue to the end hue without wrapping.
template <class S>
void BuildPseudoColorLut(const double start[3], const double end[3], std::size_t n, std::uint32_t max, S* red,
                         S* green, S* blue);

// The ramp as n red, green, blue byte triples (the preview strip of a custom ramp).
std::vector<std::uint8_t> BuildHslRamp(const double start[3], const double end[3], std::size_t n);

}  // namespace vondra
