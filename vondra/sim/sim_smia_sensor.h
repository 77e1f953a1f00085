// The register personas of the sensors behind the 2630 bridge. `BridgeSensor` is what they
// share: sensor registers at 16-bit addresses written with the masked register write (8-bit
// values, or 16-bit ones on the sensors that have them), a chip id that answers only from
// the n-th read on, a software reset (0x0103 := 1) that clears the sensor's registers, and
// the bridge's own registers (request 0x51), kept for tests to read back.
//
// `SmiaSensor` is the SMIA-style sensor of families 04, 06, 08 and 19: its chip id is the
// pair 0x16 (high) and 0x17 (low). It exposes for the lines in 0x0202/0x0203, doubled for
// each halving counted in 0x3100, each line 0x0342/0x0343 pixel clocks of the record's
// clock; its gain code (0x0204 bits 0-1, 0x0205) is 1,024 x (1 - 1/gain). Frames are the
// output size (0x034C/0x034D x 0x034E/0x034F) less the 8 margin pixels each way, one byte a
// sample, and flow while mode select (0x0100) holds 1.
//
// `Cam14Sensor` (family 14, chip id 0xCB17 in 0x3107/0x3108) exposes for half the count in
// 0x3E00-0x3E02 (bits 15-12, 11-4 and 3-0 in the high nibble) lines of 0x320C/0x320D clocks
// at 37.125 MHz; its gain is the coarse step of 0x3E08 (3, 7, 0x0F, 0x1F: 1x to 8x) times
// 0x3E09 / 32. Frames flow while 0x0100 holds 1.
//
// `Cam17Sensor` (family 17, 16-bit registers, chip id 0x0457 in 0x0000) exposes for 0x3012
// lines of 0x300C clocks at 191.325 MHz; its gain 0x305E is (1 + bits 0-6 / 16) times bits
// 7-15 / 64. Frames flow while 0x301A has its streaming bit (0x0004).
//
// Families 14 and 17 deliver the window their bridge cuts (0x2724/0x2725 x 0x2726/0x2727).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

class BridgeSensor : public SensorModel {
 public:
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  bool TakeFrame(const HwRegisters&) override { return Streaming(); }
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;
  bool BridgeWritten(std::uint16_t reg, std::uint16_t value) override;

  // ---- knobs ----
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // The id answers only from the (n+1)-th read of its (first) register; kNever: never.
  std::uint32_t chipIdAfterReads = 0;
  std::uint16_t chipId = 0;
  std::uint16_t wrongId = 0x1234;

  // A sensor register as written (0 when never written or cleared by a reset).
  std::uint16_t Sensor(std::uint16_t reg) const;
  bool Written(std::uint16_t reg) const { return sensor_.count(reg) != 0; }
  // Two 8-bit registers as one value, the high byte first.
  std::uint16_t Sensor16(std::uint16_t highReg) const;
  std::optional<std::uint8_t> Bridge(std::uint16_t reg) const;

 protected:
  // Where the chip id is read: two 8-bit registers, or one 16-bit register (`high` only).
  struct ChipIdRegisters {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    bool wide = false;  // 16-bit registers and values
  };
  BridgeSensor(ChipIdRegisters regs, std::uint16_t id) : regs_(regs) { chipId = id; }
  virtual bool Streaming() const = 0;
  // The window the bridge cuts from the sensor's readout.
  SensorFrameShape BridgeWindow() const;

 private:
  ChipIdRegisters regs_;
  std::map<std::uint16_t, std::uint16_t> sensor_;
  std::map<std::uint16_t, std::uint8_t> bridge_;
  std::uint32_t chipReads_ = 0;
  bool chipReady_ = false;
};

class SmiaSensor final : public BridgeSensor {
 public:
  // `clocksPerUs`: 420 for families 04, 06 and 08 on USB 3 (168 on USB 2), 168 for 19.
  explicit SmiaSensor(double clocksPerUs) : BridgeSensor({0x0016, 0x0017, false}, 0x0577), clocksPerUs_(clocksPerUs) {}

  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<SmiaSensor>(*this); }
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;

 private:
  bool Streaming() const override { return Sensor(0x0100) == 1; }
  double clocksPerUs_;
};

class Cam14Sensor final : public BridgeSensor {
 public:
  Cam14Sensor() : BridgeSensor({0x3107, 0x3108, false}, 0xCB17) {}
  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<Cam14Sensor>(*this); }
  SensorFrameShape Shape(const HwRegisters&) const override { return BridgeWindow(); }
  SensorExposure Exposure(const HwRegisters& regs) const override;

 private:
  bool Streaming() const override { return Sensor(0x0100) == 1; }
};

class Cam17Sensor final : public BridgeSensor {
 public:
  Cam17Sensor() : BridgeSensor({0x0000, 0x0000, true}, 0x0457) {}
  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<Cam17Sensor>(*this); }
  SensorFrameShape Shape(const HwRegisters&) const override { return BridgeWindow(); }
  SensorExposure Exposure(const HwRegisters& regs) const override;

 private:
  bool Streaming() const override { return (Sensor(0x301A) & 0x0004) != 0; }
};

}  // namespace vondra::sim
