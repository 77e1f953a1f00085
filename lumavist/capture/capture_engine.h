// The capture engine (ravek) as the program uses it until the engine exists: its marker
// store, and the device list, taken here straight from the camera library's enumeration
// (cameras of the camera library only; UVC and network devices come with the engine).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "capture/camera_library.h"
#include "settings/camera_list.h"

namespace lumavist::capture {

// Camera kind of a camera-library device.
inline constexpr std::int32_t kCameraKindLibrary = 1;

// The engine's store of markers under the profile (its marker_init and marker_fini). No
// markers are kept before the engine exists; the store only knows whether it is open.
class MarkerStore {
 public:
  void Open(const wxString& company, const wxString& application);
  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
};

// The engine's device enumeration over the camera library's EnumV2. The count the
// library returns is checked against the array before any entry is read.
class CameraLibraryDevices final : public settings::DeviceEnumerator {
 public:
  explicit CameraLibraryDevices(EnumV2Fn enumV2) : enumV2_(enumV2) {}
  const settings::RavekDeviceEntry* EnumDevices() override;
  void FreeDevices(const settings::RavekDeviceEntry* list) override;

 private:
  struct List {
    std::vector<std::u16string> ids;
    std::vector<std::u16string> names;
    std::vector<settings::RavekDeviceEntry> entries;
  };
  EnumV2Fn enumV2_;
  std::vector<std::unique_ptr<List>> lists_;
};

}  // namespace lumavist::capture
