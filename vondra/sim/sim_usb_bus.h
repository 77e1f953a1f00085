// The simulated USB bus: the backend that lists and opens simulated cameras. It lists
// nothing until devices are attached (by the library from VONDRA_SIMULATE, or by a
// test). Paths are "\\?\usb#vid_xxxx&pid_xxxx#sim<n>", n unique on the bus.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/usb_transport.h"
#include "sim/sim_usb_device.h"
#include "config/simulate_setting.h"

namespace vondra::sim {

class SimUsbBus final : public UsbBackend {
 public:
  SimUsbBus() = default;
  // Devices may outlive their bus (a test keeps its own reference): they stop calling back.
  ~SimUsbBus() override;

  // ---- UsbBackend ----
  const char* Name() const override { return "simulated"; }
  std::vector<UsbDeviceInfo> Enumerate() override;
  bool Owns(std::u16string_view path) const override;
  DWORD Open(std::u16string_view path, std::shared_ptr<UsbTransport>& out) override;
  void SetHotplugCallback(std::function<void()> onChange) override;

  // ---- test API ----
  std::shared_ptr<SimUsbDevice> Attach(const Persona& persona);
  // Unplugs the device (reads in flight fail, later requests fail) and takes it off the list.
  void Detach(const std::shared_ptr<SimUsbDevice>& device);
  void DetachAll();
  // Unplugs the device and plugs it in again at the same path: a new device of the same
  // persona whose EEPROM, data port and flash chips hold what the old one's held. A camera
  // whose firmware write did not complete comes back as its boot loader (at the boot
  // loader's vendor and product id, same instance), which holds the camera's flash.
  std::shared_ptr<SimUsbDevice> PlugAgain(const std::shared_ptr<SimUsbDevice>& device);
  std::vector<std::shared_ptr<SimUsbDevice>> Devices() const;
  std::shared_ptr<SimUsbDevice> Find(std::u16string_view path) const;
  // Attaches the USB entries of a VONDRA_SIMULATE text (entries of other families are
  // skipped). Returns the problems found, one line each.
  std::vector<std::string> AttachFromSpec(std::string_view text);

 private:
  void Changed();
  static void CarryOver(const SimUsbDevice& from, SimUsbDevice& to);
  // Attaches at `path`, or at a new unique path when it is empty.
  std::shared_ptr<SimUsbDevice> AttachAt(const Persona& persona, const std::u16string& path);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimUsbDevice>> devices_;
  unsigned nextInstance_ = 0;
  std::function<void()> onChange_;
};

}  // namespace vondra::sim
