// What the lens controller needs of the camera: its 16-bit register write and read.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace vondra {

class LensPort {
 public:
  virtual ~LensPort() = default;
  virtual HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) = 0;
  virtual HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value) = 0;
};

}  // namespace vondra
