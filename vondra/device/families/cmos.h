// `CCmos`: the CMOS family whose sensor registers are written directly with one masked
// vendor request per register. The request codes are virtual so that a model whose
// firmware uses others can answer them.
#pragma once

#include <cstdint>

#include "device/cusb.h"

namespace vondra {

class CCmos : public CUsb {
 public:
  using CUsb::CUsb;

  HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) override;

  // ---- operations CCmos adds, in this order ----
  virtual std::uint8_t ReadRequestCode();
  virtual std::uint8_t WriteRequestCode();
};

}  // namespace vondra
