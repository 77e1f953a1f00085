/*
 * Simulates two CMOS sensors that keep written registers in a map and work out frame shape,
 * exposure and gain from it. CmosSmiaSensor derives everything from that map when asked.
 * Cmos11Sensor also tracks line length, streaming state and FPGA generation as registers are
 * accessed, since its later answers depend on the order of writes and on a version held in the
 * shared register file.
 */
#include "sim/sim_cmos_smia_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {

// The gain in percent of a colour-gain ladder code (the ladder's product p is 105 % of it).
std::uint32_t LadderGain(std::uint16_t code) {
  // The code must be at least 0x1000 or the first subtraction wraps; Exposure checks this before
  // calling. Code 0x1100 lies 0x80 above its segment's base and counts double, so p is 256 and the
  // gain 243 percent.
  std::uint32_t p = 0;
  if (code < 0x1080)
    p = code - 0x1000u;
  else if (code < 0x1180)
    p = (code - 0x1080u) * 2;
  else if (code < 0x1980)
    p = (code - 0x1180u) * 4;
  else if (code < 0x2980)
    p = (code - 0x1980u) * 8;
  else
    p = (code - 0x2980u) * 8;
  return p * 100 / 105;
}

constexpr double kOverheadClocks = 1010.0;

}  // namespace

std::uint16_t CmosSmiaSensor::Sensor(std::uint16_t reg) const {
  const auto it = sensor_.find(reg);
  return it == sensor_.end() ? 0 : it->second;
}

void CmosSmiaSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) { sensor_[reg] = value; }

SensorFrameShape CmosSmiaSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  s.width = Sensor(0x034C);
  s.height = Sensor(0x034E);
  s.trailerBytes = revisionByte ? 1 : 0;
  return s;
}

SensorExposure CmosSmiaSensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  // Each unit of 0x0306 adds 1.25 MHz, so 64 gives 80 MHz. Unwritten it is 0, and the test below
  // then avoids dividing by it.
  const double mhz = Sensor(0x0306) * 50.0 / 40.0;
  const std::uint32_t lines = Sensor(0x3012), line = Sensor(0x300C);
  if (lines != 0 && line != 0 && mhz > 0)
    e.timeUs = static_cast<std::uint32_t>(
        std::max(1.0, std::round((lines * static_cast<double>(line) + kOverheadClocks) / mhz)));
  if (Sensor(0x3056) >= 0x1000) e.gainPercent = LadderGain(Sensor(0x3056));
  return e;
}

// The flag sits in the high byte: a value of 0x0100 streams, 0x0001 does not.
bool CmosSmiaSensor::TakeFrame(const HwRegisters&) { return (Sensor(0x0100) >> 8) == 1; }

std::uint16_t Cmos11Sensor::Sensor(std::uint16_t reg) const {
  const auto it = sensor_.find(reg);
  return it == sensor_.end() ? 0 : it->second;
}

// Shape and Exposure are not given this register file, so the FPGA generation is noted on each
// register read and write. Without a version at 0xFEFF the older generation is assumed.
void Cmos11Sensor::NoteHardware(const Registers16& regs) {
  const auto fpga = regs.find(0xFEFF);
  newer_ = fpga != regs.end() && fpga->second >= 0x0501 && fpga->second <= 0x0FFF;
}

std::optional<std::uint16_t> Cmos11Sensor::RegReading(const Registers16& regs, std::uint16_t reg) {
  NoteHardware(regs);
  if (reg == 0x0000) {
    const bool ready = chipIdAfterReads != kNever && chipReads_ >= chipIdAfterReads;
    ++chipReads_;
    return ready ? std::uint16_t{0x0050} : wrongId;
  }
  // Bit 0x2000 reports the chip variant whatever the host wrote; the other bits read back as
  // written.
  if (reg == 0x3064) return static_cast<std::uint16_t>((Sensor(0x3064) & ~0x2000u) | (chipVariant ? 0x2000u : 0u));
  if (reg == 0x30B2) return temperatureReading;
  return std::nullopt;
}

void Cmos11Sensor::RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) {
  NoteHardware(regs);
  sensor_[reg] = value;
  // Either register sets the line length, and the later write wins.
  if (reg == 0x0342 || reg == 0x300C) lineLength_ = value;
  if (reg == 0x301A) streaming_ = (value & 0x0004) != 0;
  // 0x0100 can stop the stream but not start it; starting takes bit 2 of 0x301A.
  if (reg == 0x0100 && value == 0) streaming_ = false;
}

SensorFrameShape Cmos11Sensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  const std::uint32_t w = Sensor(0x034C), h = Sensor(0x034E), rows = newer_ ? 8 : 2;
  // Windows no larger than the border return the default shape, which keeps the subtractions below
  // from wrapping.
  if (w <= 4 || h <= rows) return s;
  s.width = w - 4;
  s.height = h - rows;
  s.trailerBytes = newer_ ? 52 : 4;
  return s;
}

SensorExposure Cmos11Sensor::Exposure(const HwRegisters&) const {
  SensorExposure e;
  // The variant runs at half the clock rate. On the older generation, 420 also needs usb3_.
  const double clocks = newer_ ? (chipVariant ? 267.0 : 534.0) : (chipVariant || !usb3_) ? 210.0 : 420.0;
  const std::uint32_t lines = Sensor(0x3012);
  if (lines != 0 && lineLength_ != 0)
    e.timeUs = static_cast<std::uint32_t>(std::max(1.0, std::round(lines * static_cast<double>(lineLength_) / clocks)));
  if (sensor_.count(0x305E)) {
    const std::uint16_t code = Sensor(0x305E);
    // Code 0x2009 splits into coarse 9 and fine 64, so b is 100. Doubled to 200 outside mode 0x41,
    // it gives 170 * 10 / 11 = 154 percent.
    const std::uint32_t coarse = code & 0x7F, fine = code >> 7;
    const std::uint32_t scale = coarse == 9 ? 100 : coarse == 10 ? 200 : coarse == 14 ? 300 : 400;
    std::uint32_t b = fine * scale / 64;
    // The binned and skipped read modes (3 or 7 in bits 0-6 per 0x41) halve the code's gain.
    if ((Sensor(0x3040) & 0x7F) != 0x41) b *= 2;
    // The test keeps the unsigned subtraction from wrapping and makes 1 percent the lowest gain
    // for small codes.
    e.gainPercent = b > 30 ? (b - 30) * 10 / 11 : 1;
  }
  return e;
}

bool Cmos11Sensor::TakeFrame(const HwRegisters&) { return streaming_; }

}  // namespace vondra::sim
