#include "sim/sim_smia_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {
constexpr std::uint16_t kChipHigh = 0x0016, kChipLow = 0x0017;
constexpr std::uint16_t kModeSelect = 0x0100;
constexpr std::uint32_t kMargin = 8;
}  // namespace

std::uint8_t SmiaSensor::Sensor(std::uint16_t reg) const {
  const auto it = sensor_.find(reg);
  return it == sensor_.end() ? 0 : it->second;
}

std::uint16_t SmiaSensor::Sensor16(std::uint16_t highReg) const {
  return static_cast<std::uint16_t>(Sensor(highReg) << 8 | Sensor(static_cast<std::uint16_t>(highReg + 1)));
}

std::optional<std::uint8_t> SmiaSensor::Bridge(std::uint16_t reg) const {
  const auto it = bridge_.find(reg);
  if (it == bridge_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint16_t> SmiaSensor::RegReading(const Registers16&, std::uint16_t reg) {
  std::uint8_t byte = Sensor(reg);
  if (reg == kChipHigh) {
    // The pair is read high byte first: the high byte's read decides for both.
    chipReady_ = chipIdAfterReads != kNever && chipReads_ >= chipIdAfterReads;
    ++chipReads_;
    byte = static_cast<std::uint8_t>((chipReady_ ? chipId : wrongId) >> 8);
  } else if (reg == kChipLow) {
    byte = static_cast<std::uint8_t>(chipReady_ ? chipId : wrongId);
  }
  return static_cast<std::uint16_t>(byte << 8);
}

void SmiaSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  sensor_[reg] = static_cast<std::uint8_t>(value);
}

bool SmiaSensor::BridgeWritten(std::uint16_t reg, std::uint16_t value) {
  bridge_[reg] = static_cast<std::uint8_t>(value);
  return true;
}

SensorFrameShape SmiaSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  const std::uint32_t w = Sensor16(0x034C), h = Sensor16(0x034E);
  if (w > kMargin && h > kMargin) {
    s.width = w - kMargin;
    s.height = h - kMargin;
  }
  return s;
}

SensorExposure SmiaSensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  const std::uint32_t lines = Sensor16(0x0202);
  const std::uint32_t line = Sensor16(0x0342);
  if (lines != 0 && line != 0) {
    const double us = std::ldexp(static_cast<double>(lines), std::min<int>(Sensor(0x3100), 16)) * line / clocksPerUs_;
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(us)));
  }
  const std::uint32_t code = (Sensor(0x0204) & 3u) << 8 | Sensor(0x0205);
  if (sensor_.count(0x0205)) e.gainPercent = static_cast<std::uint32_t>(std::round(100.0 / (1.0 - code / 1024.0)));
  return e;
}

bool SmiaSensor::TakeFrame(const HwRegisters&) { return Sensor(kModeSelect) == 1; }

}  // namespace vondra::sim
