// The application's copy of the capture engine's device list, which the camera pane
// shows (one command per entry, from 31201) and from which live windows are opened.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace lumavist::settings {

// One device as the capture engine hands it out (ravek_enum_device): the list is an
// array ended by a record whose id is null. Texts are UTF-16 and belong to the engine.
struct RavekDeviceEntry {
  const char16_t* id = nullptr;
  const char16_t* name = nullptr;
  std::int32_t kind = 0;  // 3: DirectShow or UVC camera
  std::int32_t subKind = 0;
  std::uint64_t flags = 0;
};
inline constexpr std::int32_t kDeviceKindUvc = 3;

// The engine's device enumeration.
class DeviceEnumerator {
 public:
  virtual ~DeviceEnumerator() = default;
  // ravek_enum_device: the current list, or null when there is no device.
  virtual const RavekDeviceEntry* EnumDevices() = 0;
  // ravek_free_dsvi: hands a list back (null too).
  virtual void FreeDevices(const RavekDeviceEntry* list) = 0;
};

// A device of the program's list; the texts are its own copies.
struct CameraEntry {
  wxString id;
  wxString name;
  std::int32_t kind = 0;
  std::int32_t subKind = 0;
  std::uint64_t flags = 0;
  friend bool operator==(const CameraEntry&, const CameraEntry&) = default;
};

// Display names for UVC cameras from the edition file: a device whose id contains
// `pidvid` shows `name`.
struct UvcCameraName {
  wxString pidvid;
  wxString name;
};

// First command of the camera pane's device entries.
inline constexpr std::int32_t kFirstCameraCommand = 31201;

class CameraList {
 public:
  // Rebuilds the list from the engine; true when it changed (ids and names compared in
  // order). `uvcNames` is empty in the astronomy edition.
  bool Refresh(DeviceEnumerator& engine, const std::vector<UvcCameraName>& uvcNames);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const CameraEntry& operator[](std::size_t i) const { return entries_[i]; }
  const std::vector<CameraEntry>& entries() const { return entries_; }

 private:
  std::vector<CameraEntry> entries_;
};

}  // namespace lumavist::settings
