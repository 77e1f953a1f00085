// The focus adapter's temperature conversions: its 10 kilo-ohm thermistor behind a
// 12-bit converter, and its digital sensor's 11-bit reading.
#pragma once

#include <array>
#include <cstdint>

namespace vondra {

inline constexpr int kThermistorLowC = -30;
inline constexpr int kThermistorHighC = 80;
inline constexpr std::size_t kThermistorPoints = kThermistorHighC - kThermistorLowC + 1;  // 111

// Resistance in kilo-ohm for each whole degree from -30 to 80, falling. The points the
// maker gives (-30, 0, 20, 25, 30, 50 and 80 degrees) are exact; the degrees between
// them follow ln(R) linear in 1/T between the neighbouring given points.
const std::array<double, kThermistorPoints>& ThermistorTable();

// Degrees Celsius of converter count c (0 to 4094): R = 10 c / (4095 - c), clamped to
// the table's ends, interpolated between its degrees.
double ThermistorCelsius(std::uint16_t count);

// Degrees Celsius of the digital sensor's register: bits 15-5 an 11-bit two's complement
// number of eighth degrees.
double DigitalSensorCelsius(std::uint16_t reg);

}  // namespace vondra
