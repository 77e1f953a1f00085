// The system's device tree as the by-id maintenance operations see it: the present
// device instances, their properties and parents, and switching a device off and on.
// Return codes are the configuration manager's (0 success); HrFromConfigRet maps them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace vondra {

using DevNode = std::uint32_t;

namespace config_ret {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kOutOfMemory = 2;
inline constexpr std::uint32_t kInvalidPointer = 3;
inline constexpr std::uint32_t kInvalidDevNode = 5;
inline constexpr std::uint32_t kInvalidDeviceId = 30;
inline constexpr std::uint32_t kFailure = 19;
inline constexpr std::uint32_t kNoSuchDevNode = 13;
inline constexpr std::uint32_t kNoSuchValue = 37;
inline constexpr std::uint32_t kAccessDenied = 51;
inline constexpr std::uint32_t kRemoveVetoed = 23;
inline constexpr std::uint32_t kDeviceBusy = 54;
}  // namespace config_ret

HRESULT HrFromConfigRet(std::uint32_t code);

enum class DevProperty {
  InstanceId,
  HardwareId,  // the first hardware id
  FriendlyName,
  DeviceDesc,
  Manufacturer,
  DriverProvider,
  DriverVersion,
  DriverDate,  // "YYYYMMDD"
};

class DeviceManager {
 public:
  virtual ~DeviceManager() = default;
  virtual std::uint32_t PresentInstanceIds(std::vector<std::u16string>& ids) = 0;
  virtual std::uint32_t Locate(const std::u16string& instanceId, DevNode& node) = 0;
  virtual std::uint32_t Property(DevNode node, DevProperty key, std::u16string& value) = 0;
  virtual std::uint32_t Disable(DevNode node) = 0;
  virtual std::uint32_t Enable(DevNode node) = 0;
  virtual std::uint32_t Parent(DevNode node, DevNode& parent) = 0;
  // What switching the node off and on writes, named for the user when that is refused:
  // the sysfs attribute, or the simulated node. Empty for an unknown node.
  virtual std::string SwitchTarget(DevNode node) = 0;
};

// The device nodes of a camera id: a WinUSB path takes the first USB node with its vendor
// and product id; the index form "<n>-<pid>" takes every node with that product id.
HRESULT GetDevInst(DeviceManager& manager, const std::u16string& cameraId, std::vector<DevNode>& nodes);

// Re-plug: disable, enable, wait for the device to come back, then `reset` (open the
// camera for the update and reset it), whose result is the answer.
HRESULT UsbReplug(DeviceManager& manager, DevNode node, const std::u16string& cameraId,
                  const std::function<HRESULT(const std::u16string&)>& reset);
// Enables or disables every node of the id: the number that succeeded, or a failure.
int UsbEnable(DeviceManager& manager, const std::u16string& cameraId, bool enable);
// One line per ancestor of the node, nearest first, up to (not including) the platform
// root: "name[provider;version;YYYYMMDD;manufacturer;hardware id]".
void DumpDevNode(DeviceManager& manager, DevNode node, std::vector<std::u16string>& lines);

// Several device trees seen as one (the simulated bus and the machine's own); the parts
// outlive it. Node numbers carry the part in their high byte.
std::unique_ptr<DeviceManager> CombineDeviceManagers(std::vector<DeviceManager*> parts);

// The device tree of this machine through sysfs: USB devices and their parents; switching
// a device off and on writes its "authorized" attribute (which needs the right to).
std::unique_ptr<DeviceManager> MakeSysfsDeviceManager(std::string root = "/sys");

}  // namespace vondra
