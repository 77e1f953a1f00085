// The register persona of the colour CMOS cameras with an on-camera ISP, families 02 and
// 07. The bridge answers the chip id at 0xFFFF and the FPGA version at 0xFEFF; frames are
// 4 x 0xA200 by 0xA400 samples, two bytes each while 0x0200 holds 1, then the family's
// trailer (68 or 60 bytes), once 0xEE00 started the readout.
//
// Family 02: sensor registers arrive through the port words 0x1000 + page (address in the
// high byte, data in the low one); a 1 at page 0x1F address 0 resets them. The sensor
// exposes for the lines between the shutter (page 0, 0x10/0x11) and the frame total
// (0x4000 high, 0x5000 low), each line 0x8000 clocks at 72 MHz; its gain code is page 6,
// 0x00/0x01 (g = 102,400 / (1,024 - code) percent). Frames flow while the stream gate
// 0x0A00 is 0xFFFF and page 0 address 0 does not hold the standby 1.
//
// Family 07: 16-bit sensor registers arrive in 0xDB lists (and single writes); the
// exposure is lines (0x0202/0x0203) shifted left by 0x3100 of line length (0x0342/0x0343)
// at 480 clocks a microsecond less 1,936 clocks; the gain code 0x0204/0x0205 as family
// 02's. A 0 in sensor register 0x0100 stands the sensor by; 0x1000 := 3 stops the readout.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

struct IspCmosSpec {
  int family = 2;
  std::uint16_t chipId = 0x511A;
  std::uint16_t fpgaVersion = 0x0103;
  std::uint32_t highBitDepth = 12;
  std::uint32_t trailerBytes = 68;
};

class IspCmosSensor final : public SensorModel {
 public:
  explicit IspCmosSensor(IspCmosSpec s) : spec(s) {}

  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<IspCmosSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;
  bool SensorWritten(std::uint16_t reg, std::uint16_t value) override;
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;

  // ---- knobs ----
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // The chip id answers only from the (n+1)-th read; kNever: never (a wrong id instead).
  std::uint32_t chipIdAfterReads = 0;
  std::uint16_t wrongId = 0x5A5A;

  // Family 02: a sensor register of a page; family 07: a 16-bit sensor register (0 before
  // any write).
  std::uint8_t SensorRegister(std::uint16_t reg) const;
  std::uint8_t PageRegister(std::uint8_t page, std::uint8_t address) const {
    return SensorRegister(static_cast<std::uint16_t>(page << 8 | address));
  }
  // Exposure lines the registers program.
  double ExposureLines() const;

  IspCmosSpec spec;

 private:
  std::uint16_t Bridge(std::uint16_t reg) const;
  bool Family02() const { return spec.family == 2; }

  std::map<std::uint16_t, std::uint16_t> bridge_;
  std::map<std::uint16_t, std::uint8_t> sensor_;
  std::uint32_t idReads_ = 0;
  bool running_ = false;  // 0xEE00 started the readout and nothing stopped it
};

std::shared_ptr<IspCmosSensor> MakeIspCmosSensor(int family);

}  // namespace vondra::sim
