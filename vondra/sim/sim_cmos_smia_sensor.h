// The register personas of two CMOS camera lines whose sensors have 16-bit registers at
// 16-bit addresses, written with the masked register write (request 0x0B) and read with
// request 0x0A (the value's high byte first).
//
// CmosSmiaSensor, families 03 and 05: it exposes for the lines in 0x3012, each line 0x300C
// clocks of the pixel clock its multiplier 0x0306 sets (40: 50 MHz, 48: 60, 56: 70, 64: 80);
// its gain is the green-1 code of the colour-gain ladder in 0x3056. Frames are the output
// size 0x034C x 0x034E, one byte a sample, plus the byte newer hardware appends, and flow
// while mode select (0x0100) holds 1 in its high byte.
//
// Cmos11Sensor, family 11: its FPGA version sits at 0xFEFF of the register file (read with
// request 0x0C); 0x0501 to 0x0FFF is the newer hardware. Chip id 0x0050 at 0x0000, the chip
// variant in bit 13 of 0x3064, the temperature reading at 0x30B2. It exposes for the lines in
// 0x3012, each line the last length written to 0x0342 or 0x300C, at the clock of its
// hardware and variant; its gain is the coarse and fine code in 0x305E. Frames are the
// output size less the margins (4 columns; 8 rows on the newer hardware, 2 on the older)
// plus the trailer (52 or 4 bytes), and flow from a write of 0x301A with its stream bit
// (0x0004) until one without it or a standby write (0x0100 := 0).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

class CmosSmiaSensor final : public SensorModel {
 public:
  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<CmosSmiaSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;

  // Newer hardware (a device revision above 2) appends one byte to each frame.
  bool revisionByte = true;

  std::uint16_t Sensor(std::uint16_t reg) const;

 private:
  std::map<std::uint16_t, std::uint16_t> sensor_;
};

class Cmos11Sensor final : public SensorModel {
 public:
  explicit Cmos11Sensor(bool usb3) : usb3_(usb3) {}
  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<Cmos11Sensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;

  // ---- knobs ----
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // The id answers only from the (n+1)-th read; kNever: never (a wrong id until then).
  std::uint32_t chipIdAfterReads = 0;
  std::uint16_t wrongId = 0x1234;
  bool chipVariant = false;
  std::uint16_t temperatureReading = 400;

  std::uint16_t Sensor(std::uint16_t reg) const;
  bool Newer() const { return newer_; }

 private:
  void NoteHardware(const Registers16& regs);

  bool usb3_;
  bool newer_ = false;
  bool streaming_ = false;
  std::uint32_t lineLength_ = 0;
  std::uint32_t chipReads_ = 0;
  std::map<std::uint16_t, std::uint16_t> sensor_;
};

}  // namespace vondra::sim
