// The LED light source and the firmware-updater device: accessories whose open checks
// the chip id and reads the FPGA version word, which they report and nothing more.
#pragma once

#include <cstdint>

#include "device/accessories/accessory_device.h"

namespace vondra {

inline constexpr std::uint16_t kLedChipIdRegister = 0xFFFF;
inline constexpr std::uint16_t kLedVersionRegister = 0xFEFF;
inline constexpr std::uint16_t kLedChipId = 0x326A;
inline constexpr std::uint16_t kFwUpdaterChipIdRegister = 0xFF00;
inline constexpr std::uint16_t kFwUpdaterVersionRegister = 0xFE00;
inline constexpr std::uint16_t kFwUpdaterChipId = 0x331B;
// Both take their frames (none) from endpoint 2.
inline constexpr std::uint8_t kIdentityAccessoryEndpoint = 2;

class CLedLightSource : public AccessoryDevice {
 public:
  CLedLightSource(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);
  // Chip id through the FPGA register read (a bad status counts as id 0), then the version.
  HRESULT ModelOpen();
  // High byte major, low byte minor.
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

 private:
  std::uint16_t fpgaVersion_ = 0;
};

class CFwUpdater : public AccessoryDevice {
 public:
  CFwUpdater(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);
  // The boot-loader device opens without any check; the updater checks its chip id
  // through the masked register read, then reads the version.
  HRESULT ModelOpen();
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

 private:
  std::uint16_t fpgaVersion_ = 0;
};

}  // namespace vondra
