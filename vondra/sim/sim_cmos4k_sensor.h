// The register persona of the 4K-class CMOS cameras of families 24 and 25, behind an FPGA
// with a 16-bit register file that answers the sensor's chip id at 0xFFFF (24: 0x334B, or
// its variant 0x334C; 25: 0x250A) and its version at 0xFEFF. Frames are 0xA200 x 4 (x 8 on
// family 25's FPGAs older than 0x500) by 0xA400 samples, two bytes each while 0x0200 holds
// 1, then the trailer (60 bytes; 52 on family 25's FPGAs outside 0x202-0xFFF).
//
// Family 24: the sensor's registers (16-bit addresses, 8-bit data) arrive with request
// 0x26. It exposes for frame (0x3024-0x3026) less shutter (0x3050-0x3052) lines of
// 0x3028/0x3029 clocks, 69.518 a microsecond (60 from FPGA 0x500 on); gain 0x3084/0x3085
// in 0.3 dB steps. Frames flow once 0xEE00 holds 1 and standby (0x3000) and master stop
// (0x3002) are released.
//
// Family 25: the sensor's registers arrive through the port registers 0x1002-0x1012 (the
// bank; address in the high byte, data in the low one). It exposes for frame (FPGA 0x4000
// high, 0x5000 low) less shutter (port 0x1002, 0x8D-0x8F) lines of FPGA 0x8000 clocks at
// 49.4 a microsecond; gain port 0x1004, 0x04/0x05 in 0.1 dB steps. The frame counter
// 0x0A00 releases frames (0xFFFF without end, n for n, 0 none) while standby (port 0x1002,
// 0x00) is released.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

class Cmos4kSensor final : public SensorModel {
 public:
  Cmos4kSensor(int family, std::uint16_t id, std::uint16_t version)
      : chipId(id), fpgaVersion(version), family_(family) {}

  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<Cmos4kSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;
  bool SensorWritten(std::uint16_t address, std::uint16_t value) override;
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;
  // A frame counter (u32, 4 bytes before the end) and, where the trailer has one, a time
  // stamp in the FPGA's clock (u64, 12 before the end: 100.802 a microsecond on family 24,
  // 86.401 on family 25).
  bool StampsTrailer() const override { return true; }
  void StampTrailer(std::uint8_t* end, std::uint32_t bytes, std::uint64_t microseconds) override;

  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // The chip id answers only from the (n+1)-th read; kNever: never (a wrong id instead).
  std::uint32_t chipIdAfterReads = 0;
  std::uint16_t chipId;
  std::uint16_t fpgaVersion;

  // Family 24: a sensor register (0 before any write). Family 25: register `address` of
  // the bank behind port `port`.
  std::uint8_t SensorRegister(std::uint16_t address) const;
  std::uint8_t PortRegister(std::uint16_t port, std::uint8_t address) const;
  std::uint32_t TrailerBytes() const;

 private:
  std::uint16_t Fpga(std::uint16_t reg) const;

  int family_;
  std::map<std::uint16_t, std::uint16_t> fpga_;
  std::map<std::uint32_t, std::uint8_t> sensor_;  // family 24: address; family 25: port << 8 | address
  std::uint32_t idReads_ = 0;
  std::uint32_t releases_ = 0;
  std::uint32_t stamped_ = 0;
};

}  // namespace vondra::sim
