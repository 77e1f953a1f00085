// The register persona of the Sony CMOS cameras whose FPGA keeps a 16-bit register file
// (families 22 and 23; family 23's addresses in brackets where they differ). The FPGA answers its id at 0xFFFF and its version at 0xFEFF, the board
// thermometer at 0x8800 (tenths of a degree); sensor registers arrive through the port
// register 0x1000 (address in the high byte, data in the low one). The sensor exposes for
// the lines between the shutter (sensor 0x18/0x19, counted in pairs of lines in coarse
// mode) and the frame length (0x4000 high, 0x5000 low), each line 0x8000 clocks at 72 MHz;
// its gain code is sensor 0x30/0x31 (g = 409,500 / (4,095 - code) percent). Frames are
// 4 x 0xA200 by 0xA400 samples, two bytes each while 0x0200 holds 1, then a 68-byte
// trailer; the frame counter 0x0A00 releases them (0xFFFF without end, n for n frames, 0
// none) once 0xEE00 started the readout.
//
// Family 23 [FPGA id 0xFF00, version 0xFE00, thermometer 0x4000; window 0x0800/0x0900;
// frame counter 0x0100, 0xFFFF without end, 0 stopped]: the exposure is the I/O unit's
// clock count 0xEC05/0xEC06/0xEC10 at 50 a microsecond. While triggering is on (0xEC00)
// each trigger releases the burst count 0xEC0E/0xEC03 of frames: a rising edge of
// 0xEC0A when the source (0xEC01) is 5 (software), or an edge on the input line the
// source names (0-3).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sim/sim_sensor_model.h"

namespace vondra::sim {

struct CmosSensorSpec {
  int family = 22;
  std::uint16_t fpgaId = 0x1291;
  std::uint16_t fpgaVersion = 0x0105;
  std::int16_t temperatureTenths = -100;
  std::uint32_t highBitDepth = 16;
  std::uint32_t trailerBytes = 68;
};

class CmosFpgaSensor final : public SensorModel {
 public:
  explicit CmosFpgaSensor(CmosSensorSpec s) : spec(s) {}

  std::shared_ptr<SensorModel> Clone() const override { return std::make_shared<CmosFpgaSensor>(*this); }
  std::optional<std::uint32_t> HwReading(const HwRegisters&, std::uint16_t) override { return std::nullopt; }
  bool HwWritten(HwRegisters&, std::uint16_t, std::uint32_t) override { return false; }
  std::optional<std::uint16_t> RegReading(const Registers16& regs, std::uint16_t reg) override;
  void RegWritten(Registers16& regs, std::uint16_t reg, std::uint16_t value) override;
  SensorFrameShape Shape(const HwRegisters& regs) const override;
  SensorExposure Exposure(const HwRegisters& regs) const override;
  bool TakeFrame(const HwRegisters& regs) override;
  void InputEdge(unsigned line) override;

  // ---- knobs ----
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
  // The FPGA id answers only from the (n+1)-th read; kNever: never (a wrong id instead).
  std::uint32_t fpgaIdAfterReads = 0;
  std::uint16_t wrongId = 0x5A5A;

  // What a sensor register holds (0 before any write).
  std::uint8_t SensorRegister(std::uint8_t address) const;
  // Exposure lines and time the registers program.
  double ExposureLines() const;

  CmosSensorSpec spec;

 private:
  std::uint16_t Fpga(std::uint16_t reg) const;
  bool Family23() const { return spec.family == 23; }
  void Trigger();

  std::map<std::uint16_t, std::uint16_t> fpga_;
  std::map<std::uint8_t, std::uint8_t> sensor_;
  std::uint32_t idReads_ = 0;
  std::uint32_t releases_ = 0;
  std::uint32_t triggered_ = 0;  // frames the triggers still release (family 23)
};

std::shared_ptr<CmosFpgaSensor> MakeCmosFpgaSensor(int family);

}  // namespace vondra::sim
