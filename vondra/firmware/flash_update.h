// Writing a firmware package into a camera: erasing and writing flash areas block by
// block with read-back, the firmware image through the named value or the firmware
// store, the FPGA image through the programming port or its flash chip, with progress
// reports; and the update of a camera named by its id.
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

class BaseImpl;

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

// Flash areas the update uses.
inline constexpr std::uint8_t kAreaSensor = 0;
inline constexpr std::uint8_t kAreaSelectedChip = 255;
inline constexpr std::uint32_t kFpgaProgramAction = 4;

HRESULT EraseFlashArea(BaseImpl& camera, std::uint8_t area, std::uint32_t bytes, FlashProgress& progress,
                       double weightPerByte);
HRESULT WriteFlashArea(BaseImpl& camera, bool reload, std::uint8_t area, std::span<const std::uint8_t> data,
                       FlashProgress& progress, double weightPerByte);
HRESULT WriteImageByName(BaseImpl& camera, std::span<const std::uint8_t> image, FlashProgress& progress,
                         double weightPerByte);
HRESULT WriteImageFw(BaseImpl& camera, std::span<const std::uint8_t> image, FlashProgress& progress,
                     double weightPerByte);
// True when the package names "*" or the camera's model name with every " ", "(USB2.0)"
// and "(USB3.0)" removed.
bool MatchPackageModel(std::string_view cameraModelName, const FirmwarePackage& package);
HRESULT FlashPackage(BaseImpl& camera, const FirmwarePackage& package, VondraProgressCallback callback, void* ctx);
// Loads the package, opens the camera for the update, checks its model and hardware
// version and flashes the package. `cameraId` is already stripped of its prefix and list.
HRESULT UpdateFirmware(const std::u16string& cameraId, const std::filesystem::path& packageFile,
                       VondraProgressCallback callback, void* ctx);

}  // namespace vondra
