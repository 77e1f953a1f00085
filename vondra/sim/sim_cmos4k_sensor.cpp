/*
 * Simulates two camera families that share an FPGA register file but differ in how sensor
 * registers arrive and how frames are released. RegWritten and SensorWritten fill the two maps,
 * fpga_ and sensor_, and Shape, Exposure and TakeFrame work from those maps, not from the register
 * arguments. Unwritten registers read as 0. StampTrailer then marks the end of a frame with a
 * running number and, if there is room, a time.
 */
#include "sim/sim_cmos4k_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vondra::sim {

namespace {

constexpr std::uint16_t kChipIdRegister = 0xFFFF;
constexpr std::uint16_t kWrongId = 0x5A5A;
constexpr std::uint16_t kVersionRegister = 0xFEFF;
constexpr std::uint16_t kHighBitRegister = 0x0200;
constexpr std::uint16_t kFrameCounterRegister = 0x0A00;
constexpr std::uint16_t kFrameHighRegister = 0x4000;
constexpr std::uint16_t kFrameLowRegister = 0x5000;
constexpr std::uint16_t kLineLengthRegister = 0x8000;
constexpr std::uint16_t kWidthRegister = 0xA200;
constexpr std::uint16_t kHeightRegister = 0xA400;
constexpr std::uint16_t kStartRegister = 0xEE00;
constexpr std::uint16_t kWithoutEnd = 0xFFFF;
constexpr std::uint16_t kFirstPort = 0x1002, kLastPort = 0x1012;
constexpr std::uint16_t kMainPort = 0x1002, kGainPort = 0x1004;

double PercentOfDb(double db) { return 100.0 * std::pow(10.0, db / 20.0); }

}  // namespace

std::uint16_t Cmos4kSensor::Fpga(std::uint16_t reg) const {
  const auto it = fpga_.find(reg);
  return it == fpga_.end() ? 0 : it->second;
}

std::uint8_t Cmos4kSensor::SensorRegister(std::uint16_t address) const {
  const auto it = sensor_.find(address);
  return it == sensor_.end() ? 0 : it->second;
}

std::uint8_t Cmos4kSensor::PortRegister(std::uint16_t port, std::uint8_t address) const {
  // The port goes above the address byte, so port 0x1002 with address 0x8D is key 0x10028D. Such
  // keys exceed 16 bits, so SensorRegister cannot reach them.
  const auto it = sensor_.find(std::uint32_t{port} << 8 | address);
  return it == sensor_.end() ? 0 : it->second;
}

std::uint32_t Cmos4kSensor::TrailerBytes() const {
  if (family_ == 24) return 60;
  // The upper bound matters as well as the lower one: version 0x1000 has the short trailer again.
  return fpgaVersion >= 0x202 && fpgaVersion <= 0xFFF ? 60 : 52;
}

std::optional<std::uint16_t> Cmos4kSensor::RegReading(const Registers16&, std::uint16_t reg) {
  if (reg == kChipIdRegister) {
    // The test comes before the increment, so chipIdAfterReads at 1 makes the first read wrong and
    // the second right.
    const bool ready = chipIdAfterReads != kNever && idReads_ >= chipIdAfterReads;
    ++idReads_;
    return ready ? chipId : kWrongId;
  }
  if (reg == kVersionRegister) return fpgaVersion;
  return std::nullopt;
}

void Cmos4kSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  fpga_[reg] = value;
  // One port write carries address and data: 0x8D34 written to 0x1002 stores 0x34 in register 0x8D
  // of that bank. The raw word also stays in fpga_, where the next write to the port replaces it.
  if (family_ == 25 && reg >= kFirstPort && reg <= kLastPort)
    sensor_[std::uint32_t{reg} << 8 | (value >> 8)] = static_cast<std::uint8_t>(value);
  if (reg == kFrameCounterRegister) releases_ = value;
}

bool Cmos4kSensor::SensorWritten(std::uint16_t address, std::uint16_t value) {
  // Family 25 refuses this path because its sensor registers come through the ports in RegWritten.
  if (family_ != 24) return false;
  sensor_[address] = static_cast<std::uint8_t>(value);
  return true;
}

SensorFrameShape Cmos4kSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  const bool fineColumns = family_ == 24 || (fpgaVersion >= 0x500 && fpgaVersion <= 0xFFF);
  // The width register counts groups of columns: 480 means 1920 samples with groups of 4, and 3840
  // with groups of 8.
  s.width = Fpga(kWidthRegister) * (fineColumns ? 4u : 8u);
  s.height = Fpga(kHeightRegister);
  const bool high = Fpga(kHighBitRegister) != 0;
  s.sampleBytes = high ? 2 : 1;
  s.depth = high ? 12 : 8;
  s.trailerBytes = TrailerBytes();
  return s;
}

SensorExposure Cmos4kSensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  // Joins three registers into a 20-bit number, low byte first, using four bits of the last: 0x34,
  // 0x12, 0x05 give 0x51234.
  const auto three = [this](std::uint16_t low) {
    return SensorRegister(low) | std::uint32_t{SensorRegister(low + 1)} << 8 |
           (std::uint32_t{SensorRegister(low + 2)} & 0x0F) << 16;
  };
  std::uint32_t frame = 0, shutter = 0, line = 0;
  double clocksPerUs = 49.4;
  if (family_ == 24) {
    frame = three(0x3024);
    shutter = three(0x3050);
    line = SensorRegister(0x3028) | std::uint32_t{SensorRegister(0x3029)} << 8;
    clocksPerUs = fpgaVersion >= 0x500 ? 60.0 : 69.518;
    // The gain keeps its default until the low register has been written, since a code of 0 would
    // otherwise read as 100 percent. Code 20 is 6 dB, about 200 percent.
    if (sensor_.count(0x3084))
      e.gainPercent = static_cast<std::uint32_t>(std::round(
          PercentOfDb(0.3 * (SensorRegister(0x3084) | (std::uint32_t{SensorRegister(0x3085)} & 7) << 8))));
  } else {
    frame = std::uint32_t{Fpga(kFrameHighRegister)} << 16 | Fpga(kFrameLowRegister);
    shutter = PortRegister(kMainPort, 0x8D) | std::uint32_t{PortRegister(kMainPort, 0x8E)} << 8 |
              (std::uint32_t{PortRegister(kMainPort, 0x8F)} & 0x0F) << 16;
    line = Fpga(kLineLengthRegister);
    // The lookup needs the same port and address key that RegWritten builds. Code 200 is 20 dB, or
    // 1000 percent.
    if (sensor_.count(std::uint32_t{kGainPort} << 8 | 0x04)) {
      const std::uint32_t code = PortRegister(kGainPort, 0x04) | (std::uint32_t{PortRegister(kGainPort, 0x05)} & 1) << 8;
      e.gainPercent = static_cast<std::uint32_t>(std::round(PercentOfDb(0.1 * code)));
    }
  }
  if (frame != 0 && line != 0) {
    // A shutter at or past the frame length counts as one line, which also keeps the unsigned
    // difference from wrapping. Frame 1000 less shutter 200 at 494 clocks a line and 49.4 a
    // microsecond gives 8000 us.
    const double lines = frame > shutter ? frame - shutter : 1.0;
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(lines * line / clocksPerUs)));
  }
  return e;
}

bool Cmos4kSensor::TakeFrame(const HwRegisters&) {
  // Family 24 ignores the frame counter: frames keep flowing while these three registers hold
  // their values.
  if (family_ == 24) return Fpga(kStartRegister) == 1 && SensorRegister(0x3000) == 0 && SensorRegister(0x3002) == 0;
  // A sensor in standby returns here without using up a release.
  if (PortRegister(kMainPort, 0x00) != 0 || releases_ == 0) return false;
  if (releases_ != kWithoutEnd) --releases_;
  return true;
}

void Cmos4kSensor::StampTrailer(std::uint8_t* end, std::uint32_t bytes, std::uint64_t microseconds) {
  // The number advances on each call, even when the trailer is too short to hold it.
  const std::uint32_t sequence = stamped_++;
  if (bytes >= 4) std::memcpy(end - 4, &sequence, sizeof sequence);
  if (bytes < 60) return;  // the short trailer has no time stamp
  const double clocksPerUs = family_ == 24 ? 100.802 : 86.401;
  const auto clocks = static_cast<std::uint64_t>(static_cast<double>(microseconds) * clocksPerUs);
  // These eight bytes end where the four-byte frame number begins, so the two fields do not
  // overlap.
  std::memcpy(end - 12, &clocks, sizeof clocks);
}

}  // namespace vondra::sim
