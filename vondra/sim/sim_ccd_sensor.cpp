/*
 * Simulates the register side of an FPGA-timed CCD camera: id reads answer after a set number of
 * tries, and frame shape, exposure and gain are worked out from what the host wrote. The written
 * values live in the caller's register map, which Shape and Exposure read afresh on each call. The
 * object itself keeps the read counters and the count of frames to release, so TakeFrame yields
 * nothing until the frame counter is written.
 */
#include "sim/sim_ccd_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {

constexpr std::uint16_t kFpgaIdRegister = 0xFFFF;
constexpr std::uint16_t kFpgaVersionRegister = 0xFFF0;
constexpr std::uint16_t kShutterRegister = 0x0075;
constexpr std::uint16_t kGainRegister = 0x0105;
constexpr std::uint16_t kFrameCounterRegister = 0x1500;
constexpr std::uint16_t kWidthRegister = 0x1300;
constexpr std::uint16_t kHeightRegister = 0x1400;
constexpr std::uint16_t kLineLengthRegister = 0x2000;
constexpr std::uint16_t kFrameLengthRegister = 0x4000;
constexpr std::uint16_t kHighBitRegister = 0x5000;
constexpr std::uint32_t kWithoutEnd = 0xFFFF;

std::optional<std::uint32_t> Value(const HwRegisters& regs, std::uint16_t reg) {
  const auto it = regs.find(reg);
  if (it == regs.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<std::uint32_t> CcdSensor::HwReading(const HwRegisters& regs, std::uint16_t reg) {
  if (reg == kFpgaIdRegister && reg != spec.chipRegister) {
    // The count is compared before it goes up: with fpgaIdAfterReads at 2, two reads give wrongId
    // and the third gives the id.
    const bool ready = fpgaIdAfterReads != kNever && fpgaReads_ >= fpgaIdAfterReads;
    ++fpgaReads_;
    return ready ? spec.fpgaId : wrongId;
  }
  if (reg == spec.chipRegister) {
    // The chip answers its id only once the host wrote the key to its register.
    if (Value(regs, reg) != spec.chipKey) return std::nullopt;
    // Reads made before the key is in place have returned above and do not count.
    const bool ready = chipIdAfterReads != kNever && chipReads_ >= chipIdAfterReads;
    ++chipReads_;
    return ready ? spec.chipId : wrongId;
  }
  return std::nullopt;
}

bool CcdSensor::HwWritten(HwRegisters& regs, std::uint16_t reg, std::uint32_t value) {
  (void)regs;
  // The mask keeps the count to 16 bits, so it can match kWithoutEnd.
  if (reg == kFrameCounterRegister) releases_ = value & 0xFFFF;
  // True marks the registers that Shape reads.
  return reg == kWidthRegister || reg == kHeightRegister || reg == kHighBitRegister;
}

SensorFrameShape CcdSensor::Shape(const HwRegisters& regs) const {
  SensorFrameShape s;
  s.width = Value(regs, kWidthRegister).value_or(0);
  s.height = Value(regs, kHeightRegister).value_or(0);
  const bool high = Value(regs, kHighBitRegister).value_or(0) != 0;
  s.sampleBytes = high ? 2 : 1;
  s.depth = high ? spec.highBitDepth : 8;
  s.trailerBytes = 4;
  return s;
}

double CcdSensor::GainPercent(std::uint32_t code) const {
  // The code is signed, so 0xFFFF means -1. Code 0 is 5.75 dB, a factor of 1.939, which a step of
  // 0.024 turns into about 81 percent.
  const double db = static_cast<std::int16_t>(code) * 0.0358 + 5.75;
  return std::pow(10.0, db / 20.0) / spec.gainStep;
}

SensorExposure CcdSensor::Exposure(const HwRegisters& regs) const {
  SensorExposure e;
  const auto shutter = Value(regs, kShutterRegister);
  const auto frame = Value(regs, kFrameLengthRegister);
  const auto line = Value(regs, kLineLengthRegister);
  if (shutter && frame && line) {
    const std::uint32_t s = *shutter >> 14;
    // The test stops the unsigned difference from wrapping. Frame length 1000 less 200 leaves 800
    // lines; at 1500 clocks a line and 30 MHz that is 40000 us.
    const std::uint32_t lines = *frame > s ? *frame - s : 1;
    double clock = spec.pixelClockMHz;
    // A fastFpgaVersion of 0 turns this off, even if the version register holds 0.
    if (spec.fastFpgaVersion != 0 && Value(regs, kFpgaVersionRegister) == spec.fastFpgaVersion) clock = 50.0;
    const double us = lines * static_cast<double>(*line) / clock;
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(us)));
  }
  if (const auto code = Value(regs, kGainRegister))
    e.gainPercent = static_cast<std::uint32_t>(std::max(1.0, std::round(GainPercent(*code))));
  return e;
}

bool CcdSensor::TakeFrame(const HwRegisters&) {
  if (releases_ == 0) return false;
  // The endless value is not counted down, or it would run out.
  if (releases_ != kWithoutEnd) --releases_;
  return true;
}

// A family other than 20 and 21 gets the defaults of CcdSensorSpec.
std::shared_ptr<CcdSensor> MakeCcdSensor(int family) {
  CcdSensorSpec spec;
  if (family == 20) {
    spec.chipRegister = 0xFFFE;
    spec.chipKey = 0x0674;
    spec.chipId = 0x99280674;
    spec.pixelClockMHz = 53.846;
    spec.gainStep = 0.028;
  } else if (family == 21) {
    spec.chipRegister = 0xFFFB;
    spec.chipKey = 0x0694;
    spec.chipId = 0x99280694;
    spec.pixelClockMHz = 53.846;
    spec.gainStep = 0.028;
    spec.fastFpgaVersion = 0x500;
  }
  return std::make_shared<CcdSensor>(spec);
}

}  // namespace vondra::sim
