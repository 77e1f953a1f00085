// `CSonyCcd`: the cooled CCD family. Its FPGA exposes 32-bit hardware registers
// (written in two masked halves, read big-endian); cooling, fan and the sensor
// thermometer are driven through them the same way on every model of the family.
#pragma once

#include <cstdint>

#include "device/families/sony.h"

namespace vondra {

class CSonyCcd : public CSony {
 public:
  using CSony::CSony;
  // The close sequence switches the cooler and the fan through this class's overrides,
  // so it must run while they still exist.
  ~CSonyCcd() override;

  HRESULT SetTec(bool on) override;
  // Target in the control layer's unit (tenths of a degree), as a 16-bit two's complement.
  HRESULT SetTecTarget(std::int16_t target) override;
  // Level 0 stops the fan; 1, 2 and 3 run it at 20, 30 and 35 % duty, any other level at 100 %.
  HRESULT SetFan(std::uint32_t level) override;
  // The cooler's drive voltage reading; 0xFFFFFFFF with the failure when it cannot be read.
  HRESULT GetTecVoltage(std::uint32_t* voltage) override;
  // Major version in the high byte, minor in the low byte; E_NOTIMPL on FPGAs without one.
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

  HRESULT SetTecPower(std::uint32_t value);
  // Degrees Celsius, or kNoTemperature when the read fails.
  float ReadTemperature();
};

}  // namespace vondra
