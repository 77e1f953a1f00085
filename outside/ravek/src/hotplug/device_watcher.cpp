/*
 * Turns device events into the device-list message to the main window. The system source tries
 * udev first and falls back to watching device nodes; DeviceWatcher starts and stops its source
 * under a mutex. The event callback does not take that mutex, so Stop can wait for a running
 * callback while holding it.
 */
#include "hotplug/device_watcher.h"

#include "platform/device_nodes.h"
#include "platform/udev_monitor.h"
#include "ravek/engine_start.h"

namespace ravek {
namespace {

// udev, or the device nodes themselves when udev cannot be reached.
class SystemEvents final : public DeviceEvents {
 public:
  bool Start(Callback callback) override {
    // The callback is copied into the monitor, as it is needed again if udev fails.
    if (monitor_.Start(callback)) return true;
    return nodes_.Start(platform::DeviceNodeWatcher::DefaultFolders(),
                        [callback](platform::DeviceChange change, const std::filesystem::path&) {
                          callback(change == platform::DeviceChange::Arrival ? kDeviceArrival : kDeviceRemoveComplete);
                        });
  }
  void Stop() override {
    monitor_.Stop();
    nodes_.Stop();
  }

 private:
  static constexpr std::uint32_t kDeviceArrival = 0x8000, kDeviceRemoveComplete = 0x8004;
  platform::UdevMonitor monitor_;
  platform::DeviceNodeWatcher nodes_;
};

}  // namespace

std::unique_ptr<DeviceEvents> MakeUdevEvents() { return std::make_unique<SystemEvents>(); }

bool DeviceWatcher::Start() {
  std::lock_guard lock(mutex_);
  // A second Start changes nothing and returns true; a watcher without a source returns false.
  if (running_ || !events_) return running_;
  running_ = events_->Start([](std::uint32_t code) { PostDeviceListChanged(code); });
  return running_;
}

void DeviceWatcher::Stop() {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  events_->Stop();
  running_ = false;
}

bool DeviceWatcher::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace ravek
