// Control requests a simulated device answers outside the camera firmware's vendor
// requests (the class requests of a HID device). The device calls it with its lock held,
// before its own request handling; it must not call back into the device.
#pragma once

#include <cstdint>
#include <optional>

#include "device/usb_transport.h"

namespace vondra::sim {

class ControlModel {
 public:
  virtual ~ControlModel() = default;
  // The request's result when this model answers it, else nothing (the device's own
  // handling then runs). IN answers go into `data` (setup.length bytes) with
  // `transferred` set.
  virtual std::optional<DWORD> Handle(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred,
                                      std::uint64_t nowMs) = 0;
};

}  // namespace vondra::sim
