// The engine's watch on devices coming and going: each arrival, removal or change of a
// video or USB device becomes the device-list message to the program's main window, with
// the device-change code as its wide parameter. Events come from udev on real systems and
// from whatever source a test gives. The engine's is the process's only watch: the program
// re-enumerates on the engine's messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ravek {

class DeviceEvents {
 public:
  using Callback = std::function<void(std::uint32_t code)>;
  virtual ~DeviceEvents() = default;
  // Calls `callback` on a thread of its own for every event; false when there are none
  // to be had (udev cannot be reached).
  virtual bool Start(Callback callback) = 0;
  // Returns once the callback is not running and will not be called again.
  virtual void Stop() = 0;
};

// Video4linux and USB devices through udev; without udev, their device nodes.
std::unique_ptr<DeviceEvents> MakeUdevEvents();

class DeviceWatcher {
 public:
  explicit DeviceWatcher(std::unique_ptr<DeviceEvents> events) : events_(std::move(events)) {}
  ~DeviceWatcher() { Stop(); }
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

  bool Start();
  void Stop();
  bool Running() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<DeviceEvents> events_;
  bool running_ = false;
};

}  // namespace ravek
