/*
 * Finds the device nodes behind a camera id, switches them off and on, and describes the chain of
 * parents above a node. GetDevInst() turns the id into nodes, which UsbEnable() then switches one
 * by one; UsbReplug() takes a node its caller already has. Manager codes are logged raw before
 * they become HRESULTs, because the mapping merges several of them.
 */
#include "devnode/device_manager.h"

#include <algorithm>
#include <cstdio>

#include "base/log.h"
#include "device/usb_path.h"
#include "platform/clock.h"
#include "platform/utf16.h"

namespace vondra {

namespace {

// With these waits a replug sleeps 1200 + 1800 = 3000 ms for a WinUSB path and 200 + 1200 + 2000 =
// 3400 ms for other ids, besides the time of the calls themselves.
constexpr std::uint32_t kDisableSettleMs = 200;
constexpr std::uint32_t kEnableAfterDisableMs = 1200;
constexpr std::uint32_t kBackAfterEnableWinUsbMs = 1800;
constexpr std::uint32_t kBackAfterEnableMs = 2000;

bool IsWinUsbPath(const std::u16string& id) {
  // Looks for the prefix anywhere in the id and doesn't check the digits, so it only picks
  // timings; ParseUsbDevicePath() decides whether the id is valid.
  return id.find(u"\\\\?\\usb#vid") != std::u16string::npos || id.find(u"\\\\?\\USB#VID") != std::u16string::npos;
}

// Reads "USB\VID_%04hx&PID_%04hx" in either case at the start of `text`.
std::optional<UsbIds> ParseUsbHardwareId(const std::u16string& text) {
  const std::string s = platform::Utf16ToUtf8(text);
  unsigned short vid = 0, pid = 0;
  int end = 0;
  // `%n` isn't counted in sscanf's result, so two conversions still mean both ids were read. A
  // full match takes 8 + 4 + 5 + 4 = 21 characters; ids written with fewer digits end earlier and
  // are refused.
  if ((std::sscanf(s.c_str(), "USB\\VID_%4hx&PID_%4hx%n", &vid, &pid, &end) == 2 ||
       std::sscanf(s.c_str(), "usb\\vid_%4hx&pid_%4hx%n", &vid, &pid, &end) == 2) &&
      end >= 21)
    return UsbIds{vid, pid};
  return std::nullopt;
}

// A refused switch names the node and what grants it.
void LogRefusedSwitch(DeviceManager& manager, DevNode node, const char* operation, std::uint32_t code) {
  // Other failures appear only in the callers' debug lines, since the udev advice would not help
  // there.
  if (code != config_ret::kAccessDenied) return;
  VONDRA_LOG_ERROR("%s: access denied to %s: %s", operation, manager.SwitchTarget(node).c_str(), kUdevRuleAdvice);
}

}  // namespace

HRESULT HrFromConfigRet(std::uint32_t code) {
  switch (code) {
    case 0:
      return S_OK;
    case 2:
      return E_OUTOFMEMORY;
    case 3:
      return E_POINTER;
    case 13:
    case 30:
    case 36:
      return E_INVALIDARG;
    case 39:
    case 51:
      return E_ACCESSDENIED;
    case 54:
      return HRESULT_FROM_WIN32(170);  // the device is busy
    default:
      return E_FAIL;
  }
}

HRESULT GetDevInst(DeviceManager& manager, const std::u16string& cameraId, std::vector<DevNode>& nodes) {
  nodes.clear();
  const std::optional<UsbIds> path = ParseUsbDevicePath(cameraId);
  // The two forms exclude each other; the driver form is tried only when the text is no device
  // path.
  const std::optional<KernelDriverId> index = path ? std::nullopt : ParseKernelDriverId(cameraId);
  if (!path && !index) return E_INVALIDARG;
  std::vector<std::u16string> ids;
  if (const std::uint32_t cr = manager.PresentInstanceIds(ids); cr != config_ret::kSuccess) return HrFromConfigRet(cr);
  for (const std::u16string& instance : ids) {
    DevNode node = 0;
    // A device can leave between the listing and this call, so one that can't be located or read
    // is passed over and the search goes on.
    if (manager.Locate(instance, node) != config_ret::kSuccess) continue;
    if (path) {
      std::u16string id;
      if (manager.Property(node, DevProperty::InstanceId, id) != config_ret::kSuccess) continue;
      const auto ids = ParseUsbHardwareId(id);
      if (ids && ids->vendorId == path->vendorId && ids->productId == path->productId) {
        nodes.push_back(node);
        break;
      }
    } else {
      std::u16string hardware;
      if (manager.Property(node, DevProperty::HardwareId, hardware) != config_ret::kSuccess) continue;
      const auto ids = ParseUsbHardwareId(hardware);
      // A driver id names no vendor, so the camera rule keeps out other makers' devices that
      // happen to have the same product id.
      if (ids && ids->productId == index->productId && IsCameraVendor(ids->vendorId, ids->productId))
        nodes.push_back(node);
    }
  }
  VONDRA_LOG_DEBUG("%s: num = %u", "GetDevInst", static_cast<unsigned>(nodes.size()));
  // No match gives the same code as a malformed id, so on success `nodes` has at least one
  // element.
  return nodes.empty() ? E_INVALIDARG : S_OK;
}

// The order matters: disable, let the device go, enable, let it come back, then `reset`. A refused
// switch returns its mapped code at once, so `reset` runs only after both switches succeeded, and
// its result becomes the caller's.
HRESULT UsbReplug(DeviceManager& manager, DevNode node, const std::u16string& cameraId,
                  const std::function<HRESULT(const std::u16string&)>& reset) {
  platform::Clock& clock = platform::CurrentClock();
  const bool winUsb = IsWinUsbPath(cameraId);
  if (!winUsb) clock.Sleep(kDisableSettleMs);
  const std::uint32_t disabled = manager.Disable(node);
  VONDRA_LOG_DEBUG("%s: disable = %u", "UsbReplug", disabled);
  LogRefusedSwitch(manager, node, "UsbReplug", disabled);
  if (disabled != config_ret::kSuccess) return HrFromConfigRet(disabled);
  clock.Sleep(kEnableAfterDisableMs);
  const std::uint32_t enabled = manager.Enable(node);
  VONDRA_LOG_DEBUG("%s: enable = %u", "UsbReplug", enabled);
  LogRefusedSwitch(manager, node, "UsbReplug", enabled);
  if (enabled != config_ret::kSuccess) return HrFromConfigRet(enabled);
  clock.Sleep(winUsb ? kBackAfterEnableWinUsbMs : kBackAfterEnableMs);
  return reset(cameraId);
}

// Returns the number of nodes switched, or a negative HRESULT when the lookup fails. A refused
// node is logged and left out of the count while the loop goes on, so 0 means that nodes were
// found but none could be switched.
int UsbEnable(DeviceManager& manager, const std::u16string& cameraId, bool enable) {
  std::vector<DevNode> nodes;
  if (const HRESULT hr = GetDevInst(manager, cameraId, nodes); FAILED(hr)) return hr;
  int count = 0;
  for (DevNode node : nodes) {
    std::uint32_t cr;
    if (enable) {
      cr = manager.Enable(node);
      VONDRA_LOG_DEBUG("%s: enable = %u", "UsbEnable", cr);
    } else {
      if (!IsWinUsbPath(cameraId)) platform::CurrentClock().Sleep(kDisableSettleMs);
      cr = manager.Disable(node);
      VONDRA_LOG_DEBUG("%s: disable = %u", "UsbEnable", cr);
    }
    LogRefusedSwitch(manager, node, "UsbEnable", cr);
    const HRESULT hr = HrFromConfigRet(cr);
    VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "UsbEnable", static_cast<unsigned>(hr));
    if (SUCCEEDED(hr)) ++count;
  }
  return count;
}

// Appends one line for each ancestor, nearest first; `node` itself gets none, and lines already in
// the vector stay. The walk ends quietly at the top of the tree or at an ancestor without a
// readable hardware id or name.
void DumpDevNode(DeviceManager& manager, DevNode node, std::vector<std::u16string>& lines) {
  DevNode current = node;
  for (;;) {
    DevNode parent = 0;
    if (manager.Parent(current, parent) != config_ret::kSuccess) return;
    std::u16string hardware, name;
    if (manager.Property(parent, DevProperty::HardwareId, hardware) != config_ret::kSuccess) return;
    std::uint32_t cr = manager.Property(parent, DevProperty::FriendlyName, name);
    // Only a missing friendly name falls back to the description; another error ends the walk.
    if (cr == config_ret::kNoSuchValue) cr = manager.Property(parent, DevProperty::DeviceDesc, name);
    if (cr != config_ret::kSuccess) return;
    std::u16string manufacturer, provider, version, date;
    (void)manager.Property(parent, DevProperty::Manufacturer, manufacturer);
    (void)manager.Property(parent, DevProperty::DriverProvider, provider);
    (void)manager.Property(parent, DevProperty::DriverVersion, version);
    const bool hasDate = manager.Property(parent, DevProperty::DriverDate, date) == config_ret::kSuccess && date.size() == 8;
    std::u16string line = name + u"[";
    // Name Hub, provider P, version 1, manufacturer (M) and hardware H, with no date, give
    // "Hub[P;1;M;H]"; without any driver details the line is "Hub[;H]".
    if (!manufacturer.empty() || !provider.empty() || !version.empty()) {
      line += provider + u";" + version;
      if (hasDate) line += u";" + date;
      // The size test comes first because front() and back() must not be called on an empty
      // string.
      if (manufacturer.size() >= 2 && manufacturer.front() == u'(' && manufacturer.back() == u')')
        manufacturer = manufacturer.substr(1, manufacturer.size() - 2);
      line += u";" + manufacturer;
    }
    line += u";" + hardware + u"]";
    lines.push_back(std::move(line));
    // Tested after the push, so the ACPI ancestor is still listed, as the last line.
    if (hardware.rfind(u"ACPI", 0) == 0) return;
    current = parent;
  }
}

}  // namespace vondra
