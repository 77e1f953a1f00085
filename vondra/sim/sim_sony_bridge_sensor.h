// The register persona of the Sony CMOS cameras of families 09 and 10: a sensor with
// 16-bit registers behind the bridge's two-step sensor write (0x10LL carries the value
// with the address's low byte, 0x11HH the same value with its high byte and stores it).
// The bridge answers the chip id 0x1200 at 0xFFFF and its version at 0xFEFF. The sensor
// exposes for frame length (bridge 0x4000 high, 0x5000 low) less the shutter value
// (sensor 0x57) lines of bridge 0x8000 clocks each, at 59.66 (family 09) or 53.54
// (family 10) clocks a microsecond; its gain is sensor 0x52 in 0.09375 dB steps from
// code 256 (family 10's sensor reads 9 dB less at 8 bits, 3 dB more in its 4K modes with
// more than 8 bits: readout 0x1200 = 4). Frames flow while the gate 0x0A00 holds 0xFFFF
// and are two bytes a sample while 0x0200 holds 1, then 4 trailer bytes. Family 09's
// frame is the size of its readout mode (0x2000); family 10's is its window, 0xA200
// times 8 (mode 0) or 6 columns by 0xA400 rows. Request 0x25 resets the sensor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

class SonyBridgeSensor final : public SensorModel {
 public:
  explicit SonyBridgeSensor(int family) : family_(family) {}

  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<SonyBridgeSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;
  bool ResetRequested() override;
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;

  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // The chip id answers only from the (n+1)-th read; kNever: never (a wrong id instead).
  std::uint32_t chipIdAfterReads = 0;
  std::uint16_t fpgaVersion = 0x0102;

  // What a sensor register holds (0 before any write).
  std::uint16_t SensorRegister(std::uint16_t address) const;
  std::uint32_t Resets() const { return resets_; }

 private:
  std::uint16_t Bridge(std::uint16_t reg) const;

  int family_;
  std::map<std::uint16_t, std::uint16_t> bridge_;
  std::map<std::uint16_t, std::uint16_t> sensor_;
  std::uint8_t pendingLow_ = 0;
  std::uint32_t idReads_ = 0;
  std::uint32_t resets_ = 0;
};

}  // namespace vondra::sim
