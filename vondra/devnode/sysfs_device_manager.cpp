// The device tree of a Linux machine through sysfs. USB devices are listed from
// bus/usb/devices; a node is a device folder; its parent is the folder above it. A device
// is switched off and on through its "authorized" attribute, the kernel's form of
// disabling a device node (it needs the right to write it).
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "devnode/device_manager.h"
#include "platform/utf16.h"

namespace vondra {

namespace {

namespace fs = std::filesystem;

// A missing, unreadable or blank attribute comes back as an empty string, which the callers use as
// their test for absence.
std::string ReadAttribute(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Brings both sysfs spellings to one form: "0x8086" from a PCI folder gives "8086", "1d6b" from a
// USB folder gives "1D6B". The length is neither checked nor padded.
std::string Hex4(const std::string& text) {
  std::string s = text.rfind("0x", 0) == 0 ? text.substr(2) : text;
  return Upper(s);
}

class SysfsDeviceManager final : public DeviceManager {
 public:
  explicit SysfsDeviceManager(std::string root) : root_(std::move(root)) {}

  std::uint32_t PresentInstanceIds(std::vector<std::u16string>& ids) override {
    ids.clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(root_) / "bus/usb/devices", ec)) {
      // Entries here are links into the devices tree. Resolving them gives a device one path,
      // whose parent folder is its parent device; NodeOf and Parent build on that.
      const fs::path dir = fs::canonical(entry.path(), ec);
      // USB interfaces are listed in the same folder but have no idVendor, so this test leaves
      // them out.
      if (ec || ReadAttribute(dir, "idVendor").empty()) continue;
      ids.push_back(platform::Utf8ToUtf16(InstanceIdOf(dir)));
    }
    return config_ret::kSuccess;
  }

  // Scans the bus anew with the same filter as PresentInstanceIds, so an id from there matches
  // exactly, letter case included. `node` is written only on a match.
  std::uint32_t Locate(const std::u16string& instanceId, DevNode& node) override {
    const std::string wanted = platform::Utf16ToUtf8(instanceId);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(root_) / "bus/usb/devices", ec)) {
      const fs::path dir = fs::canonical(entry.path(), ec);
      if (!ec && !ReadAttribute(dir, "idVendor").empty() && InstanceIdOf(dir) == wanted) {
        node = NodeOf(dir);
        return config_ret::kSuccess;
      }
    }
    return config_ret::kNoSuchDevNode;
  }

  std::uint32_t Property(DevNode node, DevProperty key, std::u16string& value) override {
    value.clear();
    const fs::path dir = PathOf(node);
    if (dir.empty()) return config_ret::kNoSuchDevNode;
    std::string text;
    switch (key) {
      case DevProperty::InstanceId: text = InstanceIdOf(dir); break;
      case DevProperty::HardwareId: text = HardwareIdOf(dir); break;
      case DevProperty::FriendlyName: text = ReadAttribute(dir, "product"); break;
      case DevProperty::DeviceDesc: text = dir.filename().string(); break;
      case DevProperty::Manufacturer: text = ReadAttribute(dir, "manufacturer"); break;
      case DevProperty::DriverProvider: {
        std::error_code ec;
        const fs::path driver = fs::read_symlink(dir / "driver", ec);
        if (!ec) text = driver.filename().string();
        break;
      }
      case DevProperty::DriverVersion:
      case DevProperty::DriverDate: break;
    }
    if (text.empty()) return config_ret::kNoSuchValue;
    value = platform::Utf8ToUtf16(text);
    return config_ret::kSuccess;
  }

  std::uint32_t Disable(DevNode node) override { return Authorize(node, "0"); }
  std::uint32_t Enable(DevNode node) override { return Authorize(node, "1"); }

  std::string SwitchTarget(DevNode node) override {
    const fs::path dir = PathOf(node);
    return dir.empty() ? std::string() : (dir / "authorized").string();
  }

  std::uint32_t Parent(DevNode node, DevNode& parent) override {
    const fs::path dir = PathOf(node);
    if (dir.empty()) return config_ret::kNoSuchDevNode;
    const fs::path up = dir.parent_path();
    // From devices/pci0000:00/0000:00:14.0/usb1/1-2 the steps go to usb1, 0000:00:14.0 and
    // pci0000:00; the next would reach the devices folder itself, so the walk ends there.
    if (up == fs::path(root_) / "devices" || up == dir || up.empty()) return config_ret::kNoSuchDevNode;
    parent = NodeOf(up);
    return config_ret::kSuccess;
  }

 private:
  std::string InstanceIdOf(const fs::path& dir) const {
    return "USB\\VID_" + Hex4(ReadAttribute(dir, "idVendor")) + "&PID_" + Hex4(ReadAttribute(dir, "idProduct")) + "\\" +
           dir.filename().string();
  }

  // The first kind that matches decides: USB by idVendor, PCI by vendor, then the folder's place
  // in the tree. A USB id gains a revision only when bcdDevice has one, as in
  // USB\VID_0547&PID_6130&REV_0100.
  std::string HardwareIdOf(const fs::path& dir) const {
    if (const std::string vid = ReadAttribute(dir, "idVendor"); !vid.empty()) {
      std::string id = "USB\\VID_" + Hex4(vid) + "&PID_" + Hex4(ReadAttribute(dir, "idProduct"));
      if (const std::string rev = ReadAttribute(dir, "bcdDevice"); !rev.empty()) id += "&REV_" + Hex4(rev);
      return id;
    }
    if (const std::string vendor = ReadAttribute(dir, "vendor"); !vendor.empty())
      return "PCI\\VEN_" + Hex4(vendor) + "&DEV_" + Hex4(ReadAttribute(dir, "device"));
    // The folder just under the device root is the platform's own bus: the end of the walk.
    if (dir.parent_path() == fs::path(root_) / "devices") return "ACPI\\" + Upper(dir.filename().string());
    return "SYS\\" + Upper(dir.filename().string());
  }

  std::uint32_t Authorize(DevNode node, const char* value) {
    const fs::path dir = PathOf(node);
    if (dir.empty()) return config_ret::kNoSuchDevNode;
    std::FILE* f = std::fopen((dir / "authorized").c_str(), "w");
    // errno must be read before another call can change it. Only the permission errors and a
    // read-only file system become kAccessDenied.
    if (!f) return errno == EACCES || errno == EPERM || errno == EROFS ? config_ret::kAccessDenied : config_ret::kFailure;
    const bool ok = std::fputs(value, f) >= 0;
    // The write is buffered, so a refusal by the kernel may show only when the file is closed;
    // success needs both results.
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? config_ret::kSuccess : config_ret::kFailure;
  }

  // A path keeps its number for the manager's life: entries are never erased, so size() + 1 is
  // always unused, and a device that returns at the same path gets its old number. Search and
  // insert share one lock, so two threads cannot number a path twice.
  DevNode NodeOf(const fs::path& dir) {
    std::lock_guard lock(mutex_);
    for (const auto& [n, p] : nodes_)
      if (p == dir) return n;
    const DevNode n = static_cast<DevNode>(nodes_.size() + 1);
    nodes_[n] = dir;
    return n;
  }

  // Returns a copy, so the caller can use the path after the lock is released; empty means the
  // number was never handed out.
  fs::path PathOf(DevNode node) {
    std::lock_guard lock(mutex_);
    const auto it = nodes_.find(node);
    return it == nodes_.end() ? fs::path() : it->second;
  }

  std::string root_;
  std::mutex mutex_;
  std::map<DevNode, fs::path> nodes_;
};

}  // namespace

std::unique_ptr<DeviceManager> MakeSysfsDeviceManager(std::string root) {
  return std::make_unique<SysfsDeviceManager>(std::move(root));
}

}  // namespace vondra
