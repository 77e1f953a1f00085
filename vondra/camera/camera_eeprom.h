// The camera's user EEPROM window as the per-camera store sees it. On USB cameras the
// window starts at chip byte 192 (the bytes below hold the name, serial and AD-offset
// records); other transports address their EEPROM unchanged.
#pragma once

#include <cstdint>

#include "config/eeprom_window.h"

namespace vondra {

class DeviceOps;

inline constexpr std::uint32_t kUsbUserEepromBase = 192;

class CameraEeprom final : public EepromWindow {
 public:
  CameraEeprom() = default;
  void Bind(DeviceOps* device, bool usb) {
    device_ = device;
    usb_ = usb;
  }

  HRESULT ReadEeprom(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT WriteEeprom(std::uint32_t address, const std::uint8_t* data, std::uint32_t length) override;
  std::uint32_t EepromSize() override;

 private:
  std::uint32_t Base() const { return usb_ ? kUsbUserEepromBase : 0; }
  DeviceOps* device_ = nullptr;
  bool usb_ = false;
};

}  // namespace vondra
