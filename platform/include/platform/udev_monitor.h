// Device events from udev: video and USB devices being added, removed or changed,
// reported as the device-change codes that re-enumeration acts on (the program's main
// frame and the capture engine). The monitor runs a thread of its own; the callback runs
// there and must post its work.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

struct udev;
struct udev_monitor;

namespace platform {

// The device-change code of a udev action: "add" an arrival (0x8000), "remove" a
// removal (0x8004), "change", "bind" and "unbind" a changed device tree (7); other
// actions nothing.
std::optional<std::uint32_t> DeviceChangeCode(std::string_view action);

class UdevMonitor {
 public:
  using Callback = std::function<void(std::uint32_t code)>;
  UdevMonitor() = default;
  ~UdevMonitor();
  UdevMonitor(const UdevMonitor&) = delete;
  UdevMonitor& operator=(const UdevMonitor&) = delete;

  // Watches the "video4linux" and "usb" subsystems; false when udev cannot be reached.
  bool Start(Callback callback);
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  void Run();
  struct udev* udev_ = nullptr;
  struct udev_monitor* monitor_ = nullptr;
  int stopPipe_[2] = {-1, -1};
  Callback callback_;
  std::thread thread_;
};

}  // namespace platform
