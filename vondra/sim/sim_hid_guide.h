// The simulated stand-alone guide adapter (vendor 0x10C4, product 0x82CD): it answers
// the HID class requests of its two reports. A pulse runs for its duration in clock
// time; the state report says so meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/sim_usb_device.h"

namespace vondra::sim {

class SimHidGuide final : public ControlModel {
 public:
  struct Report {
    std::vector<std::uint8_t> bytes;
    std::uint64_t atMs = 0;
  };

  std::optional<DWORD> Handle(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred,
                              std::uint64_t nowMs) override;

  // The output reports received, oldest first.
  std::vector<Report> Reports() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
  std::uint64_t busyUntil_ = 0;
};

// The adapter's persona ("usb-hidguide"); its model is persona.controlModel.
Persona HidGuidePersona();
// The model of a persona made by HidGuidePersona.
std::shared_ptr<SimHidGuide> HidGuideOf(const Persona& persona);

}  // namespace vondra::sim
