/*
 * Converts raw sensor readings to degrees Celsius. The thermistor path turns a converter count
 * into a resistance and searches a falling table built from a few given points; the digital path
 * needs only bit arithmetic.
 */
#include "device/accessories/thermistor.h"

#include <cmath>

namespace vondra {

namespace {

struct GivenPoint {
  int celsius;
  double kiloOhm;
};

// The maker's points of the thermistor curve.
constexpr GivenPoint kGiven[] = {{-30, 175.2876}, {0, 32.7421}, {20, 12.5005}, {25, 10.0},
                                 {30, 8.0512},    {50, 3.5893}, {80, 1.2471}};

constexpr double kKelvin = 273.15;

std::array<double, kThermistorPoints> BuildTable() {
  std::array<double, kThermistorPoints> table{};
  std::size_t segment = 0;
  // Temperatures rise through the loop and the given points are sorted, so the segment only moves
  // forward.
  for (int t = kThermistorLowC; t <= kThermistorHighC; ++t) {
    while (segment + 2 < std::size(kGiven) && t > kGiven[segment + 1].celsius) ++segment;
    const GivenPoint& a = kGiven[segment];
    const GivenPoint& b = kGiven[segment + 1];
    double r = 0;
    if (t == a.celsius) {
      r = a.kiloOhm;
    } else if (t == b.celsius) {
      r = b.kiloOhm;
    } else {
      const double ia = 1.0 / (a.celsius + kKelvin);
      const double ib = 1.0 / (b.celsius + kKelvin);
      const double it = 1.0 / (t + kKelvin);
      // At 10 degrees, between the points 0 and 20, f is about 0.52 and the resistance about 19.9
      // kilo-ohm.
      const double f = (it - ia) / (ib - ia);
      r = std::exp(std::log(a.kiloOhm) + f * (std::log(b.kiloOhm) - std::log(a.kiloOhm)));
    }
    table[static_cast<std::size_t>(t - kThermistorLowC)] = r;
  }
  return table;
}

}  // namespace

const std::array<double, kThermistorPoints>& ThermistorTable() {
  // Built once, at the first call; the language makes this initialisation safe across threads.
  static const std::array<double, kThermistorPoints> table = BuildTable();
  return table;
}

double ThermistorCelsius(std::uint16_t count) {
  const auto& table = ThermistorTable();
  if (count >= 4095) return kThermistorLowC;  // no divider current: the coldest end
  // A count of 2047 gives 9.995 kilo-ohm, just past the 25 degree entry, so about 25.01 degrees.
  const double r = 10.0 * count / (4095.0 - count);
  if (r > table.front()) return kThermistorLowC;
  if (r < table.back()) return kThermistorHighC;
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    if (table[i] >= r && r >= table[i + 1])
      return (table[i] - r) / (table[i] - table[i + 1]) + static_cast<double>(i) + kThermistorLowC;
  }
  return kThermistorHighC;
}

double DigitalSensorCelsius(std::uint16_t reg) {
  // 0x1900 gives 200 and 25.0 degrees; 0xE700 gives 1848, whose sign bit is set, and so -25.0.
  const unsigned v = (reg >> 5) & 0x7FF;
  if (v & 0x400) return (2048.0 - v) * -0.125;
  return v * 0.125;
}

}  // namespace vondra
