// Writing a firmware package into a camera: erasing and writing flash areas block by
// block with read-back, the firmware image through the named value or the firmware
// store, the FPGA image through the programming port or its flash chip, with progress
// reports. The update of a camera named by its id opens the camera first: the library's
// exports do that (api/exports_byid.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "firmware/firmware_package.h"
#include "platform/wintypes.h"
#include "vondra/vondra.h"

namespace vondra {

class ICam;
class IUpdate;

// What writing a package needs of an open camera; the library hands its camera object in
// through this (api/exports_byid.cpp), so the firmware code stays below the camera object.
class FlashTarget {
 public:
  // The named values ("usb32", "enum", "reloadflash") and the LED.
  virtual ICam& Camera() = 0;
  // The flash and firmware-store commands.
  virtual IUpdate& Update() = 0;
  // USB cameras write 4096-byte flash blocks, the other transports 1024-byte ones.
  virtual bool OnUsb() const = 0;
  // The FPGA programming port; the image's own length field must lie inside `image`.
  virtual HRESULT ProgramFpga(std::uint32_t action, std::span<const std::uint8_t> image,
                              VondraProgressCallback progress, void* ctx) = 0;

 protected:
  ~FlashTarget() = default;
};

// Progress in percent points; each report passes min(whole part, 100) to the callback.
class FlashProgress {
 public:
  FlashProgress(VondraProgressCallback callback, void* ctx) : callback_(callback), ctx_(ctx) {}
  void Set(double value) { value_ = value; }
  void Add(double amount) { value_ += amount; }
  double Value() const { return value_; }
  void Report() const;

 private:
  double value_ = 0;
  VondraProgressCallback callback_;
  void* ctx_;
};

// One flash block with read-back compare (the private block-write export; the firmware
// update writes its images with it): the data, padded with 0xFF to the block size, is
// written up to five times until it reads back equal. E_DATAERROR after five mismatches,
// RPC_E_TIMEOUT when the flash stays busy for 30 s, E_INVALIDARG for data longer than
// the block or a block larger than a flash block (4096 bytes), checked before anything
// is allocated.
HRESULT WriteFlashBlock(IUpdate& update, bool noVerify, std::uint8_t area, const void* data, std::uint32_t length,
                        std::uint32_t offset, std::uint32_t blockSize);

// Flash areas the update uses.
inline constexpr std::uint8_t kAreaSensor = 0;
inline constexpr std::uint8_t kAreaSelectedChip = 255;
inline constexpr std::uint32_t kFpgaProgramAction = 4;

HRESULT EraseFlashArea(FlashTarget& camera, std::uint8_t area, std::uint32_t bytes, FlashProgress& progress,
                       double weightPerByte);
HRESULT WriteFlashArea(FlashTarget& camera, bool reload, std::uint8_t area, std::span<const std::uint8_t> data,
                       FlashProgress& progress, double weightPerByte);
HRESULT WriteImageByName(FlashTarget& camera, std::span<const std::uint8_t> image, FlashProgress& progress,
                         double weightPerByte);
HRESULT WriteImageFw(FlashTarget& camera, std::span<const std::uint8_t> image, FlashProgress& progress,
                     double weightPerByte);
// True when the package names "*" or the camera's model name with every " ", "(USB2.0)"
// and "(USB3.0)" removed.
bool MatchPackageModel(std::string_view cameraModelName, const FirmwarePackage& package);
HRESULT FlashPackage(FlashTarget& camera, const FirmwarePackage& package, VondraProgressCallback callback, void* ctx);

}  // namespace vondra
