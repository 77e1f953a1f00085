/*
 * Simulates a CMOS sensor that keeps the low byte of each register write in its own map and
 * derives frame shape, exposure, gain and streaming state from it; the HwRegisters argument is
 * ignored.
 */
#include "sim/sim_cmos13_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {
constexpr double kClocksPerUs = 48.0;
}  // namespace

std::uint8_t Cmos13Sensor::Sensor(std::uint16_t reg) const {
  const auto it = sensor_.find(reg);
  return it == sensor_.end() ? 0 : it->second;
}

std::uint32_t Cmos13Sensor::Sensor16(std::uint16_t highReg) const {
  return std::uint32_t{Sensor(highReg)} << 8 | Sensor(static_cast<std::uint16_t>(highReg + 1));
}

void Cmos13Sensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  sensor_[reg] = static_cast<std::uint8_t>(value);
}

SensorFrameShape Cmos13Sensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  s.width = Sensor16(0x3208);
  s.height = Sensor16(0x320A);
  return s;
}

SensorExposure Cmos13Sensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  // 0x3E01 = 0x20 and 0x3E02 = 0x80 give 32 * 16 + 8 = 520 lines; at 1500 clocks a line that is
  // 16250 us.
  const std::uint32_t lines = std::uint32_t{Sensor(0x3E01)} * 16 + (Sensor(0x3E02) >> 4);
  const std::uint32_t line = Sensor16(0x320C);
  if (lines != 0 && line != 0)
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(lines * static_cast<double>(line) / kClocksPerUs)));
  // Multiplying first keeps the fraction: 24 sixteenths give 150 percent.
  if (sensor_.count(0x3E09)) e.gainPercent = Sensor16(0x3E08) * 100 / 16;
  return e;
}

bool Cmos13Sensor::TakeFrame(const HwRegisters&) { return Sensor(0x0100) == 1; }

}  // namespace vondra::sim
