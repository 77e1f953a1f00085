// The register personas of the CMOS families 12, 15, 16 and 18: sensors written with the
// masked register write whose frames follow their hardware window.
//
//   12  8-bit addresses in pages (0xF0 selects one), 16-bit values, reached with requests
//       0x12/0x13; read mode 0x20 subsamples by 2 (0x0C) or 4 (0x30); lines in 0x09, each
//       1,676 or 3,352 clocks of 24 a microsecond by the firmware's speed command (request
//       0x0A, index 3 fast, 2 slow); gain codes in 0x2B..0x2E; frames while 0x0D bit 0 is clear.
//   15  window 0x01..0x04 (rows and columns less one), factor 1, 2 or 3 in 0x22; line time
//       max(minimum, 0x05 + base + width) clocks of 48 a microsecond, times 4, 2 or 1 by the
//       divider 0x0A; lines in 0x09; frames while 0x0D is 0.
//   16  the same window with factor 1, 2 or 4 in 0x22 (binning 0x11/0x33, skipping 1/3); line
//       2 x 0x05 + width at 24 x M / (2 P) MHz from the PLL (0x11 = M x 256 + 1, 0x12 = P - 1).
//   18  SMIA-style: output 0x034C x 0x034E, lines 0x3012 of 0x300C clocks (twice that when
//       0x3040 has the binning bit 0x0400) at 1.5 x 0x0306 a microsecond; chip id 0x2C01 at
//       0x0000; frames while 0x301A has its streaming bit and no reset came after it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

class CmosWindowSensor final : public SensorModel {
 public:
  explicit CmosWindowSensor(int family) : family_(family) {}
  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<CmosWindowSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;
  bool Command(std::uint8_t request, std::uint16_t value, std::uint16_t index) override;
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;

  // A sensor register as the family last wrote it (family 12: in page 0 unless given).
  std::uint16_t Sensor(std::uint16_t reg, std::uint8_t page = 0) const;
  // Family 12: the line timing the firmware's speed command chose (index 3 or 2; 0 before).
  std::uint16_t SpeedCommand() const { return speedCommand_; }

  static constexpr std::uint16_t kChipId18 = 0x2C01;
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // Family 18: the chip id is answered from this read on (counted from 0); before, 0.
  std::uint32_t chipIdAfterReads = 0;

 private:
  std::uint32_t Key(std::uint16_t reg) const;
  int family_;
  std::uint8_t page_ = 0;
  std::uint16_t speedCommand_ = 0;
  std::uint32_t chipReads_ = 0;
  bool streaming18_ = false;
  std::map<std::uint32_t, std::uint16_t> sensor_;
};

}  // namespace vondra::sim
