/*
 * Keeps what the host wrote in two register maps, one for the bridge and one for the sensor, and
 * derives frame shape, exposure and readiness from them at each query, so no derived value can go
 * stale. Family 02 reaches the sensor map through bridge writes, family 07 through SensorWritten.
 * Only the start of the readout and the count of chip id reads are held as separate state.
 */
#include "sim/sim_isp_cmos_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {

constexpr std::uint16_t kChipIdRegister = 0xFFFF;
constexpr std::uint16_t kFpgaVersionRegister = 0xFEFF;
constexpr std::uint16_t kHighBitRegister = 0x0200;
constexpr std::uint16_t kGateRegister = 0x0A00;
constexpr std::uint16_t kStartRegister = 0xEE00;
constexpr std::uint16_t kWidthRegister = 0xA200;
constexpr std::uint16_t kHeightRegister = 0xA400;
constexpr std::uint16_t kLineLengthRegister = 0x8000;
constexpr std::uint16_t kTotalHighRegister = 0x4000;
constexpr std::uint16_t kTotalLowRegister = 0x5000;
constexpr std::uint16_t kSensorStateRegister = 0x1000;  // family 07: 3 stops the readout
constexpr std::uint16_t kGateOpen = 0xFFFF;
constexpr double kClocksPerMicrosecond02 = 72.0;
constexpr double kClocksPerMicrosecond07 = 480.0;
constexpr double kExposureOffset07 = 1936.0;

}  // namespace

std::uint16_t IspCmosSensor::Bridge(std::uint16_t reg) const {
  const auto it = bridge_.find(reg);
  return it == bridge_.end() ? 0 : it->second;
}

std::uint8_t IspCmosSensor::SensorRegister(std::uint16_t reg) const {
  // The lookup must not insert an entry: Exposure and TakeFrame tell a register never written from
  // one that holds 0 by its presence in the map.
  const auto it = sensor_.find(reg);
  return it == sensor_.end() ? 0 : it->second;
}

std::optional<std::uint16_t> IspCmosSensor::RegReading(const Registers16&, std::uint16_t reg) {
  if (reg == kChipIdRegister) {
    // With chipIdAfterReads at 2, the first two reads give wrongId and the third the chip id,
    // because the counter is compared before it advances.
    const bool ready = chipIdAfterReads != kNever && idReads_ >= chipIdAfterReads;
    ++idReads_;
    return ready ? spec.chipId : wrongId;
  }
  if (reg == kFpgaVersionRegister) return spec.fpgaVersion;
  return std::nullopt;
}

void IspCmosSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  bridge_[reg] = value;
  // The start is latched, so a later 0 in this register does not stop the readout. For family 02
  // nothing clears the latch; TakeFrame holds frames back by the gate and the standby register
  // instead.
  if (reg == kStartRegister && value == 1) running_ = true;
  if (!Family02()) {
    if (reg == kSensorStateRegister && value == 3) running_ = false;
    return;
  }
  // Register 0x1006 with value 0x0134 stores 0x34 at page 6, address 1, under the map key 0x0601.
  if ((reg & 0xFF00) != 0x1000) return;
  const auto page = static_cast<std::uint8_t>(reg & 0xFF);
  const auto address = static_cast<std::uint8_t>(value >> 8);
  const auto data = static_cast<std::uint8_t>(value);
  // A 1 at the reset page's address 0 brings every register back to its power-on 0.
  if (page == 0x1F && address == 0 && data == 1) {
    sensor_.clear();
    return;
  }
  sensor_[static_cast<std::uint16_t>(page << 8 | address)] = data;
}

bool IspCmosSensor::SensorWritten(std::uint16_t reg, std::uint16_t value) {
  if (Family02()) return false;  // its sensor sits behind pages, not 16-bit addresses
  if (reg == 0x0103 && (value & 1) != 0) {  // software reset
    // The reset also forgets a standby 0 at 0x0100, so a readout already started delivers frames
    // again. The reset bit itself is not stored.
    sensor_.clear();
    return true;
  }
  sensor_[reg] = static_cast<std::uint8_t>(value);
  return true;
}

SensorFrameShape IspCmosSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  // The register holds a quarter of the width: 1024 stands for 4096 samples.
  s.width = Bridge(kWidthRegister) * 4u;
  s.height = Bridge(kHeightRegister);
  const bool high = Bridge(kHighBitRegister) != 0;
  s.sampleBytes = high ? 2 : 1;
  s.depth = high ? spec.highBitDepth : 8;
  s.trailerBytes = spec.trailerBytes;
  return s;
}

double IspCmosSensor::ExposureLines() const {
  if (Family02()) {
    const std::uint32_t total = (std::uint32_t{Bridge(kTotalHighRegister)} << 16) | Bridge(kTotalLowRegister);
    const std::uint32_t shutter = PageRegister(0, 0x10) | (std::uint32_t{PageRegister(0, 0x11)} & 0x7F) << 8;
    // A total of 2048 and a shutter of 1024 leave 1024 lines. The comparison keeps the unsigned
    // subtraction from wrapping when the shutter reaches the total; one line is the floor.
    return total > shutter ? static_cast<double>(total - shutter) : 1.0;
  }
  const std::uint32_t lines = std::uint32_t{SensorRegister(0x0202)} << 8 | SensorRegister(0x0203);
  return std::ldexp(static_cast<double>(lines), SensorRegister(0x3100));
}

SensorExposure IspCmosSensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  std::uint32_t code = 0;
  bool gainSet = false;
  if (Family02()) {
    const std::uint16_t line = Bridge(kLineLengthRegister);
    // Until both the line length and the frame total are programmed, timeUs keeps its default.
    // 1000 lines of 720 clocks make 10,000 us.
    if (line != 0 && (Bridge(kTotalHighRegister) | Bridge(kTotalLowRegister)) != 0) {
      const double us = ExposureLines() * line / kClocksPerMicrosecond02;
      e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(us)));
    }
    code = PageRegister(6, 0x00) | (std::uint32_t{PageRegister(6, 0x01)} & 0x0F) << 8;
    // Presence decides, not the value, since code 0 is a real setting of 100 percent.
    gainSet = sensor_.count(0x0600) != 0;
  } else {
    const std::uint32_t line = std::uint32_t{SensorRegister(0x0342)} << 8 | SensorRegister(0x0343);
    if (line != 0 && sensor_.count(0x0203) != 0) {
      // The offset is in clocks, so it is added before the division: 1000 lines of 4800 clocks
      // plus 1936 make 4,801,936 clocks, or 10,004 us after rounding.
      const double us = (ExposureLines() * line + kExposureOffset07) / kClocksPerMicrosecond07;
      e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(us)));
    }
    code = (std::uint32_t{SensorRegister(0x0204)} & 0x03) << 8 | SensorRegister(0x0205);
    gainSet = sensor_.count(0x0205) != 0;
  }
  // Code 512 gives 200 percent. The limit keeps the divisor above zero, which matters for family
  // 02, whose 12-bit code can reach 4095.
  if (gainSet && code < 1024) e.gainPercent = static_cast<std::uint32_t>(std::round(102400.0 / (1024 - code)));
  return e;
}

bool IspCmosSensor::TakeFrame(const HwRegisters&) {
  if (!running_) return false;
  if (Family02()) return Bridge(kGateRegister) == kGateOpen && PageRegister(0, 0x00) != 1;
  // Streaming once the start table ran, unless a 0 at 0x0100 stood the sensor by.
  const auto streaming = sensor_.find(0x0100);
  return streaming == sensor_.end() || streaming->second != 0;
}

std::shared_ptr<IspCmosSensor> MakeIspCmosSensor(int family) {
  IspCmosSpec spec;
  spec.family = family;
  // Family 2 needs no branch, as the defaults of IspCmosSpec are its values.
  if (family == 7) {
    spec.chipId = 0x577B;
    spec.fpgaVersion = 0x0105;
    spec.trailerBytes = 60;
  }
  return std::make_shared<IspCmosSensor>(spec);
}

}  // namespace vondra::sim
