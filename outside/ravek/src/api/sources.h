// Where the sessions' sources come from: the device list the engine hands out, and the
// source for an entry or a file. Each kind's module answers for its own devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/source.h"

namespace ravek {

struct DeviceListing {
  std::u16string id;
  std::u16string name;
  std::int32_t kind = 0;
  std::int32_t family = 0;
  const void* model = nullptr;
};

// Every device that can be opened now; the camera library's accessories only in factory mode.
std::vector<DeviceListing> ListDevices();
void SetFactoryMode(bool on);
bool FactoryMode();
// The source of a device entry; null for an unknown device or an unsupported kind.
std::unique_ptr<Source> SourceForDevice(std::int32_t kind, const std::u16string& id);
// The source of a video file; whether it can be read is found at its start.
std::unique_ptr<Source> SourceForFile(const std::u16string& path);

}  // namespace ravek
