// The capture engine (ravek) as the program uses it: its marker store, and the device
// list the engine hands out (every kind of camera it can open).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "capture/camera_library.h"
#include "ravek/ravek.h"
#include "settings/camera_list.h"

namespace lumavist::capture {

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

// The engine's two calls behind the device list; tests give their own.
struct EngineDeviceCalls {
  RavekDeviceEntry* (*enumerate)() = &ravek_enum_device;
  void (*free)(RavekDeviceEntry* list) = &ravek_free_dsvi;
};

// The program's device list from the engine's enumeration (ravek_enum_device): the camera
// library's cameras, video-class cameras (simulated ones too) and network cameras, as the
// engine opens them. The camera library's own enumeration is kept beside it for the
// camera pane's accessory lookups.
class EngineDevices final : public settings::DeviceEnumerator {
 public:
  explicit EngineDevices(EnumV2Fn enumV2, EngineDeviceCalls calls = {}) : enumV2_(enumV2), calls_(calls) {}
  // The engine's list copied into entries this object owns (freed by FreeDevices); kind
  // and family as the engine gives them, the model flags of a camera-library camera, the
  // flags of a network camera. Null when the engine lists nothing.
  const settings::RavekDeviceEntry* EnumDevices() override;
  void FreeDevices(const settings::RavekDeviceEntry* list) override;
  // The camera library's enumeration itself (the camera pane looks for a filter wheel with it).
  EnumV2Fn EnumV2() const { return enumV2_; }

 private:
  struct List {
    std::deque<std::u16string> texts;
    std::vector<settings::RavekDeviceEntry> entries;
  };
  EnumV2Fn enumV2_;
  EngineDeviceCalls calls_;
  std::vector<std::unique_ptr<List>> lists_;
};

}  // namespace lumavist::capture
