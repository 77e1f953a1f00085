// The device tree of the simulated bus: every attached simulated camera is a USB device
// node under a root hub, a host controller and the platform root. Switching a node off
// unplugs its device (keeping it); switching it on plugs it in again with its memories.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "devnode/device_manager.h"
#include "sim/sim_usb_bus.h"

namespace vondra::sim {

class SimDeviceManager final : public DeviceManager {
 public:
  explicit SimDeviceManager(SimUsbBus& bus) : bus_(bus) {}

  std::uint32_t PresentInstanceIds(std::vector<std::u16string>& ids) override;
  std::uint32_t Locate(const std::u16string& instanceId, DevNode& node) override;
  std::uint32_t Property(DevNode node, DevProperty key, std::u16string& value) override;
  std::uint32_t Disable(DevNode node) override;
  std::uint32_t Enable(DevNode node) override;
  std::uint32_t Parent(DevNode node, DevNode& parent) override;
  std::string SwitchTarget(DevNode node) override;

  // ---- test API ----
  // The code the next switch of a device node answers (0: the switch happens).
  void FailNextSwitch(std::uint32_t code);
  bool Disabled(const std::u16string& devicePath) const;

  // Fixed nodes above the devices.
  static constexpr DevNode kRootHub = 0x1000;
  static constexpr DevNode kController = 0x1001;
  static constexpr DevNode kPlatformRoot = 0x1002;

 private:
  struct Entry {
    std::u16string instanceId;
    std::shared_ptr<SimUsbDevice> device;
    bool disabled = false;
  };
  // Brings the table up to date with the bus (mutex held).
  void Refresh();
  Entry* Find(DevNode node);
  // The code a switch of the entry answers before it happens: a pending test failure or
  // the device's denied-switch fault (mutex held).
  std::uint32_t SwitchRefusal(const Entry& e);

  SimUsbBus& bus_;
  mutable std::mutex mutex_;
  std::map<DevNode, Entry> nodes_;
  DevNode next_ = 1;
  std::uint32_t failNext_ = 0;
};

}  // namespace vondra::sim
