// Small utilities over the device object that several operations of the camera object
// share: the binned frame size, the multi-region state, probes of the device's lists.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/roi_rect.h"
#include "platform/wintypes.h"

namespace vondra {

class DeviceOps;
struct CameraModel;

// Width (height) of preview resolution `resolution` over a hardware bin factor: the
// quotient rounded down to even when the factor is not 1. 0 past the preview count.
std::uint32_t BinnedWidth(const CameraModel& model, std::uint32_t resolution, std::uint32_t factor);
std::uint32_t BinnedHeight(const CameraModel& model, std::uint32_t resolution, std::uint32_t factor);

// Clears the multi-region state: inactive, both rectangles zero, every list empty.
void ResetRoiList(DeviceOps& device, bool& active);
// Stores a region list (16-byte entries) and its bounding rectangle as requested and
// current region; false when the list is unchanged (nothing is touched then).
bool SetRoiList(DeviceOps& device, bool& active, const RoiRect& rect, const RoiRect* entries, std::uint32_t count);

// True when the device answers an offset list (any of the low 15 bits of its length).
bool HasIspOffset(DeviceOps& device);
// 1 when `format` may be used at preview resolution `resolution`, 0 when the device
// excludes it there.
int checkepf(DeviceOps& device, std::uint32_t format, std::uint32_t resolution);
// The sensor temperature in tenths of a degree: the device reads into a copy of `*value`,
// which is written back whatever the answer.
HRESULT ReadSensorTemperature(DeviceOps& device, std::int16_t* value);

// The default body of callbacks that need none.
void Noop(void*);
// Scope-exit step of an operation that holds an in-use count: one atomic decrement.
void AtomicDec(std::atomic<std::int32_t>** counter);

}  // namespace vondra
