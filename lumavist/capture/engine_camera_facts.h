// The capture facts of the cameras the capture engine runs itself: a UVC camera (its
// V4L2 controls and, for the camera families, their properties) and a network camera
// (the network library's parameters and description, on the camera the engine opened).
#pragma once

#include <cstdint>

#include <ravek/ravek.h>

#include "capture/metadata_collect.h"

namespace lumavist::capture {

// Families of UVC cameras as the engine lists them.
inline constexpr std::int32_t kUvcFamilyVreld = 1;
inline constexpr std::int32_t kUvcFamilyHis = 2;
inline constexpr std::int32_t kUvcFamilyQuib = 3;

// A UVC camera of a session (kind 3). `name` is the device's name as listed.
class EngineUvcFacts final : public V4l2CameraFacts {
 public:
  EngineUvcFacts(RavekCapture* session, wxString name, std::int32_t family)
      : session_(session), name_(std::move(name)), family_(family) {}
  wxString DeviceName() const override { return name_; }
  // His cameras: property 39 as eight hex digits; no other camera has one.
  std::optional<std::string> SerialNumber() const override;
  // The family's exposure property (vreld and his in milliseconds, quib in microseconds),
  // else the V4L2 absolute exposure (100 us units).
  std::optional<ExposureFraction> Exposure() const override;
  // Quib cameras: property 5; others: the V4L2 gain control.
  std::optional<std::int32_t> Gain() const override;
  // Vreld cameras: property 1 equal to 1; others: the engine's grey switch, or a grey
  // pixel format at the size now delivered.
  bool Monochrome() const override;

 private:
  RavekCapture* session_;
  wxString name_;
  std::int32_t family_;
};

// The network library's calls the facts need (bound by name at start-up; null when the
// library lacks one).
struct NetworkLibraryCalls {
  HRESULT (*getPara)(void* camera, std::uint32_t id, std::int32_t* value) = nullptr;
  HRESULT (*getChrome)(void* camera, std::int32_t* grey) = nullptr;
  void* (*getDevice)(void* info, void* camera) = nullptr;
};

// A network camera (kind 2): `camera` is the library's handle the engine hands out.
class NetworkLibraryFacts final : public NetworkCameraFacts {
 public:
  NetworkLibraryFacts(const NetworkLibraryCalls& calls, void* camera);
  std::optional<std::int32_t> Para(int id) const override;
  std::optional<std::int32_t> Chrome() const override;
  // The camera's name in its description.
  std::string Model() const override { return model_; }
  // The description carries no serial number: empty.
  std::string SerialNumber() const override { return {}; }

 private:
  NetworkLibraryCalls calls_;
  void* camera_;
  std::string model_;
};

}  // namespace lumavist::capture
