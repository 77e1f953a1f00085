/*
 * Answers for a sensor that the host reaches only through its bridge's 16-bit registers. Writes
 * land in two maps, one for the bridge and one for the sensor behind it, and frame size, exposure
 * and gain are worked out from both at each call. The bridge holds the frame length, line length
 * and stream gate, the sensor its shutter and gain, so an exposure needs values from both sides.
 * Family 9 takes its size from a mode table, the other family from window registers.
 */
#include "sim/sim_sony_bridge_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {

constexpr std::uint16_t kChipIdRegister = 0xFFFF;
constexpr std::uint16_t kChipId = 0x1200;
constexpr std::uint16_t kWrongId = 0x5A5A;
constexpr std::uint16_t kVersionRegister = 0xFEFF;
constexpr std::uint16_t kHighBitRegister = 0x0200;
constexpr std::uint16_t kGateRegister = 0x0A00;
constexpr std::uint16_t kReadoutRegister = 0x1200;
constexpr std::uint16_t kModeRegister = 0x2000;
constexpr std::uint16_t kFrameHighRegister = 0x4000;
constexpr std::uint16_t kFrameLowRegister = 0x5000;
constexpr std::uint16_t kLineLengthRegister = 0x8000;
constexpr std::uint16_t kWidthRegister = 0xA200;
constexpr std::uint16_t kHeightRegister = 0xA400;
constexpr std::uint16_t kGateOpen = 0xFFFF;
constexpr std::uint16_t kSensorShutter = 0x57;
constexpr std::uint16_t kSensorGain = 0x52;
constexpr std::uint32_t kTrailerBytes = 4;

struct Size {
  std::uint32_t width, height;
};
constexpr Size kModes09[] = {{4648, 3506}, {2304, 1750}, {1536, 1168}};

}  // namespace

std::uint16_t SonyBridgeSensor::Bridge(std::uint16_t reg) const {
  const auto it = bridge_.find(reg);
  return it == bridge_.end() ? 0 : it->second;
}

std::uint16_t SonyBridgeSensor::SensorRegister(std::uint16_t address) const {
  const auto it = sensor_.find(address);
  return it == sensor_.end() ? 0 : it->second;
}

std::optional<std::uint16_t> SonyBridgeSensor::RegReading(const Registers16&, std::uint16_t reg) {
  if (reg == kChipIdRegister) {
    const bool ready = chipIdAfterReads != kNever && idReads_ >= chipIdAfterReads;
    ++idReads_;
    return ready ? kChipId : kWrongId;
  }
  if (reg == kVersionRegister) return fpgaVersion;
  return std::nullopt;
}

void SonyBridgeSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  // A sensor write takes two steps in this order: the first register carries the low address byte,
  // its value unused, and the second the high byte with the data. Writing 0x1057 and then 0x1100
  // sets sensor register 0x0057. The low byte stays pending until replaced.
  if ((reg & 0xFF00) == 0x1000) {
    pendingLow_ = static_cast<std::uint8_t>(reg);
    return;
  }
  if ((reg & 0xFF00) == 0x1100) {
    sensor_[static_cast<std::uint16_t>((reg & 0xFF) << 8 | pendingLow_)] = value;
    return;
  }
  bridge_[reg] = value;
}

bool SonyBridgeSensor::ResetRequested() {
  ++resets_;
  // Bridge registers survive, so the window and gate stay as set; the shutter reads 0 again and
  // the gain counts as not programmed.
  sensor_.clear();
  return true;
}

SensorFrameShape SonyBridgeSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  const std::uint16_t mode = Bridge(kModeRegister);
  if (family_ == 9) {
    // Modes above 2 use the last entry, which keeps the index inside the table.
    const Size size = kModes09[std::min<std::uint16_t>(mode, 2)];
    s.width = size.width;
    s.height = size.height;
  } else {
    // The width register counts groups of 8 pixels in mode 0 and of 6 in other modes: 580 in mode
    // 0 is 4640 pixels.
    s.width = Bridge(kWidthRegister) * (mode == 0 ? 8u : 6u);
    s.height = Bridge(kHeightRegister);
  }
  const bool high = Bridge(kHighBitRegister) != 0;
  s.sampleBytes = high ? 2 : 1;
  s.depth = high ? (family_ == 9 ? 10 : 12) : 8;
  s.trailerBytes = kTrailerBytes;
  return s;
}

SensorExposure SonyBridgeSensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  const std::uint32_t frame = (std::uint32_t{Bridge(kFrameHighRegister)} << 16) | Bridge(kFrameLowRegister);
  const std::uint32_t shutter = SensorRegister(kSensorShutter) & 0x1FFF;
  const std::uint16_t line = Bridge(kLineLengthRegister);
  if (frame != 0 && line != 0) {
    const double clocksPerUs = family_ == 9 ? 59.6585077 : 53.539;
    // The shutter is the line where exposure begins: a frame of 3600 lines with shutter 1600
    // exposes for 2000. A shutter at or past the frame's end leaves one line instead of wrapping
    // below zero.
    const double lines = frame > shutter ? frame - shutter : 1.0;
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(lines * line / clocksPerUs)));
  }
  if (sensor_.count(kSensorGain)) {
    // Code 256 is 0 dB and each step 0.09375 dB. Family 10 shifts this by its readout: 100 percent
    // is code 288 at readout 4 and code 160 at others.
    double db = (static_cast<int>(SensorRegister(kSensorGain) & 0x3FF) - 256) * 0.09375;
    if (family_ == 10) db -= Bridge(kReadoutRegister) == 4 ? 3.0 : -9.0;
    e.gainPercent = static_cast<std::uint32_t>(std::round(100.0 * std::pow(10.0, db / 20.0)));
  }
  return e;
}

// An open gate is not used up by a frame; each call succeeds until another value is written.
bool SonyBridgeSensor::TakeFrame(const HwRegisters&) { return Bridge(kGateRegister) == kGateOpen; }

}  // namespace vondra::sim
