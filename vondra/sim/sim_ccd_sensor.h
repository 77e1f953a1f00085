// The register persona of the FPGA-timed CCD cameras (families 01, 20 and 21). The FPGA
// answers its id at 0xFFFF, and a chip id at a family register once the host wrote that
// register's key; it exposes for the lines between the shutter register (0x0075, the
// frame length less the lines, shifted 14 bits) and the frame length (0x4000), each line
// `LineLength` (0x2000) clocks of the family's pixel clock; its gain code (0x0105) is the
// family's decibel code; frames are 0x1300 x 0x1400 samples, two bytes each while 0x5000
// holds 1, then a 4-byte trailer; the frame counter (0x1500) releases them: 0xFFFF without
// end, n for n frames, 0 none.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

struct CcdSensorSpec {
  std::uint32_t fpgaId = 0x00009928;
  std::uint16_t chipRegister = 0xFFFA;  // written with the key, then polled
  std::uint32_t chipKey = 0x285;
  std::uint32_t chipId = 0x99281285;
  double pixelClockMHz = 30.0;
  double gainStep = 0.024;  // gain code = (20 log10(g x step) - 5.75) / 0.0358
  // Family 21: with FPGA version 0x500 (register 0xFFF0) the pixel clock is 50 MHz.
  std::uint32_t fastFpgaVersion = 0;
  std::uint32_t highBitDepth = 14;
};

class CcdSensor final : public SensorModel {
 public:
  explicit CcdSensor(CcdSensorSpec s) : spec(s) {}

  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<CcdSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters& regs, std::uint16_t reg) override;
  bool HwWritten(HwRegisters& regs, std::uint16_t reg, std::uint32_t value) override;
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;

  // ---- knobs ----
  // The ids answer only from the (n+1)-th read of each; kNever: never (a wrong id instead).
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  std::uint32_t fpgaIdAfterReads = 0;
  std::uint32_t chipIdAfterReads = 0;
  // What a wrong chip answers instead of its id.
  std::uint32_t wrongId = 0x12345678;

  // The gain in percent a gain code stands for.
  double GainPercent(std::uint32_t code) const;

  // What the sensor answers and how it converts (a test may change the chip it answers).
  CcdSensorSpec spec;

 private:
  std::uint32_t fpgaReads_ = 0;
  std::uint32_t chipReads_ = 0;
  std::uint32_t releases_ = 0;  // frames the counter still releases; 0xFFFF without end
};

std::shared_ptr<CcdSensor> MakeCcdSensor(int family);

}  // namespace vondra::sim
