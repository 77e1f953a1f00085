/*
 * Simulates a CMOS camera behind an FPGA with 16-bit registers, in two variants chosen by
 * spec.family. RegWritten stores each write in fpga_, passes port writes on to sensor_, and
 * updates the frame budgets. Shape and Exposure derive their results from those maps, and
 * TakeFrame spends the budgets. Family 23 runs freely or on triggers, which arrive by register
 * write or through InputEdge; otherwise the frame counter in releases_ decides.
 */
#include "sim/sim_cmos_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {

constexpr std::uint16_t kFpgaIdRegister = 0xFFFF;
constexpr std::uint16_t kFpgaVersionRegister = 0xFEFF;
constexpr std::uint16_t kTemperatureRegister = 0x8800;
constexpr std::uint16_t kSensorPort = 0x1000;
constexpr std::uint16_t kHighBitRegister = 0x0200;
constexpr std::uint16_t kModeRegister = 0x2000;
constexpr std::uint16_t kFrameCounterRegister = 0x0A00;
constexpr std::uint16_t kStartRegister = 0xEE00;
constexpr std::uint16_t kLineLengthRegister = 0x8000;
constexpr std::uint16_t kFrameHighRegister = 0x4000;
constexpr std::uint16_t kFrameLowRegister = 0x5000;
constexpr std::uint16_t kWidthRegister = 0xA200;
constexpr std::uint16_t kHeightRegister = 0xA400;
constexpr std::uint16_t kWithoutEnd = 0xFFFF;
constexpr double kClocksPerMicrosecond = 72.0;
// Family 23.
constexpr std::uint16_t kFpgaId23 = 0xFF00;
constexpr std::uint16_t kFpgaVersion23 = 0xFE00;
constexpr std::uint16_t kTemperature23 = 0x4000;
constexpr std::uint16_t kWidth23 = 0x0800;
constexpr std::uint16_t kHeight23 = 0x0900;
constexpr std::uint16_t kFrameCounter23 = 0x0100;
constexpr std::uint16_t kTriggerEnable = 0xEC00;
constexpr std::uint16_t kTriggerSource = 0xEC01;
constexpr std::uint16_t kBurstLow = 0xEC03;
constexpr std::uint16_t kBurstHigh = 0xEC0E;
constexpr std::uint16_t kTriggerPulse = 0xEC0A;
constexpr std::uint16_t kClocksHigh = 0xEC05, kClocksMid = 0xEC06, kClocksLow = 0xEC10;
constexpr std::uint16_t kSoftwareSource = 5;
constexpr double kIoClocksPerMicrosecond = 50.0;

}  // namespace

std::uint16_t CmosFpgaSensor::Fpga(std::uint16_t reg) const {
  const auto it = fpga_.find(reg);
  return it == fpga_.end() ? 0 : it->second;
}

std::uint8_t CmosFpgaSensor::SensorRegister(std::uint8_t address) const {
  const auto it = sensor_.find(address);
  return it == sensor_.end() ? 0 : it->second;
}

std::optional<std::uint16_t> CmosFpgaSensor::RegReading(const Registers16&, std::uint16_t reg) {
  // The families give the same address different meanings: 0x4000 is the thermometer here but half
  // of the frame length otherwise. This branch therefore returns on its own and never falls
  // through.
  if (Family23()) {
    if (reg == kFpgaId23) {
      // The count is tested before it goes up, so fpgaIdAfterReads is the number of wrong answers
      // before the first right one.
      const bool ready = fpgaIdAfterReads != kNever && idReads_ >= fpgaIdAfterReads;
      ++idReads_;
      return ready ? spec.fpgaId : wrongId;
    }
    if (reg == kFpgaVersion23) return spec.fpgaVersion;
    // The cast keeps the two's complement bits, so -100 tenths (-10.0 degrees) reads as 0xFF9C.
    if (reg == kTemperature23) return static_cast<std::uint16_t>(spec.temperatureTenths);
    return std::nullopt;
  }
  if (reg == kFpgaIdRegister) {
    const bool ready = fpgaIdAfterReads != kNever && idReads_ >= fpgaIdAfterReads;
    ++idReads_;
    return ready ? spec.fpgaId : wrongId;
  }
  if (reg == kFpgaVersionRegister) return spec.fpgaVersion;
  if (reg == kTemperatureRegister) return static_cast<std::uint16_t>(spec.temperatureTenths);
  return std::nullopt;
}

void CmosFpgaSensor::Trigger() {
  if (Fpga(kTriggerEnable) == 0) return;
  // The burst count is 32 bits wide across two registers, and 0 counts as one frame. Triggers add
  // up: with a burst of 3, two triggers before any frame is taken leave 6 frames pending.
  const std::uint32_t burst = (std::uint32_t{Fpga(kBurstHigh)} << 16) | Fpga(kBurstLow);
  triggered_ += std::max<std::uint32_t>(burst, 1);
}

void CmosFpgaSensor::InputEdge(unsigned line) {
  if (Family23() && Fpga(kTriggerSource) == line) Trigger();
}

void CmosFpgaSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  // The old value must be read before the store, or the rising edge of the trigger pulse could not
  // be seen.
  const std::uint16_t before = Fpga(reg);
  fpga_[reg] = value;
  if (Family23()) {
    if (reg == kSensorPort) sensor_[static_cast<std::uint8_t>(value >> 8)] = static_cast<std::uint8_t>(value);
    // The pulse must go from 0 to 1. Writing 1 twice fires once, and the host has to write 0
    // before the next trigger.
    if (reg == kTriggerPulse && before == 0 && value == 1 && Fpga(kTriggerSource) == kSoftwareSource) Trigger();
    // Switching triggering or the stream off drops the triggers not yet served.
    if ((reg == kTriggerEnable && value == 0) || (reg == kFrameCounter23 && value == 0)) triggered_ = 0;
    // Returning here keeps releases_ out of family 23, which counts its frames in triggered_.
    return;
  }
  if (reg == kSensorPort) sensor_[static_cast<std::uint8_t>(value >> 8)] = static_cast<std::uint8_t>(value);
  if (reg == kFrameCounterRegister) releases_ = value;
}

SensorFrameShape CmosFpgaSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  // The register holds the width in groups of four samples, so 480 means 1920.
  s.width = Fpga(Family23() ? kWidth23 : kWidthRegister) * 4u;
  s.height = Fpga(Family23() ? kHeight23 : kHeightRegister);
  const bool high = Fpga(kHighBitRegister) != 0;
  s.sampleBytes = high ? 2 : 1;
  s.depth = high ? spec.highBitDepth : 8;
  s.trailerBytes = spec.trailerBytes;
  return s;
}

double CmosFpgaSensor::ExposureLines() const {
  const std::uint32_t frame = (std::uint32_t{Fpga(kFrameHighRegister)} << 16) | Fpga(kFrameLowRegister);
  // The shutter is a 15-bit number: 0x18 is the low byte and seven bits of 0x19 go above it.
  const std::uint32_t shutter = SensorRegister(0x18) | (std::uint32_t{SensorRegister(0x19)} & 0x7F) << 8;
  const std::uint16_t mode = Fpga(kModeRegister);
  // Single-line shutter at the 2x2 readout and the low-noise full readout; pairs of lines else.
  const bool fine = mode == 1 || (mode == 0 && (SensorRegister(0x01) & 1) != 0);
  // With frame length 2000 and shutter 300, the coarse mode uses up 600 lines and leaves 1400,
  // while the fine mode leaves 1700. If nothing is left, one line is reported, which also avoids
  // unsigned wrap.
  const std::uint64_t used = fine ? shutter : 2ull * shutter;
  return frame > used ? static_cast<double>(frame - used) : 1.0;
}

SensorExposure CmosFpgaSensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  const std::uint16_t line = Fpga(kLineLengthRegister);
  if (Family23()) {
    // Three registers form a 48-bit count, widened before shifting so that no high bits are lost.
    // A count of 5000 at 50 a microsecond gives 100 us. Sensor line timing plays no part in this
    // family.
    const std::uint64_t clocks = (std::uint64_t{Fpga(kClocksHigh)} << 32) | (std::uint64_t{Fpga(kClocksMid)} << 16) |
                                 Fpga(kClocksLow);
    if (clocks != 0)
      e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(clocks / kIoClocksPerMicrosecond)));
  } else if (line != 0 && (Fpga(kFrameHighRegister) | Fpga(kFrameLowRegister)) != 0) {
    const double us = ExposureLines() * line / kClocksPerMicrosecond;
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(us)));
  }
  const std::uint32_t code = SensorRegister(0x30) | (std::uint32_t{SensorRegister(0x31)} & 0x0F) << 8;
  if (sensor_.count(0x30)) e.gainPercent = static_cast<std::uint32_t>(std::round(409500.0 / (4095 - code)));
  return e;
}

bool CmosFpgaSensor::TakeFrame(const HwRegisters&) {
  // Checked first so that calls made before the readout starts use up neither releases nor
  // triggered frames.
  if (Fpga(kStartRegister) != 1) return false;
  if (Family23()) {
    // Free running needs the counter at 0xFFFF and triggering off. A smaller count does not
    // release that many frames here; without triggers none come.
    if (Fpga(kFrameCounter23) == kWithoutEnd && Fpga(kTriggerEnable) == 0) return true;
    if (triggered_ == 0) return false;
    --triggered_;
    return true;
  }
  if (releases_ == 0) return false;
  // A count of 3 lets three calls succeed and then stops, while 0xFFFF is left as it is and never
  // runs out.
  if (releases_ != kWithoutEnd) --releases_;
  return true;
}

// Family 23 differs from the defaults in its FPGA version; the family number stored in the spec
// selects the behaviour everywhere else.
std::shared_ptr<CmosFpgaSensor> MakeCmosFpgaSensor(int family) {
  CmosSensorSpec spec;
  spec.family = family;
  if (family == 23) spec.fpgaVersion = 0x0406;
  return std::make_shared<CmosFpgaSensor>(spec);
}

}  // namespace vondra::sim
