/*
 * Shifts window addresses by Base() and passes them to the device; until Bind supplies one, reads
 * and writes fail and the size is 0.
 */
#include "camera/camera_eeprom.h"

#include "device/device_ops.h"

namespace vondra {

HRESULT CameraEeprom::ReadEeprom(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) {
  if (!device_) return E_UNEXPECTED;
  // Keeps the sum from wrapping: with a base of 192 the last address accepted is 0xFFFFFF3F.
  if (address > 0xFFFFFFFFu - Base()) return E_INVALIDARG;
  // The device answers the number of bytes read, as the window does.
  return device_->ReadEEPROM(address + Base(), buffer, length);
}

HRESULT CameraEeprom::WriteEeprom(std::uint32_t address, const std::uint8_t* data, std::uint32_t length) {
  if (!device_) return E_UNEXPECTED;
  if (address > 0xFFFFFFFFu - Base()) return E_INVALIDARG;
  return device_->WriteEEPROM(address + Base(), data, length);
}

std::uint32_t CameraEeprom::EepromSize() {
  if (!device_) return 0;
  const HRESULT size = device_->GetEEPROMSize();
  // A 256-byte chip with base 192 leaves 64; without the comparison a smaller chip would wrap to a
  // huge size.
  if (FAILED(size) || static_cast<std::uint32_t>(size) <= Base()) return 0;
  return static_cast<std::uint32_t>(size) - Base();
}

}  // namespace vondra
