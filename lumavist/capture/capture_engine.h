// The capture engine (ravek) as the program uses it: its marker store, and the device
// list, taken here straight from the camera library's enumeration (cameras of the camera
// library only).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "capture/camera_library.h"
#include "ravek/ravek.h"
#include "settings/camera_list.h"

namespace lumavist::capture {

// Camera kind of a camera-library device.
inline constexpr std::int32_t kCameraKindLibrary = 1;

// The program's hold on the engine's marker store (marker_init and marker_fini): the
// records live in the engine, which the live sessions read; this only opens, closes and
// passes reads and writes through. Each holder knows whether its own open is held.
class MarkerStore {
 public:
  MarkerStore() = default;
  MarkerStore(const MarkerStore&) = delete;
  MarkerStore& operator=(const MarkerStore&) = delete;
  ~MarkerStore() { Close(); }

  // The engine's result: E_INVALIDARG for an empty name or one holding a backslash.
  HRESULT Open(const wxString& company, const wxString& application);
  void Close();
  bool IsOpen() const { return open_; }

  HRESULT GetGeo(MarkerGeo* geo) const;
  HRESULT SetGeo(const MarkerGeo& geo);
  HRESULT GetText(MarkerText* text) const;
  HRESULT SetText(const MarkerText& text);
  bool CaptureAfter() const;
  HRESULT SetCaptureAfter(bool on);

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
  // The library's enumeration itself (the camera pane looks for a filter wheel with it).
  EnumV2Fn EnumV2() const { return enumV2_; }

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
