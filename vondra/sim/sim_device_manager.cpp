/*
 * Keeps a table of device nodes that mirrors the simulated bus and answers tree queries from it.
 * Only PresentInstanceIds brings the table up to date, so a newly plugged device can be located
 * after that call and not before. Disable and Enable mark the entry under the mutex but call the
 * bus with the mutex released. A node that was switched off keeps its device in the table, which
 * is what lets Enable plug the same one in again.
 */
#include "sim/sim_device_manager.h"

#include <cstdio>
#include <utility>

#include "device/usb_path.h"
#include "platform/utf16.h"

namespace vondra::sim {

namespace {

std::u16string UsbIdText(const char* format, std::uint16_t vid, std::uint16_t pid) {
  char text[64];
  std::snprintf(text, sizeof text, format, vid, pid);
  return platform::Utf8ToUtf16(text);
}

std::u16string InstanceIdFor(const SimUsbDevice& device) {
  const Persona p = device.GetPersona();
  return UsbIdText("USB\\VID_%04X&PID_%04X\\", p.vendorId, p.productId) + std::u16string(InstanceOf(device.Path()));
}

}  // namespace

void SimDeviceManager::Refresh() {
  for (const auto& device : bus_.Devices()) {
    const std::u16string id = InstanceIdFor(*device);
    bool known = false;
    for (auto& [node, e] : nodes_) {
      if (e.instanceId == id) {
        e.device = device;  // plugged in again: the same node
        e.disabled = false;
        known = true;
      }
    }
    // Numbers are handed out upwards and not reused, so a stale node number does not come to mean
    // another device.
    if (!known) nodes_[next_++] = Entry{id, device, false};
  }
  // A device that left the bus without being switched off is no longer present.
  std::erase_if(nodes_, [this](const auto& kv) {
    // A switched-off device is off the bus on purpose; dropping its entry here would lose the
    // device Enable needs.
    if (kv.second.disabled) return false;
    for (const auto& d : bus_.Devices())
      if (d == kv.second.device) return false;
    return true;
  });
}

SimDeviceManager::Entry* SimDeviceManager::Find(DevNode node) {
  const auto it = nodes_.find(node);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::uint32_t SimDeviceManager::SwitchRefusal(const Entry& e) {
  // The test code is used up by one switch, while a Switch fault in the persona refuses each
  // switch for as long as it is there.
  if (const std::uint32_t code = std::exchange(failNext_, 0); code) return code;
  for (const Fault& f : e.device->GetPersona().faults)
    if (f.target == FaultTarget::Switch) return config_ret::kAccessDenied;
  return config_ret::kSuccess;
}

std::uint32_t SimDeviceManager::PresentInstanceIds(std::vector<std::u16string>& ids) {
  std::lock_guard lock(mutex_);
  Refresh();
  ids.clear();
  for (const auto& [node, e] : nodes_) ids.push_back(e.instanceId);
  return config_ret::kSuccess;
}

std::uint32_t SimDeviceManager::Locate(const std::u16string& instanceId, DevNode& node) {
  std::lock_guard lock(mutex_);
  // Searches the table as the last PresentInstanceIds left it, switched-off nodes included; the
  // text must match exactly.
  for (const auto& [n, e] : nodes_) {
    if (e.instanceId == instanceId) {
      node = n;
      return config_ret::kSuccess;
    }
  }
  return config_ret::kNoSuchDevNode;
}

std::uint32_t SimDeviceManager::Property(DevNode node, DevProperty key, std::u16string& value) {
  std::lock_guard lock(mutex_);
  // Cleared first, so a call that ends in an error leaves no old text behind.
  value.clear();
  struct Fixed {
    const char16_t* hardware;
    const char16_t* friendly;  // null: no value
    const char16_t* desc;
    const char16_t* manufacturer;
    const char16_t* provider;
    const char16_t* version;
    const char16_t* date;
  };
  const Fixed* fixed = nullptr;
  static const Fixed kHub{u"USB\\ROOT_HUB30&VID1B21&PID2142", nullptr, u"USB Root Hub (USB 3.0)",
                          u"(Standard USB HUBs)", u"System", u"10.0.2", u"20230611"};
  static const Fixed kHost{u"PCI\\VEN_1B21&DEV_2142&SUBSYS_00000000", u"USB 3.1 eXtensible Host Controller",
                           u"USB host controller", u"Generic", u"System", u"10.0.2", u"20230611"};
  static const Fixed kRoot{u"ACPI\\PNP0A08", nullptr, u"PCI Express Root Complex", u"(Standard system devices)",
                           u"", u"", u""};
  if (node == kRootHub) fixed = &kHub;
  if (node == kController) fixed = &kHost;
  if (node == kPlatformRoot) fixed = &kRoot;
  // A null text means the property does not exist, which is reported as kNoSuchValue and not as an
  // empty string.
  auto give = [&](const char16_t* text) -> std::uint32_t {
    if (!text) return config_ret::kNoSuchValue;
    value = text;
    return config_ret::kSuccess;
  };
  if (fixed) {
    switch (key) {
      // The fixed nodes have no instance id of their own and answer with the hardware text.
      case DevProperty::InstanceId:
      case DevProperty::HardwareId: return give(fixed->hardware);
      case DevProperty::FriendlyName: return give(fixed->friendly);
      case DevProperty::DeviceDesc: return give(fixed->desc);
      case DevProperty::Manufacturer: return give(fixed->manufacturer);
      case DevProperty::DriverProvider: return give(*fixed->provider ? fixed->provider : nullptr);
      case DevProperty::DriverVersion: return give(*fixed->version ? fixed->version : nullptr);
      case DevProperty::DriverDate: return give(*fixed->date ? fixed->date : nullptr);
    }
  }
  Entry* e = Find(node);
  if (!e) return config_ret::kNoSuchDevNode;
  // The entry holds its device even when switched off, so the persona can still be read.
  const Persona p = e->device->GetPersona();
  switch (key) {
    case DevProperty::InstanceId: value = e->instanceId; return config_ret::kSuccess;
    case DevProperty::HardwareId:
    {
      char text[64];
      std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X&REV_%04X", p.vendorId, p.productId, p.bcdDevice);
      value = platform::Utf8ToUtf16(text);
      return config_ret::kSuccess;
    }
    case DevProperty::FriendlyName: return config_ret::kNoSuchValue;
    case DevProperty::DeviceDesc: value = platform::Utf8ToUtf16("Simulated camera " + p.name); return config_ret::kSuccess;
    default: return config_ret::kNoSuchValue;
  }
}

std::uint32_t SimDeviceManager::Disable(DevNode node) {
  std::shared_ptr<SimUsbDevice> device;
  {
    std::lock_guard lock(mutex_);
    Entry* e = Find(node);
    if (!e) return config_ret::kNoSuchDevNode;
    // Refusal is asked before the state, so a pending test failure is also spent on a node that is
    // already off.
    if (const std::uint32_t code = SwitchRefusal(*e); code) return code;
    if (e->disabled) return config_ret::kSuccess;
    // Set before the detach: once the device has left the bus, Refresh keeps only entries marked
    // disabled.
    e->disabled = true;
    device = e->device;
  }
  // The mutex is free here, so anything the detach sets off can call this manager without
  // deadlock.
  bus_.Detach(device);
  return config_ret::kSuccess;
}

std::uint32_t SimDeviceManager::Enable(DevNode node) {
  std::shared_ptr<SimUsbDevice> device;
  {
    std::lock_guard lock(mutex_);
    Entry* e = Find(node);
    if (!e) return config_ret::kNoSuchDevNode;
    if (const std::uint32_t code = SwitchRefusal(*e); code) return code;
    if (!e->disabled) return config_ret::kSuccess;
    device = e->device;
  }
  // PlugAgain hands back the device object now on the bus, which may differ from the one kept, so
  // the entry must take over the returned pointer.
  auto again = bus_.PlugAgain(device);
  std::lock_guard lock(mutex_);
  // Looked up again because the table may have changed while the mutex was free; the earlier Entry
  // pointer must not be reused.
  if (Entry* e = Find(node)) {
    e->device = again;
    e->disabled = false;
  }
  return config_ret::kSuccess;
}

std::uint32_t SimDeviceManager::Parent(DevNode node, DevNode& parent) {
  std::lock_guard lock(mutex_);
  // The chain from a camera runs to the hub, the controller and the platform root, where it ends
  // with kNoSuchDevNode and `parent` untouched.
  if (node == kRootHub) parent = kController;
  else if (node == kController) parent = kPlatformRoot;
  else if (node == kPlatformRoot) return config_ret::kNoSuchDevNode;
  else if (Find(node)) parent = kRootHub;
  else return config_ret::kNoSuchDevNode;
  return config_ret::kSuccess;
}

std::string SimDeviceManager::SwitchTarget(DevNode node) {
  std::lock_guard lock(mutex_);
  const Entry* e = Find(node);
  return e ? "simulated device node " + platform::Utf16ToUtf8(e->instanceId) : std::string();
}

void SimDeviceManager::FailNextSwitch(std::uint32_t code) {
  std::lock_guard lock(mutex_);
  failNext_ = code;
}

bool SimDeviceManager::Disabled(const std::u16string& devicePath) const {
  std::lock_guard lock(mutex_);
  for (const auto& [n, e] : nodes_)
    if (e.device->Path() == devicePath) return e.disabled;
  return false;
}

}  // namespace vondra::sim
