// Device nodes coming and going: video-capture devices (V4L2 nodes "video*" in /dev) and
// USB devices (nodes under /dev/bus/usb), watched with inotify on a thread of its own, for
// systems where udev cannot be reached. The callback runs on that thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

enum class DeviceChange { Arrival, Removal };

class DeviceNodeWatcher {
 public:
  struct Folder {
    std::filesystem::path path;
    std::string namePrefix;  // only entries starting with it count ("" for all)
  };
  using Callback = std::function<void(DeviceChange change, const std::filesystem::path& node)>;

  // /dev for "video*" and every bus folder of /dev/bus/usb.
  static std::vector<Folder> DefaultFolders();

  DeviceNodeWatcher() = default;
  ~DeviceNodeWatcher();
  DeviceNodeWatcher(const DeviceNodeWatcher&) = delete;
  DeviceNodeWatcher& operator=(const DeviceNodeWatcher&) = delete;

  // Starts watching the folders that exist; false when none can be watched.
  bool Start(std::vector<Folder> folders, Callback callback);
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  void Run();

  int inotifyFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::vector<std::pair<int, Folder>> watches_;
  Callback callback_;
  std::thread thread_;
};

}  // namespace platform
