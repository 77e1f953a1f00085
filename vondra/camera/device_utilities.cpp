#include "camera/device_utilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/cam.h"
#include "models/camera_model.h"

namespace vondra {
namespace {

std::uint32_t Binned(std::uint32_t size, std::uint32_t factor) {
  if (factor <= 1) return size;
  return (size / factor) & ~1u;
}

// The device answers its list for the resolution its owner points at; ask for another
// one by pointing it there for the duration of the call.
template <class F>
auto AtResolution(Cam& device, std::uint32_t resolution, F&& ask) {
  std::uint8_t index = static_cast<std::uint8_t>(resolution);
  std::uint8_t* const saved = device.Owner;
  device.Owner = &index;
  auto answer = ask();
  device.Owner = saved;
  return answer;
}

}  // namespace

std::uint32_t BinnedWidth(const CameraModel& model, std::uint32_t resolution, std::uint32_t factor) {
  if (resolution >= model.previewCount || resolution >= kMaxResolutions) return 0;
  return Binned(model.resolutions[resolution].width, factor);
}

std::uint32_t BinnedHeight(const CameraModel& model, std::uint32_t resolution, std::uint32_t factor) {
  if (resolution >= model.previewCount || resolution >= kMaxResolutions) return 0;
  return Binned(model.resolutions[resolution].height, factor);
}

void ResetRoiList(Cam& device, bool& active) {
  std::lock_guard<std::mutex> lock(device.RegionLock);
  active = false;
  device.RequestedRoi = RoiRect{};
  device.CurrentRoi = RoiRect{};
  device.RoiList.clear();
  device.RoiColumns.clear();
  device.RoiRows.clear();
}

bool SetRoiList(Cam& device, bool& active, const RoiRect& rect, const RoiRect* entries, std::uint32_t count) {
  std::lock_guard<std::mutex> lock(device.RegionLock);
  if (count > 0 && device.RoiList.size() == count && entries &&
      std::equal(device.RoiList.begin(), device.RoiList.end(), entries))
    return false;
  if (count == 0 && device.RoiList.empty()) return false;
  device.RequestedRoi = rect;
  device.CurrentRoi = rect;
  device.RoiList.assign(entries, entries + (entries ? count : 0));
  active = true;
  return true;
}

bool AnyResolutionFlag(Cam& device, const CameraModel& model) {
  for (std::uint32_t r = 0; r < model.previewCount && r < kMaxResolutions; ++r) {
    if (!AtResolution(device, r, [&] { return device.GetExcludedPixelFormats(); }).empty()) return true;
  }
  return false;
}

bool HasIspOffset(Cam& device) { return (device.GetVoltageBiasList().size() & 0x7FFF) != 0; }

int checkepf(Cam& device, std::uint32_t format, std::uint32_t resolution) {
  const std::vector<std::uint32_t> excluded =
      AtResolution(device, resolution, [&] { return device.GetExcludedPixelFormats(); });
  return std::find(excluded.begin(), excluded.end(), format) == excluded.end() ? 1 : 0;
}

void Noop(void*) {}

void AtomicDec(std::atomic<std::int32_t>** counter) {
  if (counter && *counter) (*counter)->fetch_sub(1);
}

}  // namespace vondra
