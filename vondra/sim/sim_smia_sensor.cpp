/*
 * Keeps what the host writes to a sensor and its bridge in two maps, and works out frame size,
 * exposure time and gain from them. Nothing derived is stored, so a register write shows in the
 * next Shape or Exposure call. Registers that were never written read as 0, which the size and
 * time calculations take as not programmed yet. Only the chip id has state of its own: a count of
 * reads and the verdict of the latest one.
 */
#include "sim/sim_smia_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {
constexpr std::uint16_t kSoftwareReset = 0x0103;
constexpr std::uint32_t kMargin = 8;
}  // namespace

// ---------------------------------------------------------------- what the bridge's sensors share

std::uint16_t BridgeSensor::Sensor(std::uint16_t reg) const {
  const auto it = sensor_.find(reg);
  return it == sensor_.end() ? 0 : it->second;
}

std::uint16_t BridgeSensor::Sensor16(std::uint16_t highReg) const {
  const std::uint16_t high = Sensor(highReg) & 0xFF, low = Sensor(static_cast<std::uint16_t>(highReg + 1)) & 0xFF;
  return static_cast<std::uint16_t>(high << 8 | low);
}

// Unlike Sensor, tells a register never written (nullopt) from one written as 0.
std::optional<std::uint8_t> BridgeSensor::Bridge(std::uint16_t reg) const {
  const auto it = bridge_.find(reg);
  if (it == bridge_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint16_t> BridgeSensor::RegReading(const Registers16&, std::uint16_t reg) {
  if (reg == regs_.high) {
    // The id is read first register first: that read decides for the pair.
    chipReady_ = chipIdAfterReads != kNever && chipReads_ >= chipIdAfterReads;
    // Counted after the test: with chipIdAfterReads at 2, the first two reads give wrongId and the
    // third chipId.
    ++chipReads_;
    const std::uint16_t id = chipReady_ ? chipId : wrongId;
    if (regs_.wide) return id;
    return static_cast<std::uint16_t>(id & 0xFF00);
  }
  // Uses the verdict of the last high read without counting, so both halves belong to one id:
  // 0x0577 answers 0x0500, then 0x7700.
  if (reg == regs_.low && !regs_.wide)
    return static_cast<std::uint16_t>(((chipReady_ ? chipId : wrongId) & 0xFF) << 8);
  // A register of 8 bits answers in the first byte.
  return regs_.wide ? Sensor(reg) : static_cast<std::uint16_t>((Sensor(reg) & 0xFF) << 8);
}

void BridgeSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  // The reset itself is not stored. Streaming stops with the cleared registers, while the bridge
  // window and the id read count survive.
  if (reg == kSoftwareReset && (value & 1)) {
    sensor_.clear();
    return;
  }
  sensor_[reg] = regs_.wide ? value : static_cast<std::uint16_t>(value & 0xFF);
}

bool BridgeSensor::BridgeWritten(std::uint16_t reg, std::uint16_t value) {
  bridge_[reg] = static_cast<std::uint8_t>(value);
  return true;
}

SensorFrameShape BridgeSensor::BridgeWindow() const {
  // Low byte at the lower address, the reverse of Sensor16: 0x80 in 0x2724 and 0x07 in 0x2725 make
  // 1920.
  const auto pair = [this](std::uint16_t low) {
    const std::uint32_t high = Bridge(static_cast<std::uint16_t>(low + 1)).value_or(0);
    return Bridge(low).value_or(0) | high << 8;
  };
  SensorFrameShape s;
  s.width = pair(0x2724);
  s.height = pair(0x2726);
  if (s.width == 0 || s.height == 0) s.width = s.height = 0;
  return s;
}

// ---------------------------------------------------------------- families 04, 06, 08 and 19

SensorFrameShape SmiaSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  const std::uint32_t w = Sensor16(0x034C), h = Sensor16(0x034E);
  // Also keeps the unsigned subtraction from wrapping; smaller sizes leave the shape at 0 x 0.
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
    // 1000 lines of 4200 clocks at 420 clocks per microsecond last 10000 us, or 40000 us with 2 in
    // 0x3100.
    const double us = std::ldexp(static_cast<double>(lines), std::min<int>(Sensor(0x3100), 16)) * line / clocksPerUs_;
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(us)));
  }
  // The code is at most 1023, so the divisor stays above 0. Code 512 gives 200 percent; code 0 is
  // a valid 100 percent, hence the Written test.
  const std::uint32_t code = (Sensor(0x0204) & 3u) << 8 | Sensor(0x0205);
  if (Written(0x0205)) e.gainPercent = static_cast<std::uint32_t>(std::round(100.0 / (1.0 - code / 1024.0)));
  return e;
}

// ---------------------------------------------------------------- family 14

SensorExposure Cam14Sensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  // 0x46 in 0x3E01 and 0x50 in 0x3E02 make 0x465, 1125 half lines; at 2200 clocks a line that is
  // 33333 us.
  const std::uint32_t halfLines = (Sensor(0x3E00) & 0xFu) << 12 | Sensor(0x3E01) << 4 | Sensor(0x3E02) >> 4;
  const std::uint32_t line = Sensor16(0x320C);
  if (halfLines != 0 && line != 0)
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(halfLines / 2.0 * line / 37.125)));
  if (Written(0x3E09)) {
    // 0x07 in 0x3E08 gives 2x, and 48 in 0x3E09 gives 1.5x: 300 percent together.
    const double coarse = ((Sensor(0x3E08) & 0x1F) + 1) / 4.0;
    e.gainPercent = static_cast<std::uint32_t>(std::round(100.0 * coarse * Sensor(0x3E09) / 32.0));
  }
  return e;
}

// ---------------------------------------------------------------- family 17

SensorExposure Cam17Sensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  const std::uint32_t lines = Sensor(0x3012), line = Sensor(0x300C);
  if (lines != 0 && line != 0)
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(lines * static_cast<double>(line) / 191.325)));
  if (Written(0x305E)) {
    const std::uint16_t code = Sensor(0x305E);
    // Code 0x2010 holds 16 in the low bits (2x) and 64 above them (1x), so the gain is 200
    // percent.
    e.gainPercent = static_cast<std::uint32_t>(std::round(100.0 * (1.0 + (code & 0x7F) / 16.0) * (code >> 7) / 64.0));
  }
  return e;
}

}  // namespace vondra::sim
