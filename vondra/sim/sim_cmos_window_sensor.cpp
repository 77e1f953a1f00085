/*
 * Models sensors whose register writes land in one map, sensor_, from which frame size, exposure
 * and gain are worked out afresh on each call. RegWritten fills the map and tracks the page and
 * the streaming flag; Command adds the speed choice. Shape divides the window by the subsampling
 * factor, Exposure reuses that width for its line time, and TakeFrame refuses a frame while the
 * width is zero.
 */
#include "sim/sim_cmos_window_sensor.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

namespace {

constexpr std::uint16_t kPageRegister = 0xF0;  // family 12

// Family 18's colour-gain code back to the product p of its ladder.
std::uint32_t LadderProduct(std::uint16_t code) {
  // Ranges are tested from the highest start down, so the first match is the right one. Code
  // 0x1069 falls through to the last line and gives 0x69 = 105, which Exposure turns into 100
  // percent.
  if (code >= 0x2980) return (code - 0x2980u) * 8;
  if (code >= 0x1980) return (code - 0x1980u) * 8;
  if (code >= 0x1180) return (code - 0x1180u) * 4;
  if (code >= 0x1080) return (code - 0x1080u) * 2;
  return code >= 0x1000 ? code - 0x1000u : 0;
}

// A zero input, such as a register not yet written, gives 0; a real exposure is rounded but never
// falls below 1. 1,000 lines of 3,352 clocks at 24 a microsecond give 139,667.
std::uint32_t TimeUs(double lines, double clocksPerLine, double clocksPerUs) {
  if (lines <= 0 || clocksPerLine <= 0 || clocksPerUs <= 0) return 0;
  return static_cast<std::uint32_t>(std::max(1.0, std::round(lines * clocksPerLine / clocksPerUs)));
}

}  // namespace

// Page and address share one key: register 0x09 in page 1 is stored under 0x109.
std::uint32_t CmosWindowSensor::Key(std::uint16_t reg) const {
  return family_ == 12 ? (std::uint32_t{page_} << 8 | (reg & 0xFF)) : reg;
}

std::uint16_t CmosWindowSensor::Sensor(std::uint16_t reg, std::uint8_t page) const {
  const std::uint32_t key = family_ == 12 ? (std::uint32_t{page} << 8 | (reg & 0xFF)) : reg;
  const auto it = sensor_.find(key);
  return it == sensor_.end() ? 0 : it->second;
}

std::optional<std::uint16_t> CmosWindowSensor::RegReading(const Registers16&, std::uint16_t reg) {
  // The count rises after the comparison: with chipIdAfterReads at 2, two reads answer 0 and the
  // third the id.
  if (family_ == 18 && reg == 0x0000) return chipReads_++ >= chipIdAfterReads ? kChipId18 : 0;
  return std::nullopt;
}

void CmosWindowSensor::RegWritten(Registers16&, std::uint16_t reg, std::uint16_t value) {
  // The page select itself is not stored; it only steers the key of later writes.
  if (family_ == 12 && reg == kPageRegister) {
    page_ = static_cast<std::uint8_t>(value);
    return;
  }
  sensor_[Key(reg)] = value;
  if (family_ == 18) {
    if (reg == 0x301A) streaming18_ = (value & 0x0004) != 0;
    if (reg == 0x0103) streaming18_ = false;  // a software reset stops the readout
  }
}

bool CmosWindowSensor::Command(std::uint8_t request, std::uint16_t, std::uint16_t index) {
  if (family_ != 12 || request != 0x0A || (index != 2 && index != 3)) return false;
  speedCommand_ = index;
  return true;
}

SensorFrameShape CmosWindowSensor::Shape(const HwRegisters&) const {
  SensorFrameShape s;
  switch (family_) {
    case 12: {
      const std::uint16_t mode = Sensor(0x20);
      const std::uint32_t f = mode == 0x30 ? 4 : mode == 0x0C ? 2 : 1;
      s.width = Sensor(0x04) / f;
      s.height = Sensor(0x03) / f;
      break;
    }
    case 15:
    case 16: {
      const std::uint16_t a = Sensor(0x22);
      std::uint32_t m = 1;
      if (family_ == 15) m = a == 0x11 ? 2 : a == 0x22 ? 3 : 1;
      else m = (a == 0x01 || a == 0x11) ? 2 : (a == 0x03 || a == 0x33) ? 4 : 1;
      // Both window registers must have been written: an absent one reads 0, and the added one
      // would otherwise make a one-pixel window.
      if (sensor_.count(0x04) && sensor_.count(0x03)) {
        s.width = (Sensor(0x04) + 1u) / m;
        s.height = (Sensor(0x03) + 1u) / m;
      }
      break;
    }
    case 18:
      s.width = Sensor(0x034C);
      s.height = Sensor(0x034E);
      break;
    default:
      break;
  }
  return s;
}

SensorExposure CmosWindowSensor::Exposure(const HwRegisters& regs) const {
  SensorExposure e;
  switch (family_) {
    case 12: {
      const double line = speedCommand_ == 3 ? 1676 : 3352;
      e.timeUs = TimeUs(Sensor(0x09), line, 24);
      const std::uint16_t c = Sensor(0x2B);
      // Code 200 gives (200 - 128) * 2 = 144, so 327 percent; code 44 is 100.
      const std::uint32_t y = c < 128 ? c : c < 384 ? (c - 128u) * 2 : (c - 384u) * 4;
      if (c != 0) e.gainPercent = y * 100 / 44;
      break;
    }
    case 15: {
      const std::uint32_t width = Shape(regs).width;
      const std::uint16_t a = Sensor(0x22);
      const std::uint32_t base = a == 0x11 ? 695 : a == 0x22 ? 1013 : 369;
      const std::uint32_t minimum = a == 0x11 ? 1305 : a == 0x22 ? 1947 : 647;
      const std::uint32_t divider = Sensor(0x0A) & 3;
      // With 0x22 and 0x05 at 0 and a width of 1,280 the sum is 1,649, above the minimum of 647.
      const double line = std::max(minimum, Sensor(0x05) + base + width) * (divider == 2 ? 4 : divider == 1 ? 2 : 1);
      e.timeUs = TimeUs(Sensor(0x09), line, 48);
      break;
    }
    case 16: {
      const double m = Sensor(0x11) >> 8, p = Sensor(0x12) + 1.0;
      e.timeUs = TimeUs(Sensor(0x09), 2.0 * Sensor(0x05) + Shape(regs).width, 24.0 * m / (2.0 * p));
      break;
    }
    case 18: {
      const double line = Sensor(0x300C) * ((Sensor(0x3040) & 0x0400) ? 2.0 : 1.0);
      e.timeUs = TimeUs(Sensor(0x3012), line, 1.5 * Sensor(0x0306));
      if (sensor_.count(0x3056)) e.gainPercent = LadderProduct(Sensor(0x3056)) * 100 / 105;
      break;
    }
    default:
      break;
  }
  if (family_ == 15 || family_ == 16) {
    const std::uint16_t c = Sensor(0x2B);
    if (c >= 256) {
      const std::uint32_t y = c - 256u < 64 ? c - 256u : (c - 256u - 64) * 2;
      e.gainPercent = y * 100 / (family_ == 15 ? 15 : 12);
    }
  }
  return e;
}

// An absent 0x0D reads as 0, which would look like a cleared reset bit, so the register must have
// been written first.
bool CmosWindowSensor::TakeFrame(const HwRegisters& regs) {
  if (family_ == 18) return streaming18_ && Shape(regs).width != 0;
  // Families 12, 15 and 16 read out while the reset bit of 0x0D is clear.
  return sensor_.count(0x0D) != 0 && (Sensor(0x0D) & 1) == 0 && Shape(regs).width != 0;
}

}  // namespace vondra::sim
