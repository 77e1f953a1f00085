// The part of a camera's EEPROM that the per-camera configuration block lives in. The
// camera's device class implements it over its user EEPROM window (whose address 0 is
// a fixed offset into the chip); tests use memory.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace vondra {

class EepromWindow {
 public:
  // Reads `length` bytes at `address`: the number of bytes read (at most `length`) or a
  // failure HRESULT.
  virtual HRESULT ReadEeprom(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) = 0;
  // Writes `length` bytes at `address`: the number of bytes written or a failure HRESULT.
  virtual HRESULT WriteEeprom(std::uint32_t address, const std::uint8_t* data, std::uint32_t length) = 0;
  // Bytes the window addresses (0 to size - 1). Nothing is read or written beyond it:
  // the device's requests carry 16-bit addresses and would wrap round onto the records
  // at the start of the chip.
  virtual std::uint32_t EepromSize() = 0;

 protected:
  ~EepromWindow() = default;
};

}  // namespace vondra
