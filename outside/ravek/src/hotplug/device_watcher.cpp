#include "hotplug/device_watcher.h"

#include "platform/udev_monitor.h"
#include "ravek/engine_start.h"

namespace ravek {
namespace {

class UdevEvents final : public DeviceEvents {
 public:
  bool Start(Callback callback) override { return monitor_.Start(std::move(callback)); }
  void Stop() override { monitor_.Stop(); }

 private:
  platform::UdevMonitor monitor_;
};

}  // namespace

std::unique_ptr<DeviceEvents> MakeUdevEvents() { return std::make_unique<UdevEvents>(); }

bool DeviceWatcher::Start() {
  std::lock_guard lock(mutex_);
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
