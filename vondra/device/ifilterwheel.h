// The filter wheel's operations, reached by casting the camera's device object.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace vondra {

class IFilterWheel {
 public:
  virtual ~IFilterWheel() = default;
  // Bits 0-7 the slot, bit 8 the direction; -1 resets the wheel. S_FALSE when the wheel
  // was already sent there.
  virtual HRESULT SetPosition(std::int32_t position) = 0;
  // The current slot; -1 while moving or standing elsewhere than commanded; else an error.
  virtual HRESULT GetPosition() = 0;
  // Sets and stores the slot count.
  virtual HRESULT SetSlot(std::int32_t count) = 0;
  virtual std::int32_t GetSlotCount() = 0;
};

}  // namespace vondra
