// The guide port of the private guide exports: one camera with an ST4 port, opened on
// connect and held until disconnect. Pulses and the busy query go to the held camera;
// without one they answer 0. Hosts may pulse from a timer while another thread
// disconnects, so every operation holds the port's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/wintypes.h"

namespace vondra {

class CUsb;

// What the port needs of the camera it holds.
class GuideLink {
 public:
  virtual ~GuideLink() = default;
  // Starts a pulse (direction 0..3, 4 stops); the device's result.
  virtual HRESULT Pulse(std::uint32_t direction, std::uint32_t durationMs) = 0;
  // True while a pulse runs.
  virtual bool Busy() = 0;
};

// A link over a bare USB device object whose handle is open; the handle is released
// when the link ends.
std::unique_ptr<GuideLink> MakeUsbGuideLink(std::unique_ptr<CUsb> device);

class GuidePort {
 public:
  // Finds and opens a guide camera; null when there is none.
  using Opener = std::function<std::unique_ptr<GuideLink>()>;

  explicit GuidePort(Opener opener);

  // True when a camera is held afterwards (already held, or opened now).
  bool Connect();
  // Releases the held camera, if any.
  void Disconnect();
  bool Connected() const;
  // 0 when no camera is held, else the camera's answer.
  HRESULT Pulse(std::uint32_t direction, std::uint32_t durationMs);
  bool Busy();

 private:
  Opener opener_;
  mutable std::mutex mutex_;
  std::unique_ptr<GuideLink> link_;
};

}  // namespace vondra
