// `CFILTERWHEEL`: the filter wheel. The slot count is kept in the device EEPROM
// (configuration block version 1, one uint32); the wheel is reset at every open.
//
// Registers (16-bit): 1 reset on write (twice) / position on read (high byte the slot,
// 0xFFFF while moving), 2 target slot, 3 direction, 4 slot count, 6 set-up word.
#pragma once

#include <cstdint>

#include "device/accessories/accessory_device.h"
#include "device/ifilterwheel.h"

namespace vondra {

inline constexpr std::int32_t kFilterWheelDefaultSlots = 7;
inline constexpr std::uint8_t kFilterWheelBlockVersion = 1;
inline constexpr std::uint32_t kFilterWheelBlockMax = 192;
inline constexpr std::uint16_t kFilterWheelSetup = 0x0105;
inline constexpr std::uint16_t kFilterWheelMoving = 0xFFFF;
inline constexpr std::uint8_t kFilterWheelEndpoint = 1;

namespace wheel_reg {
inline constexpr std::uint16_t kResetPosition = 1;
inline constexpr std::uint16_t kTarget = 2;
inline constexpr std::uint16_t kDirection = 3;
inline constexpr std::uint16_t kSlotCount = 4;
inline constexpr std::uint16_t kSetup = 6;
}  // namespace wheel_reg

class CFilterWheel : public AccessoryDevice, public IFilterWheel {
 public:
  CFilterWheel(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  HRESULT ModelOpen();

  HRESULT SetPosition(std::int32_t position) override;
  HRESULT GetPosition() override;
  HRESULT SetSlot(std::int32_t count) override { return SetSlot(count, true); }
  std::int32_t GetSlotCount() override { return slots_; }

 private:
  HRESULT ResetFilter();
  HRESULT SetSlot(std::int32_t count, bool store);

  std::int32_t slots_ = kFilterWheelDefaultSlots;
  std::int32_t commanded_ = 0;
};

}  // namespace vondra
