// `CSonyCmos`: the Sony CMOS family behind a bridge. Sensor registers are 16-bit and
// reached through two bridge addresses per register (0x1000 + low byte, 0x1100 + high
// byte); reads select the register first unless the bridge was switched to direct
// reads (`DirectRead`, set by `WriteRegSettled` and cleared when the fan stops).
#pragma once

#include <cstdint>

#include "device/families/sony.h"

namespace vondra {

class CSonyCmos : public CSony {
 public:
  using CSony::CSony;
  ~CSonyCmos() override;  // see CSonyCcd: the close sequence stops the fan through SetFan

  // Any non-zero level switches the fan on.
  HRESULT SetFan(std::uint32_t level) override;
  HRESULT GetTecVoltage(std::uint32_t* voltage) override;

  HRESULT WriteSonyReg(std::uint16_t reg, std::uint16_t value);
  // `count` is the number of words (twice the number of pairs); register 0xFFFF waits.
  HRESULT WriteSonyRegTable(const std::uint16_t* pairs, std::uint32_t count);
  // The register's value, or 0xFFFFFFFF when the device did not answer.
  std::uint32_t ReadSonyReg(std::uint16_t reg);
  HRESULT WriteRegSettled(std::uint8_t value, std::uint16_t reg);
  // Tenths of a degree Celsius from the sensor's own thermometer.
  HRESULT ReadSonyTemperature(std::int16_t* tenths);
};

}  // namespace vondra
