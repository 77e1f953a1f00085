/*
 * Computes even-rounded binned frame sizes from a camera model and wraps a few short device calls.
 * Nothing is stored here: the multi-region flag belongs to the caller and comes in by reference.
 * SetRoiList raises it only after the device has taken the list, and ResetRoiList drops it before
 * clearing the regions.
 */
#include "camera/device_utilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/device_ops.h"
#include "models/camera_model.h"

namespace vondra {
namespace {

// Factors 0 and 1 both leave the size as it is, even an odd one. Otherwise clearing the lowest bit
// makes the quotient even: 1000 over 3 gives 333, then 332.
std::uint32_t Binned(std::uint32_t size, std::uint32_t factor) {
  if (factor <= 1) return size;
  return (size / factor) & ~1u;
}

}  // namespace

std::uint32_t BinnedWidth(const CameraModel& model, std::uint32_t resolution, std::uint32_t factor) {
  // Both limits must hold before the resolutions array is indexed.
  if (resolution >= model.previewCount || resolution >= kMaxResolutions) return 0;
  return Binned(model.resolutions[resolution].width, factor);
}

std::uint32_t BinnedHeight(const CameraModel& model, std::uint32_t resolution, std::uint32_t factor) {
  if (resolution >= model.previewCount || resolution >= kMaxResolutions) return 0;
  return Binned(model.resolutions[resolution].height, factor);
}

void ResetRoiList(DeviceOps& device, bool& active) {
  active = false;
  device.ClearRegions();
}

bool SetRoiList(DeviceOps& device, bool& active, const RoiRect& rect, const RoiRect* entries, std::uint32_t count) {
  if (!device.SetRegionList(rect, entries, count)) return false;
  active = true;
  return true;
}

bool HasIspOffset(DeviceOps& device) { return (device.Read(DeviceSetting::kVoltageBiasCount) & 0x7FFF) != 0; }

int checkepf(DeviceOps& device, std::uint32_t format, std::uint32_t resolution) {
  const std::vector<std::uint32_t> excluded = device.ExcludedPixelFormatsAt(resolution);
  return std::find(excluded.begin(), excluded.end(), format) == excluded.end() ? 1 : 0;
}

HRESULT ReadSensorTemperature(DeviceOps& device, std::int16_t* value) {
  std::int32_t reading = *value;
  const HRESULT hr = device.Get(DeviceSetting::kSensorTemperature, &reading);
  *value = static_cast<std::int16_t>(reading);
  return hr;
}

void Noop(void*) {}

void AtomicDec(std::atomic<std::int32_t>** counter) {
  // Either pointer level may be null; the call then does nothing.
  if (counter && *counter) (*counter)->fetch_sub(1);
}

}  // namespace vondra
