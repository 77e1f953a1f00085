// The register persona of the family-13 CMOS camera: a sensor with 8-bit registers at
// 16-bit addresses written with the masked register write, and no chip id. It exposes
// for the 12-bit line count in 0x3E01 (bits 11-4) and 0x3E02 (bits 3-0 in its high
// nibble), each line 0x320C/0x320D clocks of 48 a microsecond; its gain is 0x3E08/0x3E09
// in sixteenths; frames are 0x3208/0x3209 x 0x320A/0x320B samples of one byte, and flow
// while 0x0100 holds 1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

class Cmos13Sensor final : public SensorModel {
 public:
  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<Cmos13Sensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;

  std::uint8_t Sensor(std::uint16_t reg) const;

 private:
  std::uint32_t Sensor16(std::uint16_t highReg) const;
  std::map<std::uint16_t, std::uint8_t> sensor_;
};

}  // namespace vondra::sim
