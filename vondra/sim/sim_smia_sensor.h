// The register persona of the SMIA-style sensors behind the 2630 bridge (families 04, 06
// and 08). The sensor has 8-bit registers at 16-bit addresses, written with the masked
// register write; a read answers the register's byte first. Its chip id is the pair
// 0x16 (high) and 0x17 (low). It exposes for the lines in 0x0202/0x0203, doubled for each
// halving counted in 0x3100, each line 0x0342/0x0343 pixel clocks of the record's clock;
// its gain code (0x0204 bits 0-1, 0x0205) is 1,024 x (1 - 1/gain). Frames are the output
// size (0x034C/0x034D x 0x034E/0x034F) less the 8 margin pixels each way, one byte a
// sample, and flow while mode select (0x0100) holds 1. The bridge's own registers
// (request 0x51) are kept for tests to read back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

class SmiaSensor final : public SensorModel {
 public:
  // `clocksPerUs`: 420 for families 04, 06 and 08 on USB 3 (168 on USB 2), 168 for 19.
  explicit SmiaSensor(double clocksPerUs) : clocksPerUs_(clocksPerUs) {}

  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<SmiaSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;
  bool BridgeWritten(std::uint16_t reg, std::uint16_t value) override;

  // ---- knobs ----
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // The id answers only from the (n+1)-th read of its high byte; kNever: never.
  std::uint32_t chipIdAfterReads = 0;
  std::uint16_t chipId = 0x0577;
  std::uint16_t wrongId = 0x1234;

  std::uint8_t Sensor(std::uint16_t reg) const;
  std::uint16_t Sensor16(std::uint16_t highReg) const;
  std::optional<std::uint8_t> Bridge(std::uint16_t reg) const;

 private:
  double clocksPerUs_;
  std::map<std::uint16_t, std::uint8_t> sensor_;
  std::map<std::uint16_t, std::uint8_t> bridge_;
  std::uint32_t chipReads_ = 0;
  bool chipReady_ = false;
};

}  // namespace vondra::sim
